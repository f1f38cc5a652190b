// Files and folders dropped on the list, through the scanner's worker thread, with real folders and the
// scripted dialog service.
#include "app/file_drop.h"
#include "base/busy_state.h"
#include "base/error_trap.h"
#include "filelist/add_folder_flow.h"
#include "filelist/file_list.h"
#include "filelist/folder_scanner.h"
#include "filelist/raw_names.h"
#include "settings/settings_store.h"
#include "support/file_tree.h"
#include "support/scripted_dialogs.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace {

// The pieces the window wires together for a drop, in the order it must hold them: the busy state
// outlives the scanner, which may still hold it.
struct Window
{
    ScriptedDialogs dialogs;
    BusyState busy;
    FileList list;
    FolderScanner scanner{list, dialogs};
    bool additionsAllowed = true;
    FileDrop drop{scanner, [this] { return additionsAllowed; }};
};

QMimeData* FileListData(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

} // namespace

class TestFileDrop : public QObject
{
    Q_OBJECT

private slots:
    void dragOverTakesOnlyFileLists_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("offered");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("action");
        const int copyOrMove = Qt::CopyAction | Qt::MoveAction;
        QTest::newRow("files") << 0 << copyOrMove << true << int(Qt::CopyAction);
        QTest::newRow("files offered as link only")
            << 0 << int(Qt::LinkAction) << true << int(Qt::LinkAction);
        QTest::newRow("files offered as move only")
            << 0 << int(Qt::MoveAction) << false << int(Qt::IgnoreAction);
        QTest::newRow("text") << 1 << copyOrMove << false << int(Qt::IgnoreAction);
        QTest::newRow("web address") << 2 << copyOrMove << false << int(Qt::IgnoreAction);
    }
    void dragOverTakesOnlyFileLists()
    {
        QFETCH(int, kind);
        QFETCH(int, offered);
        QFETCH(bool, accepted);
        QFETCH(int, action);
        QMimeData data;
        if (kind == 0)
            data.setUrls({QUrl::fromLocalFile(QStringLiteral("/v/a.avi"))});
        else if (kind == 1)
            data.setText(QStringLiteral("/v/a.avi"));
        else
            data.setUrls({QUrl(QStringLiteral("https://example.org/a.avi"))});
        Window w;
        QDragMoveEvent event(QPoint(5, 5), Qt::DropActions(offered), &data, Qt::LeftButton, Qt::NoModifier);
        event.setDropAction(Qt::IgnoreAction);
        w.drop.DragOver(event);
        QCOMPARE(event.isAccepted(), accepted);
        if (accepted)
            QCOMPARE(int(event.dropAction()), action);

        // What cannot be dragged over cannot be dropped either.
        QDropEvent drop(QPointF(5, 5), Qt::DropActions(offered), &data, Qt::LeftButton, Qt::NoModifier);
        w.drop.Drop(drop);
        QCOMPARE(w.scanner.idle(), !accepted);
    }

    void dropsKeepTheirOrder()
    {
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"v1.mp4", "v2.avi", "notes.txt", "A/a.avi", "A/~skip.avi",
                                      "A/sub/s.txt", "B/b.mkv", "B/.hidden.avi"}));
        Window w;
        QSignalSpy finished(&w.scanner, &FolderScanner::finished);
        const auto dropPaths = [&](const QStringList& relative) {
            QStringList paths;
            for (const QString& path : relative)
                paths << dir.filePath(path);
            std::unique_ptr<QMimeData> data(FileListData(paths));
            QDropEvent event(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            w.drop.Drop(event);
            return event.isAccepted() && finished.wait(60000);
        };

        // Files as they are, even a missing one; folders with every file of their tree; in drop order.
        QVERIFY(dropPaths({"v2.avi", "missing.mkv", "notes.txt", "v1.mp4"}));
        QVERIFY(dropPaths({"A", "B"}));
        QVERIFY(dropPaths({"v1.mp4", "B", "v2.avi"}));
        QCOMPARE(RelativeTo(dir.path(), w.list.paths()),
                 (QStringList{"v2.avi", "missing.mkv", "notes.txt", "v1.mp4", "A/a.avi", "A/sub/s.txt",
                              "B/b.mkv", "v1.mp4", "B/b.mkv", "v2.avi"}));
        QVERIFY(!w.busy.busy()); // a drop does not show busy
    }

    void droppedNamesThatAreNotTextAreLeftOut()
    {
        // File browsers send a name's bytes percent-encoded; bytes that are not valid in the file
        // system's encoding come out of the address as U+FFFD, a path that is not the dropped one.
        ScratchDir dir;
        QVERIFY(MakeRawFile(dir.path(), "bad\xff.avi"));
        QVERIFY(MakeRawFile(dir.path(), "real\xff.avi")); // read as text, the name of the next file
        QVERIFY(MakeRawFolder(dir.path(), "folder\xfe"));
        QVERIFY(MakeRawFile(dir.path(), "folder\xfe/in.avi"));
        QVERIFY(MakeTree(dir.path(), {"ok.avi", QStringLiteral("real\ufffd.avi")}));
        const QByteArray root = QUrl::fromLocalFile(dir.path()).toEncoded();
        const QStringList kept{"ok.avi", QStringLiteral("real\ufffd.avi")};

        Window w;
        QSignalSpy finished(&w.scanner, &FolderScanner::finished);
        const auto drop = [&](QMimeData& data) {
            QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            w.drop.Drop(event);
            return event.isAccepted() && finished.wait(60000);
        };
        // As sent by a file browser: the raw bytes, percent-encoded.
        QMimeData sent;
        sent.setData(QStringLiteral("text/uri-list"),
                     root + "/bad%FF.avi\r\n" + root + "/folder%FE\r\n" + root + "/folder%FE/in.avi\r\n" +
                         root + "/real%FF.avi\r\n" + root + "/ok.avi\r\n" + root + "/real%EF%BF%BD.avi\r\n");
        QVERIFY(drop(sent));
        QCOMPARE(RelativeTo(dir.path(), w.list.paths()), kept);

        // As a program that read the names as text sends them: U+FFFD already in place of the bytes.
        w.list.clear();
        std::unique_ptr<QMimeData> read(
            FileListData({QFile::decodeName(RawPath(dir.path(), "bad\xff.avi")),
                          QFile::decodeName(RawPath(dir.path(), "folder\xfe")), dir.filePath("ok.avi"),
                          dir.filePath(QStringLiteral("real\ufffd.avi"))}));
        QVERIFY(drop(*read));
        QCOMPARE(RelativeTo(dir.path(), w.list.paths()), kept);

        // Nothing to add but such names: the drag is refused.
        std::unique_ptr<QMimeData> onlyLost(
            FileListData({QFile::decodeName(RawPath(dir.path(), "bad\xff.avi"))}));
        QDragMoveEvent over(QPoint(5, 5), Qt::CopyAction, onlyLost.get(), Qt::LeftButton, Qt::NoModifier);
        w.drop.DragOver(over);
        QVERIFY(!over.isAccepted());
    }

    // A failure while the dropped folders' files are added is reported under the list's drop handler.
    void failuresAreReportedUnderTheDrop()
    {
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"a.avi", "bad.avi"}));
        Window w;
        w.scanner.setAttributeSource([](const QString& path) -> int {
            if (path.endsWith(QLatin1String("bad.avi")))
                throw std::runtime_error("Device unavailable");
            return FileAttributes(path);
        });
        QSignalSpy finished(&w.scanner, &FolderScanner::finished);
        w.drop.AddPaths({dir.path()});
        QVERIFY(finished.wait(60000));
        QCOMPARE(RelativeTo(dir.path(), w.list.paths()), QStringList{"a.avi"});
        QCOMPARE(w.dialogs.messages().size(), 1);
        QVERIFY(w.dialogs.messages()[0].startsWith(QStringLiteral(
            "Device unavailable\r\nin Quorlap2021/08/31.Form1.ListView1_OLEDragDrop at line 102\r\r")));
    }

    // A drop made while a folder scan runs waits for it: its files come after the scan's.
    void requestsAreDeliveredInTheirOrder()
    {
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"Big/1/a.avi", "Big/2/b.avi", "Big/3/c.avi", "single.avi"}));
        Window w;
        SettingsStore settings;
        AddFolderFlow addFolder{
            w.dialogs, settings, w.busy, w.scanner,
            HandlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton3_Click"))};
        QSignalSpy finished(&w.scanner, &FolderScanner::finished);
        w.dialogs.enqueue(QStringLiteral("avi"));
        w.dialogs.enqueue(dir.filePath("Big"));
        addFolder.Run();
        w.drop.AddPaths({dir.filePath("single.avi")});
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);
        QCOMPARE(RelativeTo(dir.path(), w.list.paths()),
                 (QStringList{"Big/1/a.avi", "Big/2/b.avi", "Big/3/c.avi", "single.avi"}));
    }

    void nothingIsAddedDuringARun()
    {
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"a.avi"}));
        Window w;
        w.additionsAllowed = false;
        std::unique_ptr<QMimeData> data(FileListData({dir.filePath("a.avi")}));
        QDragMoveEvent over(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        w.drop.DragOver(over);
        QVERIFY(!over.isAccepted());
        w.drop.AddPaths({dir.filePath("a.avi"), dir.path()});
        QVERIFY(w.dialogs.calls().isEmpty());
        QVERIFY(w.scanner.idle());
        QVERIFY(!w.busy.busy());
        QCOMPARE(w.list.count(), 0);
    }
};

QTEST_MAIN(TestFileDrop)
#include "test_file_drop.moc"

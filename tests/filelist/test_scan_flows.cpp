// The "Add All Video File(s) In Folder" button and the scanner it fills the list through, on the
// scanner's worker thread, with real folders, real settings and the scripted dialog service.
#include "base/application_title.h"
#include "base/busy_state.h"
#include "base/error_trap.h"
#include "filelist/add_folder_flow.h"
#include "filelist/file_list.h"
#include "filelist/folder_scanner.h"
#include "raw_names.h"
#include "settings/settings_store.h"
#include "support/file_tree.h"
#include "support/scripted_dialogs.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <stdexcept>

namespace {

// The pieces the window wires together, in the order it must hold them: the busy state outlives the
// scanner, which may still hold it.
struct Window
{
    ScriptedDialogs dialogs;
    SettingsStore settings;
    BusyState busy;
    FileList list;
    FolderScanner scanner{list, dialogs};
    bool additionsAllowed = true;
    AddFolderFlow addFolder{dialogs,
                            settings,
                            busy,
                            scanner,
                            HandlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton3_Click")),
                            [this] { return additionsAllowed; }};

    // Presses the button with the given answers and waits until the scan (if any) has been delivered.
    bool PressAddAll(const QString& extension, const QString& folder)
    {
        dialogs.enqueue(extension);
        dialogs.enqueue(folder);
        QSignalSpy finished(&scanner, &FolderScanner::finished);
        addFolder.Run();
        return scanner.idle() || finished.wait(60000);
    }
};

} // namespace

class TestScanFlows : public QObject
{
    Q_OBJECT

private slots:
    void init() { QFile::remove(SettingsStore().fileName()); }

    void extensionQuestion()
    {
        Window w;
        const QString key = QStringLiteral("Extension");

        // Cancelled (or empty) answer: no folder asked for, nothing stored.
        QVERIFY(w.PressAddAll(QString(), QStringLiteral("/never/asked")));
        QCOMPARE(w.dialogs.calls().size(), 1);
        const ScriptedDialogs::Call question = w.dialogs.calls().first();
        QCOMPARE(question.kind, ScriptedDialogs::Kind::InputBox);
        QCOMPARE(question.text,
                 QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                                "files, doc for all doc files, etc.)"));
        QCOMPARE(question.caption, ApplicationTitle());
        QCOMPARE(question.extra, QStringLiteral("avi"));
        QCOMPARE(w.settings.ReadSetting(key, QStringLiteral("<absent>")), QStringLiteral("<absent>"));

        // "mkv", then the picker cancelled: "mkv" is kept and offered next time.
        w.dialogs.clear();
        QVERIFY(w.PressAddAll(QStringLiteral("mkv"), QString()));
        QCOMPARE(w.dialogs.calls().size(), 2);
        const ScriptedDialogs::Call picker = w.dialogs.calls().last();
        QCOMPARE(picker.kind, ScriptedDialogs::Kind::BrowseForFolder);
        QCOMPARE(picker.text, QStringLiteral("Please select folder:"));
        QCOMPARE(picker.extra, QString());
        QCOMPARE(w.settings.ReadSetting(key, QString()), QStringLiteral("mkv"));
        QVERIFY(!w.busy.busy());

        w.dialogs.clear();
        QVERIFY(w.PressAddAll(QString(), QString()));
        QCOMPARE(w.dialogs.calls().first().extra, QStringLiteral("mkv"));
        QCOMPARE(w.settings.ReadSetting(key, QString()), QStringLiteral("mkv"));
        QCOMPARE(w.list.count(), 0);
    }

    void scanAddsOneBlockWhileBusy()
    {
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"a.avi", "b.txt", "~c.avi", "A/A1/x.avi", "B/B1/y.txt"}));
        Window w;
        QSignalSpy busyChanges(&w.busy, &BusyState::busyChanged);
        QSignalSpy inserted(&w.list, &QAbstractItemModel::rowsInserted);
        QSignalSpy finished(&w.scanner, &FolderScanner::finished);

        w.dialogs.enqueue(QStringLiteral("*"));
        w.dialogs.enqueue(dir.path());
        w.addFolder.Run();
        // The walk runs on its own thread: the handler has returned, the window is busy, nothing added yet.
        QVERIFY(w.busy.busy());
        QCOMPARE(w.list.count(), 0);
        QVERIFY(finished.wait(60000));

        const QStringList expected{"a.avi", "b.txt", "A/A1/x.avi", "B/B1/y.txt"};
        QCOMPARE(RelativeTo(dir.path(), w.list.paths()), expected);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(busyChanges.count(), 2);
        QVERIFY(!w.busy.busy());
        QCOMPARE(w.settings.ReadSetting(QStringLiteral("Extension"), QString()), QStringLiteral("*"));

        // The same folder again: every file a second time, and "~c.avi" said to be left out each time.
        QVERIFY(w.PressAddAll(QStringLiteral("*"), dir.path()));
        QCOMPARE(RelativeTo(dir.path(), w.list.paths()), expected + expected);
        const QString leftOut = QStringLiteral("Not added to the list: 1 file.\r\n\r\n") +
                                dir.filePath("~c.avi") + QStringLiteral(": its name begins with \"~\"\r\n");
        QCOMPARE(w.dialogs.messages(), (QStringList{leftOut, leftOut}));
    }

    // What the rules leave out is not lost without a word: one box after the scan counts it and lists each
    // with its reason, while the window is still busy; a scan that leaves nothing out shows nothing.
    void scanReportsWhatItLeftOut()
    {
        ScratchDir dir;
        QVERIFY(MakeTree(dir.path(), {"a.mp4", "~x.mp4", ".h.mp4", "~notes.txt", "q?x/b.mp4", "Sub/c.mp4"}));
        QVERIFY(MakeRawFile(dir.path(), "caf\xe9.mp4"));
        Window w;
        QList<bool> busyDuringReports;
        w.dialogs.onMessage = [&](const ScriptedDialogs::Call&) { busyDuringReports << w.busy.busy(); };

        QVERIFY(w.PressAddAll(QStringLiteral("mp4"), dir.path()));
        QCOMPARE(RelativeTo(dir.path(), w.list.paths()), (QStringList{"a.mp4", "Sub/c.mp4"}));
        const QString root = dir.path() + QLatin1Char('/');
        QCOMPARE(w.dialogs.messages(),
                 QStringList{
                     QStringLiteral("Not added to the list: 3 files, and 1 folder not looked into.\r\n\r\n") +
                     root +
                     QStringLiteral("q?x/: its name holds \"?\", \"\ufffd\" or a control character\r\n") +
                     root + QStringLiteral(".h.mp4: a hidden file\r\n") + root +
                     QStringLiteral("caf\ufffd.mp4: its name is not valid UTF-8\r\n") + root +
                     QStringLiteral("~x.mp4: its name begins with \"~\"\r\n")});
        const ScriptedDialogs::Call report = w.dialogs.calls().last();
        QCOMPARE(report.caption, ApplicationTitle());
        QCOMPARE(report.extra, QString()); // no folder to open
        QCOMPARE(busyDuringReports, QList<bool>{true});

        w.dialogs.clear();
        QVERIFY(w.PressAddAll(QStringLiteral("mp4"), dir.filePath("Sub")));
        QCOMPARE(w.dialogs.callsOf(ScriptedDialogs::Kind::Message).size(), 0);
    }

    void failuresAreReportedOnTheWindowsThread()
    {
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"a.avi", "bad.avi", "Sub/v.avi"}));
        Window w;
        QThread* walkThread = nullptr;
        w.scanner.setAttributeSource([&](const QString& path) -> int {
            walkThread = QThread::currentThread();
            if (path.endsWith(QLatin1String("bad.avi")))
                throw std::runtime_error("Device unavailable");
            return FileAttributes(path);
        });
        QList<bool> busyDuringReports;
        w.dialogs.onMessage = [&](const ScriptedDialogs::Call&) {
            busyDuringReports << (w.busy.busy() && QThread::currentThread() == qApp->thread());
        };

        QVERIFY(w.PressAddAll(QStringLiteral("avi"), dir.path()));
        QVERIFY(walkThread && walkThread != qApp->thread());
        QCOMPARE(RelativeTo(dir.path(), w.list.paths()), (QStringList{"a.avi", "Sub/v.avi"}));
        const QStringList reports = w.dialogs.messages();
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports[0].startsWith(QStringLiteral(
            "Device unavailable\r\nin Quorlap2021/08/31.Form1.PushButton3_Click at line 114\r\r")));
        QCOMPARE(w.dialogs.calls().last().caption, QStringLiteral("Application Error"));
        QCOMPARE(busyDuringReports, QList<bool>{true});

        // A failure of the walk itself carries the walk's own location.
        w.dialogs.clear();
        w.scanner.setAttributeSource([](const QString& path) -> int {
            if (path.endsWith(QLatin1String("Sub/")))
                throw std::runtime_error("Device unavailable");
            return FileAttributes(path);
        });
        QVERIFY(w.PressAddAll(QStringLiteral("avi"), dir.path()));
        QVERIFY(w.dialogs.messages().first().startsWith(
            QStringLiteral("Device unavailable\r\nin DovrinTitle2021/08/31.AddFolder.GetSubDirectories2016 "
                           "at line 108\r\r")));
    }

    void closingDuringAScanAddsNothing()
    {
        QTemporaryDir dir;
        QVERIFY(MakeTree(dir.path(), {"A/a.avi", "B/b.avi", "C/c.avi"}));
        ScriptedDialogs dialogs;
        BusyState busy;
        FileList list;
        {
            FolderScanner scanner(list, dialogs);
            for (int i = 0; i < 3; ++i) {
                ScanRequest request;
                request.items = {{dir.path(), true}};
                request.pattern = QStringLiteral("*.*");
                scanner.Start(std::move(request), BusyState::Hold(busy));
            }
            QVERIFY(busy.busy());
        } // the window goes: the walk under way is stopped and waited for, the others dropped
        QVERIFY(!busy.busy());
        QCOMPARE(list.count(), 0);
        QVERIFY(dialogs.calls().isEmpty());
    }

    void nothingIsAddedDuringARun()
    {
        Window w;
        w.additionsAllowed = false;
        w.dialogs.enqueue(QStringLiteral("avi"));
        w.addFolder.Run();
        QVERIFY(w.dialogs.calls().isEmpty());
        QVERIFY(w.scanner.idle());
        QVERIFY(!w.busy.busy());
        QCOMPARE(w.list.count(), 0);
    }
};

QTEST_MAIN(TestScanFlows)
#include "test_scan_flows.moc"

// The list's gestures through the real window's events: drops, double-click, Delete, the move, Clear
// List, the folder scan and the samples button.
#include "filelist/folder_scanner.h"
#include "form_fixture.h"
#include "samples/sample_files.h"
#include "support/file_helpers.h"
#include "support/file_tree.h"

#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QUrl>

class TestWindowList : public QObject
{
    Q_OBJECT

    std::unique_ptr<FormFixture> f;
    QTemporaryDir m_tree;

    // The list's viewport receives the mouse and drag events, so the gestures are sent there
    // rather than to the view.
    QWidget* viewport() const { return f->form->ListView1->viewport(); }
    QPoint centreOf(int position) const
    {
        // Positions start at 1, so centreOf(1) is the middle of the first row.
        return f->form->ListView1->visualRect(f->form->fileList().indexOf(position)).center();
    }

    // A drop as the window system delivers it: enter, move, drop.
    bool drop(QMimeData* data)
    {
        // Enter and drop both happen at the viewport's centre. If the enter is refused, no drop is
        // sent, which is how a refused drag ends.
        const QPoint at = viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                           Qt::NoModifier);
        QApplication::sendEvent(viewport(), &dropped);
        return dropped.isAccepted();
    }

    void list(const QStringList& paths)
    {
        // Replaces the list's contents directly, without going through the window's gestures.
        f->form->fileList().clear();
        f->form->fileList().append(paths);
    }

    // A pointer move with the left button held, as the window system delivers it.
    void moveHeldTo(const QPoint& at)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
    }

    // Moves the pointer to each point in turn and checks after every step that only the grabbed entry
    // moved, by at most one place; returns the grabbed entry's last position.
    int walk(const QStringList& original, const QString& grabbed, const QList<QPoint>& points)
    {
        // The entries other than the grabbed one must stay in their original order after every
        // move.
        QStringList others = original;
        others.removeOne(grabbed);
        int at = f->form->fileList().paths().indexOf(grabbed);
        for (const QPoint& p : points) {
            moveHeldTo(p);
            QStringList now = f->form->fileList().paths();
            const int next = now.indexOf(grabbed);
            now.removeAt(next);
            if (now != others || qAbs(next - at) > 1) {
                qWarning() << "after a move to" << p << "the list is" << f->form->fileList().paths();
                return -1;
            }
            at = next;
        }
        // Converts the 0-based index to a position, so an entry that ends last in a list of 30
        // returns 30. A return of -1 means some step broke the rule.
        return at + 1;
    }

private slots:
    void init()
    {
        // Every test starts from an empty store with a loaded, shown window.
        FormFixture::ClearStore();
        f = std::make_unique<FormFixture>();
        f->create();
        f->form->Form_Load();
        QVERIFY(f->show());
    }
    void cleanup() { f.reset(); }

    void dropsOfFilesFoldersAndText()
    {
        // The tree includes a name starting with a tilde and a file in a nested folder, to test
        // what a folder drop skips and what it reaches.
        QVERIFY(MakeTree(m_tree.path(), {"A/x.avi", "A/~skip.avi", "A/sub/y.txt", "B/z.mkv"}));
        auto text = std::make_unique<QMimeData>();
        text->setText(QStringLiteral("/not/a/file.avi"));
        QVERIFY(!drop(text.get())); // text shows the no-drop effect
        QCOMPARE(f->form->fileList().count(), 0);

        auto files = std::make_unique<QMimeData>();
        // Paths that do not exist are dropped along with the real folders. They are listed as
        // given, in drop order, ahead of the folders' contents.
        files->setUrls({QUrl::fromLocalFile(QStringLiteral("/v/b.avi")),
                        QUrl::fromLocalFile(QStringLiteral("/v/a.txt")),
                        QUrl::fromLocalFile(m_tree.filePath(QStringLiteral("A"))),
                        QUrl::fromLocalFile(m_tree.filePath(QStringLiteral("B")))});
        QSignalSpy scanned(&f->form->folderScanner(), &FolderScanner::finished);
        QVERIFY(drop(files.get()));
        // One request; each folder walked on its own within it.
        QTRY_COMPARE_WITH_TIMEOUT(scanned.count(), 1, kEventWaitMs);
        // The tilde file is missing from the result, and the nested text file is present.
        QCOMPARE(RelativeTo(m_tree.path(), f->form->fileList().paths()),
                 (QStringList{"/v/b.avi", "/v/a.txt", "A/x.avi", "A/sub/y.txt", "B/z.mkv"}));
    }

    // A deep path cut to the column keeps the file's name in sight, and shows whole as the tooltip.
    void longPathsShowTheirName()
    {
        const QString deep = QStringLiteral("/media/archive/") + QStringLiteral("folder/").repeated(20) +
                             QStringLiteral("holiday.mp4");
        list({deep});
        QTreeView* view = f->form->ListView1;
        // Text is cut on the left so the file name at the end stays visible.
        QCOMPARE(view->textElideMode(), Qt::ElideLeft);
        const QModelIndex entry = view->model()->index(0, 0);
        QCOMPARE(entry.data(Qt::ToolTipRole).toString(), deep);
    }

    void removeByDoubleClickAndDelete()
    {
        list({"/v/1.avi", "/v/2.avi", "/v/3.avi", "/v/4.avi"});
        // The first click selects the entry, and the double click on it removes that entry without
        // asking.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, centreOf(2));
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, centreOf(2));
        QCOMPARE(f->form->fileList().paths(), (QStringList{"/v/1.avi", "/v/3.avi", "/v/4.avi"}));
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, centreOf(1));
        // Delete removes the current entry, which is position 1 after the click.
        QTest::keyClick(f->form->ListView1, Qt::Key_Delete);
        QCOMPARE(f->form->fileList().paths(), (QStringList{"/v/3.avi", "/v/4.avi"}));
        QVERIFY(f->dialogs->calls().isEmpty()); // nothing asked
    }

    void refusedWhileBusy()
    {
        list({"/v/1.avi", "/v/2.avi"});
        // While the hold is alive, double-click, Delete and Clear List all leave the list
        // unchanged.
        BusyState::Hold busy(f->form->busyState());
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, centreOf(1));
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, centreOf(1));
        QTest::keyClick(f->form->ListView1, Qt::Key_Delete);
        QTest::mouseClick(f->form->PushButton7, Qt::LeftButton);
        QCOMPARE(f->form->fileList().count(), 2);
    }

    void clearList()
    {
        list({"/v/1.avi", "/v/2.avi"});
        // Clear List empties the list without asking.
        QTest::mouseClick(f->form->PushButton7, Qt::LeftButton);
        QCOMPARE(f->form->fileList().count(), 0);
        QVERIFY(f->dialogs->calls().isEmpty());
    }

    void moveAnEntryDown()
    {
        list({"/v/1.avi", "/v/2.avi", "/v/3.avi", "/v/4.avi", "/v/5.avi"});
        QTest::mousePress(viewport(), Qt::LeftButton, {}, centreOf(3));
        // Moves over positions 4 and 5 one at a time, so the grabbed entry shifts one place per
        // move.
        for (int over : {4, 5}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(centreOf(over)),
                             viewport()->mapToGlobal(QPointF(centreOf(over))), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport(), &move);
        }
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, centreOf(5));
        QCOMPARE(f->form->fileList().paths(),
                 (QStringList{"/v/1.avi", "/v/2.avi", "/v/4.avi", "/v/5.avi", "/v/3.avi"}));
        // The current row follows the moved entry to its new position, 5.
        QCOMPARE(FileList::positionOf(f->form->ListView1->currentIndex()), 5);
    }

    // Held at the list's top or bottom edge, the grabbed entry walks on one place per move while the list
    // scrolls, whether the last row fits exactly or shows only in part.
    void moveThroughTheEdges_data()
    {
        QTest::addColumn<int>("lastRowShown"); // pixels of the last visible row, -1 as laid out
        QTest::newRow("as laid out") << -1;
        QTest::newRow("rows fit exactly") << 0;
        QTest::newRow("last row half shown") << 50;
        QTest::newRow("last row barely shown") << 15;
    }
    void moveThroughTheEdges()
    {
        QFETCH(int, lastRowShown);
        QStringList original;
        for (int i = 1; i <= 30; ++i)
            original << QStringLiteral("/v/%1.avi").arg(i, 2, 10, QLatin1Char('0'));
        list(original);
        QTreeView* view = f->form->ListView1;
        const int rowHeight = view->visualRect(f->form->fileList().indexOf(1)).height();
        if (lastRowShown >= 0) {
            // Sizes the viewport to six full rows plus a share of a seventh. With 20-pixel rows
            // and 50, that is 120 + 10 = 130 pixels.
            const int wanted = 6 * rowHeight + lastRowShown * rowHeight / 100;
            // Grows or shrinks the view by the difference, since the viewport is smaller than the
            // view by its frame.
            view->resize(view->width(), view->height() + wanted - viewport()->height());
            QCOMPARE(viewport()->height(), wanted);
        }
        const int x = viewport()->width() / 3;
        // Two pixels above the bottom, so the trembling point stays inside the viewport.
        const int bottom = viewport()->height() - 2;
        const QString grabbed = original[1];

        QTest::mousePress(viewport(), Qt::LeftButton, {}, centreOf(2));
        QList<QPoint> down;
        // Steps of a third of a row cross at most one row boundary per move. This needs rows at
        // least 3 pixels high so the step is not zero.
        for (int y = centreOf(2).y(); y < bottom; y += rowHeight / 3)
            down << QPoint(x, y);
        for (int i = 0; i < 40; ++i)
            down << QPoint(x, bottom - i % 2); // held at the edge, trembling a little
        QCOMPARE(walk(original, grabbed, down), original.size());
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, QPoint(x, bottom));
        QCOMPARE(FileList::positionOf(view->currentIndex()), original.size());

        // The entry is taken again from where it ended; it must be scrolled into view to be
        // pressed.
        const QPoint grabbedAt = view->visualRect(f->form->fileList().indexOf(original.size())).center();
        QVERIFY(viewport()->rect().contains(grabbedAt));
        QTest::mousePress(viewport(), Qt::LeftButton, {}, grabbedAt);
        QList<QPoint> up;
        // Walks upward the same way, then holds at the top edge until the entry reaches position
        // 1.
        for (int y = grabbedAt.y(); y > 1; y -= rowHeight / 3)
            up << QPoint(x, y);
        for (int i = 0; i < 40; ++i)
            up << QPoint(x, 1 + i % 2);
        QCOMPARE(walk(original, grabbed, up), 1);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, QPoint(x, 1));
        QCOMPARE(FileList::positionOf(view->currentIndex()), 1);
    }

    // A press on an entry while the window is busy leaves the hourglass over the list; the list's own
    // pointer comes back when the busy spell ends.
    void busyPointerStaysOverTheList()
    {
        list({"/v/1.avi", "/v/2.avi", "/v/3.avi"});
        {
            BusyState::Hold busy(f->form->busyState());
            QTest::mousePress(viewport(), Qt::LeftButton, {}, centreOf(1));
            // The hold's wait cursor wins over the list's own pressed-entry cursor.
            QCOMPARE(viewport()->cursor().shape(), Qt::WaitCursor);
            moveHeldTo(centreOf(2));
            // The entry that was first now sits at position 2, because the move goes on while
            // busy.
            QCOMPARE(f->form->fileList().text(2), QStringLiteral("/v/1.avi")); // the move itself goes on
            QTest::mouseRelease(viewport(), Qt::LeftButton, {}, centreOf(2));
            QCOMPARE(viewport()->cursor().shape(), Qt::WaitCursor);
            QTest::mousePress(viewport(), Qt::LeftButton, {}, centreOf(3));
        }
        // The hold ends while the button is still down, so the list's drag cursor comes back
        // rather than the arrow.
        QCOMPARE(viewport()->cursor().shape(), Qt::DragMoveCursor); // still held
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, centreOf(3));
        QCOMPARE(viewport()->cursor().shape(), Qt::ArrowCursor);
    }

    void addAllInFolder()
    {
        QVERIFY(MakeTree(m_tree.path(), {"R/a.avi", "R/b.txt", "R/~c.avi", "R/A/X.AVI", "R/B/d.avi"}));
        // The scripted answers are used in order: first the extension, then the folder to scan.
        f->dialogs->enqueue(QStringLiteral("avi"));
        f->dialogs->enqueue(m_tree.filePath(QStringLiteral("R")));
        QSignalSpy scanned(&f->form->folderScanner(), &FolderScanner::finished);
        QTest::mouseClick(f->form->PushButton3, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(scanned.count(), 1, kEventWaitMs);
        // The extension matches regardless of case, names starting with a tilde and other
        // extensions are skipped, and a folder's own files come before its subfolders.
        QCOMPARE(RelativeTo(m_tree.path(), f->form->fileList().paths()),
                 (QStringList{"R/a.avi", "R/A/X.AVI", "R/B/d.avi"}));
        QCOMPARE(f->stored("Extension"), QStringLiteral("avi"));
        // The cursor shows that the busy spell ended once the scan finished.
        QCOMPARE(f->form->cursor().shape(), Qt::ArrowCursor);
    }

    void samplesRecordedAtStartAndLoaded()
    {
        // A fresh start with samples in the application folder records them.
        QDir(f->appFolder.path()).mkpath(QStringLiteral("Samples"));
        WriteFile(f->appFolder.filePath(QStringLiteral("Samples/b.mkv")), "v");
        WriteFile(f->appFolder.filePath(QStringLiteral("Samples/a.mp4")), "v");
        // The store is emptied and the form recreated so that start-up counts as a first start
        // with samples present.
        FormFixture::ClearStore();
        f->create();
        f->form->Form_Load();
        QVERIFY(f->stored(SampleFiles::kSnapshotKey) != QStringLiteral("<absent>"));
        QVERIFY(!f->stored(SampleFiles::kSnapshotKey).isEmpty());

        const QString samples = f->appFolder.path() + QStringLiteral("/Samples/");
        // The button is pressed twice, each time answering Yes. The list still holds each sample
        // once, sorted by name, although b.mkv was written first.
        for (int press = 0; press < 2; ++press) {
            f->dialogs->enqueue(int(Dialogs::Yes));
            QTest::mouseClick(f->form->PushButton6, Qt::LeftButton);
        }
        QCOMPARE(f->form->fileList().paths(), (QStringList{samples + "a.mp4", samples + "b.mkv"}));
        QCOMPARE(f->dialogs->callsOf(ScriptedDialogs::Kind::Message).size(), 2); // asked after every press
        const auto opened = f->dialogs->callsOf(ScriptedDialogs::Kind::OpenUrl);
        QCOMPARE(opened.size(), 2);
        // The opened address is the samples folder itself, with a trailing slash.
        QCOMPARE(QUrl(opened[0].text).toLocalFile(), samples);
    }
};

QTEST_MAIN(TestWindowList)
#include "test_window_list.moc"

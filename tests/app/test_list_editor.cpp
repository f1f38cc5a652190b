// Removing, clearing and moving entries on a real list view under the offscreen platform.
#include "app/list_editor.h"
#include "base/busy_state.h"
#include "filelist/file_list.h"
#include "support/scripted_dialogs.h"

#include <QScrollBar>
#include <QTest>
#include <QTreeView>

namespace {

// Members are built in declaration order and destroyed in reverse, so the editor, declared last,
// is built after the list, view, busy state and dialogs it is given, and is destroyed first.
struct ListWindow
{
    ScriptedDialogs dialogs;
    BusyState busy;
    FileList list;
    QTreeView view;
    ListEditor editor{list, view, busy, dialogs};

    // Entries are named /v/e1.avi to /v/eN.avi and are numbered by position from 1. The height
    // sets how many rows fit; scrollsNearTheListsEdges uses 120 so that 40 entries overflow.
    explicit ListWindow(int entries, int height = 300)
    {
        QStringList paths;
        for (int i = 1; i <= entries; ++i)
            paths << QStringLiteral("/v/e%1.avi").arg(i);
        list.append(paths);
        view.setModel(&list);
        view.setRootIsDecorated(false);
        view.setUniformRowHeights(true);
        view.resize(300, height);
        view.show();
    }

    QPoint centreOf(int position) const { return view.visualRect(list.indexOf(position)).center(); }
    void setCurrent(int position) { view.setCurrentIndex(list.indexOf(position)); }
    int current() const { return FileList::positionOf(view.currentIndex()); }
    int scrolled() const { return view.verticalScrollBar()->value(); }

    // Presses on an entry and moves the pointer over the given points.
    void drag(int grabbed, const QList<QPoint>& points)
    {
        // The steps run in a fixed order: the entry is made current, the button goes down, the
        // click on the entry grabs it, the pointer moves, and the button comes up.
        // moveNeedsTheButtonHeld shows that a move without the button down changes nothing.
        setCurrent(grabbed);
        editor.MouseDown();
        editor.ItemClick(list.indexOf(grabbed));
        for (const QPoint& point : points)
            editor.MouseMove(point);
        editor.MouseUp();
    }
};

// Builds the expected paths using the same naming as the ListWindow constructor.
QStringList Entries(const QList<int>& numbers)
{
    QStringList out;
    for (int n : numbers)
        out << QStringLiteral("/v/e%1.avi").arg(n);
    return out;
}

} // namespace

class TestListEditor : public QObject
{
    Q_OBJECT

private slots:
    void removeAndClear()
    {
        ListWindow w(4);
        QVERIFY(QTest::qWaitForWindowExposed(&w.view));
        w.setCurrent(2);
        // Removing the current entry 2 leaves 1, 3 and 4 in order.
        w.editor.RemoveCurrent();
        QCOMPARE(w.list.paths(), Entries({1, 3, 4}));

        w.setCurrent(1);
        // Delete is handled and returns true, removing entry 1, the current one. Backspace is not
        // handled: it returns false and removes nothing.
        QVERIFY(w.editor.KeyDown(Qt::Key_Delete));
        QCOMPARE(w.list.paths(), Entries({3, 4}));
        QVERIFY(!w.editor.KeyDown(Qt::Key_Backspace));
        QCOMPARE(w.list.count(), 2);

        w.view.setCurrentIndex(QModelIndex()); // no current entry: nothing to remove
        w.editor.RemoveCurrent();
        QCOMPARE(w.list.count(), 2);

        {
            // While the busy state is held, removing, Delete and clearing all leave the list
            // alone; the hold ends when the block closes.
            BusyState::Hold scanOrRun(w.busy);
            w.setCurrent(1);
            w.editor.RemoveCurrent();
            w.editor.KeyDown(Qt::Key_Delete);
            w.editor.ClearList();
            QCOMPARE(w.list.paths(), Entries({3, 4}));
        }
        // Once the hold has ended, clearing empties the list.
        w.editor.ClearList();
        QCOMPARE(w.list.count(), 0);
        w.editor.RemoveCurrent();             // empty list
        // None of these calls asked anything through the dialogs, whether they acted or not.
        QVERIFY(w.dialogs.calls().isEmpty()); // nothing asks
    }

    void moves_data()
    {
        QTest::addColumn<int>("grabbed");
        QTest::addColumn<QList<int>>("over");
        QTest::addColumn<QList<int>>("result");
        QTest::addColumn<int>("selected");
        // Each position the pointer passes swaps the grabbed entry with the one there. Grabbing 3
        // and passing 4 gives 1 2 4 3 5, and passing 5 then gives 1 2 4 5 3, which leaves the
        // grabbed entry current at position 5.
        QTest::newRow("down over 4 and 5") << 3 << QList<int>{4, 5} << QList<int>{1, 2, 4, 5, 3} << 5;
        QTest::newRow("straight to 5") << 3 << QList<int>{5} << QList<int>{1, 2, 5, 4, 3} << 5;
        QTest::newRow("up over 2 and 1") << 3 << QList<int>{2, 1} << QList<int>{3, 1, 2, 4, 5} << 1;
        // The points are worked out before the drag starts, by position: passing 4 gives 1 2 4 3
        // 5, and position 3 then holds e4, so passing it swaps the entries back.
        QTest::newRow("down and back") << 3 << QList<int>{4, 3} << QList<int>{1, 2, 3, 4, 5} << 3;
        QTest::newRow("over itself") << 3 << QList<int>{3} << QList<int>{1, 2, 3, 4, 5} << 3;
    }
    void moves()
    {
        QFETCH(int, grabbed);
        QFETCH(QList<int>, over);
        QFETCH(QList<int>, result);
        QFETCH(int, selected);
        ListWindow w(5);
        QVERIFY(QTest::qWaitForWindowExposed(&w.view));
        QList<QPoint> points;
        for (int position : over)
            points << w.centreOf(position);
        w.drag(grabbed, points);
        QCOMPARE(w.list.paths(), Entries(result));
        QCOMPARE(w.current(), selected);
        QCOMPARE(w.view.selectionModel()->selectedRows().size(), 1);
        // Five rows fit in the 300-pixel view, so no move may scroll it.
        QCOMPARE(w.scrolled(), 0);
    }

    void equalTextsStayPut()
    {
        ListWindow w(3);
        QVERIFY(QTest::qWaitForWindowExposed(&w.view));
        // Entry 3 is given the same text as entry 1. Dragging entry 1 over it then swaps nothing,
        // and entry 1 stays current.
        w.list.setText(3, w.list.text(1));
        const QStringList before = w.list.paths();
        w.drag(1, {w.centreOf(3)});
        QCOMPARE(w.list.paths(), before);
        QCOMPARE(w.current(), 1);
    }

    void moveNeedsTheButtonHeld()
    {
        ListWindow w(3);
        QVERIFY(QTest::qWaitForWindowExposed(&w.view));
        // The click alone grabs the entry and shows the drag cursor, but the move that follows has
        // no button held down and moves nothing.
        w.editor.ItemClick(w.list.indexOf(1));
        QCOMPARE(w.view.viewport()->cursor().shape(), Qt::DragMoveCursor);
        w.editor.MouseMove(w.centreOf(2)); // no button down
        w.editor.MouseDown();
        // Button down and then up ends the grab and brings back the arrow cursor, so the later
        // move changes nothing either.
        w.editor.MouseUp();
        QVERIFY(!w.editor.listMouseDown());
        QCOMPARE(w.view.viewport()->cursor().shape(), Qt::ArrowCursor);
        w.editor.MouseMove(w.centreOf(3)); // released
        QCOMPARE(w.list.paths(), Entries({1, 2, 3}));
    }

    void grabbedEntryFollowsRemovals()
    {
        ListWindow w(4);
        QVERIFY(QTest::qWaitForWindowExposed(&w.view));
        w.setCurrent(3);
        w.editor.MouseDown();
        w.editor.ItemClick(w.list.indexOf(3));
        // Removing an entry above shifts the grabbed one up with its text, from position 3 to
        // position 2.
        w.list.removeAt(1); // an entry above: the grabbed one moves up with its text
        QCOMPARE(FileList::positionOf(w.editor.grabbedItem()), 2);

        w.setCurrent(2);
        // Removing the grabbed entry itself drops the grab, so the following move swaps nothing
        // and leaves e2 and e4.
        w.editor.RemoveCurrent(); // the grabbed entry itself: nothing is grabbed any more
        QVERIFY(!w.editor.grabbedItem().isValid());
        w.editor.MouseMove(w.centreOf(1));
        QCOMPARE(w.list.paths(), Entries({2, 4}));

        w.editor.ItemClick(w.list.indexOf(1));
        // Clearing the list also drops the grab, so the move afterwards has nothing to carry.
        w.list.clear();
        QVERIFY(!w.editor.grabbedItem().isValid());
        w.editor.MouseMove(QPoint(5, 5));
    }

    void scrollsNearTheListsEdges()
    {
        // 40 entries in a view 120 pixels tall overflow it, so the view has to scroll.
        ListWindow w(40, 120);
        QVERIFY(QTest::qWaitForWindowExposed(&w.view));
        const int bottom = w.view.viewport()->height() - 1;
        // last is the entry at the bottom pixel row of the viewport; the check on the next line
        // makes sure the view neither shows everything nor too little to test.
        const int last = FileList::positionOf(w.view.indexAt(QPoint(5, bottom)));
        QVERIFY(last > 2 && last < 40);

        // In the middle of the list: no scrolling.
        w.drag(1, {w.centreOf(2)});
        QCOMPARE(w.scrolled(), 0);

        // Over the entry at the bottom edge: the one below it comes into view, the list moving by one entry.
        w.drag(last - 1, {QPoint(5, bottom)});
        QCOMPARE(w.list.text(last), QStringLiteral("/v/e%1.avi").arg(last - 1));
        QCOMPARE(FileList::positionOf(w.view.indexAt(QPoint(5, 0))), 2);
        QVERIFY(w.view.viewport()->rect().intersects(w.view.visualRect(w.list.indexOf(last + 1))));

        // Over the entry at the top edge: the one above it comes into view.
        w.view.scrollToBottom();
        const int atBottom = w.scrolled();
        const int first = FileList::positionOf(w.view.indexAt(QPoint(5, 0)));
        QVERIFY(first > 2);
        w.drag(first + 1, {QPoint(5, 0)});
        QVERIFY(w.scrolled() < atBottom);
        QVERIFY(w.view.viewport()->rect().contains(w.view.visualRect(w.list.indexOf(first - 1))));
    }
};

QTEST_MAIN(TestListEditor)
#include "test_list_editor.moc"

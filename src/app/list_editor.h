#pragma once

#include <QPersistentModelIndex>

class BusyState;
class Dialogs;
class FileList;
class QAbstractItemView;
class QPoint;

// The editing gestures of the list view: removing the current entry, clearing the list, and moving an
// entry by pressing on it and dragging the pointer up or down. A move exchanges the texts of the grabbed
// entry and the entry under the pointer, so the grabbed path walks one place per entry passed and the
// selection follows it.
class ListEditor
{
public:
    ListEditor(FileList& list, QAbstractItemView& view, BusyState& busy, Dialogs& dialogs);

    // Double-click, and the Delete key: removes the current entry, unless busy; asks nothing.
    void RemoveCurrent();
    // Any key: Delete removes the current entry; returns whether the key was Delete.
    bool KeyDown(int key);
    // "Clear List": empties the list, unless busy; asks nothing. Runs under the button's trap.
    void ClearList();

    // The in-list move. MouseDown: a button was pressed over the list. ItemClick: an entry was pressed
    // (it becomes the grabbed one). MouseMove: the pointer moved, position in the view's viewport. MouseUp:
    // the button was released.
    void MouseDown();
    void ItemClick(const QModelIndex& entry);
    void MouseMove(const QPoint& position);
    void MouseUp();

    // The entry being moved; invalid once that entry has been removed or the list cleared.
    QModelIndex grabbedItem() const { return m_grabbed; }
    bool listMouseDown() const { return m_mouseDown; }

private:
    // Both return the direction the list scrolled in: -1 up, +1 down, 0 not at all.
    int ScrollNearEdge(int hoverPosition, int y);
    // Scrolls the list by one entry in direction unless the entry at position is in full view already.
    int ScrollOneEntryTowards(int position, int direction);

    FileList& m_list;
    QAbstractItemView& m_view;
    BusyState& m_busy;
    Dialogs& m_dialogs;
    bool m_mouseDown = false;
    QPersistentModelIndex m_grabbed;
    int m_lastScroll = 0; // how the list scrolled after the last exchange
};

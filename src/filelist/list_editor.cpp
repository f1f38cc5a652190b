/*
 * Lets the user edit the list: Delete removes the current entry, ClearList empties it, and a drag
 * moves an entry by swapping its text with each entry the mouse passes. A drag needs MouseDown,
 * then ItemClick to grab an entry, then MouseMove calls, and ends at MouseUp. Removing and
 * clearing do nothing while the busy state is set.
 */
#include "filelist/list_editor.h"

#include "base/busy_state.h"
#include "base/error_trap.h"
#include "filelist/file_list.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

const QString ListEditor::kClearLocation =
    HandlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton7_Click"));

ListEditor::ListEditor(FileList& list, QAbstractItemView& view, BusyState& busy, Dialogs& dialogs)
    : m_list(list), m_view(view), m_busy(busy), m_dialogs(dialogs)
{
}

void ListEditor::RemoveCurrent()
{
    if (m_busy.busy() || m_list.count() == 0)
        return;
    const int position = FileList::positionOf(m_view.currentIndex());
    // Only a position above zero is removed.
    if (position > 0)
        m_list.removeAt(position);
}

bool ListEditor::KeyDown(int key)
{
    if (key != Qt::Key_Delete)
        return false;
    // Delete counts as handled even when nothing is removed, as with a busy state or an empty
    // list.
    RemoveCurrent();
    return true;
}

void ListEditor::ClearList()
{
    ErrorTrap trap(m_dialogs, kClearLocation);
    trap.Step(100, [&] {
        if (!m_busy.busy())
            m_list.clear();
    });
}

void ListEditor::MouseDown()
{
    m_mouseDown = true;
}

void ListEditor::ItemClick(const QModelIndex& entry)
{
    m_view.viewport()->setCursor(Qt::DragMoveCursor);
    // When the click gave no valid entry, the current entry is grabbed instead.
    m_grabbed = entry.isValid() ? QPersistentModelIndex(entry) : QPersistentModelIndex(m_view.currentIndex());
}

void ListEditor::MouseMove(const QPoint& position)
{
    if (!m_mouseDown)
        return;
    const QModelIndex hover = m_view.indexAt(position);
    if (!hover.isValid() || !m_grabbed.isValid())
        return;
    const int grabbed = FileList::positionOf(m_grabbed);
    const int hovered = FileList::positionOf(hover);
    const QString kept = m_list.text(grabbed);
    // Equal texts, including hovering over the grabbed entry itself, need no swap.
    if (kept == m_list.text(hovered))
        return;
    m_list.setText(grabbed, m_list.text(hovered));
    m_list.setText(hovered, kept);
    m_view.selectionModel()->setCurrentIndex(hover, QItemSelectionModel::ClearAndSelect);
    // The grab follows the hover, so the dragged text moves one entry per step: grabbed at 2 and
    // dragged over 3 then 4, its text ends at 4.
    m_grabbed = hover;
    scrollNearEdge(hovered, position.y());
}

void ListEditor::MouseUp()
{
    m_mouseDown = false;
    m_view.viewport()->setCursor(Qt::ArrowCursor);
}

void ListEditor::scrollNearEdge(int hoverPosition, int y)
{
    // Near the top or bottom edge of the list (within one entry's height), the neighbour beyond the
    // hovered entry is brought into view, so a move can go on past what the list shows.
    const int margin = m_view.visualRect(m_list.indexOf(hoverPosition)).height();
    // With entries 20 pixels high, y = 10 over entry 5 scrolls entry 4 into view.
    if (y < margin && hoverPosition >= 2)
        m_view.scrollTo(m_list.indexOf(hoverPosition - 1));
    else if (y >= m_view.viewport()->height() - margin && m_list.count() >= hoverPosition + 1)
        m_view.scrollTo(m_list.indexOf(hoverPosition + 1));
}

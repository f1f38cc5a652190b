#include "app/list_editor.h"

#include "app/handler_locations.h"
#include "base/busy_state.h"
#include "base/error_trap.h"
#include "filelist/file_list.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QScrollBar>

ListEditor::ListEditor(FileList& list, QAbstractItemView& view, BusyState& busy, Dialogs& dialogs)
    : m_list(list), m_view(view), m_busy(busy), m_dialogs(dialogs)
{
}

void ListEditor::RemoveCurrent()
{
    if (m_busy.busy() || m_list.count() == 0)
        return;
    const int position = FileList::positionOf(m_view.currentIndex());
    if (position > 0)
        m_list.removeAt(position);
}

bool ListEditor::KeyDown(int key)
{
    if (key != Qt::Key_Delete)
        return false;
    RemoveCurrent();
    return true;
}

void ListEditor::ClearList()
{
    ErrorTrap trap(m_dialogs, handler_location::kClearList);
    trap.Step(100, [&] {
        if (!m_busy.busy())
            m_list.clear();
    });
}

void ListEditor::MouseDown()
{
    m_mouseDown = true;
    m_lastScroll = 0;
}

void ListEditor::ItemClick(const QModelIndex& entry)
{
    m_view.viewport()->setCursor(Qt::DragMoveCursor);
    m_grabbed = entry.isValid() ? QPersistentModelIndex(entry) : QPersistentModelIndex(m_view.currentIndex());
}

void ListEditor::MouseMove(const QPoint& position)
{
    if (!m_mouseDown)
        return;
    const QModelIndex under = m_view.indexAt(position);
    if (!under.isValid() || !m_grabbed.isValid())
        return;
    const int grabbed = FileList::positionOf(m_grabbed);
    int hovered = FileList::positionOf(under);
    // After the list scrolled by one entry, the next entry came under the pointer by the scroll alone; a
    // pointer that moved on as well must not skip it, or the entries passed would change places in pairs.
    if (m_lastScroll != 0 && (hovered - grabbed) * m_lastScroll > 1)
        hovered = grabbed + m_lastScroll;
    const QString kept = m_list.text(grabbed);
    if (kept == m_list.text(hovered))
        return;
    m_list.setText(grabbed, m_list.text(hovered));
    m_list.setText(hovered, kept);
    const QModelIndex moved = m_list.indexOf(hovered);
    // The view would scroll a partly shown current entry into full view; the list scrolls only as below.
    QScrollBar* bar = m_view.verticalScrollBar();
    const int scrolled = bar->value();
    m_view.selectionModel()->setCurrentIndex(moved, QItemSelectionModel::ClearAndSelect);
    bar->setValue(scrolled);
    m_grabbed = moved;
    m_lastScroll = ScrollNearEdge(hovered, position.y());
}

void ListEditor::MouseUp()
{
    m_mouseDown = false;
    m_view.viewport()->setCursor(Qt::ArrowCursor);
}

int ListEditor::ScrollNearEdge(int hoverPosition, int y)
{
    // Near the top or bottom edge of the list (within one entry's height), the neighbour beyond the
    // hovered entry is brought into view, so a move can go on past what the list shows. The list moves by
    // one entry at most: scrolling a partly shown neighbour fully into view would put the entry after it
    // under the pointer, and the next exchange would skip one.
    const int margin = m_view.visualRect(m_list.indexOf(hoverPosition)).height();
    if (y < margin && hoverPosition >= 2)
        return ScrollOneEntryTowards(hoverPosition - 1, -1);
    if (y >= m_view.viewport()->height() - margin && m_list.count() >= hoverPosition + 1)
        return ScrollOneEntryTowards(hoverPosition + 1, +1);
    return 0;
}

int ListEditor::ScrollOneEntryTowards(int position, int direction)
{
    const QRect entry = m_view.visualRect(m_list.indexOf(position));
    if (m_view.viewport()->rect().contains(entry))
        return 0;
    QScrollBar* bar = m_view.verticalScrollBar();
    const int before = bar->value();
    const int step = m_view.verticalScrollMode() == QAbstractItemView::ScrollPerItem ? 1 : entry.height();
    bar->setValue(before + direction * step);
    return bar->value() == before ? 0 : direction;
}

#include "app/pointer_shapes.h"

#include "base/busy_state.h"

#include <QMouseEvent>
#include <QWidget>

PointerShapes::PointerShapes(QWidget* window, const QList<QWidget*>& buttons,
                             const QList<QWidget*>& plainAreas, const QList<QWidget*>& ownCursorControls,
                             BusyState& busy, QObject* parent)
    : QObject(parent), m_window(window), m_buttons(buttons), m_plainAreas(plainAreas)
{
    for (QWidget* w : buttons + plainAreas) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    for (QWidget* w : ownCursorControls) {
        m_ownCursors.insert(w, w->cursor());
        w->setCursor(w->cursor()); // pin it, so the window's shape does not show through
        w->installEventFilter(this);
    }
    connect(&busy, &BusyState::busyChanged, this, [this](bool on) { SetShape(on ? Busy : Default); });
    Show();
}

void PointerShapes::setHandCursor(const QCursor& cursor)
{
    m_hand = cursor;
    Show();
}

bool PointerShapes::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::CursorChange && !m_applying) {
        // A control set a pointer of its own (the list's drag pointer): it is kept for after a busy spell,
        // and until then the hourglass stays.
        auto* w = static_cast<QWidget*>(watched);
        const auto own = m_ownCursors.find(w);
        if (own != m_ownCursors.end()) {
            *own = w->cursor();
            if (m_shape == Busy)
                Apply(w, QCursor(Qt::WaitCursor));
        }
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseMove) {
        auto* w = static_cast<QWidget*>(watched);
        // A move a child did not take comes on to its parent; only the widget right under the pointer has
        // its say, so a move over a button never counts as a move over the window behind it.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (m_buttons.contains(w))
            Hover(Hand);
        else if (m_plainAreas.contains(w) && !w->childAt(at))
            Hover(Default);
    }
    return QObject::eventFilter(watched, event);
}

void PointerShapes::Hover(Shape wanted)
{
    if (m_shape != Busy)
        SetShape(wanted);
}

void PointerShapes::SetShape(Shape shape)
{
    if (shape == m_shape)
        return;
    m_shape = shape;
    Show();
}

void PointerShapes::Show()
{
    const QCursor shown = m_shape == Busy   ? QCursor(Qt::WaitCursor)
                          : m_shape == Hand ? m_hand
                                            : QCursor(Qt::ArrowCursor);
    m_window->setCursor(shown);
    // While busy the hourglass shows over the whole window, the controls with pointers of their own too.
    for (auto it = m_ownCursors.cbegin(); it != m_ownCursors.cend(); ++it)
        Apply(it.key(), m_shape == Busy ? QCursor(Qt::WaitCursor) : it.value());
}

void PointerShapes::Apply(QWidget* control, const QCursor& cursor)
{
    m_applying = true;
    control->setCursor(cursor);
    m_applying = false;
}

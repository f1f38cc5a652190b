#pragma once

#include <QCursor>
#include <QHash>
#include <QList>
#include <QObject>

class BusyState;
class QWidget;

// The window's pointer shape: the hand over every push button, the default pointer over the window's
// background, its groups and labels, and the hourglass while the window is busy, which no hover changes.
// Other controls (list, boxes, check and option buttons, progress bar) have no say: passing over them
// leaves the shape as it was. Their own pointers (the list's drag pointer) give way to the hourglass too,
// and show again when the busy spell ends.
class PointerShapes : public QObject
{
    Q_OBJECT

public:
    enum Shape { Default = 0, Busy = 11, Hand = 99 };

    PointerShapes(QWidget* window, const QList<QWidget*>& buttons, const QList<QWidget*>& plainAreas,
                  const QList<QWidget*>& ownCursorControls, BusyState& busy, QObject* parent = nullptr);

    Shape shape() const { return m_shape; }
    // The hand's picture, when the application folder ships one.
    void setHandCursor(const QCursor& cursor);
    const QCursor& handCursor() const { return m_hand; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Hover(Shape wanted);
    void SetShape(Shape shape);
    void Show();
    // Sets a control's pointer without taking it for the control's own.
    void Apply(QWidget* control, const QCursor& cursor);

    QWidget* m_window;
    QList<QWidget*> m_buttons;
    QList<QWidget*> m_plainAreas;
    QHash<QWidget*, QCursor> m_ownCursors; // the controls' own pointers, put back after a busy spell
    QCursor m_hand{Qt::PointingHandCursor};
    Shape m_shape = Default;
    bool m_applying = false;
};

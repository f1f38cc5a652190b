#pragma once

#include <QObject>

#include <utility>

// The window's busy mark: set while a folder scan or a generation run works, shown as the wait cursor.
// Removing and clearing list entries are refused while it is set, and hover effects leave it alone.
// Work holds it through a Hold, so overlapping pieces of work (a scan during a run) never clear each
// other's mark.
class BusyState : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool busy() const { return m_holds > 0; }

    class Hold
    {
    public:
        explicit Hold(BusyState& state) : m_state(&state) { m_state->Acquire(); }
        Hold(Hold&& other) noexcept : m_state(std::exchange(other.m_state, nullptr)) {}
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold& operator=(Hold&&) = delete;
        ~Hold()
        {
            if (m_state)
                m_state->Release();
        }

    private:
        BusyState* m_state;
    };

signals:
    void busyChanged(bool busy);

private:
    void Acquire()
    {
        if (m_holds++ == 0)
            emit busyChanged(true);
    }
    void Release()
    {
        if (--m_holds == 0)
            emit busyChanged(false);
    }

    int m_holds = 0;
};

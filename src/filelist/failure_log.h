#pragma once

#include <QList>
#include <QString>

#include <exception>
#include <functional>

class Dialogs;

// Failures met by work off the user-interface thread, kept in the order they happened and reported on
// that thread afterwards, each as the error report of the trap it belongs to.
class FailureLog
{
public:
    struct Failure
    {
        QString location; // the trap's location text
        int line;
        std::exception_ptr error;
    };

    void Add(const QString& location, int line, std::exception_ptr error);
    const QList<Failure>& failures() const { return m_failures; }
    bool isEmpty() const { return m_failures.isEmpty(); }

    // Shows the error report of every failure, in order, through the dialog service.
    void Report(Dialogs& dialogs) const;

private:
    QList<Failure> m_failures;
};

// The error trap for work that may not show anything: a statement that throws is recorded in a
// FailureLog and the work goes on with the next statement, as under ErrorTrap.
class DeferredTrap
{
public:
    DeferredTrap(FailureLog& log, QString location) : m_log(log), m_location(std::move(location)) {}

    // Runs one statement; false when it failed (and was recorded).
    bool Step(int line, const std::function<void()>& statement);

    // Runs the test of a conditional statement; a failing test is recorded and counts as true.
    bool Test(int line, const std::function<bool()>& test);

private:
    FailureLog& m_log;
    QString m_location;
};

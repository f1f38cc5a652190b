#pragma once

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

class Dialogs;

// Failures met by work off the user-interface thread, kept in the order they happened and reported on
// that thread afterwards, each as the error report of the trap it belongs to. What the work left out by
// its rules (no failure, but not what the user asked for either) is reported after them, in one list.
class FailureLog
{
public:
    struct Failure
    {
        QString location; // the trap's location text
        int line;
        std::exception_ptr error;
    };

    // A file, or a folder (its path ends with a separator) with all it holds, left out, and why.
    struct LeftOut
    {
        QString path; // as a person reads it
        QString reason;
    };

    void Add(const QString& location, int line, std::exception_ptr error);
    const QList<Failure>& failures() const { return m_failures; }
    bool isEmpty() const { return m_failures.isEmpty(); } // no failures; things may have been left out

    void LeaveOut(const QString& path, const QString& reason);
    const QList<LeftOut>& leftOut() const { return m_leftOut; }

    // Shows the error report of every failure, in order, through the dialog service; then, when anything
    // was left out, one box that counts it and lists each with its reason.
    void Report(Dialogs& dialogs) const;

private:
    QList<Failure> m_failures;
    QList<LeftOut> m_leftOut;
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

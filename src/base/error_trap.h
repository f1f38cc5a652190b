#pragma once

#include <QString>

#include <exception>
#include <functional>

class Dialogs;

// The error report: the description, CR LF, the handler's location text, "at line" and its number,
// CR CR and the support address.
QString ErrorReportText(const QString& description, const QString& location, int line);

// Shows the error report box: title "Application Error", exclamation icon, OK.
void ErrorReportBox(Dialogs& dialogs, const QString& description, const QString& location, int line);

// Runs a handler's numbered steps under one trap. A step that throws shows the error report with its line
// number and the handler goes on with the next step, so one failure never ends a handler early.
class ErrorTrap
{
public:
    ErrorTrap(Dialogs& dialogs, QString location);

    // Runs one statement; false when it failed (and was reported).
    bool Step(int line, const std::function<void()>& statement);

    // Runs the test of a conditional statement. A failing test is reported and counts as true: the
    // handler goes on with the statement the test guards.
    bool Test(int line, const std::function<bool()>& test);

    // Reports a failure that was caught elsewhere.
    void Report(int line, const std::exception& error);

    int failures() const { return m_failures; }

private:
    Dialogs& m_dialogs;
    QString m_location;
    int m_failures = 0;
};

// Names the handler step that is running on this thread, so that a failure noticed where nothing may
// throw (the settings store, called from Qt's change signals) is still reported with the handler's
// location and line. Every trapped step opens one; a handler without a trap opens one for itself, which
// stands back inside a trapped step, as an error in such a handler reaches its caller's trap.
class HandlerScope
{
public:
    HandlerScope(ErrorTrap& trap, int line);                           // a trapped step
    HandlerScope(Dialogs& dialogs, const QString& location, int line); // a handler without a trap
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    friend bool ReportInRunningHandler(const std::exception& error);

    Dialogs* m_dialogs = nullptr;
    QString m_location;
    ErrorTrap* m_trap = nullptr;
    int m_line = 0;
    bool m_active = false;
    HandlerScope* m_outer = nullptr;
};

// Reports error through the running handler step; false when no handler is running.
bool ReportInRunningHandler(const std::exception& error);

// The location texts of the handlers, "in Quorlap2021/08/31." + module + "." + procedure + " ".
QString HandlerLocation(const QString& module, const QString& procedure);

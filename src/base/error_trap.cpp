/*
 * Shows step failures as error report boxes. Keeps, for each thread, a chain of the running
 * handler scopes, so code that may not throw can still report through the innermost step. Step and
 * Test open a scope before the statement and close it after, so scopes nest and close in reverse
 * order.
 */
#include "base/error_trap.h"

#include "base/app_error.h"
#include "base/dialogs.h"
#include "base/product_info.h"

#include <utility>

QString ErrorReportText(const QString& description, const QString& location, int line)
{
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") +
           QString::number(line) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") + product::kSupportEmail;
}

void ErrorReportBox(Dialogs& dialogs, const QString& description, const QString& location, int line)
{
    dialogs.Message(ErrorReportText(description, location, line), QStringLiteral("Application Error"),
                    Dialogs::Buttons::Ok, Dialogs::Icon::Exclamation);
}

ErrorTrap::ErrorTrap(Dialogs& dialogs, QString location) : m_dialogs(dialogs), m_location(std::move(location))
{
}

namespace {

// The innermost active scope of this thread; each active scope keeps the one it covered in
// m_outer.
thread_local HandlerScope* t_running = nullptr;

} // namespace

HandlerScope::HandlerScope(ErrorTrap& trap, int line)
    : m_trap(&trap), m_line(line), m_active(true), m_outer(t_running)
{
    // A trapped step always takes over, even inside another, so reports name its own line.
    t_running = this;
}

HandlerScope::HandlerScope(Dialogs& dialogs, const QString& location, int line)
    : m_dialogs(&dialogs), m_location(location), m_line(line), m_active(t_running == nullptr)
{
    // A handler without a trap becomes current only when no step runs; otherwise its errors stay
    // with the caller's step.
    if (m_active)
        t_running = this;
}

HandlerScope::~HandlerScope()
{
    // An inactive scope never replaced the pointer, so it leaves it alone.
    if (m_active)
        t_running = m_outer;
}

bool ReportInRunningHandler(const std::exception& error)
{
    const HandlerScope* running = t_running;
    if (!running)
        return false;
    // Going through the trap also counts the failure in that trap.
    if (running->m_trap)
        running->m_trap->Report(running->m_line, error);
    else
        ErrorReportBox(*running->m_dialogs, DescribeError(error), running->m_location, running->m_line);
    return true;
}

bool ErrorTrap::Step(int line, const std::function<void()>& statement)
{
    // Opened before the statement, so a report raised through ReportInRunningHandler during it
    // uses this trap and line.
    const HandlerScope running(*this, line);
    try {
        statement();
        return true;
    } catch (const std::exception& error) {
        Report(line, error);
        return false;
    }
}

bool ErrorTrap::Test(int line, const std::function<bool()>& test)
{
    const HandlerScope running(*this, line);
    try {
        return test();
    } catch (const std::exception& error) {
        Report(line, error);
        return true;
    }
}

void ErrorTrap::Report(int line, const std::exception& error)
{
    // Counts failures caught here and those forwarded from elsewhere.
    ++m_failures;
    ErrorReportBox(m_dialogs, DescribeError(error), m_location, line);
}

QString HandlerLocation(const QString& module, const QString& procedure)
{
    // The trailing space separates the location from the "at line" that follows in the report.
    return QStringLiteral("in Quorlap2021/08/31.") + module + QLatin1Char('.') + procedure + QLatin1Char(' ');
}

/*
 * Work that may not show anything runs each statement through DeferredTrap, which catches a
 * std::exception and appends it to the FailureLog with the trap's location and line. Report later
 * replays the failures in order on the showing side.
 */
#include "filelist/failure_log.h"

#include "base/error_trap.h"

void FailureLog::Add(const QString& location, int line, std::exception_ptr error)
{
    m_failures.append({location, line, std::move(error)});
}

void FailureLog::Report(Dialogs& dialogs) const
{
    for (const Failure& failure : m_failures) {
        // Thrown again inside the trap, so the report reads exactly as if it had happened there.
        ErrorTrap trap(dialogs, failure.location);
        trap.Step(failure.line, [&] { std::rethrow_exception(failure.error); });
    }
}

bool DeferredTrap::Step(int line, const std::function<void()>& statement)
{
    try {
        statement();
        return true;
    } catch (const std::exception&) {
        m_log.Add(m_location, line, std::current_exception());
        return false;
    }
}

bool DeferredTrap::Test(int line, const std::function<bool()>& test)
{
    try {
        return test();
    } catch (const std::exception&) {
        m_log.Add(m_location, line, std::current_exception());
        // A test that throws counts as true, so the caller still takes its branch after the
        // failure is recorded.
        return true;
    }
}

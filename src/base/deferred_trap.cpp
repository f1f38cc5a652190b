/*
 * Records failures and left-out entries from background work and replays them later on the
 * user-interface thread. Each failure becomes the error report of its trap, and the left-out
 * entries become one counted list.
 */
#include "base/deferred_trap.h"

#include "base/application_title.h"
#include "base/dialogs.h"
#include "base/error_trap.h"
#include "paths/path_rules.h"

namespace {

QString Count(qsizetype n, const char* one, const char* many)
{
    // Example: Count(1, "file", "files") gives "1 file"; Count(3, "file", "files") gives "3
    // files".
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

} // namespace

void FailureLog::Add(const QString& location, int line, std::exception_ptr error)
{
    // The exception_ptr keeps the thrown object alive until Report rethrows it.
    m_failures.append({location, line, std::move(error)});
}

void FailureLog::LeaveOut(const QString& path, const QString& reason)
{
    m_leftOut.append({path, reason});
}

void FailureLog::Report(Dialogs& dialogs) const
{
    for (const Failure& failure : m_failures) {
        // Thrown again inside the trap, so the report reads exactly as if it had happened there.
        ErrorTrap trap(dialogs, failure.location);
        // Each failure gets a fresh trap, so its report carries that failure's own location and
        // line.
        trap.Step(failure.line, [&] { std::rethrow_exception(failure.error); });
    }
    if (m_leftOut.isEmpty())
        return;
    qsizetype folders = 0;
    QString details;
    for (const LeftOut& entry : m_leftOut) {
        // A trailing separator marks a folder entry; every other entry counts as a file.
        folders += entry.path.endsWith(paths::Separator()) ? 1 : 0;
        details += entry.path + QStringLiteral(": ") + entry.reason + QStringLiteral("\r\n");
    }
    const qsizetype files = m_leftOut.size() - folders;
    QStringList counts;
    if (files > 0)
        counts << Count(files, "file", "files");
    if (folders > 0)
        counts << Count(folders, "folder", "folders") + QStringLiteral(" not looked into");
    // Example: two files and one folder give "Not added to the list: 2 files, and 1 folder not
    // looked into." with each path and reason on its own line below. The empty folder argument
    // means no offer to open a folder.
    dialogs.RunReport(QStringLiteral("Not added to the list: ") + counts.join(QStringLiteral(", and ")) +
                          QStringLiteral(".\r\n\r\n"),
                      details, ApplicationTitle(), QString());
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
        // Counts as true, so the statement the test guards still runs, as under ErrorTrap::Test.
        return true;
    }
}

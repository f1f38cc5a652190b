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

bool ErrorTrap::Step(int line, const std::function<void()>& statement)
{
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
    try {
        return test();
    } catch (const std::exception& error) {
        Report(line, error);
        return true;
    }
}

void ErrorTrap::Report(int line, const std::exception& error)
{
    ++m_failures;
    ErrorReportBox(m_dialogs, DescribeError(error), m_location, line);
}

QString HandlerLocation(const QString& module, const QString& procedure)
{
    return QStringLiteral("in Quorlap2021/08/31.") + module + QLatin1Char('.') + procedure + QLatin1Char(' ');
}

/*
 * Builds error values that carry a report number and a description, and turns any caught exception
 * into the text the error report shows.
 */
#include "base/app_error.h"

#include <system_error>

// The description also goes to the base class, so what() gives the same text.
AppError::AppError(int number, const QString& description)
    : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
{
}

QString DescribeError(const std::exception& error)
{
    if (const auto* app = dynamic_cast<const AppError*>(&error))
        return app->description();
    // A system error shows its code's message, not what().
    if (const auto* sys = dynamic_cast<const std::system_error*>(&error))
        return QString::fromLocal8Bit(sys->code().message());
    return QString::fromLocal8Bit(error.what());
}

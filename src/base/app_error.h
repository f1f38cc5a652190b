#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// An error a handler step raises: a number and the description the error report shows first.
class AppError : public std::runtime_error
{
public:
    enum Number {
        InvalidArgument = 5,
        Overflow = 6,
        TypeMismatch = 13,
        PermissionDenied = 70,
        PathNotFound = 76,
    };

    AppError(int number, const QString& description);

    int number() const { return m_number; }
    const QString& description() const { return m_description; }

    static AppError typeMismatch() { return AppError(TypeMismatch, QStringLiteral("Type mismatch")); }
    static AppError overflow() { return AppError(Overflow, QStringLiteral("Overflow")); }
    static AppError invalidArgument()
    {
        return AppError(InvalidArgument, QStringLiteral("Invalid procedure call or argument"));
    }

private:
    int m_number;
    QString m_description;
};

// The description of any exception, as the error report shows it.
QString DescribeError(const std::exception& error);

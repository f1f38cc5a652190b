#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// An error a handler step raises: a number and the description the error report shows first.
class AppError : public std::runtime_error
{
public:
    // The numbers the error report shows, each with its description below.
    enum Number {
        InvalidArgument = 5,
        Overflow = 6,
        OutOfMemory = 7,
        TypeMismatch = 13,
        FileNotFound = 53,
        PermissionDenied = 70,
        PathFileAccess = 75,
        PathNotFound = 76,
        InvalidPropertyValue = 380,
        InvalidPicture = 481,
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
    static AppError outOfMemory() { return AppError(OutOfMemory, QStringLiteral("Out of memory")); }
    static AppError fileNotFound() { return AppError(FileNotFound, QStringLiteral("File not found")); }
    static AppError invalidPicture() { return AppError(InvalidPicture, QStringLiteral("Invalid picture")); }
    static AppError invalidPropertyValue()
    {
        return AppError(InvalidPropertyValue, QStringLiteral("Invalid property value"));
    }
    // Names the file it could not read or write.
    static AppError pathFileAccess(const QString& file)
    {
        return AppError(PathFileAccess, QStringLiteral("Path/File access error: ") + file);
    }

private:
    int m_number;
    QString m_description;
};

// The description of any exception, as the error report shows it.
QString DescribeError(const std::exception& error);

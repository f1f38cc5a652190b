#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>

// The folder that holds the stand-in thumbnailer "mtn", usable as an application folder.
inline QString StandinFolder()
{
    return QStringLiteral(TARNWICK_STANDIN_DIR);
}

inline QString StandinProgram()
{
    return StandinFolder() + QStringLiteral("/mtn");
}

// Chooses what the stand-in does when no video says otherwise.
inline void SetStandinMode(const QString& mode)
{
    qputenv("TARNWICK_STANDIN_MODE", mode.toUtf8());
}

// The argument lists the stand-in recorded, one per call.
inline QList<QStringList> RecordedCalls(const QString& argsFile)
{
    QList<QStringList> calls;
    QFile file(argsFile);
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        QStringList args;
        for (const auto& value : QJsonDocument::fromJson(line).array())
            args << value.toString();
        calls << args;
    }
    return calls;
}

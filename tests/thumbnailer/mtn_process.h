#pragma once

// Runs the built mtn as a terminal user would, in an environment the test chooses.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace mtn_test {

struct Run
{
    int code = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

// No display and no platform chosen, as the program starts it.
inline QProcessEnvironment Headless()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    return env;
}

inline Run Finish(QProcess& p)
{
    if (!p.waitForFinished(180000))
        p.kill();
    return {p.exitCode(), p.exitStatus(), p.readAllStandardOutput(), p.readAllStandardError()};
}

inline Run RunMtn(const QStringList& args, const QProcessEnvironment& env = Headless())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MTN_PATH), args);
    return Finish(p);
}

// A shell command line with "$MTN" in it, for arguments that must reach mtn as bytes that are not
// valid UTF-8 (QProcess would encode them).
inline Run RunShell(const QString& command, const QString& folder)
{
    QProcess p;
    QProcessEnvironment env = Headless();
    env.insert(QStringLiteral("MTN"), QStringLiteral(MTN_PATH));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    return Finish(p);
}

} // namespace mtn_test

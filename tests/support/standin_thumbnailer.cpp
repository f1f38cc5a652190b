// A stand-in for the thumbnailer in tests: honours the run's command line, does what the test asks
// through the environment, and records how it was called.
//
//   TARNWICK_STANDIN_MODE   comma-separated actions, done in order (default "sheet"):
//                           sheet       copy TARNWICK_STANDIN_SHEET to the made path (in the folder of
//                                       -O when given, else beside the video)
//                           signed      the same, followed by a line with the video's path after the
//                                       picture's end, to tell sheets of different videos apart
//                           beside      copy it beside the video whatever -O says, as another program
//                                       writing there at the same time would
//                           say=TEXT    write "mtn: VIDEO: TEXT" to the error output
//                           sayraw=TEXT write TEXT as a line to the error output
//                           nothing     do nothing
//                           partial     leave "<made path>.partial" while working; removed on SIGTERM
//                                       unless SIGTERM is ignored
//                           ignoreterm  ignore SIGTERM
//                           sleep=N     sleep N seconds
//                           exit=N      exit with code N
//                           crash       abort
//                           progress=N  write "progress K N" for K = 0..N on the output, a little apart
//                           full        fail as a full disk does where the sheet's folder lies under
//                                       TARNWICK_STANDIN_FULL, else do nothing
//                           pid=FILE    write the process id into FILE
//                           A video file whose content starts with "mode:" overrides the variable.
//   TARNWICK_STANDIN_SHEET  the JPEG that "sheet" delivers
//   TARNWICK_STANDIN_ARGS   a file that gets one line per call: the arguments as a JSON array
//
// Like the real thumbnailer it refuses a row or column count that is not a positive whole number.

#include "paths/path_rules.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray g_partialPath; // removed by the SIGTERM handler

extern "C" void OnTerminate(int)
{
    if (!g_partialPath.isEmpty())
        ::unlink(g_partialPath.constData());
    ::_exit(143);
}

QString OptionValue(const QStringList& args, const QString& option)
{
    const qsizetype at = args.indexOf(option);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

// A positive whole number, blanks around it allowed; anything else is not a count.
bool IsCount(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n > 0;
}

void Record(const QStringList& args)
{
    const QString file = qEnvironmentVariable("TARNWICK_STANDIN_ARGS");
    if (file.isEmpty())
        return;
    QFile out(file);
    if (!out.open(QIODevice::Append))
        return;
    out.write(QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact) + '\n');
}

QString Mode(const QString& video)
{
    QFile file(video);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(200);
        if (head.startsWith("mode:"))
            return QString::fromUtf8(head.mid(5)).trimmed();
    }
    const QString mode = qEnvironmentVariable("TARNWICK_STANDIN_MODE");
    return mode.isEmpty() ? QStringLiteral("sheet") : mode;
}

bool CopyFile(const QString& from, const QString& to, const QByteArray& trailer = {})
{
    QFile in(from);
    QFile out(to);
    return in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           out.write(in.readAll()) == in.size() && out.write(trailer) == trailer.size();
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QFile::decodeName(argv[i]);
    Record(args);
    if (args.isEmpty())
        return 2;

    const QString video = args.first();
    if (!IsCount(OptionValue(args, QStringLiteral("-c"))) ||
        !IsCount(OptionValue(args, QStringLiteral("-r")))) {
        std::fprintf(stderr, "stand-in: the row and column counts must be positive whole numbers\n");
        return 2;
    }
    const QString beside = paths::MadeSheetPath(video, OptionValue(args, QStringLiteral("-o")));
    const QString folder = OptionValue(args, QStringLiteral("-O"));
    const QString made = folder.isEmpty() ? beside : paths::TargetSheetPath(folder, beside);

    for (const QString& action : Mode(video).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = action.section(QLatin1Char('='), 0, 0).trimmed();
        const int number = action.section(QLatin1Char('='), 1).toInt();
        if (name == QLatin1String("sheet") || name == QLatin1String("signed")) {
            const QByteArray trailer =
                name == QLatin1String("signed") ? QByteArray("\n").append(video.toUtf8()) : QByteArray();
            if (!CopyFile(qEnvironmentVariable("TARNWICK_STANDIN_SHEET"), made, trailer))
                return 3;
        } else if (name == QLatin1String("beside")) {
            if (!CopyFile(qEnvironmentVariable("TARNWICK_STANDIN_SHEET"), beside))
                return 3;
        } else if (name == QLatin1String("say")) {
            std::fprintf(stderr, "mtn: %s: %s\n", QFile::encodeName(video).constData(),
                         action.section(QLatin1Char('='), 1).toUtf8().constData());
        } else if (name == QLatin1String("sayraw")) {
            std::fprintf(stderr, "%s\n", action.section(QLatin1Char('='), 1).toUtf8().constData());
        } else if (name == QLatin1String("partial")) {
            g_partialPath = QFile::encodeName(made + QStringLiteral(".partial"));
            struct sigaction current = {};
            ::sigaction(SIGTERM, nullptr, &current);
            if (current.sa_handler != SIG_IGN)
                std::signal(SIGTERM, OnTerminate);
            QFile part(QFile::decodeName(g_partialPath));
            if (part.open(QIODevice::WriteOnly))
                part.write("half a sheet");
        } else if (name == QLatin1String("ignoreterm")) {
            std::signal(SIGTERM, SIG_IGN);
        } else if (name == QLatin1String("sleep")) {
            std::this_thread::sleep_for(std::chrono::seconds(number));
        } else if (name == QLatin1String("exit")) {
            return number;
        } else if (name == QLatin1String("crash")) {
            std::abort();
        } else if (name == QLatin1String("progress")) {
            for (int k = 0; k <= number; ++k) {
                std::printf("progress %d %d\n", k, number);
                std::fflush(stdout);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } else if (name == QLatin1String("full")) {
            const QString full = qEnvironmentVariable("TARNWICK_STANDIN_FULL");
            if (!full.isEmpty() && made.startsWith(full)) {
                std::fprintf(stderr, "mtn: %s: cannot write the sheet %s: No space left on device\n",
                             QFile::encodeName(video).constData(), QFile::encodeName(made).constData());
                return 1;
            }
        } else if (name == QLatin1String("pid")) {
            QFile file(action.section(QLatin1Char('='), 1));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray::number(qint64(::getpid())));
        }
    }
    return 0;
}

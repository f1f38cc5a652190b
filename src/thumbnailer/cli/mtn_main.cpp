#include "thumbnailer/cli/mtn_main.h"

#include "paths/file_ops.h"
#include "paths/native_name.h"
#include "thumbnailer/cli/command_line.h"
#include "thumbnailer/cli/skip_pass.h"
#include "thumbnailer/sheet/sheet_file.h"
#include "thumbnailer/sheet/sheet_maker.h"
#include "thumbnailer/sheet/sheet_painter.h"
#include "thumbnailer/sheet/sheet_place.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <new>
#include <optional>
#include <vector>

#ifdef Q_OS_WIN
#include <shellapi.h>
#include <windows.h>
#endif

namespace mtn {

namespace {

void Print(FILE* stream, const QByteArray& text)
{
    std::fputs(text.constData(), stream);
    std::fflush(stream);
}

void Print(FILE* stream, const QString& text)
{
    Print(stream, text.toLocal8Bit());
}

// The name mtn was called by, as its lines say it: set once, before any other thread runs.
QByteArray& CalledAs()
{
    static QByteArray name = "mtn";
    return name;
}

// Names the file by the bytes it was given as, so that the line points at the very file.
void PrintAboutFile(const QString& file, const QString& text)
{
    Print(stderr, CalledAs() + ": " + paths::BytesOfName(file) + ": " + text.toLocal8Bit() + "\n");
}

void Say(const Options& options, const char* what, const QString& file, const QString& sheet = {})
{
    if (options.verbose)
        Print(stdout, VerboseLine(what, file, sheet));
}

// Qt wants a runtime folder and makes one in the temporary folder when the session names none, which
// would stay there after mtn ends. A private one is made instead and removed at the end.
class RuntimeFolder
{
public:
    RuntimeFolder()
    {
#ifndef Q_OS_WIN
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return;
        QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/mtn-runtime-XXXXXX";
        if (::mkdtemp(pattern.data())) { // made with mode 0700, as Qt requires
            m_path = pattern;
            qputenv("XDG_RUNTIME_DIR", m_path);
        }
#endif
    }
    ~RuntimeFolder()
    {
        if (m_path.isEmpty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(m_path.toStdString()), ignored);
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    const QByteArray& path() const
    {
        return m_path;
    }

private:
    QByteArray m_path;
};

struct Outcome
{
    std::optional<GrabbedVideo> grabbed;
    QString error;
};

template <typename Step> QString Attempt(Step step)
{
    try {
        step();
        return {};
    } catch (const MediaError& e) {
        return QString::fromStdString(e.what());
    } catch (const std::bad_alloc&) {
        return QStringLiteral("out of memory");
    } catch (const std::exception& e) {
        return QStringLiteral("unexpected failure: ") + QString::fromStdString(e.what());
    }
}

Outcome Grab(const QString& file, const Options& options)
{
    Outcome outcome;
    outcome.error = Attempt([&] { outcome.grabbed = GrabVideo(file, options); });
    return outcome;
}

// stderr carries mtn's own lines only: one per failed file, and one per made sheet with empty cells.
void DropQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

QString VersionText(const QString& name)
{
    return QStringLiteral("%1 %2 (Tarnwick Software), on libavformat %3 and Qt %4\n")
        .arg(name, QStringLiteral(MTN_VERSION), QString::fromLatin1(av_version_info()),
             QString::fromLatin1(qVersion()));
}

} // namespace

int RunMtn(int argc, char** argv)
{
    if (argc > 0 && argv[0] && *argv[0]) {
        const QByteArray path(argv[0]);
        CalledAs() = path.mid(path.lastIndexOf('/') + 1);
    }
    const QString name = QString::fromLocal8Bit(CalledAs());
    const ParsedCommandLine parsed = ParseCommandLine(ArgumentsOf(argc, argv));
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
        Print(stdout, HelpText(name));
        return 0;
    case ParsedCommandLine::Action::Version:
        Print(stdout, VersionText(name));
        return 0;
    case ParsedCommandLine::Action::UsageError:
        Print(stderr,
              QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(name, parsed.error));
        return 2;
    case ParsedCommandLine::Action::Run:
        break;
    }
    // Set before any other thread runs: changing the environment is not safe alongside readers of it.
    // mtn draws no window, so it runs on the offscreen platform whatever the session names.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const RuntimeFolder runtime;
    InstallTerminationCleanup(runtime.path());
    av_log_set_level(AV_LOG_QUIET);
    qInstallMessageHandler(&DropQtMessages);
    const Options& options = parsed.options;

    // The first video is read while the GUI part (fonts) starts up.
    std::future<Outcome> first = std::async(std::launch::async, Grab, options.files.front(), options);
    // Qt gets no arguments: a video named like one of its options must stay a video.
    int qtArgc = 1;
    char qtName[] = "mtn";
    char* qtArgv[] = {qtName, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    PrepareFonts();

    int failures = 0;
    for (qsizetype i = 0; i < options.files.size(); ++i) {
        const QString& file = options.files[i];
        Outcome outcome = i == 0 ? first.get() : Grab(file, options);
        QString sheet;
        if (outcome.error.isEmpty())
            outcome.error = Attempt([&] { sheet = DrawAndWrite(*outcome.grabbed, options); });
        if (!outcome.error.isEmpty()) {
            ++failures;
            PrintAboutFile(file, outcome.error);
            Say(options, "failed", file);
            continue;
        }
        if (const QString plain = SheetPathFor(file, options); sheet != plain)
            PrintAboutFile(file, QStringLiteral("sheet written as %1: %2 is another file")
                                     .arg(paths::ShownName(sheet), paths::ShownName(plain)));
        if (const int empty = outcome.grabbed->emptyCells; empty > 0)
            PrintAboutFile(file, QStringLiteral("%1 of %2 cells empty, no frame could be read there")
                                     .arg(empty)
                                     .arg(outcome.grabbed->shots.size()));
        Say(options, "made", file, sheet);
    }
    return failures == 0 ? 0 : 1;
}

} // namespace mtn

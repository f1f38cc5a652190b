/*
 * Runs the sheet maker. It parses the call and answers help, version and usage errors at once;
 * otherwise it grabs frames from each video in turn, then draws and writes that video's sheet. The
 * first video is grabbed on a second thread while Qt's GUI application and its fonts start up; the
 * later ones are grabbed on the main thread. A failure thrown as a MediaError or any
 * std::exception, while grabbing or while drawing, becomes one line on stderr and makes the exit
 * status 1. A sheet with empty cells is reported on stderr but still counts as made.
 */
#include "thumbnailer/mtn_main.h"

#include "thumbnailer/command_line.h"
#include "thumbnailer/sheet_file.h"
#include "thumbnailer/sheet_maker.h"
#include "thumbnailer/sheet_painter.h"

#include <QGuiApplication>

#include <cstdio>
#include <future>
#include <new>
#include <optional>

#ifdef Q_OS_WIN
#include <shellapi.h>
#include <windows.h>
#endif

namespace mtn {

namespace {

QStringList ArgumentsOf(int argc, char** argv)
{
    QStringList args;
#ifdef Q_OS_WIN
    // The ANSI argv loses characters outside the code page; the wide command line keeps them.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    int count = 0;
    // The wide list also holds the program name at index 0, which is skipped, as argv[0] is below.
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            args.append(QString::fromWCharArray(wide[i]));
        LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
#endif
    return args;
}

void Print(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

struct Outcome
{
    std::optional<GrabbedVideo> grabbed;
    QString error;
};

// Turns what a step throws into the message printed for its file; an empty string means the step
// succeeded.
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

// stderr carries one line per failed file and nothing else.
void DropQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int RunMtn(int argc, char** argv)
{
    const ParsedCommandLine parsed = ParseCommandLine(ArgumentsOf(argc, argv));
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
        Print(stdout, HelpText());
        return 0;
    case ParsedCommandLine::Action::Version:
        Print(stdout, VersionText());
        return 0;
    case ParsedCommandLine::Action::UsageError:
        // Exit status 2 sets usage errors apart from failed videos, which give status 1.
        Print(stderr, QStringLiteral("mtn: %1\nTry 'mtn --help' for more information.\n").arg(parsed.error));
        return 2;
    case ParsedCommandLine::Action::Run:
        break;
    }
    InstallTerminationCleanup();
    // FFmpeg's own logging is silenced too, so stderr keeps to the per-file lines.
    av_log_set_level(AV_LOG_QUIET);
    qInstallMessageHandler(&DropQtMessages);
    const Options& options = parsed.options;

    // Set before any other thread runs: changing the environment is not safe alongside readers of it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The first video is read while the GUI part (fonts) starts up.
    std::future<Outcome> first = std::async(std::launch::async, Grab, options.files.front(), options);
    // Qt gets no arguments: a video named like one of its options must stay a video.
    int qtArgc = 1;
    // A writable array, because QGuiApplication takes char* arguments. qtArgc and qtArgv must
    // outlive app, since Qt holds on to them.
    char name[] = "mtn";
    char* qtArgv[] = {name, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    PrepareFonts();

    int failures = 0;
    for (qsizetype i = 0; i < options.files.size(); ++i) {
        const QString& file = options.files[i];
        // The first file's outcome comes from the future started before Qt, so get() waits if that
        // thread is still reading.
        Outcome outcome = i == 0 ? first.get() : Grab(file, options);
        if (outcome.error.isEmpty())
            outcome.error = Attempt([&] { DrawAndWrite(*outcome.grabbed, options); });
        if (!outcome.error.isEmpty()) {
            ++failures;
            Print(stderr, QStringLiteral("mtn: %1: %2\n").arg(file, outcome.error));
        } else if (const int empty = outcome.grabbed->emptyCells; empty > 0) {
            Print(stderr, QStringLiteral("mtn: %1: %2 of %3 cells empty, no frame could be read there\n")
                              .arg(file)
                              .arg(empty)
                              .arg(outcome.grabbed->shots.size()));
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace mtn

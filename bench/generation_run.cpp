// Runs Start Generating once over the given videos with the real thumbnailer of an application folder
// and prints how long the run took, from the press to its final message. Without --window it drives the
// generation run alone; with --window it drives the real window under the running X server: options set
// in its controls, the list filled (or, with --samples, the samples loaded by their button, the question
// answered No), Start Generating clicked. Run by bench/generation_run.sh and bench/program_figures.sh.
//
//   bench_generation_run [--cut-details] APP_DIR OUTPUT_FOLDER VIDEO...
//   bench_generation_run --window [--cut-details] APP_DIR OUTPUT_FOLDER (--samples | VIDEO...)
//
// The options are the window's first-start defaults (5 rows, 5 columns, blank frames skipped, time
// stamps, file details kept); --cut-details unchecks "Stamp file details on image". Prints "run_ms", its
// own peak memory ("peak_rss_kb") and the first video's command line; exits 1 unless the final message
// is "Done.".
#include "generate/generation_run.h"
#include "app/form1.h"
#include "app/handler_locations.h"
#include "base/busy_state.h"
#include "filelist/file_list.h"
#include "generate/run_doubles.h"
#include "proc_status.h"
#include "settings/settings_store.h"
#include "support/scripted_dialogs.h"
#include "window_wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Options
{
    bool window = false;
    bool cutDetails = false;
    bool samples = false;
    QString applicationFolder;
    QString outputFolder;
    QStringList videos;
};

bool Parse(int argc, char* argv[], Options& options)
{
    QStringList rest;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--window"))
            options.window = true;
        else if (arg == QLatin1String("--cut-details"))
            options.cutDetails = true;
        else if (arg == QLatin1String("--samples"))
            options.samples = true;
        else
            rest << arg;
    }
    if (rest.size() < 2 || (options.samples && !options.window) || (rest.size() == 2) != options.samples)
        return false;
    options.applicationFolder = rest.takeFirst();
    options.outputFolder = rest.takeFirst();
    options.videos = rest;
    return true;
}

// Presses the button from the event loop, waits for the run's end and reports it.
int Drive(GenerationRun& run, ScriptedDialogs& dialogs, const std::function<void()>& press)
{
    QElapsedTimer timer;
    double ms = 0;
    // Not qApp: with the widgets' headers it names a QApplication, which the run alone does not have.
    QCoreApplication* app = QCoreApplication::instance();
    QObject::connect(&run, &GenerationRun::finished, app, [&] {
        ms = timer.nsecsElapsed() / 1e6;
        QCoreApplication::quit();
    });
    QTimer::singleShot(0, app, [&] {
        timer.start();
        press();
    });
    QCoreApplication::exec();

    std::printf("run_ms %.1f\n", ms);
    std::printf("peak_rss_kb %ld\n", StatusKb("VmHWM"));
    if (!run.commandLines().isEmpty())
        std::printf("command %s\n", qPrintable(run.commandLines().first()));
    std::fflush(stdout);
    const QStringList messages = dialogs.messages();
    if (messages.isEmpty() || messages.last() != QLatin1String("Done.")) {
        std::fprintf(stderr, "bench: the run ended with: %s\n",
                     qPrintable(messages.join(QLatin1String(" | "))));
        return 1;
    }
    return 0;
}

int RunAlone(const Options& options)
{
    FileList list;
    list.append(options.videos);
    TestInputs inputs;
    inputs.rows = QStringLiteral("5");
    inputs.columns = QStringLiteral("5");
    inputs.outputFolder = options.outputFolder;
    inputs.check1 = 1;
    inputs.check4 = options.cutDetails ? 0 : 1;
    inputs.option1 = true;
    inputs.option2 = false;
    BusyState busy;
    ScriptedDialogs dialogs;
    RecordingDisplay display;
    GenerationRun run([&] { return list.paths(); }, inputs, busy, dialogs, display, options.applicationFolder,
                      handler_location::kStartGenerating);
    return Drive(run, dialogs, [&] { run.start(); });
}

int RunInWindow(const Options& options)
{
    SettingsStore settings;
    ScriptedDialogs dialogs;
    // Never the maker's site: it would open a browser.
    const AppEnvironment environment{options.applicationFolder, [] { return 1; }, [] { return QString(); }};
    Form1 form(settings, dialogs, environment);
    form.Form_Load();
    form.show();
    WaitExposed(form); // the first paint is start-up, not the run

    form.Text1->setText(QStringLiteral("5"));
    form.Text2->setText(QStringLiteral("5"));
    form.Check1->setChecked(true);
    form.Check4->setChecked(!options.cutDetails);
    form.Option1->setChecked(true);
    form.Text3->setText(options.outputFolder);
    if (options.samples)
        form.PushButton6->click();
    else
        form.fileList().append(options.videos);
    return Drive(form.generationRun(), dialogs, [&] { form.PushButton2->click(); });
}

} // namespace

int main(int argc, char* argv[])
{
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--window] [--cut-details] APP_DIR OUTPUT_FOLDER VIDEO...\n"
                     "       %s --window [--cut-details] APP_DIR OUTPUT_FOLDER --samples\n",
                     argv[0], argv[0]);
        return 2;
    }
    if (options.window) {
        QApplication app(argc, argv);
        return RunInWindow(options);
    }
    QCoreApplication app(argc, argv);
    return RunAlone(options);
}

// The memory of the idle window with a given number of listed paths: the real window (its Form_Load
// with the settings of the running user, then shown) or, with --stock, the peer: a window of the same
// size holding Qt's stock list widget where the list view sits. The paths are appended in one step once
// the window is on the screen, as a folder scan hands them over, and painted; the program then idles for
// a second and prints its resident memory ("idle_rss_kb") and its peak so far ("peak_rss_kb"). Run by
// bench/program_figures.sh under Xvfb; the peer also serves as the bare Qt window of the start-up figure
// (its title is "Qt peer").
//
//   bench_window_memory [--stock] COUNT
#include "app/form1.h"
#include "proc_status.h"
#include "settings/settings_store.h"
#include "support/scripted_dialogs.h"
#include "window_wait.h"

#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

QStringList MakePaths(int count)
{
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i)
        paths << QStringLiteral("/home/user/Videos/holiday %1/clip %2.mp4").arg(i / 100).arg(i);
    return paths;
}

// The peer: a plain window with the stock list widget in the list view's place.
class StockWindow : public QWidget
{
public:
    StockWindow()
    {
        setWindowTitle(QStringLiteral("Qt peer"));
        setFixedSize(Form1::kClientWidth, Form1::kClientHeight);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::white);
        setPalette(palette);
        setAutoFillBackground(true);
        list = new QListWidget(this);
        list->setGeometry(Form1::Px(120), Form1::Px(630), Form1::Px(7800), Form1::Px(2535));
    }
    QListWidget* list;
};

} // namespace

int main(int argc, char* argv[])
{
    const bool stock = argc == 3 && qstrcmp(argv[1], "--stock") == 0;
    if (argc != 2 && !stock) {
        std::fprintf(stderr, "usage: %s [--stock] COUNT\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QStringList paths = MakePaths(QString::fromLatin1(argv[argc - 1]).toInt());

    SettingsStore settings;
    ScriptedDialogs dialogs;
    std::unique_ptr<QWidget> window;
    std::function<void()> append;
    if (stock) {
        auto* peer = new StockWindow;
        window.reset(peer);
        append = [&, peer] { peer->list->addItems(paths); };
    } else {
        // Never the maker's site: it would open a browser.
        AppEnvironment environment = AppEnvironment::Real();
        environment.drawPercent = [] { return 1; };
        auto* form = new Form1(settings, dialogs, environment);
        window.reset(form);
        form->Form_Load();
        append = [&, form] { form->fileList().append(paths); };
    }
    window->show();
    WaitExposed(*window);
    append();
    paths.clear(); // the list holds the only copy now
    window->repaint();

    QTimer::singleShot(1000, &app, [] {
        std::printf("idle_rss_kb %ld\npeak_rss_kb %ld\n", StatusKb("VmRSS"), StatusKb("VmHWM"));
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return QApplication::exec();
}

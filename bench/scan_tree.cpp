// Scans a folder tree into a list shown in a list view, the way the "Add All" button does, and prints
// how long it took from the gesture to the filled list and the longest time the event loop was blocked
// meanwhile. Run by scan_tree.sh.
#include "base/busy_state.h"
#include "base/error_trap.h"
#include "filelist/add_folder_flow.h"
#include "filelist/file_list.h"
#include "filelist/folder_scanner.h"
#include "settings/settings_store.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_scan_tree FOLDER [EXTENSION]\n");
        return 2;
    }
    QTemporaryDir config; // the remembered extension must not touch the user's settings
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString extension = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("*");

    ScriptedDialogs dialogs;
    SettingsStore settings;
    BusyState busy;
    FileList list;
    QTreeView view;
    view.setModel(&list);
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.resize(520, 300);
    view.show();
    FolderScanner scanner(list, dialogs);
    AddFolderFlow flow(dialogs, settings, busy, scanner,
                       HandlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton3_Click")));

    // A timer due every millisecond: the longest gap between its ticks is the longest time the window
    // could not repaint or take input. (A zero timer would keep a core busy and slow the walk.)
    QElapsedTimer clock;
    qint64 lastTick = 0, longestBlock = 0, scanDone = -1;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestBlock = std::max(longestBlock, now - lastTick);
        lastTick = now;
    });
    QObject::connect(&scanner, &FolderScanner::finished, [&] {
        scanDone = clock.nsecsElapsed();
        // Let the view lay the new entries out before stopping, so that block is counted too.
        QTimer::singleShot(20, &app, &QCoreApplication::quit);
    });

    dialogs.enqueue(extension);
    dialogs.enqueue(folder);
    QTimer::singleShot(0, [&] {
        clock.start();
        ticker.start();
        flow.Run();
    });
    app.exec();

    std::printf("files %d\nscan_ms %.1f\nlongest_block_ms %.1f\n", list.count(), scanDone / 1e6,
                longestBlock / 1e6);
    return list.count() > 0 ? 0 : 1;
}

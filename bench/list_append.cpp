// Appends 100,000 paths to the window's list in one step and shows them, then does the same with Qt's
// stock list widget as the peer; prints both times and their ratio. Run by bench/list_append.sh.
#include "app/form1.h"
#include "base/dialogs.h"
#include "settings/settings_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QScrollBar>
#include <QTreeView>

#include <cstdio>

namespace {

class NoDialogs : public Dialogs
{
public:
    int Message(const QString&, const QString&, Buttons, Icon) override { return Ok; }
    QString InputBox(const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFiles(const QString&, const QString&) override { return {}; }
    QString BrowseForFolder(const QString&, const QString&) override { return {}; }
    bool OpenUrl(const QUrl&) override { return false; }
};

// Appending, the first paint, and a jump to the end of the list with its paint.
template <typename Append, typename View> double Measure(Append append, View* view)
{
    QElapsedTimer timer;
    timer.start();
    append();
    view->repaint();
    QApplication::processEvents();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    view->repaint();
    QApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QStringList paths;
    for (int i = 0; i < 100000; ++i)
        paths << QStringLiteral("/home/user/Videos/holiday %1/clip %2.mp4").arg(i / 100).arg(i);

    SettingsStore settings;
    NoDialogs dialogs;
    Form1 form(settings, dialogs, AppEnvironment::Real());
    form.show();
    QApplication::processEvents();
    const double ours = Measure([&] { form.fileList().append(paths); }, form.ListView1);

    QListWidget peer;
    peer.resize(520, 169);
    peer.show();
    QApplication::processEvents();
    const double stock = Measure([&] { peer.addItems(paths); }, &peer);

    std::printf("100000 paths appended and shown: window list %.1f ms, Qt list widget %.1f ms, ratio %.2f\n",
                ours, stock, stock / ours);
    return ours < 1000.0 ? 0 : 1;
}

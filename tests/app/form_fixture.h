#pragma once

#include "app/form1.h"
#include "settings/settings_store.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// How long a test waits for what the window does on the event loop (a message box due, a folder walked,
// a thumbnailer started or ended). Generous, for a machine busy with other work; a wait that is met
// ends at once.
constexpr int kEventWaitMs = 60000;

// Returns once all that was posted to the event loop before the call has been handled: a message or a
// signal that was due has come by then.
inline bool HandlePosted()
{
    QObject context; // drops the marker, should the wait end without it
    bool handled = false;
    QTimer::singleShot(0, &context, [&handled] { handled = true; });
    return QTest::qWaitFor([&handled] { return handled; }, kEventWaitMs);
}

// The real main window over a fresh settings file, the scripted dialogs and an application folder of its
// own; the maker's site is never drawn unless a test asks for it.
struct FormFixture
{
    QTemporaryDir appFolder;
    QString applicationFolder; // appFolder unless a test chooses another
    QTemporaryDir desktop;
    int percent = 50;
    bool hasDesktop = true;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<Form1> form;
    QList<QPair<QString, QString>> writes;

    // A fresh store: nothing stored yet, and nothing standing where its folder goes.
    static void ClearStore()
    {
        const QString folder = QFileInfo(SettingsStore().fileName()).path();
        QFile::remove(folder);
        QDir(folder).removeRecursively();
    }

    void create()
    {
        settings = std::make_unique<SettingsStore>();
        dialogs = std::make_unique<ScriptedDialogs>();
        AppEnvironment env{applicationFolder.isEmpty() ? appFolder.path() : applicationFolder,
                           [this] { return percent; },
                           [this] { return hasDesktop ? desktop.path() : QString(); }};
        form = std::make_unique<Form1>(*settings, *dialogs, env);
        writes.clear();
        settings->setWriteObserver([this](const QString& k, const QString& v) { writes.append({k, v}); });
    }

    bool show()
    {
        form->show();
        QApplication::setActiveWindow(form.get());
        return QTest::qWaitForWindowActive(form.get(), kEventWaitMs);
    }

    QString stored(const QString& key) const
    {
        return settings->ReadSetting(key, QStringLiteral("<absent>"));
    }

    void reset()
    {
        form.reset();
        dialogs.reset();
        settings.reset();
    }
};

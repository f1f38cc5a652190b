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

#include <memory>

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
        return QTest::qWaitForWindowActive(form.get());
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

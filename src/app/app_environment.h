#pragma once

#include <QString>

#include <functional>

// What the window takes from its surroundings, so tests can give it a folder of their own, a fixed
// chance for the maker's site and a desktop that is missing.
struct AppEnvironment
{
    QString applicationFolder;              // holds mtn, Samples and the optional cursor and skin files
    std::function<int()> drawPercent;       // a whole number from 1 to 100, equal chances
    std::function<QString()> desktopFolder; // the user's desktop folder, empty when there is none
    // The user's home folder, empty when there is none; when not given, the real one.
    std::function<QString()> homeFolder = {};

    // The running program's own folder, the system's random source, desktop and home.
    static AppEnvironment Real();
};

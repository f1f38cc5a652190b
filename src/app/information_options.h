#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What `tarnwick --help` and `tarnwick --version` print, as any program on the PATH does, before a
// window or a display is needed; nothing for any other command line (Qt's own options included).
std::optional<QString> InformationText(const QStringList& arguments);

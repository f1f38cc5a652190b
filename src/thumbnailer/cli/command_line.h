#pragma once

#include "thumbnailer/sheet/options.h"

#include <QString>
#include <QStringList>

namespace mtn {

struct ParsedCommandLine
{
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    Options options;
    QList<qsizetype> fileArguments; // where each of options.files stands in the arguments
    QString error;                  // for UsageError: names the option and the value
};

// Parses the arguments after the program name. Options may stand before or after the files; "--" ends
// them. Values may follow their option as the next argument or be attached ("-c5").
ParsedCommandLine ParseCommandLine(const QStringList& args);

// Names the program as it was called: "mtn", or "tarnwick-mtn" from the PATH.
QString HelpText(const QString& name = QStringLiteral("mtn"));

// The arguments after the program's name, as the system gave them.
QStringList ArgumentsOf(int argc, char** argv);

} // namespace mtn

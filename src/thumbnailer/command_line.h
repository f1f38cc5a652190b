#pragma once

#include "paths/sheet_format.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace mtn {

// Everything one run of mtn was asked to do.
struct Options
{
    int columns = 4;
    int rows = 4;
    double blankThreshold = 0.80; // above 1: blank frames are kept
    bool timeStamps = true;
    QString suffix = paths::kSheetSuffix;
    QString outputFolder;      // empty: beside the video
    QString treeRoot;          // with outputFolder: sheets at the videos' places below this folder
    bool skipExisting = false; // videos whose sheet is up to date are passed over
    bool verbose = false;      // one line per video on stdout: made, skipped or failed
    int width = 1024;
    int quality = 90;
    int workers = 0; // frame readers in parallel; 0: one per core, at most two. Set by tests only
    // An MPEG stream up to this size is read through for its timeline, a larger one sampled (no option:
    // tests lower it to reach the sampling).
    int64_t readThroughBytes = int64_t(32) << 20;
    bool toneMap = true;   // HDR pictures mapped to SDR; off: shown as stored
    bool progress = false; // 'progress DONE TOTAL' lines on stdout as the cells of each sheet settle
    QStringList files;

    bool skipBlanks() const { return blankThreshold <= 1.0; }
};

struct ParsedCommandLine
{
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    Options options;
    QList<qsizetype> fileArguments; // where each of options.files stands in the arguments
    QString error;                  // for UsageError: names the option and the value
};

inline constexpr int kMinWidth = 160;
inline constexpr int kMaxWidth = 8192;

// Parses the arguments after the program name. Options may stand before or after the files; "--" ends
// them. Values may follow their option as the next argument or be attached ("-c5").
ParsedCommandLine ParseCommandLine(const QStringList& args);

// Names the program as it was called: "mtn", or "tarnwick-mtn" from the PATH.
QString HelpText(const QString& name = QStringLiteral("mtn"));

// The arguments after the program's name, as the system gave them.
QStringList ArgumentsOf(int argc, char** argv);

} // namespace mtn

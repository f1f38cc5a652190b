#include "thumbnailer/cli/command_line.h"

#include "paths/native_name.h"
#include "paths/sheet_format.h"
#include "thumbnailer/sheet/sheet_layout.h"

#include <QLocale>

#include <cmath>
#include <optional>

#ifdef Q_OS_WIN
#include <shellapi.h>
#include <windows.h>
#endif

namespace mtn {

namespace {

// Blanks around the digits are allowed: the window passes its boxes' texts as typed.
std::optional<int> WholeNumber(const QString& text, int low, int high)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int value = digits.toInt();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<double> Fraction(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

QString Quoted(const QString& value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}

} // namespace

ParsedCommandLine ParseCommandLine(const QStringList& args)
{
    ParsedCommandLine out;
    Options& o = out.options;
    auto fail = [&out](const QString& text) {
        out.action = ParsedCommandLine::Action::UsageError;
        out.error = text;
        return out;
    };
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (optionsEnded || arg.size() < 2 || !arg.startsWith(QLatin1Char('-'))) {
            o.files.append(arg);
            out.fileArguments.append(i);
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            out.action = ParsedCommandLine::Action::Help;
            return out;
        }
        if (arg == QLatin1String("--version")) {
            out.action = ParsedCommandLine::Action::Version;
            return out;
        }
        if (arg == QLatin1String("--no-tonemap")) {
            o.toneMap = false;
            continue;
        }
        if (arg == QLatin1String("--progress")) {
            o.progress = true;
            continue;
        }
        if (arg == QLatin1String("--skip-existing")) {
            o.skipExisting = true;
            continue;
        }
        if (arg == QLatin1String("--verbose")) {
            o.verbose = true;
            continue;
        }
        if (arg == QLatin1String("--tree") || arg.startsWith(QLatin1String("--tree="))) {
            if (arg.size() > 6)
                o.treeRoot = arg.mid(7);
            else if (i + 1 < args.size())
                o.treeRoot = args[++i];
            else
                return fail(QStringLiteral("--tree needs a value"));
            if (o.treeRoot.isEmpty())
                return fail(QStringLiteral("--tree \"\": expected a folder"));
            continue;
        }
        if (arg.startsWith(QLatin1String("--")))
            return fail(QStringLiteral("unknown option %1").arg(arg));

        const QChar letter = arg[1];
        const QString name = arg.left(2);
        if (letter == QLatin1Char('t') || letter == QLatin1Char('P')) {
            if (arg.size() > 2)
                return fail(QStringLiteral("%1 takes no value (got %2)").arg(name, Quoted(arg.mid(2))));
            if (letter == QLatin1Char('t'))
                o.timeStamps = false;
            continue; // -P: the tool never waits for a key anyway
        }
        if (!QStringLiteral("crbowjO").contains(letter))
            return fail(QStringLiteral("unknown option %1").arg(arg));
        QString value;
        if (arg.size() > 2) {
            value = arg.mid(2);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return fail(QStringLiteral("%1 needs a value").arg(name));
        }

        switch (letter.toLatin1()) {
        case 'c':
        case 'r': {
            const auto n = WholeNumber(value, 1, paths::kMostCellsPerSide);
            if (!n)
                return fail(QStringLiteral("%1 %2: expected a whole number from 1 to %3")
                                .arg(name, Quoted(value))
                                .arg(paths::kMostCellsPerSide));
            (letter == QLatin1Char('c') ? o.columns : o.rows) = *n;
            break;
        }
        case 'b': {
            const auto f = Fraction(value);
            if (!f)
                return fail(
                    QStringLiteral("%1 %2: expected a number from 0 to 1 (above 1 keeps blank frames)")
                        .arg(name, Quoted(value)));
            o.blankThreshold = *f;
            break;
        }
        case 'o':
            if (value.isEmpty() || value.contains(QLatin1Char('/')) || value.contains(QLatin1Char('\\')))
                return fail(QStringLiteral("%1 %2: expected a file name ending without a folder separator")
                                .arg(name, Quoted(value)));
            o.suffix = value;
            break;
        case 'O':
            if (value.isEmpty())
                return fail(QStringLiteral("%1 \"\": expected a folder").arg(name));
            o.outputFolder = value;
            break;
        case 'w': {
            const auto n = WholeNumber(value, kMinWidth, kMaxWidth);
            if (!n)
                return fail(QStringLiteral("%1 %2: expected a whole number from %3 to %4")
                                .arg(name, Quoted(value))
                                .arg(kMinWidth)
                                .arg(kMaxWidth));
            o.width = *n;
            break;
        }
        case 'j': {
            const auto n = WholeNumber(value, 1, 100);
            if (!n)
                return fail(
                    QStringLiteral("%1 %2: expected a whole number from 1 to 100").arg(name, Quoted(value)));
            o.quality = *n;
            break;
        }
        }
    }
    if (o.files.isEmpty())
        return fail(QStringLiteral("no video given"));
    if (!o.treeRoot.isEmpty() && o.outputFolder.isEmpty())
        return fail(QStringLiteral("--tree needs -O: the folder the tree of sheets is made in"));
    if (o.progress && o.verbose)
        return fail(QStringLiteral("--progress and --verbose both write on stdout: choose one"));
    const int needed = MinimumSheetWidth(o.columns);
    if (o.width < needed)
        return fail(QStringLiteral("-w %1 is too narrow for %2 columns (at least %3)")
                        .arg(o.width)
                        .arg(o.columns)
                        .arg(needed));
    return out;
}

QString HelpText(const QString& name)
{
    return QStringLiteral(
               "Usage: %1 [options] FILE...\n"
               "Makes a contact sheet (a JPEG) of each video: a band with the file's details on top, then a "
               "grid\n"
               "of frames taken at evenly spaced times, each with its time stamp.\n"
               "\n"
               "Options (before or after the files; -- ends them):\n"
               "  -c N        columns, 1 to 64 (default 4)\n"
               "  -r N        rows, 1 to 64 (default 4); a video with fewer frames than cells gets fewer "
               "rows\n"
               "  -b F        blank threshold, 0 to 1 (default 0.80): a frame is blank when at least that "
               "share\n"
               "              of its pixels sit at one flat level, and is replaced by the next non-blank "
               "frame of\n"
               "              its cell's share of the video; above 1 keeps blank frames (-b 2)\n"
               "  -t          no time stamps on the frames\n"
               "  -o SUFFIX   the sheet's name: the video's name without its extension, then SUFFIX\n"
               "              (default _thumbs.jpg)\n"
               "  -O DIR      write the sheets into DIR instead of beside the videos\n"
               "  --tree ROOT with -O: each sheet goes into DIR at its video's place below ROOT, folders "
               "made "
               "as\n"
               "              needed (a/b/v.mp4 below ROOT gives DIR/a/b/v_thumbs.jpg)\n"
               "  --skip-existing  pass over a video whose sheet was made of it as it is now (path, size,\n"
               "              modification time) with the same picture options\n"
               "  --verbose   one line per video on stdout: 'made: FILE: SHEET', 'skipped: FILE: SHEET' or\n"
               "              'failed: FILE'\n"
               "  -w WIDTH    sheet width in pixels, 160 to 8192 (default 1024)\n"
               "  -j Q        JPEG quality, 1 to 100 (default 90)\n"
               "  -P          accepted for compatibility; mtn never waits for a key\n"
               "  --no-tonemap  show HDR (PQ, HLG) pictures as stored instead of mapped to SDR\n"
               "  --progress  write 'progress DONE TOTAL' lines on stdout as the cells of each sheet are "
               "filled\n"
               "              (TOTAL: columns times rows); each sheet counts from 0 up to TOTAL, one line "
               "each\n"
               "              time the count grows, and nothing else goes to stdout\n"
               "  -h, --help  this text\n"
               "  --version   the version\n"
               "\n"
               "Each sheet records in a JPEG comment the video it shows (its absolute path, size and\n"
               "modification time) and the options it was made with. A file at the sheet's name is replaced\n"
               "only when it is a sheet of the same video; anything else there (a photo, a sheet of another\n"
               "video of that name) stays as it is, and the sheet takes the next free name, 'NAME "
               "(2)SUFFIX',\n"
               "'NAME (3)SUFFIX' and on, with a line on stderr. No sheet is ever written over one of the\n"
               "call's videos.\n"
               "\n"
               "Exit status: 0 every file got its sheet, 1 some did not (one line each on stderr),\n"
               "2 usage error (nothing is written). A sheet with cells left empty, where no frame could be\n"
               "read (a damaged stretch, or the five-minute limit per file), still counts as made: exit 0,\n"
               "with one line on stderr naming the file and how many cells are empty.\n"
               "\n"
               "The reasons on stderr, as '%1: FILE: reason'; FFmpeg's own words follow some in brackets:\n"
               "  about the video: no such file; is a folder; not a regular file; empty file;\n"
               "    not a video file (unknown format); damaged or incomplete file (...);\n"
               "    the file uses a feature that is not supported (...); no permission to read the file "
               "(...);\n"
               "    no video stream; no video stream (audio only); video codec not supported: NAME or TAG;\n"
               "    no video frames found; no frame could be decoded; took too long to read\n"
               "  about the sheet: the sheet's folder does not exist: DIR; the sheet's folder is not a "
               "folder: DIR;\n"
               "    not below the tree's root ROOT; the sheet would replace the video itself; the sheet "
               "would\n"
               "    replace FILE, another video of this call; no free name for the sheet: SHEET and the next "
               "999 are\n"
               "    taken by other files; the sheet is too large to draw; and, with the system's reason "
               "after "
               "the\n"
               "    colon (No space left on device, Permission denied, ...): cannot make the sheet's "
               "folder:,\n"
               "    cannot write in the sheet's folder:, cannot write the sheet:, cannot put the sheet in "
               "place:\n"
               "  otherwise: out of memory; cannot encode the sheet: REASON\n"
               "A made sheet gets a line when it took another name: sheet written as OTHER: SHEET is "
               "another\n"
               "file.\n")
        .arg(name);
}

QStringList ArgumentsOf(int argc, char** argv)
{
    QStringList args;
#ifdef Q_OS_WIN
    // The ANSI argv loses characters outside the code page; the wide command line keeps them.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            args.append(QString::fromWCharArray(wide[i]));
        LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        args.append(paths::NameFromBytes(QByteArray(argv[i])));
#endif
    return args;
}

} // namespace mtn

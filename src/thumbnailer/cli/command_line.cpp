/*
 * Turns the program's arguments into Options, or into a help, version or usage-error action.
 * ParseCommandLine walks the arguments once and sorts each into a file or an option. MatchOption
 * looks an option up in the kOptionRows table, and the row's setter checks and stores its value;
 * any error text a setter returns ends the parse. Checks that involve several options run in
 * CheckTogether, and only after every argument is read. ArgumentsOf fetches the arguments from the
 * system, and HelpText describes the options.
 */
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
    // Trimming lets " 12 " read as 12. The nine-character cap means any accepted string (at most
    // 999999999) fits in an int before toInt runs.
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    // Only ASCII digits pass, so a sign ("+5", "-3") or a decimal point is refused here rather
    // than by the range check. Leading zeros are kept: "007" reads as 7.
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int value = digits.toInt();
    // Both bounds are inclusive: with low 1 and high 64, "64" passes, while "65" and "0" return
    // nothing.
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<double> Fraction(const QString& text)
{
    bool ok = false;
    // The C locale fixes the decimal point as "." whatever the user's locale, so "0.8" reads the
    // same everywhere and "0,8" fails.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // NaN, infinities and negatives are refused. There is no upper bound, since a threshold above
    // 1 is accepted and keeps blank frames.
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

QString Quoted(const QString& value)
{
    // Nothing is escaped: a value that holds a quote shows it as it is, inside the quotes.
    return QLatin1Char('"') + value + QLatin1Char('"');
}

// Each setter takes the option's name as typed and its value, and returns the usage error, or nothing.
QString SetCount(int& count, const QString& name, const QString& value, int low, int high)
{
    // Example: SetCount(count, "-c", "x", 1, 64) leaves count as it was and returns: -c "x":
    // expected a whole number from 1 to 64.
    const auto n = WholeNumber(value, low, high);
    // The two-argument arg fills %1 and %2. Each one-argument arg after it then fills the lowest
    // marker left, %3 and then %4.
    if (!n)
        return QStringLiteral("%1 %2: expected a whole number from %3 to %4")
            .arg(name, Quoted(value))
            .arg(low)
            .arg(high);
    count = *n;
    return {};
}

QString SetFolder(QString& folder, const QString& name, const QString& value)
{
    // Only an empty value is refused; whether the folder exists is not checked here.
    if (value.isEmpty())
        return QStringLiteral("%1 \"\": expected a folder").arg(name);
    folder = value;
    return {};
}

QString SetBlankThreshold(Options& o, const QString& name, const QString& value)
{
    const auto f = Fraction(value);
    if (!f)
        return QStringLiteral("%1 %2: expected a number from 0 to 1 (above 1 keeps blank frames)")
            .arg(name, Quoted(value));
    o.blankThreshold = *f;
    return {};
}

QString SetSuffix(Options& o, const QString& name, const QString& value)
{
    // Both separators are refused on every system, so a suffix can never move the sheet into
    // another folder.
    if (value.isEmpty() || value.contains(QLatin1Char('/')) || value.contains(QLatin1Char('\\')))
        return QStringLiteral("%1 %2: expected a file name ending without a folder separator")
            .arg(name, Quoted(value));
    o.suffix = value;
    return {};
}

using Action = ParsedCommandLine::Action;

// One option of the command line: its short name ("-c"), its long name ("--tree") or both, and what it
// does. An option with a setter takes a value, attached ("-c5", "--tree=DIR") or as the next argument; a
// flag takes none and only sets; an option with another action than Run ends the parse with it.
struct OptionRow
{
    // Empty for an option that has only a long name, such as --tree; MatchOption then skips the
    // row for arguments with one dash.
    QLatin1StringView shortName;
    QLatin1StringView longName;
    QString (*set)(Options&, const QString& name, const QString& value) = nullptr;
    void (*flag)(Options&) = nullptr;
    // Help or Version here ends the parse as soon as the option is met.
    Action action = Action::Run;
};

// Order matters: MatchOption takes the first row whose short name begins the argument. Every Run
// row without a setter has a flag, and ParseCommandLine calls that flag unchecked, so any new row
// of that kind needs one.
const OptionRow kOptionRows[] = {
    {QLatin1StringView("-c"),
     {},
     [](Options& o, const QString& n, const QString& v) {
         // The same bound applies to rows on the next line; CheckTogether later tests the columns
         // against the width.
         return SetCount(o.columns, n, v, 1, paths::kMostCellsPerSide);
     }},
    {QLatin1StringView("-r"),
     {},
     [](Options& o, const QString& n, const QString& v) {
         return SetCount(o.rows, n, v, 1, paths::kMostCellsPerSide);
     }},
    {QLatin1StringView("-b"), {}, SetBlankThreshold},
    {QLatin1StringView("-o"), {}, SetSuffix},
    {QLatin1StringView("-O"),
     {},
     [](Options& o, const QString& n, const QString& v) { return SetFolder(o.outputFolder, n, v); }},
    {QLatin1StringView("-w"),
     {},
     [](Options& o, const QString& n, const QString& v) {
         // Width bounds come from the sheet layout; CheckTogether adds a lower bound that depends
         // on the column count.
         return SetCount(o.width, n, v, kMinWidth, kMaxWidth);
     }},
    {QLatin1StringView("-j"),
     {},
     [](Options& o, const QString& n, const QString& v) { return SetCount(o.quality, n, v, 1, 100); }},
    {{},
     QLatin1StringView("--tree"),
     [](Options& o, const QString& n, const QString& v) { return SetFolder(o.treeRoot, n, v); }},
    {QLatin1StringView("-t"), {}, nullptr, [](Options& o) { o.timeStamps = false; }},
    {QLatin1StringView("-P"), {}, nullptr, [](Options&) {}}, // the tool never waits for a key anyway
    {{}, QLatin1StringView("--no-tonemap"), nullptr, [](Options& o) { o.toneMap = false; }},
    {{}, QLatin1StringView("--progress"), nullptr, [](Options& o) { o.progress = true; }},
    {{}, QLatin1StringView("--skip-existing"), nullptr, [](Options& o) { o.skipExisting = true; }},
    {{}, QLatin1StringView("--verbose"), nullptr, [](Options& o) { o.verbose = true; }},
    {QLatin1StringView("-h"), QLatin1StringView("--help"), nullptr, nullptr, Action::Help},
    {{}, QLatin1StringView("--version"), nullptr, nullptr, Action::Version},
};

// The option an argument names, with the name as typed and the value attached to it, if any.
struct OptionMatch
{
    // Null when no row matches; the caller then reports an unknown option.
    const OptionRow* row = nullptr;
    // For an attached long value, this holds the bare name ("--tree", not "--tree=x"), so error
    // texts name the option alone.
    QString name;
    // Empty optional when nothing follows the name. An empty string is still possible, from
    // "--tree=", and SetFolder refuses it.
    std::optional<QString> attached;
};

OptionMatch MatchOption(const QString& arg)
{
    const bool isLong = arg.startsWith(QLatin1String("--"));
    for (const OptionRow& row : kOptionRows) {
        if (isLong && !row.longName.isEmpty()) {
            if (arg == row.longName)
                return {&row, arg, std::nullopt};
            // The "=value" form is matched only for setter rows, so "--verbose=1" or "--help=x"
            // matches no row and is reported as an unknown option.
            if (row.set && arg.startsWith(row.longName + QLatin1Char('=')))
                return {&row, row.longName, arg.mid(row.longName.size() + 1)};
        } else if (!isLong && !row.shortName.isEmpty() && arg.startsWith(row.shortName)) {
            // Every short name is two characters, so what follows them is the attached value.
            // "-c5" gives "-c" and "5"; "-tx" gives "-t" with "x", which the caller refuses
            // because a flag takes no value.
            const QString rest = arg.mid(2);
            return {&row, row.shortName, rest.isEmpty() ? std::nullopt : std::optional(rest)};
        }
    }
    return {};
}

// Checks that hold between options, once all are read.
QString CheckTogether(const Options& o)
{
    // Only the first failing check is reported, in this order.
    if (o.files.isEmpty())
        return QStringLiteral("no video given");
    if (!o.treeRoot.isEmpty() && o.outputFolder.isEmpty())
        return QStringLiteral("--tree needs -O: the folder the tree of sheets is made in");
    if (o.progress && o.verbose)
        return QStringLiteral("--progress and --verbose both write on stdout: choose one");
    const int needed = MinimumSheetWidth(o.columns);
    if (o.width < needed)
        return QStringLiteral("-w %1 is too narrow for %2 columns (at least %3)")
            .arg(o.width)
            .arg(o.columns)
            .arg(needed);
    return {};
}

} // namespace

ParsedCommandLine ParseCommandLine(const QStringList& args)
{
    ParsedCommandLine out;
    Options& o = out.options;
    // Returns a copy of out with UsageError and the text, which carries the options read so far.
    auto fail = [&out](const QString& text) {
        out.action = Action::UsageError;
        out.error = text;
        return out;
    };
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Arguments after "--", a lone "-" and anything without a leading dash are files. Their
        // index in args is kept so that each file can be traced back to its argument.
        if (optionsEnded || arg.size() < 2 || !arg.startsWith(QLatin1Char('-'))) {
            o.files.append(arg);
            out.fileArguments.append(i);
            continue;
        }
        if (arg == QLatin1String("--")) {
            // The "--" itself is neither a file nor kept, and from here on "-c" is read as a file
            // name.
            optionsEnded = true;
            continue;
        }
        const OptionMatch match = MatchOption(arg);
        // An action option with attached text, such as "-h5", counts as unknown rather than as a
        // call for help.
        if (!match.row || (match.row->action != Action::Run && match.attached))
            return fail(QStringLiteral("unknown option %1").arg(arg));
        // Help and Version return at once, so later arguments are not read and CheckTogether never
        // runs; this is why "--help" works without a file.
        if (match.row->action != Action::Run) {
            out.action = match.row->action;
            return out;
        }
        if (!match.row->set) {
            if (match.attached)
                return fail(
                    QStringLiteral("%1 takes no value (got %2)").arg(match.name, Quoted(*match.attached)));
            match.row->flag(o);
            continue;
        }
        // The next argument is taken as the value whatever it looks like: "-o -t" sets the suffix
        // to "-t". An option given twice keeps its last value.
        QString value;
        if (match.attached)
            value = *match.attached;
        else if (i + 1 < args.size())
            value = args[++i];
        else
            return fail(QStringLiteral("%1 needs a value").arg(match.name));
        if (const QString error = match.row->set(o, match.name, value); !error.isEmpty())
            return fail(error);
    }
    // These checks run only once every argument is read, so options may come in any order.
    if (const QString error = CheckTogether(o); !error.isEmpty())
        return fail(error);
    return out;
}

QString HelpText(const QString& name)
{
    // One arg replaces every %1 with the called name; the text holds no other markers. The ranges
    // and defaults in it are written out by hand, so they must follow any change to the bounds in
    // kOptionRows.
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
    // If CommandLineToArgvW fails, the list stays empty, and the parse then reports that no video
    // was given. Entry 0 is the program's name and is skipped. LocalFree releases the array the
    // call allocated.
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            args.append(QString::fromWCharArray(wide[i]));
        LocalFree(wide);
    }
#else
    // Entry 0, the program's name, is skipped here as well. Each argument's bytes go through
    // paths::NameFromBytes.
    for (int i = 1; i < argc; ++i)
        args.append(paths::NameFromBytes(QByteArray(argv[i])));
#endif
    return args;
}

} // namespace mtn

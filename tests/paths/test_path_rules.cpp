/*
 * Table-driven tests of the path functions: file name, folder, extension stripping, separator
 * collapsing, and naming contact sheets from a video path and an output folder. AddRow enters each
 * backslash row a second time in slash style, so both Style values are checked against the same
 * cases. The sheet table chains two calls: MadeSheetPath names the sheet beside the video, and
 * TargetSheetPath moves that name into the output folder, including names shortened past 255
 * bytes.
 */
#include "paths/path_rules.h"

#include <QTest>

using paths::Style;

// Registers Style as a metatype so it can be a QTest column and be read with QFETCH.
Q_DECLARE_METATYPE(paths::Style)

namespace {

// The tables are written with backslashes; the slash twin of each case swaps every separator.
QString InStyle(QString text, Style style)
{
    // Input and expected text are converted alike, so each slash row mirrors its backslash twin.
    return style == Style::Slash ? text.replace(QLatin1Char('\\'), QLatin1Char('/')) : text;
}

void AddRow(const char* name, const QString& input, const QString& expected)
{
    for (Style style : {Style::Backslash, Style::Slash}) {
        // The tag gets " \" or " /" appended so the two rows of a pair have distinct names.
        const QByteArray tag = QByteArray(name) + (style == Style::Slash ? " /" : " \\");
        QTest::newRow(tag.constData()) << style << InStyle(input, style) << InStyle(expected, style);
    }
}

} // namespace

class TestPathRules : public QObject
{
    Q_OBJECT

private slots:
    void fileNameOf_data()
    {
        QTest::addColumn<Style>("style");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        AddRow("file", R"(D:\Clips\a.mp4)", "a.mp4");
        AddRow("no separator", "abc", "abc");
        // A trailing separator leaves an empty file name.
        AddRow("trailing separator", R"(C:\dir\)", "");
        AddRow("empty", "", "");
        AddRow("unicode", R"(D:\Видео\日本 🎬.mkv)", "日本 🎬.mkv");
    }
    void fileNameOf()
    {
        QFETCH(Style, style);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(paths::FileNameOf(input, style), expected);
    }

    void folderOf_data()
    {
        QTest::addColumn<Style>("style");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        AddRow("file", R"(D:\Clips\a.mp4)", R"(D:\Clips\)");
        AddRow("no separator", "abc", "");
        // With only a leading separator, the folder is that separator alone.
        AddRow("root", R"(\a)", R"(\)");
        // The folder keeps its trailing separator, so a path that already ends in one is returned
        // whole.
        AddRow("trailing separator", R"(C:\dir\)", R"(C:\dir\)");
        AddRow("empty", "", "");
    }
    void folderOf()
    {
        QFETCH(Style, style);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(paths::FolderOf(input, style), expected);
    }

    void stripExtension_data()
    {
        QTest::addColumn<Style>("style");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        AddRow("two dots", R"(D:\Clips\a.b.mp4)", R"(D:\Clips\a.b)");
        AddRow("beach day", R"(D:\Clips\beach day.mp4)", R"(D:\Clips\beach day)");
        AddRow("no extension", R"(D:\Clips\noext)", R"(D:\Clips\noext)");
        AddRow("empty", "", "");
        // Only a dot in the last component starts an extension; a dot in a folder name is ignored.
        AddRow("dotted folder, plain name", R"(D:\my.clips\intro)", R"(D:\my.clips\intro)");
        AddRow("dotted folder, extension", R"(D:\my.clips\intro.avi)", R"(D:\my.clips\intro)");
        // A leading dot alone is not an extension, but a later dot is, as the .hidden.mp4 row
        // shows.
        AddRow("leading dot only", ".bashrc", ".bashrc");
        AddRow("dot-name in folder", R"(D:\Clips\.hidden)", R"(D:\Clips\.hidden)");
        AddRow("dot-name with extension", R"(D:\Clips\.hidden.mp4)", R"(D:\Clips\.hidden)");
        // A trailing dot is removed as an empty extension.
        AddRow("trailing dot", R"(D:\Clips\a.)", R"(D:\Clips\a)");
        AddRow("bare name", "movie.mkv", "movie");
    }
    void stripExtension()
    {
        QFETCH(Style, style);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(paths::StripExtension(input, style), expected);
    }

    void collapse_data()
    {
        QTest::addColumn<Style>("style");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Collapsing follows different rules per style, so these rows are entered per style
        // instead of through AddRow.
        const auto bs = [](const char* tag, const char* in, const char* out) {
            QTest::newRow(tag) << Style::Backslash << QString::fromUtf8(in) << QString::fromUtf8(out);
        };
        const auto sl = [](const char* tag, const char* in, const char* out) {
            QTest::newRow(tag) << Style::Slash << QString::fromUtf8(in) << QString::fromUtf8(out);
        };
        bs("doubled", R"(E:\\Sheets\\a.jpg)", R"(E:\Sheets\a.jpg)");
        // In backslash style a leading double separator is kept, and a single leading one is made
        // double.
        bs("network kept", R"(\\server\\share\x)", R"(\\server\share\x)");
        bs("three leading", R"(\\\server\x)", R"(\\server\x)");
        bs("one leading becomes two", R"(\dir\x)", R"(\\dir\x)");
        // Each non-overlapping pair becomes one separator in a single pass: three separators give
        // two, and four give two.
        bs("three in the middle, one pass", R"(E:\\\x)", R"(E:\\x)");
        bs("four in the middle", R"(E:\\\\x)", R"(E:\\x)");
        bs("empty", "", "");
        bs("root plus name", R"(E:\\beach day_thumbs.jpg)", R"(E:\beach day_thumbs.jpg)");
        sl("doubled", "/home//me//a.jpg", "/home/me/a.jpg");
        // Slash style has no special case at the start; the same pairwise pass applies there as
        // anywhere.
        sl("leading run collapsed like any other", "//server//share/x", "/server/share/x");
        sl("three leading, one pass", "///x", "//x");
        sl("single leading kept", "/dir/x", "/dir/x");
        sl("empty", "", "");
        // In slash style, backslashes are left untouched.
        sl("backslash is an ordinary character", R"(/a\\b)", R"(/a\\b)");
    }
    void collapse()
    {
        QFETCH(Style, style);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(paths::CollapseBackslashes(input, style), expected);
    }

    void sheetPaths_data()
    {
        QTest::addColumn<Style>("style");
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("outputFolder");
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("target");
        const auto row = [](const char* tag, Style s, const char* v, const char* o, const char* m,
                            const char* t) {
            QTest::newRow(tag) << s << QString::fromUtf8(v) << QString::fromUtf8(o) << QString::fromUtf8(m)
                               << QString::fromUtf8(t);
        };
        row("folder", Style::Backslash, R"(D:\Clips\beach day.mp4)", R"(E:\Sheets)",
            R"(D:\Clips\beach day_thumbs.jpg)", R"(E:\Sheets\beach day_thumbs.jpg)");
        // An output folder that already ends in a separator gets no second one.
        row("root with separator", Style::Backslash, R"(D:\Clips\beach day.mp4)", R"(E:\)",
            R"(D:\Clips\beach day_thumbs.jpg)", R"(E:\beach day_thumbs.jpg)");
        row("network", Style::Backslash, R"(D:\Clips\a.avi)", R"(\\server\share\out)",
            R"(D:\Clips\a_thumbs.jpg)", R"(\\server\share\out\a_thumbs.jpg)");
        // A name without a dot simply gets the suffix appended.
        row("no dot", Style::Backslash, R"(D:\Clips\noext)", R"(E:\Sheets\)", R"(D:\Clips\noext_thumbs.jpg)",
            R"(E:\Sheets\noext_thumbs.jpg)");
        row("slash, trailing", Style::Slash, "/v/beach day.mp4", "/out/", "/v/beach day_thumbs.jpg",
            "/out/beach day_thumbs.jpg");
        row("slash, dotted folder", Style::Slash, "/v/my.clips/intro", "/out", "/v/my.clips/intro_thumbs.jpg",
            "/out/intro_thumbs.jpg");
        // Past 255 bytes the video's name loses its end, whole characters only, and the suffix stays.
        const QString east(90, QChar(0x6771)); // 270 bytes in UTF-8
        const QString fits(81, QChar(0x6771)); // 243 bytes, and the suffix's 11
        // The extension is dropped, then the 90 characters (270 bytes) are cut to 81 (243 bytes);
        // adding the 11-byte suffix gives 254, and one more character would give 257.
        QTest::newRow("name too long") << Style::Slash << "/v/" + east + ".mp4"
                                       << "/out"
                                       << "/v/" + fits + "_thumbs.jpg"
                                       << "/out/" + fits + "_thumbs.jpg";
        // 70 one-byte letters plus 50 four-byte emoji make 270 bytes; the 244 bytes left for the
        // name beside the suffix fit the letters and 43 emoji (172 bytes), two QChars each.
        const QString emoji =
            QString(70, QChar(0x61)) + QString::fromUtf8("\U0001F600").repeated(50); // 270 bytes
        QTest::newRow("cut never splits a character") << Style::Slash << "/v/" + emoji + ".mp4"
                                                      << "/out"
                                                      << "/v/" + emoji.left(70 + 2 * 43) + "_thumbs.jpg"
                                                      << "/out/" + emoji.left(70 + 2 * 43) + "_thumbs.jpg";
    }
    void sheetPaths()
    {
        QFETCH(Style, style);
        QFETCH(QString, video);
        QFETCH(QString, outputFolder);
        QFETCH(QString, made);
        QFETCH(QString, target);
        // The made path feeds TargetSheetPath, so an error in it shows up in the target as well.
        QCOMPARE(paths::MadeSheetPath(video, paths::kSheetSuffix, style), made);
        QCOMPARE(paths::TargetSheetPath(outputFolder, made, style), target);
    }
};

QTEST_APPLESS_MAIN(TestPathRules)
#include "test_path_rules.moc"

/*
 * Checks ParseCommandLine against argument lists as the window and a terminal user pass them. Each
 * *_data slot fills a table of rows, and the slot of the same name runs once per row, fetching its
 * columns and comparing them with the parsed result. Accepted lists must give Action::Run with the
 * expected options. Rejected lists must give Action::UsageError with a message naming the option.
 * A last check confirms that the help text names every option.
 */
#include "thumbnailer/cli/command_line.h"

#include <QTest>

using mtn::ParseCommandLine;
using Action = mtn::ParsedCommandLine::Action;

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // The forms the window passes, and the ones a terminal user types.
    void accepted_data()
    {
        // The columns must match, in this order, what each row appends with <<.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("skipBlanks");
        QTest::addColumn<bool>("timeStamps");
        QTest::addColumn<QStringList>("files");
        // The path holds a space, so it must stay one file entry and not be split into two
        // arguments.
        const QString v = QStringLiteral("/v/beach day.mp4");
        // Per these rows, "-b 2" turns skipBlanks() off while "-b 1" (last row) leaves it on, and
        // "-t" turns time stamps off.
        QTest::newRow("window, blanks kept, no stamps")
            << QStringList{v, "-c", "4", "-r", "6", "-b", "2", "-t", "-P", "-o", "_thumbs.jpg"} << 4 << 6
            << false << false << QStringList{v};
        // Without -b or -t, skipping blanks and time stamps are both on, and "-P" changes neither.
        QTest::newRow("window, defaults") << QStringList{v, "-c", "5", "-r", "5", "-P", "-o", "_thumbs.jpg"}
                                          << 5 << 5 << true << true << QStringList{v};
        // Blanks around a number are trimmed before it is read, so " 4" gives 4.
        QTest::newRow("window, blanks around the numbers")
            << QStringList{v, "-c", " 4", "-r", "6 ", "-P", "-o", "_thumbs.jpg"} << 4 << 6 << true << true
            << QStringList{v};
        // A leading zero does not switch to octal: "064" gives 64 rows, and tabs are trimmed like
        // spaces.
        QTest::newRow("tab and leading zero")
            << QStringList{"-c", "\t07\t", "-r", "064", v} << 7 << 64 << true << true << QStringList{v};
        // One column and one row is the smallest sheet accepted.
        QTest::newRow("limits") << QStringList{v, "-c", "1", "-r", "1"} << 1 << 1 << true << true
                                << QStringList{v};
        QTest::newRow("attached values")
            << QStringList{"-c3", "-r2", v} << 3 << 2 << true << true << QStringList{v};
        // Options may sit between files, and rows keep the default of 4 when no -r is given.
        QTest::newRow("options between files") << QStringList{"a.avi", "-c", "2", "b.mkv", "-t"} << 2 << 4
                                               << true << false << QStringList{"a.avi", "b.mkv"};
        // Everything after "--" is a file, even text that looks like "-c" or "-t".
        QTest::newRow("-- ends the options")
            << QStringList{"-c", "2", "--", "-c", "-t"} << 2 << 4 << true << true << QStringList{"-c", "-t"};
        QTest::newRow("lone dash is a file")
            << QStringList{"-"} << 4 << 4 << true << true << QStringList{"-"};
        QTest::newRow("threshold 1 still skips")
            << QStringList{"-b", "1", v} << 4 << 4 << true << true << QStringList{v};
    }
    // No row passes "-o _thumbs.jpg" except the window rows, so the final check also shows that
    // "_thumbs.jpg" is the default suffix.
    void accepted()
    {
        QFETCH(QStringList, args);
        const auto parsed = ParseCommandLine(args);
        QCOMPARE(parsed.error, QString());
        QCOMPARE(parsed.action, Action::Run);
        QTEST(parsed.options.columns, "columns");
        QTEST(parsed.options.rows, "rows");
        QTEST(parsed.options.skipBlanks(), "skipBlanks");
        QTEST(parsed.options.timeStamps, "timeStamps");
        QTEST(parsed.options.files, "files");
        QCOMPARE(parsed.options.suffix, QStringLiteral("_thumbs.jpg"));
    }

    void ourOptions()
    {
        // "-w" accepts a value with a leading blank, and "-b" accepts a fraction.
        const auto parsed =
            ParseCommandLine({"v.mp4", "-O", "/out", "-w", " 2048", "-j", "75", "-o", "_s.jpg", "-b", "0.5"});
        QCOMPARE(parsed.action, Action::Run);
        QCOMPARE(parsed.options.outputFolder, QStringLiteral("/out"));
        QCOMPARE(parsed.options.width, 2048);
        QCOMPARE(parsed.options.quality, 75);
        QCOMPARE(parsed.options.suffix, QStringLiteral("_s.jpg"));
        QCOMPARE(parsed.options.blankThreshold, 0.5);
        // Tone mapping is on unless "--no-tonemap" is given.
        QVERIFY(parsed.options.toneMap);
        QVERIFY(!ParseCommandLine({"v.mp4", "--no-tonemap"}).options.toneMap);
        QVERIFY(!parsed.options.progress);
        // "--progress" is a flag wherever it stands, and it is never taken as a file.
        for (const QStringList& args :
             {QStringList{"--progress", "a.mp4", "b.mkv"}, QStringList{"a.mp4", "--progress", "b.mkv"},
              QStringList{"a.mp4", "b.mkv", "--progress"}}) {
            const auto withProgress = ParseCommandLine(args);
            QCOMPARE(withProgress.action, Action::Run);
            QVERIFY(withProgress.options.progress);
            QCOMPARE(withProgress.options.files, (QStringList{"a.mp4", "b.mkv"}));
        }
        // "--tree" works both as a separate value and as "--tree=/lib", and "-O" takes an attached
        // value, so both lists must parse the same.
        for (const QStringList& args :
             {QStringList{"--tree", "/lib", "-O", "/out", "--skip-existing", "--verbose", "a"},
              QStringList{"a", "--verbose", "--tree=/lib", "--skip-existing", "-O/out"}}) {
            const auto library = ParseCommandLine(args);
            QCOMPARE(library.action, Action::Run);
            QCOMPARE(library.options.treeRoot, QStringLiteral("/lib"));
            QVERIFY(library.options.skipExisting && library.options.verbose);
            QCOMPARE(library.options.files, QStringList{"a"});
        }
        // After "--", "--progress" becomes a file and sets nothing.
        const auto afterEnd = ParseCommandLine({"a.mp4", "--", "--progress"});
        QVERIFY(!afterEnd.options.progress);
        QCOMPARE(afterEnd.options.files, (QStringList{"a.mp4", "--progress"}));
        // Help wins over a file given in the same list, whichever comes first.
        QCOMPARE(ParseCommandLine({"-h", "x"}).action, Action::Help);
        QCOMPARE(ParseCommandLine({"x", "--help"}).action, Action::Help);
        QCOMPARE(ParseCommandLine({"--version"}).action, Action::Version);
    }

    // Every usage error names the option and the value it got.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("mentions");
        // Rejected column values include empty, blank, fractional, zero, negative, above 64,
        // several words, a sign, an exponent, trailing letters and a value too large for an int.
        for (const char* bad :
             {"", " ", "2.5", "0", "-3", "65", "5 -o x", "abc", "+5", "1e1", "4x", "99999999999"}) {
            QTest::addRow("-c \"%s\"", bad) << QStringList{"v.mp4", "-c", bad, "-r", "5"}
                                            << QStringLiteral("-c \"%1\"").arg(QString::fromUtf8(bad));
        }
        for (const char* bad : {"", "0", "-1", "6.0", "seven"}) {
            QTest::addRow("-r \"%s\"", bad) << QStringList{"v.mp4", "-c", "5", "-r", bad}
                                            << QStringLiteral("-r \"%1\"").arg(QString::fromUtf8(bad));
        }
        QTest::newRow("-c without value") << QStringList{"v.mp4", "-c"} << "-c needs a value";
        QTest::newRow("-b negative") << QStringList{"v.mp4", "-b", "-0.5"} << "-b \"-0.5\"";
        QTest::newRow("-b text") << QStringList{"v.mp4", "-b", "off"} << "-b \"off\"";
        QTest::newRow("-b nan") << QStringList{"v.mp4", "-b", "nan"} << "-b \"nan\"";
        QTest::newRow("-o with a folder") << QStringList{"v.mp4", "-o", "/../x.jpg"} << "-o \"/../x.jpg\"";
        QTest::newRow("-o empty") << QStringList{"v.mp4", "-o", ""} << "-o \"\"";
        QTest::newRow("-O empty") << QStringList{"v.mp4", "-O", ""} << "-O \"\"";
        QTest::newRow("-j 0") << QStringList{"v.mp4", "-j", "0"} << "-j \"0\"";
        QTest::newRow("-w too small") << QStringList{"v.mp4", "-w", "100"} << "-w \"100\"";
        // Width is checked against the columns: 500 fails for 64 columns, while 100 fails on its
        // own.
        QTest::newRow("-w too narrow for the columns")
            << QStringList{"v.mp4", "-c", "64", "-w", "500"} << "-w 500 is too narrow for 64 columns";
        QTest::newRow("-t with a value") << QStringList{"v.mp4", "-tx"} << "-t takes no value";
        QTest::newRow("unknown short") << QStringList{"v.mp4", "-x"} << "unknown option -x";
        // "-hx" is not read as help with a value but as an unknown option.
        QTest::newRow("-h with a value") << QStringList{"v.mp4", "-hx"} << "unknown option -hx";
        QTest::newRow("unknown long") << QStringList{"v.mp4", "--colour"} << "unknown option --colour";
        QTest::newRow("--progress with a value")
            << QStringList{"v.mp4", "--progress=1"} << "unknown option --progress=1";
        // A tree root is only accepted together with an output folder.
        QTest::newRow("--tree without -O") << QStringList{"v.mp4", "--tree", "/lib"} << "--tree needs -O";
        QTest::newRow("--tree without value")
            << QStringList{"v.mp4", "-O", "/o", "--tree"} << "--tree needs a value";
        QTest::newRow("--tree empty") << QStringList{"v.mp4", "-O", "/o", "--tree="} << "--tree \"\"";
        // The two output modes exclude each other.
        QTest::newRow("--progress and --verbose")
            << QStringList{"v.mp4", "--progress", "--verbose"} << "--progress and --verbose";
        QTest::newRow("no file") << QStringList{"-c", "5", "-r", "5"} << "no video given";
        QTest::newRow("nothing") << QStringList{} << "no video given";
    }
    // Only a substring is required, so the wording around the option and value may change freely.
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, mentions);
        const auto parsed = ParseCommandLine(args);
        QCOMPARE(parsed.action, Action::UsageError);
        QVERIFY2(parsed.error.contains(mentions), qPrintable(parsed.error));
    }

    // "-t " and "-P " keep their trailing space because "--tree ROOT" already contains "-t", so a
    // bare "-t" would match without a line of its own.
    void helpNamesEveryOption()
    {
        const QString help = mtn::HelpText();
        for (const char* option :
             {"-c N", "-r N", "-b F", "-t ", "-o SUFFIX", "-O DIR", "-w WIDTH", "-j Q", "-P ", "--no-tonemap",
              "--progress", "--tree ROOT", "--skip-existing", "--verbose", "--help", "--version", "--"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }
};

// Parsing needs no Qt application object, so the slots run without one.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "test_command_line.moc"

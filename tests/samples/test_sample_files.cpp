// The sample record's cipher, recording and loading the samples with real settings and folders, and the
// sample videos the build made.
#include "base/application_title.h"
#include "base/error_trap.h"
#include "filelist/file_list.h"
#include "samples/sample_files.h"
#include "settings/settings_store.h"
#include "support/file_tree.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Builds a byte array from raw codes, each cut down to one byte, so that test rows can name bytes
// such as 0 or 255 directly.
QByteArray Codes(std::initializer_list<int> codes)
{
    QByteArray out;
    for (int c : codes)
        out.append(static_cast<char>(c));
    return out;
}

// The location of the button's handler, as the window hands it over.
const QString kButton = HandlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton6_Click"));

// The pieces of the window the samples use, with an application folder holding a Samples folder.
struct Samples
{
    QTemporaryDir app;
    ScriptedDialogs dialogs;
    SettingsStore settings;
    FileList list;
    // Members are initialised in declaration order, so the folder, dialogs, settings and list all
    // exist before the SampleFiles that takes them; the application folder is the temporary one.
    SampleFiles samples{list, settings, dialogs, app.path()};

    QString sample(const QString& name) const { return app.path() + QStringLiteral("/Samples/") + name; }
    // Counts only Message-kind dialog calls, which is how the tests count the question about
    // opening the folder; folder openings are kept apart as OpenUrl calls.
    int questions() const { return dialogs.callsOf(ScriptedDialogs::Kind::Message).size(); }
};

// Runs ffprobe or ffmpeg and gives what it wrote on its standard output.
QByteArray Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A run that does not end within 60 seconds, or that exits nonzero, gives an empty array, so
    // the codec and brightness checks fail instead of reading partial output.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

} // namespace

class TestSampleFiles : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so each starts with no settings file and therefore no
    // earlier record of the samples.
    void init() { QFile::remove(SettingsStore().fileName()); }

    void cipher_data()
    {
        QTest::addColumn<bool>("encode");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("result");
        const QByteArray m("m"); // code 109
        // Encoding adds codes and keeps results of 1 to 255: 146 + 109 = 255 stays, 147 + 109 =
        // 256 wraps to 1, and 255 + 255 = 510 wraps to 255, so 255 is taken off once a sum passes
        // 255.
        QTest::newRow("sum 255 stays") << true << Codes({146}) << m << Codes({255});
        QTest::newRow("sum 256 becomes 1") << true << Codes({147}) << m << Codes({1});
        QTest::newRow("sum 510 becomes 255") << true << Codes({255}) << Codes({255}) << Codes({255});
        // Decoding subtracts the key and adds 255 when the difference is not positive: 109 − 109 =
        // 0 gives 255, and 1 − 255 = −254 gives 1.
        QTest::newRow("difference 0 becomes 255") << false << Codes({109}) << m << Codes({255});
        QTest::newRow("difference -254 becomes 1") << false << Codes({1}) << Codes({255}) << Codes({1});
        // The key repeats every eight bytes: 'a' (97) plus 'm' (109) gives 206 for both the first
        // and the ninth byte.
        QTest::newRow("ninth character takes the first key character again")
            << true << QByteArray("aaaaaaaaa") << QByteArray("mildrove")
            << Codes({206, 202, 205, 197, 211, 208, 215, 198, 206});
        QTest::newRow("code 0 enciphers to the key's code") << true << Codes({0}) << m << Codes({109});
        QTest::newRow("empty text") << true << QByteArray() << QByteArray("mildrove") << QByteArray();
        QTest::newRow("empty text back") << false << QByteArray() << QByteArray("mildrove") << QByteArray();
    }
    void cipher()
    {
        QFETCH(bool, encode);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, result);
        // One slot checks both directions, and the encode flag of each row picks which function
        // runs.
        QCOMPARE(encode ? KeyEncodeBytes(text, key) : KeyDecodeBytes(text, key), result);
    }

    void codeZeroComesBackAs255()
    {
        // A zero byte enciphers to the key's own code, and deciphering that gives a difference of
        // 0, which comes back as 255, so a zero in the text does not survive the round trip.
        QCOMPARE(KeyDecodeBytes(KeyEncodeBytes(Codes({65, 0, 66}), "mildrove"), "mildrove"),
                 Codes({65, 255, 66}));
        // An empty key has no byte to add, and the test requires an exception here.
        QVERIFY_THROWS_EXCEPTION(std::exception, KeyEncodeBytes("a", QByteArray()));
    }

    void pathsRoundTripThroughTheStore()
    {
        // The path mixes accented and CJK letters, blanks, '|' and '~', so multi-byte UTF-8 and
        // the list separator both pass through the cipher.
        const QString path = QStringLiteral("/home/zoë/Vidéos/東京 2021/clip|2 ~x.mp4");
        const QString enciphered = KeyEncode(path, QStringLiteral("mildrove"));
        // One enciphered character for each UTF-8 byte of the path, each kept to codes 1 to 255,
        // so no code 0 reaches the settings file.
        QCOMPARE(enciphered.size(), path.toUtf8().size());
        for (const QChar c : enciphered)
            QVERIFY(c.unicode() >= 1 && c.unicode() <= 255);
        SettingsStore store;
        store.WriteSetting(QStringLiteral("Snapshot"), enciphered);
        // A second store reads the value back, so the check covers the file and not just the first
        // store's memory.
        QCOMPARE(KeyDecode(SettingsStore().ReadSetting(QStringLiteral("Snapshot"), QString()),
                           QStringLiteral("mildrove")),
                 path);
    }

    void recordListsTheSamplesFolder()
    {
        Samples s;
        // The hidden file is expected in the record, but the file in the subfolder is not.
        QVERIFY(MakeTree(s.app.path(),
                         {"Samples/b.mp4", "Samples/A.avi", "Samples/.hidden.mkv", "Samples/sub/x.avi"}));
        s.samples.RecordSampleFiles();
        const QString stored = s.settings.ReadSetting(QStringLiteral("Snapshot"), QString());
        // The record is in code order, capitals before small letters and '.' before both, joined
        // with '|' and stored enciphered with the same key.
        QCOMPARE(KeyDecode(stored, QStringLiteral("mildrove")),
                 QStringList({s.sample(".hidden.mkv"), s.sample("A.avi"), s.sample("b.mp4")}).join('|'));

        // No files, or no folder: stored as the empty text, so start-up records again next time.
        QVERIFY(QDir(s.app.path() + "/Samples").removeRecursively());
        s.samples.RecordSampleFiles();
        // The "<absent>" default separates a stored empty text from a missing key: the key must
        // exist and be empty.
        QCOMPARE(s.settings.ReadSetting(QStringLiteral("Snapshot"), QStringLiteral("<absent>")), QString());
    }

    void loadAddsWhatIsMissingAndAsksEveryTime()
    {
        Samples s;
        QVERIFY(MakeTree(s.app.path(), {"Samples/a.avi", "Samples/b.mkv", "Samples/c.mp4"}));
        s.samples.RecordSampleFiles();

        s.samples.LoadSampleFiles(); // answered No
        QCOMPARE(s.list.paths(), QStringList({s.sample("a.avi"), s.sample("b.mkv"), s.sample("c.mp4")}));
        // The question is the last dialog call, after the list was filled.
        const ScriptedDialogs::Call question = s.dialogs.calls().last();
        QCOMPARE(question.text,
                 QStringLiteral("Would you like this software to open the folder where these sample "
                                "files are stored (so that you can view them before working with "
                                "them)?"));
        QCOMPARE(question.caption, ApplicationTitle());
        QCOMPARE(question.buttons, Dialogs::Buttons::YesNo);
        QCOMPARE(question.icon, Dialogs::Icon::None);
        QVERIFY(s.dialogs.callsOf(ScriptedDialogs::Kind::OpenUrl).isEmpty());

        // Again, answered Yes: nothing added, the question asked again, the folder opened.
        s.dialogs.enqueue(Dialogs::Yes);
        s.samples.LoadSampleFiles();
        QCOMPARE(s.list.count(), 3);
        QCOMPARE(s.questions(), 2);
        const auto opened = s.dialogs.callsOf(ScriptedDialogs::Kind::OpenUrl);
        QCOMPARE(opened.size(), 1);
        // The folder URL is compared as a URL, with its trailing slash, against the local Samples
        // folder.
        QCOMPARE(QUrl(opened[0].text), QUrl::fromLocalFile(s.app.path() + QStringLiteral("/Samples/")));

        // A deleted sample is skipped; an entry differing only in letter case is not the sample.
        QVERIFY(QFile::remove(s.sample("b.mkv")));
        s.list.clear();
        // "A.AVI" differs from "a.avi" only in case, so the sample is still added; it goes after
        // the existing entries, and c.mp4 is not added a second time.
        s.list.append(s.sample("A.AVI"));
        s.list.append(s.sample("c.mp4"));
        s.samples.LoadSampleFiles();
        QCOMPARE(s.list.paths(), QStringList({s.sample("A.AVI"), s.sample("c.mp4"), s.sample("a.avi")}));
        QCOMPARE(s.questions(), 3);
    }

    // A record left by another copy of the program, whose folder is gone or is not this copy's, is made
    // again from this copy's samples; a current record is kept as it is.
    void staleRecordIsMadeAgain_data()
    {
        QTest::addColumn<QString>("recordedBy"); // whose samples folder the record lists
        QTest::addColumn<QStringList>("loaded");
        QTest::newRow("a copy whose folder is gone") << "gone" << QStringList({"a.avi", "b.mkv", "late.mp4"});
        QTest::newRow("a copy still in place") << "other" << QStringList({"a.avi", "b.mkv", "late.mp4"});
        // Only a record made by this copy is kept, so late.mp4, made after recording, is loaded in
        // the other two rows but not in this one.
        QTest::newRow("this copy") << "this" << QStringList({"a.avi", "b.mkv"});
    }
    void staleRecordIsMadeAgain()
    {
        QFETCH(QString, recordedBy);
        QFETCH(QStringList, loaded);
        Samples s;
        QTemporaryDir other;
        QVERIFY(MakeTree(s.app.path(), {"Samples/a.avi", "Samples/b.mkv"}));
        QVERIFY(MakeTree(other.path(), {"Samples/a.avi", "Samples/old.mp4"}));
        if (recordedBy == "this") {
            s.samples.RecordSampleFiles();
        } else {
            // A SampleFiles object for the other folder writes its record into the same settings,
            // as another copy of the program would.
            SampleFiles(s.list, s.settings, s.dialogs, other.path()).RecordSampleFiles();
            if (recordedBy == "gone")
                QVERIFY(other.remove());
        }
        // The file is added after recording, so whether it is loaded shows whether the record was
        // made again.
        QVERIFY(MakeTree(s.app.path(), {"Samples/late.mp4"})); // after the record was made

        s.dialogs.enqueue(Dialogs::Yes);
        s.samples.LoadSampleFiles();
        QStringList expected;
        for (const QString& name : loaded)
            expected << s.sample(name);
        QCOMPARE(s.list.paths(), expected);
        // The record on disk must then match what was loaded, so a remade record is also saved.
        QCOMPARE(KeyDecode(SettingsStore().ReadSetting(QStringLiteral("Snapshot"), QString()),
                           QStringLiteral("mildrove")),
                 expected.join('|'));
        const auto opened = s.dialogs.callsOf(ScriptedDialogs::Kind::OpenUrl);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(QUrl(opened[0].text), QUrl::fromLocalFile(s.app.path() + QStringLiteral("/Samples/")));
    }

    // Installed, the application folder holds no samples: they are found among the shared data, and a
    // record left by a build's copy gives way to them.
    void installedProgramLoadsTheSharedSamples()
    {
        QTemporaryDir prefix;
        QTemporaryDir build;
        const QString app = prefix.filePath(QStringLiteral(TARNWICK_INSTALL_APP_DIR));
        const QString shared = prefix.filePath(QStringLiteral(TARNWICK_INSTALL_SAMPLES_DIR)) + '/';
        QVERIFY(
            MakeTree(prefix.path(), {TARNWICK_INSTALL_APP_DIR "/mtn", TARNWICK_INSTALL_SAMPLES_DIR "/y.mkv",
                                     TARNWICK_INSTALL_SAMPLES_DIR "/x.avi"}));
        QVERIFY(MakeTree(build.path(), {"Samples/x.avi", "Samples/y.mkv"}));
        Samples s;
        // The record left by the build's folder lists x.avi and y.mkv there, not the installed
        // copies.
        SampleFiles(s.list, s.settings, s.dialogs, build.path()).RecordSampleFiles();

        SampleFiles installed(s.list, s.settings, s.dialogs, app);
        // With no Samples folder beside the installed program, the shared data folder is used,
        // with a trailing slash.
        QCOMPARE(installed.samplesFolder(), shared);
        s.dialogs.enqueue(Dialogs::Yes);
        installed.LoadSampleFiles();
        // Loaded in name order, x before y, although the tree listed y first.
        QCOMPARE(s.list.paths(), QStringList({shared + "x.avi", shared + "y.mkv"}));
        // value(0) gives an empty call when nothing was opened, so the comparison fails without
        // indexing past the end.
        QCOMPARE(QUrl(s.dialogs.callsOf(ScriptedDialogs::Kind::OpenUrl).value(0).text),
                 QUrl::fromLocalFile(shared));
    }

    void nothingRecordedStillAsks()
    {
        Samples s;
        // With no record at all nothing is loaded, yet the question is still asked.
        s.samples.LoadFromButton(kButton);
        QCOMPARE(s.list.count(), 0);
        QCOMPARE(s.questions(), 1);
        QCOMPARE(s.dialogs.messages().first(),
                 QStringLiteral(
                     "Would you like this software to open the folder where these sample files are "
                     "stored (so that you can view them before working with them)?")); // and no error report
    }

    void buttonDoesNothingDuringARun()
    {
        Samples s;
        QVERIFY(MakeTree(s.app.path(), {"Samples/a.avi"}));
        s.samples.RecordSampleFiles();
        // The added callable answers false, so the button does nothing: no entries, and not even a
        // dialog.
        SampleFiles refusing(s.list, s.settings, s.dialogs, s.app.path(), [] { return false; });
        refusing.LoadFromButton(kButton);
        QCOMPARE(s.list.count(), 0);
        QVERIFY(s.dialogs.calls().isEmpty());
    }

    void buildMadeTheSampleVideos()
    {
        // The folder comes from the build, and only the three sample videos may be in it.
        const QDir samples(QStringLiteral(TARNWICK_SAMPLES_DIR));
        QCOMPARE(samples.entryList(QDir::Files, QDir::Name),
                 QStringList({"Black_Start.avi", "Fractal_Zoom.mkv", "Test_Card.mp4"}));
        // ffprobe prints one codec name per line, video then audio; taking the first two ignores
        // the empty entry after the last newline.
        const auto streams = [&](const QString& name) {
            return Run(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "stream=codec_name", "-of",
                                                   "csv=p=0", samples.filePath(name)})
                .split('\n');
        };
        QCOMPARE(streams("Test_Card.mp4").mid(0, 2), QByteArrayList({"h264", "aac"}));
        QCOMPARE(streams("Fractal_Zoom.mkv").mid(0, 2), QByteArrayList({"vp9", "opus"}));
        QCOMPARE(streams("Black_Start.avi").mid(0, 2), QByteArrayList({"mpeg4", "mp3"}));

        // The AVI opens black and is not black later.
        const auto brightest = [&](const QString& at) {
            // One frame at the given second, decoded as 8-bit grey and written raw to standard
            // output, so each byte is one pixel's brightness.
            const QByteArray grey = Run(QStringLiteral("ffmpeg"),
                                        {"-v", "error", "-ss", at, "-i", samples.filePath("Black_Start.avi"),
                                         "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
            // Starts at -1 when ffmpeg gave nothing, so the start check fails instead of a missing
            // frame passing as black.
            int most = grey.isEmpty() ? -1 : 0;
            for (const char c : grey)
                most = std::max(most, int(static_cast<uchar>(c)));
            return most;
        };
        const int start = brightest(QStringLiteral("1"));
        // At one second the brightest pixel must stay below 32, and at six seconds it must pass
        // 128.
        QVERIFY2(start >= 0 && start < 32, qPrintable(QString::number(start)));
        QVERIFY(brightest(QStringLiteral("6")) > 128);
    }
};

// The test runs under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestSampleFiles)
#include "test_sample_files.moc"

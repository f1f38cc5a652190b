#include "base/busy_state.h"
#include "base/error_trap.h"
#include "generate/generation_run.h"
#include "paths/file_ops.h"
#include "paths/path_rules.h"
#include "run_doubles.h"
#include "standin.h"
#include "support/file_helpers.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const QString kSuffix = QStringLiteral("_thumbs.jpg");
const QString kTitle = QStringLiteral("Tarnwick");
const QString kDone = QStringLiteral("Done.");

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

const QString kKeptAs = QStringLiteral("    its sheet is kept as ");

// The final message as the user reads it when the given videos gave no sheet ("video" or "video: the
// thumbnailer's reason"), and the sheets of the given others ("video: why") were made but not delivered.
// Where a kept sheet lies is written "<kept>" (see KeptSheets). The advice stands only where a video gave
// no reason.
QString FinalMessage(const QStringList& failed, const QStringList& undelivered = {})
{
    QString message = kDone;
    if (!failed.isEmpty()) {
        message += QStringLiteral("\r\n\r\nNothing created with following files: ");
        bool advice = false;
        for (const QString& video : failed) {
            message += QStringLiteral("\r\n") + video;
            advice = advice || !video.contains(QStringLiteral(": "));
        }
        if (advice)
            message += QStringLiteral("\r\n\r\nPlease try to increase Number of Columns calue or uncheck "
                                      "Skip blank frames option.");
    }
    if (!undelivered.isEmpty()) {
        message += QStringLiteral("\r\n\r\nMade but not delivered to the output folder: ");
        for (const QString& video : undelivered)
            message +=
                QStringLiteral("\r\n") + video + QStringLiteral("\r\n") + kKeptAs + QStringLiteral("<kept>");
    }
    return message;
}

// The paths of the kept sheets a message names, in order; the message keeps "<kept>" in their place.
QStringList KeptSheets(QString& message)
{
    static const QRegularExpression kept(QStringLiteral("(?<=\r\n") + kKeptAs + QStringLiteral(")[^\r]*"));
    QStringList paths;
    for (auto it = kept.globalMatch(message); it.hasNext();)
        paths << it.next().captured();
    message.replace(kept, QStringLiteral("<kept>"));
    return paths;
}

// The folders of runs that are left in the user's data folder.
QStringList LeftWorkspaces()
{
    return QDir(GenerationRun::WorkspaceParent()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// What the stand-in's "signed" sheet ends with.
QByteArray Signature(const QString& video)
{
    return QByteArray("\n").append(video.toUtf8());
}

// One run with everything it touches: a videos folder, an output folder, the stand-in's record.
struct RunFixture
{
    QTemporaryDir dir;
    QStringList list; // the videos listed, in order
    TestInputs inputs;
    BusyState busy;
    ScriptedDialogs dialogs;
    RecordingDisplay display;
    GenerationRun run;
    QSignalSpy finished{&run, &GenerationRun::finished};
    QSignalSpy busyChanged{&busy, &BusyState::busyChanged};

    explicit RunFixture(const QString& applicationFolder = StandinFolder())
        : run([this] { return list; }, inputs, busy, dialogs, display, applicationFolder,
              HandlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton2_Click")))
    {
        QDir(dir.path()).mkpath(QStringLiteral("videos"));
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        inputs.outputFolder = out();
        qputenv("TARNWICK_STANDIN_ARGS", QFile::encodeName(dir.filePath(QStringLiteral("calls.jsonl"))));
    }

    QString videos() const { return dir.filePath(QStringLiteral("videos")); }
    QString out() const { return dir.filePath(QStringLiteral("out")); }
    QString made(const QString& video) const
    {
        return paths::MadeSheetPath(videos() + QLatin1Char('/') + video);
    }
    QString delivered(const QString& video) const
    {
        return out() + QLatin1Char('/') + paths::FileNameOf(made(video));
    }

    // Adds a video to the list; its content may choose the stand-in's mode ("mode:crash").
    QString addVideo(const QString& name, const QByteArray& content = "video")
    {
        const QString path = videos() + QLatin1Char('/') + name;
        WriteFile(path, content);
        list.append(path);
        return path;
    }

    bool runToEnd()
    {
        if (!run.start())
            return false;
        return finished.count() == 1 || finished.wait(60000);
    }

    // The stand-in's calls without what the run adds for its own use: "--progress" and the folder it
    // told the thumbnailer to write into ("-O", always last).
    QList<QStringList> calls() const
    {
        QList<QStringList> calls = RecordedCalls(dir.filePath(QStringLiteral("calls.jsonl")));
        for (QStringList& call : calls)
            if (call.size() >= 3 && call[call.size() - 2] == QLatin1String("-O") &&
                call[call.size() - 3] == QLatin1String("--progress"))
                call.resize(call.size() - 3);
        return calls;
    }
    QStringList sheetFolders() const
    {
        QStringList folders;
        for (const QStringList& call : RecordedCalls(dir.filePath(QStringLiteral("calls.jsonl"))))
            folders << call.value(call.indexOf(QStringLiteral("-O")) + 1);
        return folders;
    }
    // Only the videos and what the test put there stay in the videos folder.
    QStringList besideVideos() const
    {
        return QDir(videos()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
};

} // namespace

class TestGenerationRun : public QObject
{
    Q_OBJECT

    QTemporaryDir m_fixtures;
    QString m_sheet; // the known JPEG the stand-in delivers
    QByteArray m_sheetBytes;
    static constexpr int kSheetWidth = 180;
    static constexpr int kSheetHeight = 140;

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(StandinProgram()));
        m_sheet = m_fixtures.filePath(QStringLiteral("known.jpg"));
        QImage sheet(kSheetWidth, kSheetHeight, QImage::Format_RGB32);
        sheet.fill(Qt::darkCyan);
        QVERIFY(sheet.save(m_sheet, "JPEG", 80));
        m_sheetBytes = ReadFile(m_sheet);
        qputenv("TARNWICK_STANDIN_SHEET", QFile::encodeName(m_sheet));
    }

    void init() { SetStandinMode(QStringLiteral("sheet")); }

    void theTwoCommandLinesAsWritten()
    {
        const QString program = QStringLiteral("C:\\Tools\\Sheets\\mtn.exe");
        const QString video = QStringLiteral("D:\\Clips\\beach day.mp4");
        QCOMPARE(
            GenerationRun::CommandLine(program, {video, "4", "6", true, true}),
            QStringLiteral(
                R"("C:\Tools\Sheets\mtn.exe" "D:\Clips\beach day.mp4" -c 4 -r 6 -b 2 -t  -P -o "_thumbs.jpg")"));
        QCOMPARE(GenerationRun::CommandLine(program, {video, "5", "5", false, false}),
                 QStringLiteral(
                     R"("C:\Tools\Sheets\mtn.exe" "D:\Clips\beach day.mp4" -c 5 -r 5 -P -o "_thumbs.jpg")"));
    }

    void commandLines_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("check1");
        QTest::addColumn<bool>("option1");
        QTest::addColumn<QString>("tail");     // the command line after the quoted video path
        QTest::addColumn<QStringList>("args"); // the arguments after the video path
        QTest::addColumn<bool>("made");
        const QStringList end{"-P", "-o", "_thumbs.jpg"};
        QTest::newRow("first example") << "4"
                                       << "6" << 0 << false << R"( -c 4 -r 6 -b 2 -t  -P -o "_thumbs.jpg")"
                                       << QStringList{"-c", "4", "-r", "6", "-b", "2", "-t"} + end << true;
        QTest::newRow("second example") << "5"
                                        << "5" << 1 << true << R"( -c 5 -r 5 -P -o "_thumbs.jpg")"
                                        << QStringList{"-c", "5", "-r", "5"} + end << true;
        QTest::newRow("columns with a leading blank")
            << " 4"
            << "6" << 0 << false << R"( -c  4 -r 6 -b 2 -t  -P -o "_thumbs.jpg")"
            << QStringList{"-c", " 4", "-r", "6", "-b", "2", "-t"} + end << true;
        QTest::newRow("skip blank frames toggled alone")
            << "4"
            << "6" << 1 << false << R"( -c 4 -r 6 -t  -P -o "_thumbs.jpg")"
            << QStringList{"-c", "4", "-r", "6", "-t"} + end << true;
        QTest::newRow("time stamp toggled alone")
            << "4"
            << "6" << 0 << true << R"( -c 4 -r 6 -b 2 -P -o "_thumbs.jpg")"
            << QStringList{"-c", "4", "-r", "6", "-b", "2"} + end << true;
        QTest::newRow("greyed skip blank frames counts as unchecked")
            << "4"
            << "6" << 2 << true << R"( -c 4 -r 6 -b 2 -P -o "_thumbs.jpg")"
            << QStringList{"-c", "4", "-r", "6", "-b", "2"} + end << true;
    }
    void commandLines()
    {
        QFETCH(QString, columns);
        QFETCH(QString, rows);
        QFETCH(int, check1);
        QFETCH(bool, option1);
        QFETCH(QString, tail);
        QFETCH(QStringList, args);
        QFETCH(bool, made);
        RunFixture f;
        f.inputs.columns = columns;
        f.inputs.rows = rows;
        f.inputs.check1 = check1;
        f.inputs.option1 = option1;
        f.inputs.option2 = !option1;
        const QString video = f.addVideo(QStringLiteral("beach day.mp4"));

        QVERIFY(f.runToEnd());
        // The sheet is made in a folder of the run's own, which is gone once the run has ended.
        const QString folder = f.sheetFolders().value(0);
        QVERIFY2(folder.startsWith(GenerationRun::WorkspaceParent() + QStringLiteral("/run-")),
                 qPrintable(folder));
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(LeftWorkspaces(), QStringList{});
        QCOMPARE(f.run.commandLines(), QStringList{Quoted(StandinFolder() + QStringLiteral("/mtn")) +
                                                   QLatin1Char(' ') + Quoted(video) + tail});
        QCOMPARE(f.calls(), QList<QStringList>{QStringList{video} + args});
        QCOMPARE(f.dialogs.messages(), QStringList{FinalMessage(made ? QStringList{} : QStringList{video})});
        QCOMPARE(QFile::exists(f.delivered(QStringLiteral("beach day.mp4"))), made);
    }

    // The run keeps the options it was started with: fields retyped, boxes ticked or the output folder
    // changed meanwhile reach the next run, never half-typed values this one.
    void optionsTakenAtTheStart()
    {
        RunFixture f;
        f.run.setMostAtOnce(1);
        f.inputs.option1 = false;
        f.inputs.option2 = false;
        const QString a = f.addVideo(QStringLiteral("a.mp4"));
        const QString b = f.addVideo(QStringLiteral("b.mp4"));
        const QString elsewhere = f.dir.filePath(QStringLiteral("videos"));
        f.display.onSetText = [&](const QString&) {
            f.inputs.option2 = true;
            f.inputs.columns.clear();
            f.inputs.check4 = 0;
            f.inputs.outputFolder = elsewhere;
        };

        QVERIFY(f.runToEnd());
        const auto calls = f.calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0], (QStringList{a, "-c", "4", "-r", "6", "-b", "2", "-P", "-o", "_thumbs.jpg"}));
        QCOMPARE(calls[1], (QStringList{b, "-c", "4", "-r", "6", "-b", "2", "-P", "-o", "_thumbs.jpg"}));
        QCOMPARE(ReadFile(f.delivered(QStringLiteral("b.mp4"))), m_sheetBytes); // neither moved nor cut
        QCOMPARE(f.dialogs.messages(), QStringList{kDone});
    }

    void preconditions_data()
    {
        QTest::addColumn<int>("videos");
        QTest::addColumn<QString>("outputFolder"); // "<out>" for the existing output folder
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("message");
        const QString noFiles = QStringLiteral("No files added.");
        const QString noFolder = QStringLiteral("Folder does not exist. Please select another folder.");
        const QString columns = QStringLiteral("Number of Columns must be a whole number from 1 to 64.");
        const QString rows = QStringLiteral("Number of Rows must be a whole number from 1 to 64.");
        QTest::newRow("empty list") << 0 << "<out>"
                                    << "4"
                                    << "6" << noFiles;
        QTest::newRow("empty list, missing folder") << 0 << "missing"
                                                    << "4"
                                                    << "6" << noFiles;
        QTest::newRow("missing folder") << 2 << "missing"
                                        << "4"
                                        << "6" << noFolder;
        QTest::newRow("folder is a file") << 2 << "videos/v0.mp4"
                                          << "4"
                                          << "6" << noFolder;
        QTest::newRow("empty folder text") << 2 << ""
                                           << "4"
                                           << "6" << noFolder;
        // Refused once before the run, rather than by every video.
        QTest::newRow("no columns") << 2 << "<out>"
                                    << ""
                                    << "6" << columns;
        QTest::newRow("too many columns") << 2 << "<out>"
                                          << "65"
                                          << "6" << columns;
        QTest::newRow("no rows") << 2 << "<out>"
                                 << "4"
                                 << "0" << rows;
        QTest::newRow("rows text that looks like options") << 2 << "<out>"
                                                           << "4"
                                                           << "6 -o /tmp/elsewhere.jpg" << rows;
    }
    void preconditions()
    {
        QFETCH(int, videos);
        QFETCH(QString, outputFolder);
        QFETCH(QString, columns);
        QFETCH(QString, rows);
        QFETCH(QString, message);
        RunFixture f;
        f.inputs.columns = columns;
        f.inputs.rows = rows;
        for (int i = 0; i < videos; ++i)
            f.addVideo(QStringLiteral("v%1.mp4").arg(i));
        f.inputs.outputFolder = outputFolder == QLatin1String("<out>") ? f.out()
                                : outputFolder.isEmpty()               ? QString()
                                                                       : f.dir.filePath(outputFolder);
        const QStringList before = QDir(f.videos()).entryList(QDir::Files);

        QVERIFY(f.run.start());
        QCOMPARE(f.finished.count(), 1);
        QVERIFY(!f.run.running());
        QCOMPARE(f.dialogs.calls().size(), 1);
        QCOMPARE(f.dialogs.calls()[0].text, message);
        QCOMPARE(f.dialogs.calls()[0].caption, kTitle);
        QCOMPARE(f.dialogs.calls()[0].icon, Dialogs::Icon::None);
        QCOMPARE(f.dialogs.calls()[0].buttons, Dialogs::Buttons::Ok);
        QCoreApplication::processEvents();
        QCOMPARE(f.calls().size(), 0); // nothing started
        QCOMPARE(QDir(f.videos()).entryList(QDir::Files), before);
        QCOMPARE(f.busyChanged.count(), 0);
        QVERIFY(f.display.texts.isEmpty());
        QVERIFY(f.display.values.isEmpty());
    }

    void finalMessage_data()
    {
        QTest::addColumn<QStringList>("videos"); // name, or name and the stand-in's mode after a colon
        QTest::addColumn<QStringList>("failed");
        QTest::addColumn<bool>("thumbnailerPresent");
        QTest::newRow("every sheet made") << QStringList{"a.avi", "b.mkv"} << QStringList{} << true;
        QTest::newRow("two fail, the run goes on")
            << QStringList{"a.avi:crash", "c.mp4", "b.mkv:nothing", "d.mp4"}
            << QStringList{"a.avi: the thumbnailer ended without finishing", "b.mkv"} << true;
        QTest::newRow("no thumbnailer") << QStringList{"a.avi", "b.mkv"}
                                        << QStringList{"a.avi: the thumbnailer could not be started",
                                                       "b.mkv: the thumbnailer could not be started"}
                                        << false;
        // Its own one-line reason stands beside the name; its other lines and other files' are not used.
        QTest::newRow("the thumbnailer's reason")
            << QStringList{"song.mp3:say=no video stream (audio only),exit=1",
                           "e.mp4:say=3 of 25 cells empty,say=cannot read the file,exit=1", "f.mp4"}
            << QStringList{"song.mp3: no video stream (audio only)", "e.mp4: cannot read the file"} << true;
        // A line that does not name the video as expected still beats none.
        QTest::newRow("the thumbnailer's own words")
            << QStringList{"g.mp4:sayraw=mtn: -c: not a number,exit=2"}
            << QStringList{"g.mp4: mtn: -c: not a number"} << true;
    }
    void finalMessage()
    {
        QFETCH(QStringList, videos);
        QFETCH(QStringList, failed);
        QFETCH(bool, thumbnailerPresent);
        QTemporaryDir emptyFolder;
        RunFixture f(thumbnailerPresent ? StandinFolder() : emptyFolder.path());
        QStringList failedPaths;
        QStringList failedNames;
        for (const QString& entry : videos) {
            const QString name = entry.section(':', 0, 0);
            const QString mode = entry.section(':', 1);
            const QString path =
                f.addVideo(name, mode.isEmpty() ? QByteArray("video") : QByteArray("mode:") + mode.toUtf8());
            for (const QString& failure : failed)
                if (failure.section(':', 0, 0) == name) {
                    failedPaths << f.videos() + QLatin1Char('/') + failure;
                    failedNames << name;
                }
        }

        QVERIFY(f.runToEnd());
        QCOMPARE(f.dialogs.messages(), QStringList{FinalMessage(failedPaths)});
        QCOMPARE(f.dialogs.calls()[0].caption, kTitle);
        for (const QString& entry : videos) {
            const QString name = entry.section(':', 0, 0);
            QCOMPARE(QFile::exists(f.delivered(name)), !failedNames.contains(name));
            QVERIFY(!QFile::exists(f.made(name)));
        }
        QCOMPARE(LeftWorkspaces(), QStringList{});
    }

    // The bar stands at the videos done, moved on within a video by the cells its thumbnailer reports;
    // the text names the video and how many are done.
    void progress_data()
    {
        QTest::addColumn<int>("videos");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("four videos") << 4 << "sheet" << QList<int>{0, 25, 50, 75, 100, 0};
        QTest::newRow("eight videos, halves to even")
            << 8 << "sheet" << QList<int>{0, 12, 25, 38, 50, 62, 75, 88, 100, 0};
        QTest::newRow("cells reported")
            << 2 << "progress=4,sheet" << QList<int>{0, 12, 25, 38, 50, 62, 75, 88, 100, 0};
    }
    void progress()
    {
        QFETCH(int, videos);
        QFETCH(QString, mode);
        QFETCH(QList<int>, values);
        SetStandinMode(mode);
        RunFixture f;
        f.run.setMostAtOnce(1);
        QStringList texts;
        for (int i = 1; i <= videos; ++i) {
            f.addVideo(QStringLiteral("clip %1.mp4").arg(i));
            texts << QStringLiteral("Processing: clip %1.mp4 (%2 of %3 done)").arg(i).arg(i - 1).arg(videos);
        }
        texts << QStringLiteral("Progress Bar");

        QVERIFY(f.runToEnd());
        QCOMPARE(f.display.values, values);
        QCOMPARE(f.display.texts, texts);
        // Nothing of the run is left in the data folder, not even the folder that held it.
        QVERIFY(!QFileInfo::exists(GenerationRun::WorkspaceParent()));
        QVERIFY(!QFileInfo::exists(QFileInfo(GenerationRun::WorkspaceParent()).path()));
        // busy from the first video until the end, once
        QCOMPARE(f.busyChanged.count(), 2);
        QCOMPARE(f.busyChanged[0].first().toBool(), true);
        QCOMPARE(f.busyChanged[1].first().toBool(), false);
    }

    void delivery_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("check4");
        QTest::addColumn<QString>("outputFolder"); // relative to the fixture's folder
        QTest::addColumn<QString>("target");       // what the target path holds: known, cropped, missing
        QTest::addColumn<QString>("outcome");      // "" delivered, "<no sheet>", or why it was not delivered
        QTest::newRow("details kept") << "beach day.mp4"
                                      << "" << 1 << "out"
                                      << "known"
                                      << "";
        QTest::newRow("details band cut") << "beach day.mp4"
                                          << "" << 0 << "out"
                                          << "cropped"
                                          << "";
        QTest::newRow("odd name") << "it's \"odd\" -c 5 ünï.mp4"
                                  << "" << 0 << "out"
                                  << "cropped"
                                  << "";
        // Linux names may hold the characters Windows keeps for wildcards.
        QTest::newRow("wildcard characters in the name") << "what? *.mp4"
                                                         << "" << 1 << "out"
                                                         << "known"
                                                         << "";
        QTest::newRow("no extension") << "noext"
                                      << "" << 1 << "out"
                                      << "known"
                                      << "";
        QTest::newRow("dot-named video's sheet cropped") << ".clip.mp4"
                                                         << "" << 0 << "out"
                                                         << "cropped"
                                                         << "";
        // Nothing beside the video is the run's: a file there is neither cut, moved nor delivered.
        QTest::newRow("user's file beside the video, no sheet made") << "song.mp3"
                                                                     << "pre-made" << 0 << "out"
                                                                     << "missing"
                                                                     << "<no sheet>";
        QTest::newRow("old sheet beside the video left alone") << "beach day.mp4"
                                                               << "old sheet" << 0 << "out"
                                                               << "cropped"
                                                               << "";
        QTest::newRow("output folder with trailing separator") << "beach day.mp4"
                                                               << "" << 1 << "out/"
                                                               << "known"
                                                               << "";
        QTest::newRow("output folder with doubled separators") << "beach day.mp4"
                                                               << "" << 1 << "/out//"
                                                               << "known"
                                                               << "";
        QTest::newRow("output folder is the video's") << "beach day.mp4"
                                                      << "" << 1 << "videos"
                                                      << "known"
                                                      << "";
        QTest::newRow("video's folder spelled otherwise") << "beach day.mp4"
                                                          << "" << 0 << "out/../videos/."
                                                          << "cropped"
                                                          << "";
        QTest::newRow("target write-protected") << "beach day.mp4"
                                                << "read-only target" << 1 << "out"
                                                << "read-only"
                                                << "Permission denied";
        // The file-size limit stands in for a full disk, as it binds the superuser too.
        QTest::newRow("no room for the sheet") << "beach day.mp4"
                                               << "full" << 1 << "out"
                                               << "missing"
                                               << "File too large";
        QTest::newRow("output folder vanished mid-run") << "beach day.mp4"
                                                        << "vanish" << 1 << "out"
                                                        << "missing"
                                                        << "the output folder is gone: <out>";
        // The run keeps the folder it started with.
        QTest::newRow("output box emptied mid-run") << "tarnwick emptied box.mp4"
                                                    << "empty box" << 1 << "out"
                                                    << "known"
                                                    << "";
    }
    void delivery()
    {
        QFETCH(QString, video);
        QFETCH(QString, setup);
        QFETCH(int, check4);
        QFETCH(QString, outputFolder);
        QFETCH(QString, target);
        QFETCH(QString, outcome);
        RunFixture f;
        f.inputs.check4 = check4;
        f.inputs.outputFolder = f.dir.path() + (outputFolder.startsWith('/') ? "" : "/") + outputFolder;
        const QString path = f.addVideo(video);
        const QString beside = paths::MadeSheetPath(path);
        const QString targetPath =
            QDir::cleanPath(f.dir.path() + '/' + outputFolder) + '/' + paths::FileNameOf(beside);
        QByteArray besideBefore = "<missing>";
        if (setup == QLatin1String("pre-made")) {
            SetStandinMode(QStringLiteral("nothing"));
            besideBefore = m_sheetBytes;
        } else if (setup == QLatin1String("old sheet")) {
            besideBefore = "a sheet left by an earlier run";
        } else if (setup == QLatin1String("empty box")) {
            f.display.onSetText = [&](const QString&) { f.inputs.outputFolder.clear(); };
        } else if (setup == QLatin1String("read-only target")) {
            QVERIFY(WriteFile(targetPath, "an older sheet"));
            QFile::setPermissions(targetPath, QFileDevice::ReadOwner);
        } else if (setup == QLatin1String("vanish")) {
            f.display.onSetText = [&](const QString&) { QDir(f.out()).removeRecursively(); };
        }
        rlimit unlimited{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (setup == QLatin1String("full")) {
            // From the end of the thumbnailer's wait on: the sheet is made, its copy does not fit.
            f.display.onSetValue = [&](int value) {
                rlimit tight = unlimited;
                tight.rlim_cur = 100;
                if (value == 100)
                    ::setrlimit(RLIMIT_FSIZE, &tight);
            };
        }
        if (besideBefore != "<missing>")
            QVERIFY(WriteFile(beside, besideBefore));

        const QString atRoot = QStringLiteral("/") + paths::FileNameOf(beside);
        const bool atRootBefore = QFileInfo::exists(atRoot);
        const bool ended = f.runToEnd();
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY(ended);
        if (!atRootBefore && QFileInfo::exists(atRoot)) {
            QFile::remove(atRoot);
            QFAIL("a sheet was delivered into the file system's root");
        }
        QString message = f.dialogs.messages().value(0);
        const QStringList kept = KeptSheets(message);
        const bool undelivered = !outcome.isEmpty() && outcome != QLatin1String("<no sheet>");
        outcome.replace(QStringLiteral("<out>"), f.dir.path() + QLatin1Char('/') + outputFolder);
        QCOMPARE(message,
                 FinalMessage(outcome == QLatin1String("<no sheet>") ? QStringList{path} : QStringList{},
                              undelivered ? QStringList{path + ": " + outcome} : QStringList{}));
        QCOMPARE(f.dialogs.messages().size(), 1);
        // Nothing beside the video was made or touched, bar the sheet delivered into that folder.
        QCOMPARE(ReadFile(beside), paths::SameFile(beside, targetPath) ? ReadFile(targetPath) : besideBefore);
        QStringList besideVideos{paths::FileNameOf(path)};
        if (QFileInfo::exists(beside))
            besideVideos << paths::FileNameOf(beside);
        besideVideos.sort();
        QCOMPARE(f.besideVideos(), besideVideos);
        // A sheet not delivered stays in the run's owner-only folder, which is kept for it alone.
        QCOMPARE(kept.size(), undelivered ? 1 : 0);
        QCOMPARE(LeftWorkspaces().size(), undelivered ? 1 : 0);
        if (undelivered) {
            QCOMPARE(ReadFile(kept[0]), m_sheetBytes);
            const QString runFolder = QFileInfo(QFileInfo(kept[0]).path()).path();
            QCOMPARE(QFileInfo(runFolder).permissions() & 0x0077, QFileDevice::Permissions{});
            QVERIFY(QDir(runFolder).removeRecursively());
        }
        const QByteArray held = ReadFile(targetPath);
        if (target == QLatin1String("known"))
            QCOMPARE(held, m_sheetBytes);
        else if (target == QLatin1String("cropped"))
            QCOMPARE(QImage::fromData(held).size(), QSize(kSheetWidth, kSheetHeight - 50));
        else if (target == QLatin1String("read-only"))
            QCOMPARE(held, QByteArray("an older sheet"));
        else
            QCOMPARE(held, QByteArray("<missing>"));
    }

    // Videos of one run whose sheets share a name: the first sheet delivered stays, each later video's
    // sheet is kept in the run's folder and the message names it; the same video listed twice is the
    // same delivery twice. A sheet of an earlier run is replaced.
    void sameSheetNameTwice_data()
    {
        QTest::addColumn<QStringList>("videos");      // relative to the videos folder
        QTest::addColumn<QString>("outputFolder");    // relative to the fixture's folder
        QTest::addColumn<bool>("earlierRunSheet");    // the output folder holds a sheet from before
        QTest::addColumn<QString>("deliveredFrom");   // the video whose sheet the output folder holds
        QTest::addColumn<QStringList>("undelivered"); // videos whose sheet is kept, not delivered
        QTest::newRow("three extensions") << QStringList{"a.avi", "a.mkv", "a.mp4"} << "out" << false
                                          << "a.avi" << QStringList{"a.mkv", "a.mp4"};
        QTest::newRow("two folders") << QStringList{"x/a.mp4", "y/a.mp4"} << "out" << false << "x/a.mp4"
                                     << QStringList{"y/a.mp4"};
        QTest::newRow("two folders, output is the first's") << QStringList{"x/a.mp4", "y/a.mp4"} << "videos/x"
                                                            << false << "x/a.mp4" << QStringList{"y/a.mp4"};
        QTest::newRow("two extensions, output is their folder")
            << QStringList{"a.mkv", "a.mp4"} << "videos" << false << "a.mkv" << QStringList{"a.mp4"};
        QTest::newRow("one video listed twice")
            << QStringList{"a.mp4", "a.mp4"} << "out" << false << "a.mp4" << QStringList{};
        QTest::newRow("one video listed twice, output is its folder")
            << QStringList{"a.mp4", "a.mp4"} << "videos" << false << "a.mp4" << QStringList{};
        QTest::newRow("sheet of an earlier run replaced")
            << QStringList{"a.mp4"} << "out" << true << "a.mp4" << QStringList{};
    }
    void sameSheetNameTwice()
    {
        QFETCH(QStringList, videos);
        QFETCH(QString, outputFolder);
        QFETCH(bool, earlierRunSheet);
        QFETCH(QString, deliveredFrom);
        QFETCH(QStringList, undelivered);
        SetStandinMode(QStringLiteral("signed"));
        RunFixture f;
        f.inputs.outputFolder = f.dir.filePath(outputFolder);
        const QString delivered = f.inputs.outputFolder + QStringLiteral("/a_thumbs.jpg");
        if (earlierRunSheet)
            QVERIFY(WriteFile(delivered, "a sheet of an earlier run"));
        const auto full = [&](const QString& video) -> QString {
            return f.videos() + QLatin1Char('/') + video;
        };
        QStringList expected;
        for (const QString& video : videos) {
            QVERIFY(QDir().mkpath(paths::FolderOf(full(video))));
            if (!QFileInfo::exists(full(video)))
                f.addVideo(video);
            else
                f.list.append(full(video));
            if (undelivered.contains(video))
                expected << full(video) +
                                QStringLiteral(": another file of this run gave a sheet of the same name: ") +
                                full(deliveredFrom);
        }
        const QStringList filesBefore = f.besideVideos();

        QVERIFY(f.runToEnd());
        QString message = f.dialogs.messages().value(0);
        const QStringList kept = KeptSheets(message);
        QCOMPARE(message, FinalMessage({}, expected));
        QCOMPARE(f.calls().size(), videos.size());
        QVERIFY(ReadFile(delivered).endsWith(Signature(full(deliveredFrom))));
        // Every sheet is somewhere: each kept one holds its own video's sheet.
        QCOMPARE(kept.size(), undelivered.size());
        for (qsizetype i = 0; i < kept.size(); ++i)
            QVERIFY2(ReadFile(kept[i]).endsWith(Signature(full(undelivered[i]))), qPrintable(kept[i]));
        // Nothing was left beside the videos but what the output folder holds.
        QStringList filesAfter = filesBefore;
        if (outputFolder == QLatin1String("videos"))
            filesAfter << QStringLiteral("a_thumbs.jpg");
        filesAfter.sort();
        QCOMPARE(f.besideVideos(), filesAfter);
        for (const QString& folder : LeftWorkspaces())
            QDir(GenerationRun::WorkspaceParent() + QLatin1Char('/') + folder).removeRecursively();
    }

    // Another program writes a sheet beside the video while the thumbnailer, which then fails, runs:
    // that file is not this video's sheet and is left alone.
    void anotherWriterBesideTheVideo()
    {
        SetStandinMode(QStringLiteral("beside,say=no video stream (audio only),exit=1"));
        RunFixture f;
        f.inputs.check4 = 0;
        const QString song = f.addVideo(QStringLiteral("song.mp3"));

        QVERIFY(f.runToEnd());
        QCOMPARE(f.dialogs.messages(), QStringList{FinalMessage({song + ": no video stream (audio only)"})});
        QCOMPARE(ReadFile(f.made(QStringLiteral("song.mp3"))), m_sheetBytes);
        QCOMPARE(QDir(f.out()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }

    // A sheet name of 249 to 255 bytes (about 80 CJK characters) is cropped and delivered, and a second
    // run replaces it: no temporary name is longer than the sheet's own.
    void longestNames_data()
    {
        QTest::addColumn<QString>("stem");
        const QString east(80, QChar(0x6771)); // 東, three bytes in UTF-8
        QTest::newRow("251 bytes") << east;
        QTest::newRow("254 bytes") << east + QChar(0x6771);
        QTest::newRow("255 bytes") << east + QChar(0x6771) + QLatin1Char('a');
    }

    // A video whose sheet's name would pass 255 bytes gets a sheet whose name loses the end of the
    // video's, and the final message says so.
    void tooLongNamesAreShortened()
    {
        const QString video = QString(82, QChar(0x6771)) + QStringLiteral(".mp4"); // 250 bytes
        RunFixture f;
        const QString longPath = f.addVideo(video);
        QVERIFY(QFile::exists(longPath));
        QVERIFY(f.runToEnd());
        const QString sheet = QString(81, QChar(0x6771)) + QStringLiteral("_thumbs.jpg");
        QCOMPARE(ReadFile(f.out() + QLatin1Char('/') + sheet), m_sheetBytes);
        QCOMPARE(f.dialogs.messages(),
                 QStringList{kDone +
                             QStringLiteral("\r\n\r\nSheet names shortened to fit the file system: \r\n") +
                             longPath + QStringLiteral("\r\n    as ") + sheet});
    }
    void longestNames()
    {
        QFETCH(QString, stem);
        const QString video = stem + QStringLiteral(".mp4");
        RunFixture f;
        f.inputs.check4 = 0;
        f.addVideo(video);
        const QString sheet = f.delivered(video);
        QVERIFY(paths::FileNameOf(sheet).toUtf8().size() >= 249);
        QVERIFY(paths::FileNameOf(sheet).toUtf8().size() <= 255);

        QVERIFY(f.runToEnd());
        QCOMPARE(f.dialogs.messages(), QStringList{kDone});
        QCOMPARE(QImage(sheet).size(), QSize(kSheetWidth, kSheetHeight - 50));
        QVERIFY(WriteFile(sheet, "the first run's sheet"));
        QVERIFY(f.run.start());
        QTRY_COMPARE_WITH_TIMEOUT(f.finished.count(), 2, 60000);
        QCOMPARE(f.dialogs.messages(), (QStringList{kDone, kDone}));
        QCOMPARE(QImage(sheet).size(), QSize(kSheetWidth, kSheetHeight - 50));
        QCOMPARE(QDir(f.out()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // A video that gives no sheet beside one whose sheet was delivered in place: the delivered sheet
    // is cut once only, and the other video is named.
    void deliveredSheetNotCroppedTwice()
    {
        RunFixture f;
        f.inputs.check4 = 0;
        f.inputs.outputFolder = f.videos();
        f.addVideo(QStringLiteral("clip.mkv"));
        const QString audioOnly = f.addVideo(QStringLiteral("clip.mp4"), "mode:nothing");

        QVERIFY(f.runToEnd());
        QCOMPARE(QImage(f.made(QStringLiteral("clip.mkv"))).size(), QSize(kSheetWidth, kSheetHeight - 50));
        QCOMPARE(f.dialogs.messages().size(), 1);
        QVERIFY(f.dialogs.messages()[0].contains(audioOnly));
    }

    void secondStartRefused()
    {
        SetStandinMode(QStringLiteral("sleep=1,sheet"));
        RunFixture f;
        f.addVideo(QStringLiteral("a.mp4"));
        QVERIFY(f.run.start());
        QVERIFY(f.run.running());
        QVERIFY(!f.run.start());
        QCOMPARE(f.dialogs.calls().size(), 0);
        QVERIFY(f.finished.wait(60000));
        QVERIFY(!f.run.running());
        QCOMPARE(f.calls().size(), 1);
        QCOMPARE(f.dialogs.messages(), QStringList{kDone});

        // Once the run has ended, Start Generating works again.
        QVERIFY(f.run.start());
        QTRY_COMPARE_WITH_TIMEOUT(f.finished.count(), 2, 60000);
        QCOMPARE(f.calls().size(), 2);
    }

    void abortLeavesNothingHalfWritten()
    {
        SetStandinMode(QStringLiteral("partial,sleep=60,sheet"));
        RunFixture f;
        f.run.setMostAtOnce(1);
        f.addVideo(QStringLiteral("a.mp4"));
        f.addVideo(QStringLiteral("b.mp4"));
        QVERIFY(f.run.start());
        const QString workspace = f.run.workspace();
        const QString made = workspace + QStringLiteral("/1/a_thumbs.jpg");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(made + QStringLiteral(".partial")), 30000);
        QVERIFY(f.busy.busy());

        f.run.abort();
        QVERIFY(!f.run.running());
        QVERIFY(!f.busy.busy());
        // The run's folder is gone with whatever was in it; nothing was made beside the video.
        QVERIFY(!QFileInfo::exists(workspace));
        QCOMPARE(LeftWorkspaces(), QStringList{});
        QCOMPARE(f.besideVideos(), (QStringList{"a.mp4", "b.mp4"}));
        QCoreApplication::processEvents();
        QCOMPARE(f.calls().size(), 1); // the next video was not started
        QCOMPARE(f.finished.count(), 0);
        QCOMPARE(f.dialogs.calls().size(), 0);
        QCOMPARE(f.display.texts.last(),
                 QStringLiteral("Processing: a.mp4 (0 of 2 done)")); // no closing steps
        QCOMPARE(QDir(f.out()).entryList(QDir::Files), QStringList{});
    }

    // An error raised by the display while the thumbnailer runs is reported once, as line 148; the run
    // goes on.
    void displayErrorDuringTheWait()
    {
        SetStandinMode(QStringLiteral("progress=4,sheet"));
        RunFixture f;
        f.addVideo(QStringLiteral("a.mp4"));
        f.display.onSetValue = [&](int value) {
            if (value > 0 && value < 100) // a cell reported
                throw std::runtime_error("The display is gone");
        };

        QVERIFY(f.runToEnd());
        const auto boxes = f.dialogs.calls();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].caption, QStringLiteral("Application Error"));
        QVERIFY2(boxes[0].text.startsWith(QStringLiteral(
                     "The display is gone\r\nin Quorlap2021/08/31.Form1.PushButton2_Click at line 148\r\r")),
                 qPrintable(boxes[0].text));
        QCOMPARE(boxes[1].text, kDone);
        QVERIFY(QFile::exists(f.delivered(QStringLiteral("a.mp4"))));
    }

    // Several thumbnailers at once; sheets are still delivered, and videos named, in the list's order.
    void severalAtOnceKeepTheListsOrder()
    {
        SetStandinMode(QStringLiteral("signed"));
        RunFixture f;
        f.run.setMostAtOnce(3);
        QDir(f.videos()).mkpath(QStringLiteral("x"));
        QDir(f.videos()).mkpath(QStringLiteral("y"));
        // The first video of a shared sheet name ends last, yet its sheet is the one delivered.
        const QString first = f.addVideo(QStringLiteral("x/a.mp4"), "mode:sleep=2,signed");
        const QString second = f.addVideo(QStringLiteral("y/a.mp4"));
        const QString failedLate =
            f.addVideo(QStringLiteral("b.mp4"), "mode:sleep=1,say=no video stream,exit=1");
        const QString failedEarly = f.addVideo(QStringLiteral("c.mp4"), "mode:say=empty file,exit=1");
        int mostRunning = 0;
        f.display.onSetText = [&](const QString& text) {
            mostRunning = std::max<int>(mostRunning, int(text.count(QStringLiteral(".mp4"))));
        };

        QVERIFY(f.runToEnd());
        QCOMPARE(mostRunning, 3);
        QVERIFY(ReadFile(f.out() + QStringLiteral("/a_thumbs.jpg")).endsWith(Signature(first)));
        QString message = f.dialogs.messages().value(0);
        KeptSheets(message);
        QCOMPARE(
            message,
            FinalMessage({failedLate + ": no video stream", failedEarly + ": empty file"},
                         {second + ": another file of this run gave a sheet of the same name: " + first}));
        for (const QString& folder : LeftWorkspaces())
            QDir(GenerationRun::WorkspaceParent() + QLatin1Char('/') + folder).removeRecursively();
    }

    // Stopped mid-run: what was delivered stays, what runs is ended and dropped, and the message says so.
    void stopKeepsWhatWasDelivered()
    {
        SetStandinMode(QStringLiteral("partial,sleep=60,sheet"));
        RunFixture f;
        f.run.setMostAtOnce(2);
        const QString done = f.addVideo(QStringLiteral("done.mp4"), "mode:sheet");
        const QString running = f.addVideo(QStringLiteral("running.mp4"));
        const QString waiting = f.addVideo(QStringLiteral("waiting.mp4"));
        QVERIFY(f.run.start());
        const QString workspace = f.run.workspace();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(workspace + QStringLiteral("/2/running_thumbs.jpg.partial")),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.delivered(QStringLiteral("done.mp4"))), 30000);

        f.run.stop();
        QTRY_COMPARE_WITH_TIMEOUT(f.finished.count(), 1, 30000);
        QVERIFY(!f.run.running());
        QVERIFY(!f.busy.busy());
        QCOMPARE(f.dialogs.messages(),
                 QStringList{
                     QStringLiteral("Stopped.\r\n\r\nNot started or not finished, as the run was stopped: ") +
                     QStringLiteral("\r\n") + running + QStringLiteral("\r\n") + waiting});
        QCOMPARE(ReadFile(f.delivered(QStringLiteral("done.mp4"))), m_sheetBytes);
        QCOMPARE(QDir(f.out()).entryList(QDir::Files), QStringList{QStringLiteral("done_thumbs.jpg")});
        QVERIFY(!QFileInfo::exists(workspace));
        QCOMPARE(LeftWorkspaces(), QStringList{});
        Q_UNUSED(done);
    }

    // A data folder without room fails every video alike: the run goes on in the temporary folder and
    // says which folder was full.
    void fullDataFolderFallsBack()
    {
        SetStandinMode(QStringLiteral("full,sheet"));
        qputenv("TARNWICK_STANDIN_FULL", QFile::encodeName(GenerationRun::WorkspaceParent()));
        RunFixture f;
        f.run.setMostAtOnce(1);
        f.addVideo(QStringLiteral("a.mp4"));
        f.addVideo(QStringLiteral("b.mp4"));
        const bool ended = f.runToEnd();
        qunsetenv("TARNWICK_STANDIN_FULL");
        QVERIFY(ended);
        QVERIFY(QFile::exists(f.delivered(QStringLiteral("a.mp4"))));
        QVERIFY(QFile::exists(f.delivered(QStringLiteral("b.mp4"))));
        const QStringList messages = f.dialogs.messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("Done.\r\n\r\nThe folder ") +
                                        GenerationRun::WorkspaceParent() +
                                        QStringLiteral(" was full: the sheets were made in ")),
                 qPrintable(messages[0]));
        QCOMPARE(LeftWorkspaces(), QStringList{});
        QCOMPARE(f.calls().size(), 3); // the first video again, then the second there at once
    }

    // A sheet whose band cannot be cut off shows no box mid-run and is not delivered with its band: the
    // final message names it with the reason.
    void cropFailureIsReported()
    {
        RunFixture f;
        f.inputs.check4 = 0;
        const QString text = m_fixtures.filePath(QStringLiteral("not a picture.jpg"));
        QVERIFY(WriteFile(text, "not a picture"));
        const QString video = f.addVideo(QStringLiteral("a.mp4"));
        qputenv("TARNWICK_STANDIN_SHEET", QFile::encodeName(text));
        const bool ended = f.runToEnd();
        qputenv("TARNWICK_STANDIN_SHEET", QFile::encodeName(m_sheet));
        QVERIFY(ended);
        QCOMPARE(
            f.dialogs.messages(),
            QStringList{FinalMessage({video + ": the file details could not be cut off: Invalid picture"})});
        QCOMPARE(f.dialogs.calls().size(), 1); // no box during the run
        QVERIFY(!QFile::exists(f.delivered(QStringLiteral("a.mp4"))));
    }

    // The final message offers the output folder; taking the offer opens it.
    void finalMessageOpensTheOutputFolder()
    {
        RunFixture f;
        f.dialogs.openFolderAnswer = true;
        f.addVideo(QStringLiteral("a.mp4"));
        QVERIFY(f.runToEnd());
        const auto calls = f.dialogs.calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].extra, f.out());
        QCOMPARE(calls[1].kind, ScriptedDialogs::Kind::OpenUrl);
        QCOMPARE(calls[1].text, QUrl::fromLocalFile(f.out()).toString());
    }

    // The folders of runs whose program was killed go at the next start; a folder kept for sheets the
    // last message named, or one of a program still running, stays.
    void abandonedRunFoldersRemoved()
    {
        const QDir parent(GenerationRun::WorkspaceParent());
        QVERIFY(parent.mkpath(QStringLiteral(".")));
        const auto make = [&](const QString& name, const QByteArray& owner, bool kept) {
            QVERIFY(parent.mkpath(name));
            WriteFile(parent.filePath(name + QStringLiteral("/1/a_thumbs.jpg")), "sheet");
            WriteFile(parent.filePath(name + QStringLiteral("/.owner")), owner);
            if (kept)
                WriteFile(parent.filePath(name + QStringLiteral("/.kept")), "");
        };
        make(QStringLiteral("run-killed"), "999999999 1 " + QSysInfo::machineHostName().toUtf8(), false);
        make(QStringLiteral("run-otherhost"), "1 1 elsewhere", false);
        make(QStringLiteral("run-kept"), "999999999 1 x", true);
        {
            RunFixture f; // a window starting
            QCOMPARE(LeftWorkspaces(), QStringList{QStringLiteral("run-kept")});
            // While a run goes, its own folder is not taken for abandoned by a second window.
            SetStandinMode(QStringLiteral("sleep=2,sheet"));
            f.addVideo(QStringLiteral("a.mp4"));
            QVERIFY(f.run.start());
            RunFixture second;
            QVERIFY(QFileInfo::exists(f.run.workspace()));
            QVERIFY(f.finished.wait(60000));
        }
        QCOMPARE(LeftWorkspaces(), QStringList{QStringLiteral("run-kept")});
        QDir(parent.filePath(QStringLiteral("run-kept"))).removeRecursively();
    }
};

QTEST_MAIN(TestGenerationRun)
#include "test_generation_run.moc"

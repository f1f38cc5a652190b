// The mtn executable as the program and a terminal user run it: argument forms, exit codes, stderr
// lines, where the sheet goes, the temporary-file rule and termination.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

QString Fixture(const QString& name)
{
    return QStringLiteral(FIXTURES_DIR "/") + name;
}

struct Result
{
    int code = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// As the program starts it: no display, and no platform chosen (mtn picks the offscreen one itself).
QProcessEnvironment Headless()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

Result RunMtn(const QStringList& args, const std::function<void()>& inChild = {},
              const QString& program = QStringLiteral(MTN_PATH))
{
    QProcess p;
    p.setProcessEnvironment(Headless());
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start(program, args);
    if (!p.waitForFinished(120000))
        p.kill();
    return {p.exitCode(), p.exitStatus(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// The totals of the sequences of 'progress DONE TOTAL' lines in mtn's stdout, one sequence per sheet:
// each starts at 0, every line tells a count above the one before, and it ends at the total, with some
// count in between (cells are told as they settle, not all at the end). Anything else puts what is
// wrong in `fault`.
QList<int> ProgressTotals(const QString& out, QString& fault)
{
    static const QRegularExpression form(QStringLiteral("^progress (0|[1-9][0-9]*) ([1-9][0-9]*)$"));
    QList<int> totals;
    int last = 0, total = 0, between = 0; // a new sequence may start where the one before ended
    auto ended = [&] {
        if (last != total)
            fault = QStringLiteral("a sequence ends at %1 of %2").arg(last).arg(total);
        else if (total > 1 && between == 0)
            fault = QStringLiteral("nothing between 0 and %1").arg(total);
        return fault.isEmpty();
    };
    QStringList lines = out.split(QLatin1Char('\n'));
    if (lines.takeLast() != QString())
        fault = QStringLiteral("the last line is not ended");
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = form.match(line);
        if (!m.hasMatch()) {
            fault = QStringLiteral("not a progress line: \"%1\"").arg(line);
            return totals;
        }
        const int done = m.captured(1).toInt(), of = m.captured(2).toInt();
        if (done == 0 && last == total) {
            if (!totals.isEmpty() && !ended())
                return totals;
            totals.append(of);
            total = of;
            between = 0;
        } else if (totals.isEmpty() || of != total || done <= last || done > total) {
            fault = QStringLiteral("\"%1\" after %2 of %3").arg(line).arg(last).arg(total);
            return totals;
        } else if (done < total) {
            ++between;
        }
        last = done;
    }
    if (!totals.isEmpty())
        ended();
    return totals;
}

QByteArray Hash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(&f);
    return h.result();
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString At(const QString& name) const { return m_dir->filePath(name); }
    QString Copy(const QString& fixture, const QString& name)
    {
        const QString to = At(name);
        if (!QFile::copy(Fixture(fixture), to))
            qFatal("cannot copy %s", qPrintable(fixture));
        return to;
    }
    // Everything in the folder, hidden files too.
    QStringList Entries() const
    {
        return QDir(m_dir->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    // Called by its name on the PATH, mtn names itself so in its usage text and in its lines.
    void namesItselfAsCalled()
    {
        QTemporaryDir bin;
        const QString called = bin.filePath(QStringLiteral("tarnwick-mtn"));
        QVERIFY(QFile::link(QStringLiteral(MTN_PATH), called));
        QVERIFY(RunMtn({"--help"}, {}, called)
                    .out.startsWith(QStringLiteral("Usage: tarnwick-mtn [options] FILE...")));
        QVERIFY(RunMtn({"--version"}, {}, called).out.startsWith(QStringLiteral("tarnwick-mtn 1.")));
        QCOMPARE(RunMtn({"-c", "0", "v.mp4"}, {}, called).err.section(QLatin1Char('\n'), 1, 1),
                 QStringLiteral("Try 'tarnwick-mtn --help' for more information."));
        const QString missing = bin.filePath(QStringLiteral("missing.mp4"));
        QCOMPARE(RunMtn({missing}, {}, called).err,
                 QStringLiteral("tarnwick-mtn: ") + missing + QStringLiteral(": no such file\n"));
        // As the window runs it, from its own folder.
        QCOMPARE(RunMtn({missing}).err,
                 QStringLiteral("mtn: ") + missing + QStringLiteral(": no such file\n"));
    }

    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // Exactly the argument lists the window builds.
    void windowArguments_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("blanks kept, no stamps, padded counts")
            << QStringList{"-c", " 4", "-r", "6 ", "-b", "2", "-t", "-P", "-o", "_thumbs.jpg"};
        QTest::newRow("defaults") << QStringList{"-c", "5", "-r", "5", "-P", "-o", "_thumbs.jpg"};
    }
    void windowArguments()
    {
        QFETCH(QStringList, options);
        const QString video = Copy("clip_a.mp4", "beach day.mp4");
        const QByteArray before = Hash(video);
        const Result r = RunMtn(QStringList{video} + options);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(Entries(), (QStringList{"beach day.mp4", "beach day_thumbs.jpg"}));
        const QImage sheet(At("beach day_thumbs.jpg"), "JPEG");
        QCOMPARE(sheet.width(), 1024);
        QVERIFY(sheet.height() > 300);
        QCOMPARE(Hash(video), before);
    }

    void usageErrorWritesNothing_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        for (const char* bad : {"", "2.5", "0", "-3", "5 -o x", "abc", "65"})
            QTest::addRow("-c \"%s\"", bad) << "-c" << QString::fromLatin1(bad);
        QTest::newRow("-r \"x\"") << "-r"
                                  << "x";
    }
    void usageErrorWritesNothing()
    {
        QFETCH(QString, option);
        QFETCH(QString, value);
        const QString video = Copy("clip_a.mp4", "v.mp4");
        QStringList args{video, "-c", "5", "-r", "5", "-P", "-o", "_thumbs.jpg"};
        args[args.indexOf(option) + 1] = value;
        const Result r = RunMtn(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.startsWith(QStringLiteral("mtn: %1 \"%2\"").arg(option, value)), qPrintable(r.err));
        QCOMPARE(Entries(), QStringList{"v.mp4"});
    }

    // One line per failed file; the others still get their sheets.
    void failuresAreReported()
    {
        const QString good = Copy("clip_b.mkv", "good.mkv");
        const QString text = Copy("text.avi", "notes.avi");
        const QString audio = Copy("audio_only.mp3", "song.mp3");
        const QString empty = Copy("empty.avi", "empty.avi");
        const Result r = RunMtn({text, good, audio, empty, "-c", "2", "-r", "2"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("mtn: %1: not a video file (unknown format)").arg(text),
                              QStringLiteral("mtn: %1: no video stream (audio only)").arg(audio),
                              QStringLiteral("mtn: %1: empty file").arg(empty)}));
        QCOMPARE(Entries(),
                 (QStringList{"empty.avi", "good.mkv", "good_thumbs.jpg", "notes.avi", "song.mp3"}));
    }

    // --progress: one sequence of lines per sheet on stdout, and nothing else there, whichever readers
    // fill the cells and whether they all get a frame. Without it stdout stays empty.
    void progressLines_data()
    {
        QTest::addColumn<QStringList>("fixtures");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("code");
        QTest::addColumn<QList<int>>("totals");
        const QStringList grid{"-c", "3", "-r", "3"};
        QTest::newRow("seeking, two readers, blank stretches")
            << QStringList{"flat_gop1.mp4"} << grid + QStringList{"--progress"} << 0 << QList<int>{9};
        QTest::newRow("fewer frames than cells")
            << QStringList{"short.mp4"} << QStringList{"--progress"} + grid << 0 << QList<int>{9};
        QTest::newRow("dense grid, one pass")
            << QStringList{"clip_a.mp4"} << QStringList{"--progress", "-c", "8", "-r", "8"} << 0
            << QList<int>{64};
        QTest::newRow("all blank, one pass then in order")
            << QStringList{"all_black.mp4"} << grid + QStringList{"--progress"} << 0 << QList<int>{9};
        QTest::newRow("seeking, pass and in order, cells left empty")
            << QStringList{"damaged.mp4"} << grid + QStringList{"--progress"} << 0 << QList<int>{9};
        QTest::newRow("two files") << QStringList{"clip_a.mp4", "clip_b.mkv"}
                                   << grid + QStringList{"--progress"} << 0 << QList<int>{9, 9};
        QTest::newRow("not a video: no line for it")
            << QStringList{"text.avi", "clip_b.mkv"} << grid + QStringList{"--progress"} << 1
            << QList<int>{9};
    }
    void progressLines()
    {
        QFETCH(QStringList, fixtures);
        QFETCH(QStringList, options);
        QFETCH(int, code);
        QFETCH(QList<int>, totals);
        QStringList files;
        for (const QString& fixture : fixtures)
            files << Copy(fixture, fixture);
        Result r = RunMtn(files + options);
        QCOMPARE(r.code, code);
        QString fault;
        const QList<int> told = ProgressTotals(r.out, fault);
        QVERIFY2(fault.isEmpty(), qPrintable(fault + QStringLiteral("\n") + r.out));
        QCOMPARE(told, totals);

        options.removeAll(QStringLiteral("--progress"));
        r = RunMtn(files + options);
        QCOMPARE(r.code, code);
        QCOMPARE(r.out, QString());
    }

    // A sheet with cells that no frame could be had for is still a sheet (exit 0), and says so.
    void incompleteSheetSaysSo()
    {
        const QString video = Copy("damaged.mp4", "damaged.mp4");
        const Result r = RunMtn({video, "-c", "3", "-r", "3"});
        QCOMPARE(r.code, 0);
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^mtn: %1: [1-8] of 9 cells empty, no frame could be read there\n$")
                         .arg(QRegularExpression::escape(video)))
                     .match(r.err)
                     .hasMatch(),
                 qPrintable(r.err));
        QCOMPARE(QImage(At("damaged_thumbs.jpg")).width(), 1024);
    }

    void outputFolder()
    {
        const QString video = Copy("clip_a.mp4", "clip.mp4");
        QDir(m_dir->path()).mkdir("out");
        Result r = RunMtn({video, "-O", At("out/"), "-o", "_sheet.jpg", "-w", "640", "-j", "60"});
        QCOMPARE(r.code, 0);
        QCOMPARE(Entries(), (QStringList{"clip.mp4", "out"}));
        QCOMPARE(QImage(At("out/clip_sheet.jpg")).width(), 640);

        r = RunMtn({video, "-O", At("missing")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("the sheet's folder does not exist"), qPrintable(r.err));

        r = RunMtn({video, "-O", video});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("mtn: %1: the sheet's folder is not a folder: %1\n").arg(video));
    }

    // A folder that takes no more bytes: the system's reason, and nothing left behind. The file-size
    // limit works for any user; the full file system needs the right to mount one.
    void fullDisk_data()
    {
        QTest::addColumn<bool>("mountFull");
        QTest::addColumn<QString>("reason");
        QTest::newRow("file system full") << true << "No space left on device";
        QTest::newRow("file size limit") << false << "File too large";
    }
    void fullDisk()
    {
        QFETCH(bool, mountFull);
        QFETCH(QString, reason);
        const QString video = Copy("clip_a.mp4", "v.mp4");
        QDir(m_dir->path()).mkdir("out");
        const QByteArray out = QFile::encodeName(At("out"));
        if (mountFull && ::mount("tmpfs", out.constData(), "tmpfs", 0, "size=16k") != 0)
            QSKIP("cannot mount a small file system here");
        const auto unmount = qScopeGuard([&] {
            if (mountFull)
                ::umount(out.constData());
        });
        const Result r = RunMtn({video, "-O", At("out")}, [mountFull] {
            if (mountFull)
                return;
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails instead of ending mtn
        });
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("mtn: %1: cannot write the sheet: %2\n").arg(video, reason));
        QCOMPARE(QDir(At("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The sheet reaches the disk before it takes its name, and the name after.
    void sheetIsFlushedAroundTheRename()
    {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QSKIP("strace is not installed");
        const QString video = Copy("clip_a.mp4", "v.mp4");
        QProcess p;
        p.setProcessEnvironment(Headless());
        p.start(strace, {"-f", "-qq", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2", "-o",
                         At("trace"), QStringLiteral(MTN_PATH), video, "-c", "2", "-r", "1"});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        QFile traceFile(At("trace"));
        QVERIFY(traceFile.open(QIODevice::ReadOnly));
        QStringList calls; // "fsync" and "rename", in order
        for (const QByteArray& line : traceFile.readAll().split('\n')) {
            if (line.contains("fsync(") || line.contains("fdatasync("))
                calls << "fsync";
            else if (line.contains("rename") && line.contains("v_thumbs.jpg"))
                calls << "rename";
        }
        QCOMPARE(calls, (QStringList{"fsync", "rename", "fsync"}));
    }

    // A suffix that turns one video's sheet into another video of the call: neither video is touched.
    void sheetNeverReplacesAnotherVideo()
    {
        const QString mp4 = Copy("clip_a.mp4", "a.mp4");
        const QString mkv = Copy("clip_b.mkv", "a.mkv");
        const QByteArray before = Hash(mkv);
        const Result r = RunMtn({"-o", ".mkv", mp4, mkv});
        QCOMPARE(r.code, 1);
        QCOMPARE(
            r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{QStringLiteral("mtn: %1: the sheet would replace %2, another video of this call")
                             .arg(mp4, mkv),
                         QStringLiteral("mtn: %1: the sheet would replace the video itself").arg(mkv)}));
        QCOMPARE(Hash(mkv), before);
        QCOMPARE(Entries(), (QStringList{"a.mkv", "a.mp4"}));
    }

    // A suffix that makes the sheet's path the video's own must not replace the video.
    void sheetNeverReplacesTheVideo_data()
    {
        QTest::addColumn<bool>("intoOwnFolder");
        QTest::newRow("beside the video") << false;
        QTest::newRow("-O naming the video's folder") << true;
    }
    void sheetNeverReplacesTheVideo()
    {
        QFETCH(bool, intoOwnFolder);
        const QString video = Copy("clip_a.mp4", "clip.mp4");
        const QByteArray before = Hash(video);
        QStringList args{video, "-o", ".mp4"};
        if (intoOwnFolder)
            args << "-O" << m_dir->path() + "//";
        const Result r = RunMtn(args);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("mtn: %1: the sheet would replace the video itself\n").arg(video));
        QCOMPARE(Hash(video), before);
        QCOMPARE(Entries(), QStringList{"clip.mp4"});
    }

    void helpAndVersion()
    {
        Result r = RunMtn({"--help"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith("Usage: mtn [options] FILE..."));
        r = RunMtn({"--version"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith("mtn "));
    }

    void unicodeName()
    {
        const QString video = Copy(QStringLiteral("Кино 東京 🎬.mp4"), QStringLiteral("Кино 東京 🎬.mp4"));
        const Result r = RunMtn({video, "-c", "2", "-r", "1"});
        QCOMPARE(r.code, 0);
        QVERIFY(!QImage(At(QStringLiteral("Кино 東京 🎬_thumbs.jpg"))).isNull());
    }

    // SIGTERM while a sheet is being written removes the temporary file, and nothing reaches the made path.
    void terminationRemovesTheTemporaryFile()
    {
        QProcess helper;
        helper.start(QStringLiteral(HELPER_PATH), {At("v_thumbs.jpg")});
        QVERIFY(helper.waitForReadyRead(30000));
        QCOMPARE(helper.readLine().trimmed(), QByteArray("ready"));
        const QStringList during = Entries();
        QCOMPARE(during.size(), 1);
        QVERIFY2(during[0].startsWith(".mtn-") && during[0].endsWith(".tmp"), qPrintable(during[0]));
        helper.terminate();
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        QCOMPARE(Entries(), QStringList());
    }

    // The window closes mid-run: whenever the signal lands, no temporary file stays, and a sheet is there
    // only when mtn had finished.
    void terminatedRunLeavesNothing()
    {
        const QString video = Copy("clip_b.mkv", "v.mkv");
        QProcess p;
        p.start(QStringLiteral(MTN_PATH), {video, "-c", "8", "-r", "8"});
        QVERIFY(p.waitForStarted());
        p.terminate();
        QVERIFY(p.waitForFinished(60000));
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            QCOMPARE(Entries(), (QStringList{"v.mkv", "v_thumbs.jpg"}));
        else
            QCOMPARE(Entries(), QStringList{"v.mkv"});
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"

// mtn over a library: sheets of videos that share a name, files at a sheet's name that are not its sheet,
// a tree of sheets mirroring the videos' folders, and a second pass that makes only what is missing.
#include "mtn_process.h"
#include "thumbnailer/sheet/sheet_record.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using mtn_test::RunMtn;

namespace {

namespace fs = std::filesystem;

fs::path Fs(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QByteArray Hash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// What a run leaves to compare against: the bytes, and the inode and time of the entry itself.
struct Entry
{
    QByteArray hash;
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const Entry& o) const
    {
        return hash == o.hash && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

Entry EntryOf(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {Hash(path), st.st_ino, st.st_mtim};
}

QString RecordedVideo(const QString& sheet)
{
    const std::optional<mtn::SheetRecord> record = mtn::ReadRecord(sheet);
    return record ? QFile::decodeName(record->video) : QString();
}

QStringList Lines(const QByteArray& text)
{
    return QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestLibrary : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString Copy(const QString& fixture, const QString& name)
    {
        const QString to = Path(name);
        QDir().mkpath(QFileInfo(to).path());
        QFile::remove(to);
        if (!QFile::copy(QStringLiteral(FIXTURES_DIR "/") + fixture, to))
            qFatal("cannot copy %s", qPrintable(fixture));
        return to;
    }
    QStringList Sheets(const QString& folder) const
    {
        QStringList found;
        for (const auto& e : fs::recursive_directory_iterator(Fs(Path(folder)))) {
            if (!e.is_directory())
                found << QFile::decodeName(e.path().lexically_relative(Fs(Path(folder))).c_str());
        }
        found.sort();
        return found;
    }

private slots:
    void init()
    {
        for (const auto& e : fs::directory_iterator(Fs(m_dir.path())))
            fs::remove_all(e.path());
        QDir(m_dir.path()).mkpath("out");
    }

    // Videos whose sheets would share a name, in one call or in several: each keeps a sheet of its own,
    // recorded as its video's, and the ones that moved to another name are named on stderr. The same video
    // twice has one sheet.
    void namesakesKeepTheirSheets_data()
    {
        QTest::addColumn<QStringList>("videos");
        QTest::addColumn<bool>("oneCall");
        QTest::addColumn<QStringList>("sheets");
        QTest::newRow("x.mp4 x.mkv") << QStringList{"x.mp4", "x.mkv"} << true
                                     << QStringList{"x (2)_thumbs.jpg", "x_thumbs.jpg"};
        QTest::newRow("two folders, one call") << QStringList{"a/clip.mp4", "b/clip.mp4"} << true
                                               << QStringList{"clip (2)_thumbs.jpg", "clip_thumbs.jpg"};
        QTest::newRow("three folders, one call each")
            << QStringList{"a/clip.mp4", "b/clip.mp4", "c/d/clip.mkv"} << false
            << QStringList{"clip (2)_thumbs.jpg", "clip (3)_thumbs.jpg", "clip_thumbs.jpg"};
        QTest::newRow("one video twice")
            << QStringList{"x.mp4", "x.mp4"} << true << QStringList{"x_thumbs.jpg"};
    }
    void namesakesKeepTheirSheets()
    {
        QFETCH(QStringList, videos);
        QFETCH(bool, oneCall);
        QFETCH(QStringList, sheets);
        QStringList paths;
        for (int i = 0; i < videos.size(); ++i)
            paths << (QFileInfo::exists(Path(videos[i]))
                          ? Path(videos[i])
                          : Copy(i % 2 ? "clip_b.mkv" : "clip_a.mp4", videos[i]));
        const QStringList common{"-c", "2", "-r", "1", "-O", Path("out")};
        QStringList errors;
        for (const QStringList& call :
             oneCall ? QList<QStringList>{paths}
                     : QList<QStringList>{paths.mid(0, 1), paths.mid(1, 1), paths.mid(2, 1)}) {
            const mtn_test::Run r = RunMtn(common + call);
            QCOMPARE(r.code, 0);
            errors += Lines(r.err);
        }
        QCOMPARE(Sheets("out"), sheets);
        QStringList recorded;
        for (const QString& sheet : sheets)
            recorded << RecordedVideo(Path("out/" + sheet));
        recorded.sort();
        QStringList expected = paths;
        expected.removeDuplicates();
        expected.sort();
        QCOMPARE(recorded, expected);
        QCOMPARE(errors.size(), sheets.size() - 1);
        for (const QString& line : errors)
            QVERIFY2(line.contains(QStringLiteral(": sheet written as ")) &&
                         line.endsWith(" is another file"),
                     qPrintable(line));
    }

    // Whatever stands at the sheet's name and is not a sheet of this video stays as it was, to the byte;
    // the sheet takes the next free name.
    void foreignFilesStay_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a photo") << "photo";
        QTest::newRow("a JPEG with another program's comment") << "commented";
        QTest::newRow("a text file") << "text";
        QTest::newRow("an empty file") << "empty";
        QTest::newRow("a sheet of another video of that name") << "namesake";
        QTest::newRow("a link to a photo elsewhere") << "link";
        QTest::newRow("a link to nothing") << "dangling";
        QTest::newRow("a folder") << "folder";
    }
    void foreignFilesStay()
    {
        QFETCH(QString, kind);
        const QString video = Copy("clip_a.mp4", "v/clip.mp4");
        const QString name = Path("out/clip_thumbs.jpg");
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        if (kind == "photo") {
            QVERIFY(photo.save(name, "JPEG"));
        } else if (kind == "commented") {
            photo.setText("Description", "tarnwick-mtn sheet record 0, not ours");
            QVERIFY(photo.save(name, "JPEG"));
        } else if (kind == "text" || kind == "empty") {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kind == "text" ? "notes\n" : "");
        } else if (kind == "namesake") {
            const QString other = Copy("clip_b.mkv", "w/clip.mkv");
            QCOMPARE(RunMtn({"-c", "1", "-r", "1", "-O", Path("out"), other}).code, 0);
        } else if (kind == "link" || kind == "dangling") {
            QVERIFY(photo.save(Path("photo.jpg"), "JPEG"));
            fs::create_symlink(Fs(Path(kind == "link" ? "photo.jpg" : "gone.jpg")), Fs(name));
        } else {
            QVERIFY(QDir().mkpath(name));
        }
        const Entry before = EntryOf(name);
        const QByteArray photoBefore = Hash(Path("photo.jpg"));

        const mtn_test::Run r = RunMtn({"-c", "2", "-r", "1", "-O", Path("out"), video});
        QCOMPARE(r.code, 0);
        QCOMPARE(QString::fromLocal8Bit(r.err),
                 QStringLiteral("mtn: %1: sheet written as %2: %3 is another file\n")
                     .arg(video, Path("out/clip (2)_thumbs.jpg"), name));
        QVERIFY(EntryOf(name) == before);
        QCOMPARE(Hash(Path("photo.jpg")), photoBefore);
        QCOMPARE(RecordedVideo(Path("out/clip (2)_thumbs.jpg")), video);
    }

    // A sheet of this video replaces its older one in place, whatever options made it; beside the video
    // likewise.
    void ownOlderSheetIsReplaced_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::newRow("-O") << false;
        QTest::newRow("beside the video") << true;
    }
    void ownOlderSheetIsReplaced()
    {
        QFETCH(bool, beside);
        const QString video = Copy("clip_a.mp4", "v/clip.mp4");
        const QStringList where = beside ? QStringList{} : QStringList{"-O", Path("out")};
        const QString sheet = beside ? Path("v/clip_thumbs.jpg") : Path("out/clip_thumbs.jpg");
        QCOMPARE(RunMtn(QStringList{"-c", "1", "-r", "1", "-w", "320", video} + where).code, 0);
        QCOMPARE(QImage(sheet).width(), 320);
        const mtn_test::Run r = RunMtn(QStringList{"-c", "2", "-r", "1", "-w", "400", video} + where);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.code, 0);
        QCOMPARE(QImage(sheet).width(), 400);
        QCOMPARE(QDir(QFileInfo(sheet).path()).entryList({"*.jpg"}), QStringList{"clip_thumbs.jpg"});
    }

    // --tree puts each sheet at its video's place below the root, folders made as needed; a video outside
    // the root gets none, and the option means nothing without -O.
    void treeMirrorsTheLibrary()
    {
        const QStringList videos{"lib/top.mp4", "lib/a/clip.mp4", "lib/a/b/clip.mkv", "lib/a/b/c/deep.mp4"};
        QStringList paths;
        for (int i = 0; i < videos.size(); ++i)
            paths << Copy(i % 2 ? "clip_b.mkv" : "clip_a.mp4", videos[i]);
        const mtn_test::Run r =
            RunMtn(QStringList{"-c", "1", "-r", "1", "--tree", Path("lib") + "/", "-O", Path("out")} + paths);
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.code, 0);
        QCOMPARE(Sheets("out"), (QStringList{"a/b/c/deep_thumbs.jpg", "a/b/clip_thumbs.jpg",
                                             "a/clip_thumbs.jpg", "top_thumbs.jpg"}));
        QCOMPARE(RecordedVideo(Path("out/a/b/clip_thumbs.jpg")), Path("lib/a/b/clip.mkv"));
        const QFileInfo made(Path("out/a/b/c"));
        QVERIFY(made.isDir());
        QCOMPARE(made.ownerId(), ::getuid());

        const QString outside = Copy("clip_a.mp4", "elsewhere/clip.mp4");
        const mtn_test::Run refused = RunMtn({"--tree=" + Path("lib"), "-O", Path("out"), outside});
        QCOMPARE(refused.code, 1);
        QCOMPARE(QString::fromLocal8Bit(refused.err),
                 QStringLiteral("mtn: %1: not below the tree's root %2\n").arg(outside, Path("lib")));
        QCOMPARE(RunMtn({"--tree", Path("lib"), outside}).code, 2);
    }

    // --skip-existing passes over videos whose sheet was made of them as they are, with the same options,
    // and says so with --verbose; a changed video, other options or a missing sheet are made again.
    void skipMakesOnlyWhatIsMissing()
    {
        const QStringList paths{Copy("clip_a.mp4", "lib/a/clip.mp4"), Copy("clip_b.mkv", "lib/b/clip.mkv"),
                                Copy("clip_a.mp4", "lib/b/other.mp4")};
        const QStringList pass{"--skip-existing", "--verbose", "-c", "2", "-r", "1", "-O", Path("out")};
        const QStringList sheets{Path("out/clip_thumbs.jpg"), Path("out/clip (2)_thumbs.jpg"),
                                 Path("out/other_thumbs.jpg")};
        auto expect = [&](const mtn_test::Run& r, const QStringList& said) {
            QCOMPARE(r.code, 0);
            QStringList lines;
            for (int i = 0; i < said.size(); ++i)
                lines << QStringLiteral("%1: %2: %3").arg(said[i], paths[i], sheets[i]);
            // Those passed over are said first, before the others are made.
            QStringList out = Lines(r.out);
            out.sort();
            lines.sort();
            QCOMPARE(out, lines);
        };
        expect(RunMtn(pass + paths), {"made", "made", "made"});
        QList<Entry> first;
        for (const QString& s : sheets)
            first << EntryOf(s);

        const mtn_test::Run second = RunMtn(pass + paths);
        QCOMPARE(second.err, QByteArray());
        expect(second, {"skipped", "skipped", "skipped"});
        for (int i = 0; i < sheets.size(); ++i)
            QVERIFY(EntryOf(sheets[i]) == first[i]);

        // The second video changed, the third lost its sheet.
        QFile grown(paths[1]);
        QVERIFY(grown.open(QIODevice::Append));
        grown.write(QByteArray(16, '\0'));
        grown.close();
        QVERIFY(QFile::remove(sheets[2]));
        expect(RunMtn(pass + paths), {"skipped", "made", "made"});
        QVERIFY(EntryOf(sheets[0]) == first[0]);
        QCOMPARE(mtn::ReadRecord(sheets[1])->size, QFileInfo(paths[1]).size());

        // The same videos with other options, and a touched one: all made again, in their places.
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(paths[0]).constData(), nullptr, 0) == 0);
        expect(RunMtn(pass + paths), {"made", "skipped", "skipped"});
        QStringList other = pass;
        other[5] = "3";
        expect(RunMtn(other + paths), {"made", "made", "made"});
        QCOMPARE(mtn::ReadRecord(sheets[2])->options, QStringLiteral("-c 2 -r 3 -b 0.8 -w 1024 -j 90"));
        QCOMPARE(Sheets("out").size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestLibrary)
#include "test_library.moc"

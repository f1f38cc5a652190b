// Every cell of every clip of the generated corpus (tests/fixtures/make_corpus.sh), read back: each shows a
// frame that plays inside its share, stamped with that frame's time, no frame twice, and no cell is empty
// where ffmpeg decodes a frame of its share. Frame n of a corpus clip plays at n/25 s on the clip's own
// playing timeline; which frames there are, and which one plays first, ffmpeg says (its decode is what a
// player shows). A share with no frame of its own shows the picture on screen then, the last frame before it.
#include "numbered_frames.h"
#include "thumbnailer/sheet/sheet_maker.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMultiHash>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace mtn;
using mtn_test::BytesRead;
using mtn_test::NumberOf;
using mtn_test::OneRead;

namespace {

constexpr double kFps = 25;

struct Decoded
{
    int number;
    double seconds; // its presentation time as ffmpeg has it
};

// The numbers and times of the frames ffmpeg decodes, in the order it gives them out.
QList<Decoded> ReferenceDecode(const QString& file)
{
    static QHash<QString, QList<Decoded>> cache;
    if (cache.contains(file))
        return cache[file];
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-v", "info", "-i", file, "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
                  "showinfo,scale=320:180,crop=320:36:0:0,format=gray", "-f", "rawvideo", "-"});
    ffmpeg.waitForFinished(120000);
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    QList<double> times;
    for (const QByteArray& line : ffmpeg.readAllStandardError().split('\n')) {
        const qsizetype at = line.indexOf("pts_time:");
        if (line.contains("Parsed_showinfo") && at >= 0)
            times << line.mid(at + 9).trimmed().split(' ').front().toDouble();
    }
    constexpr int kStrip = 320 * 36;
    QList<Decoded> frames;
    for (qsizetype at = 0, i = 0; at + kStrip <= raw.size(); at += kStrip, ++i) {
        const auto* strip = reinterpret_cast<const uchar*>(raw.constData() + at);
        if (auto n = NumberOf(320, 180, [&](int x, int y) { return int(strip[y * 320 + x]); }))
            frames << Decoded{*n, i < times.size() ? times[i] : 0.0};
    }
    cache[file] = frames;
    return frames;
}

QString CorpusDir()
{
    return QStringLiteral(CORPUS_DIR);
}

// Makes the sheet of a corpus clip and reads every cell back.
void CheckEveryCell(const QString& file, const Options& options)
{
    const int grid = options.columns;
    const QString path = QDir(CorpusDir()).filePath(file);
    // Damaged and cut-off clips: their last frames, or those of the damaged stretch, may not decode.
    const bool damaged = file.contains(QLatin1String("zeroed")) || file.contains(QLatin1String("noise")) ||
                         file.contains(QLatin1String("cut"));
    const QList<Decoded> reference = ReferenceDecode(path);
    QList<int> decoded;
    QMultiHash<int, double> shownAt; // frame number: the times ffmpeg shows it at, from the first frame
    for (const Decoded& d : reference) {
        decoded << d.number;
        shownAt.insert(d.number, d.seconds - reference.front().seconds);
    }
    if (damaged) {
        // Past damage the decoder conceals with pictures of other times, whose numbers do not match
        // the times they are shown at: only frames whose number tells their time count.
        QList<int> clean;
        for (const Decoded& d : reference) {
            const double expected = reference.front().seconds + (d.number - reference.front().number) / kFps;
            if (std::abs(d.seconds - expected) < 0.5 / kFps && decoded.count(d.number) == 1)
                clean << d.number;
        }
        decoded = clean;
    }
    QVERIFY2(decoded.size() > 10, "ffmpeg decodes the clip");
    const int first = decoded.front();
    QList<int> frames = decoded; // by playing time
    std::sort(frames.begin(), frames.end());
    auto timeOf = [&](int n) { return (n - first) / kFps; };

    const qint64 before = BytesRead();
    GrabbedVideo g;
    try {
        g = GrabVideo(path, options);
    } catch (const MediaError& e) {
        QFAIL(qPrintable(QStringLiteral("no sheet: ") + QString::fromStdString(e.what())));
    }
    const qint64 read = BytesRead() - before;

    // The span: from the first frame to the end of the last one (a varying rate leaves the last one's
    // length open by a frame or two).
    const double span = g.facts.duration;
    const double truth = timeOf(frames.back()) + 1 / kFps;
    QVERIFY2(std::abs(span - truth) <= 2.5 / kFps,
             qPrintable(QStringLiteral("span %1 s, the frames span %2 s").arg(span).arg(truth)));
    const int cells = grid * grid;
    QCOMPARE(int(g.shots.size()), cells);
    const double share = span / cells;
    constexpr double kEpsilon = 1e-3;
    QSet<int> seen;
    QStringList faults;
    for (int i = 0; i < cells; ++i) {
        const Shot& shot = g.shots[size_t(i)];
        const double from = i * share, to = (i + 1) * share;
        // What plays in the share: its own frames, else the one on screen since before it.
        QList<int> own;
        std::optional<int> onScreen;
        for (int n : frames) {
            if (timeOf(n) >= from - kEpsilon && timeOf(n) < to - kEpsilon)
                own << n;
            else if (timeOf(n) < from)
                onScreen = n;
        }
        const QString where = QStringLiteral("cell %1 (%2 s to %3 s)").arg(i).arg(from).arg(to);
        if (shot.image.isNull()) {
            if (!own.isEmpty() || (!damaged && onScreen))
                faults << where + QStringLiteral(" is empty, where ffmpeg decodes frame %1")
                                      .arg(own.isEmpty() ? *onScreen : own.front());
            continue;
        }
        const std::optional<int> n = NumberOf(shot.image);
        // Where a damaged clip has no whole frame in the share, what the decoder patched up will do.
        if (!n && damaged && own.isEmpty())
            continue;
        if (!n) {
            faults << where + QStringLiteral(" shows a damaged picture, stamped %1 s").arg(shot.seconds);
            continue;
        }
        const QString shows =
            where +
            QStringLiteral(" shows frame %1 (%2 s) stamped %3 s").arg(*n).arg(timeOf(*n)).arg(shot.seconds);
        const bool inside = timeOf(*n) >= from - kEpsilon && timeOf(*n) < to + kEpsilon;
        // In a damaged stretch which frame is the last one whole before it is a matter of how far the
        // decoder got: any of the last half second before the share.
        const bool held =
            own.isEmpty() && onScreen &&
            (onScreen == *n || (damaged && timeOf(*n) < from && timeOf(*n) >= timeOf(*onScreen) - 0.5));
        if (!inside && !held) {
            faults << shows + QStringLiteral(", outside its share");
            continue;
        }
        // A damaged clip's decoder holds a picture over where the frames after it are lost.
        const QList<double> times = shownAt.values(*n);
        const bool heldByDecoder = damaged && std::any_of(times.begin(), times.end(), [&](double t) {
                                       return std::abs(shot.seconds - t) < 0.5 / kFps;
                                   });
        if (inside && std::abs(shot.seconds - timeOf(*n)) >= 0.5 / kFps && !heldByDecoder)
            faults << shows + QStringLiteral(", the wrong time");
        if (held && (shot.seconds < from - kEpsilon || shot.seconds >= to))
            faults << shows + QStringLiteral(", held from before its share but stamped outside it");
        if (!held && seen.contains(*n))
            faults << shows + QStringLiteral(", twice");
        if (!decoded.contains(*n) && !damaged)
            faults << shows + QStringLiteral(", which ffmpeg does not show");
        seen.insert(*n);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // Each way of reading may fail over to a surer one, but all of it stays within three reads of the
    // file (and a megabyte more, which the fixed costs of three readers take on a clip this small).
    const qint64 bound = 3 * OneRead(path) + (1 << 20);
    QVERIFY2(read <= bound, qPrintable(QStringLiteral("read %1 bytes, more than %2").arg(read).arg(bound)));
}

} // namespace

class TestCorpus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }

    void everyCellShowsWhatPlaysInItsShare_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("grid");
        const QStringList clips = QDir(CorpusDir()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        QVERIFY(!clips.isEmpty());
        for (const QString& clip : clips) {
            for (int grid : {3, 5, 10})
                QTest::addRow("%s@%d", qPrintable(clip), grid) << clip << grid;
        }
    }
    void everyCellShowsWhatPlaysInItsShare()
    {
        QFETCH(QString, file);
        QFETCH(int, grid);
        Options options;
        options.columns = options.rows = grid;
        CheckEveryCell(file, options);
    }

    // A group of pictures longer than one pass holds: the cells past what it holds fall to the reader that
    // decodes in order, which must go on through the one group rather than start it over for each share.
    void groupLongerThanAPassHolds_data()
    {
        QTest::addColumn<int>("grid");
        QTest::newRow("3x3") << 3;
        QTest::newRow("6x6") << 6;
    }
    void groupLongerThanAPassHolds()
    {
        QFETCH(int, grid);
        const QString file = QStringLiteral("mp4-h264-onekey.mp4");
        Options options;
        options.columns = options.rows = grid;
        // The pass holds the first 36 s of the minute, so the first cell left lies over 24 s past the
        // keyframe: far enough for reading in order to move on to the keyframe before it, were that ahead.
        options.groupBytes = QFileInfo(QDir(CorpusDir()).filePath(file)).size() * 3 / 5;
        CheckEveryCell(file, options);
    }
};

QTEST_MAIN(TestCorpus)
#include "test_corpus.moc"

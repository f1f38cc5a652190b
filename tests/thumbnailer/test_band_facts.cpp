// The band states what ffprobe states about the same file: channels as the stream holds them, the same
// words for the same stream in every container, and the file's duration and bitrate over its longest
// stream, with the video's own span beside them where it is shorter.
#include "thumbnailer/sheet/sheet_maker.h"
#include "thumbnailer/sheet/sheet_painter.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using namespace mtn;

namespace {

QString Fixture(const QString& name)
{
    return QStringLiteral(FIXTURES_DIR "/") + name;
}

// The band of a one-cell sheet: the decoded picture tells the bit depth where the header does not.
QStringList Band(const QString& file)
{
    Options o;
    o.columns = o.rows = 1;
    return BandLines(GrabVideo(Fixture(file), o).facts);
}

} // namespace

class TestBandFacts : public QObject
{
    Q_OBJECT

private slots:
    void audioChannels_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("audio");
        QTest::newRow("mono MP3 in MP4") << "mono_mp3.mp4"
                                         << "mp3, 22050 Hz, mono";
        QTest::newRow("mono MP2 in MP4") << "mono_mp2.mp4"
                                         << "mp3, 22050 Hz, mono"; // MP4 files it as MPEG audio
        QTest::newRow("stereo MP3 in MP4") << "stereo_mp3.mp4"
                                           << "mp3, 22050 Hz, stereo";
        QTest::newRow("mono AAC in MP4") << "mono_aac.mp4"
                                         << "aac, 22050 Hz, mono";
        QTest::newRow("mono AC-3 in MP4") << "mono_ac3.mp4"
                                          << "ac3, 48000 Hz, mono";
        QTest::newRow("mono MP3 in AVI") << "mono_mp3.avi"
                                         << "mp3, 22050 Hz, mono";
        QTest::newRow("mono MP3 in FLV") << "mono_mp3.flv"
                                         << "mp3, 22050 Hz, mono";
        // The audio of the video's own program: the larger picture's, program two.
        QTest::newRow("two programs") << "two_programs.ts"
                                      << "aac, 48000 Hz, mono";
    }
    void audioChannels()
    {
        QFETCH(QString, file);
        QFETCH(QString, audio);
        const QString line = Band(file).at(2);
        QVERIFY2(line.startsWith(QStringLiteral("Audio: ") + audio + QStringLiteral("    Video: ")),
                 qPrintable(line));
    }

    void sameStreamSameWords_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("start");
        QTest::newRow("H.264 and AAC") << "same_h264"
                                       << "Audio: aac, 48000 Hz, stereo    Video: h264, 160x90, ";
        QTest::newRow("10-bit HEVC") << "same_hevc"
                                     << "Audio: none    Video: hevc, 160x90, 10-bit, ";
        QTest::newRow("AC-3 5.1(side)") << "same_ac3"
                                        << "Audio: ac3, 48000 Hz, 5.1(side)    Video: h264, 160x90, ";
        // The video starts 10 s after the audio: a transport stream's usual analysis never meets it.
        QTest::newRow("video after the audio") << "late_video"
                                               << "Audio: aac, 48000 Hz, mono    Video: h264, 160x90, ";
    }
    void sameStreamSameWords()
    {
        QFETCH(QString, stem);
        QFETCH(QString, start);
        const QString mp4 = Band(stem + ".mp4").at(2);
        QVERIFY2(mp4.startsWith(start), qPrintable(mp4));
        QCOMPARE(Band(stem + ".mkv").at(2), mp4);
        QCOMPARE(Band(stem + ".ts").at(2), mp4);
    }

    // Duration and bitrate are the file's; the video's span follows where it differs. A file whose header
    // overstates the video (cut in half) keeps the span its packets show.
    void durationAndBitrate_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("duration"); // a regular expression
        QTest::addColumn<double>("seconds");   // the file's, by ffprobe; 0: not checked
        QTest::newRow("2 s of video in a minute of audio") << "short_video_long_audio.mp4"
                                                           << "0:01:00 \\(video 0:00:02\\)" << 60.0;
        QTest::newRow("audio and video alike") << "clip_a.mp4"
                                               << "0:00:04" << 4.0;
        QTest::newRow("cut in half") << "cut_in_half.mkv"
                                     << "0:00:0[34]" << 0.0;
        QTest::newRow("faststart MP4 cut in half") << "faststart_cut.mp4"
                                                   << "0:00:(09|10)" << 0.0;
        for (const char* kind : {"mp4", "mkv", "ts"})
            QTest::addRow("video after the audio, %s", kind)
                << QStringLiteral("late_video.%1").arg(QLatin1String(kind)) << "0:00:30 \\(video 0:00:20\\)"
                << 30.0;
    }
    void durationAndBitrate()
    {
        QFETCH(QString, file);
        QFETCH(QString, duration);
        QFETCH(double, seconds);
        const QString line = Band(file).at(1);
        const QRegularExpressionMatch m =
            QRegularExpression(
                QStringLiteral("    Duration: %1    Average bitrate: ([\\d,]+) kb/s$").arg(duration))
                .match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        if (seconds > 0) {
            const double expected = QFileInfo(Fixture(file)).size() * 8 / seconds / 1000;
            const double stated = m.captured(1).remove(QLatin1Char(',')).toDouble();
            QVERIFY2(std::abs(stated - expected) <= 0.05 * expected + 1, qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TestBandFacts)
#include "test_band_facts.moc"

// Why a file gets no sheet, told as what it says about the file, with FFmpeg's own words in brackets:
// small damaged files made the way downloads break and editors slip.
#include "thumbnailer/cli/command_line.h"
#include "thumbnailer/media/error_reason.h"
#include "thumbnailer/sheet/sheet_maker.h"

#include <QRegularExpression>
#include <QTest>

using namespace mtn;

class TestReasons : public QObject
{
    Q_OBJECT

private slots:
    void damagedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason"); // a regular expression for the whole text
        const QString damaged = QStringLiteral("damaged or incomplete file \\(%1: .+\\)");
        QTest::newRow("MP4 cut before its index") << "bad_cut_before_index.mp4" << damaged.arg("cannot open");
        QTest::newRow("MP4 cut in its header") << "bad_cut_in_header.mp4" << damaged.arg("cannot open");
        QTest::newRow("Matroska cut in its header") << "bad_cut_in_header.mkv" << damaged.arg("cannot open");
        QTest::newRow("sample count no file has") << "bad_sample_count.mp4" << damaged.arg("cannot open");
        QTest::newRow("picture 33 million rows high")
            << "bad_height.avi" << damaged.arg("cannot open the video decoder");
        QTest::newRow("header version no writer uses")
            << "bad_header_version.mp4"
            << "the file uses a feature that is not supported \\(cannot open: .+\\)";
        QTest::newRow("unknown codec tag in MP4") << "unknown_tag.mp4"
                                                  << "video codec not supported: zzzz";
        QTest::newRow("unknown codec tag in AVI") << "unknown_tag.avi"
                                                  << "video codec not supported: ZZZZ";
        QTest::newRow("RIFF header, then zeros") << "hopeless.avi" << damaged.arg("cannot open");
        QTest::newRow("text") << "text.avi"
                              << "not a video file \\(unknown format\\)";
    }
    void damagedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        Options o;
        o.columns = o.rows = 2;
        try {
            GrabVideo(QStringLiteral(FIXTURES_DIR "/") + file, o);
            QFAIL("a sheet was made");
        } catch (const MediaError& e) {
            const QString what = QString::fromUtf8(e.what());
            QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(reason)).match(what).hasMatch(),
                     e.what());
            // --help lists it, up to FFmpeg's words or the name it gives.
            const QString listed = what.left(what.indexOf(QRegularExpression(QStringLiteral(" \\(|: "))));
            QVERIFY2(HelpText().simplified().contains(listed), qPrintable(listed));
        }
    }

    // Codes FFmpeg gives for damage that no small file here provokes, and the ones that are about the file's
    // kind or the time taken.
    void codes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("EPERM") << AVERROR(EPERM) << "damaged or incomplete file (x: Operation not permitted)";
        QTest::newRow("ENOMEM") << AVERROR(ENOMEM)
                                << "damaged or incomplete file (x: Cannot allocate memory)";
        QTest::newRow("EOF") << AVERROR_EOF << "damaged or incomplete file (x: End of file)";
        QTest::newRow("ENOSYS")
            << AVERROR(ENOSYS)
            << "the file uses a feature that is not supported (x: Function not implemented)";
        QTest::newRow("EACCES") << AVERROR(EACCES) << "no permission to read the file (x: Permission denied)";
        QTest::newRow("interrupted") << AVERROR_EXIT << "took too long to read (x: Immediate exit requested)";
    }
    void codes()
    {
        QFETCH(int, code);
        QFETCH(QString, reason);
        QCOMPARE(QString::fromStdString(ReasonFor(code, "x")), reason);
    }
};

QTEST_GUILESS_MAIN(TestReasons)
#include "test_reasons.moc"

// Start Generating driven through the real window, with the stand-in thumbnailer as the application
// folder's mtn.
#include "app/progress_bar.h"
#include "form_fixture.h"
#include "generate/generation_run.h"
#include "generate/standin.h"
#include "paths/path_rules.h"
#include "support/file_helpers.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeView>

#include <cerrno>
#include <csignal>

// Drives the real window through FormFixture. The temporary folder m_dir lives for the whole test
// case, while each test gets a fresh fixture from init and loses it in cleanup.
class TestWindowRun : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Holds the form and its scripted dialogs. It is rebuilt in init, so no window state survives
    // from one test to the next.
    std::unique_ptr<FormFixture> f;

    QString videos() const { return m_dir.filePath(QStringLiteral("videos")); }
    QString out() const { return m_dir.filePath(QStringLiteral("out")); }

    // Writes the file, queues its path as the answer to the next open-files dialog, and clicks
    // PushButton1 so the form adds it through its own dialog path. f must already exist.
    QString addVideo(const QString& name, const QByteArray& content = "video")
    {
        const QString path = videos() + QLatin1Char('/') + name;
        WriteFile(path, content);
        f->dialogs->enqueue(QStringList{path});
        QTest::mouseClick(f->form->PushButton1, Qt::LeftButton);
        return path;
    }

    // Selecting all and deleting first leaves exactly text in the box, entered through key events
    // as a user would type it rather than through setText.
    void typeInto(QLineEdit* box, const QString& text)
    {
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }

private slots:
    // Runs once. It saves a 160x120 picture as a JPEG and exports that path and a calls.jsonl path
    // through the environment, which the thumbnailer processes started later inherit.
    void initTestCase()
    {
        QVERIFY(QFile::exists(StandinProgram()));
        const QString sheet = m_dir.filePath(QStringLiteral("known.jpg"));
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QVERIFY(picture.save(sheet, "JPEG"));
        qputenv("TARNWICK_STANDIN_SHEET", QFile::encodeName(sheet));
        qputenv("TARNWICK_STANDIN_ARGS", QFile::encodeName(m_dir.filePath(QStringLiteral("calls.jsonl"))));
    }

    // Clears stored settings and empties both folders before the form is made. applicationFolder
    // must be set before create() so the form looks for the thumbnailer in StandinFolder.
    void init()
    {
        FormFixture::ClearStore();
        QDir(videos()).removeRecursively();
        QDir(out()).removeRecursively();
        QDir(m_dir.path()).mkpath(QStringLiteral("videos"));
        QDir(m_dir.path()).mkpath(QStringLiteral("out"));
        SetStandinMode(QStringLiteral("sheet"));
        f = std::make_unique<FormFixture>();
        f->applicationFolder = StandinFolder();
        f->create();
        f->form->Form_Load();
        QVERIFY(f->show());
    }
    void cleanup() { f.reset(); }

    void optionsTypedIntoTheWindowReachTheThumbnailer()
    {
        Form1& form = *f->form;
        const QString video = addVideo(QStringLiteral("beach day.mp4"));
        // The leading space survives into "-c  4", so the typed text reaches the command line
        // untrimmed.
        typeInto(form.Text2, QStringLiteral(" 4"));
        typeInto(form.Text1, QStringLiteral("6"));
        form.Check1->click();  // blank frames not skipped
        form.Option2->click(); // no time stamps
        form.Check4->click();  // no details band: the sheet is cropped
        typeInto(form.Text3, out() + QLatin1Char('/'));
        QSignalSpy finished(&form.generationRun(), &GenerationRun::finished);
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kEventWaitMs);

        QCOMPARE(form.generationRun().commandLines(),
                 QStringList{QLatin1Char('"') + StandinProgram() + QStringLiteral("\" \"") + video +
                             QStringLiteral("\" -c  4 -r 6 -b 2 -t  -P -o \"_thumbs.jpg\"")});
        QCOMPARE(f->dialogs->messages(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(f->dialogs->calls().last().caption, QStringLiteral("Tarnwick"));
        const QString delivered = out() + QStringLiteral("/beach day_thumbs.jpg");
        // The picture is 120 rows high and the delivered sheet is 70, so 50 rows were cropped with
        // the details band turned off.
        QCOMPARE(QImage(delivered).size(), QSize(160, 70));
        // Only the copy in out remains; nothing is left where MadeSheetPath puts the sheet beside
        // the video.
        QVERIFY(!QFile::exists(paths::MadeSheetPath(video)));
        // After the run the bar returns to its caption and 0, and the cursor returns to the arrow.
        QCOMPARE(form.ProgressBar1->text(), QStringLiteral("Progress Bar"));
        QCOMPARE(form.ProgressBar1->value(), 0);
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    }

    // The thumbnailer's command lines reach the terminal only when TARNWICK_TRACE=1 asks for them.
    void commandLinesAreTracedOnlyWhenAsked_data()
    {
        QTest::addColumn<QByteArray>("trace"); // empty: not set
        QTest::addColumn<bool>("printed");
        QTest::newRow("not set") << QByteArray() << false;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("1") << QByteArray("1") << true;
    }
    void commandLinesAreTracedOnlyWhenAsked()
    {
        QFETCH(QByteArray, trace);
        QFETCH(bool, printed);
        if (trace.isEmpty())
            qunsetenv("TARNWICK_TRACE");
        else
            qputenv("TARNWICK_TRACE", trace);
        // The handler is a lambda without captures so that it converts to a function pointer. It
        // therefore writes to a static list, cleared for each row.
        static QStringList printedLines;
        printedLines.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtInfoMsg) // Qt's own warnings are not the program's output
                    printedLines << text;
            });
        Form1& form = *f->form;
        form.Text3->setText(out());
        addVideo(QStringLiteral("clip.mp4"));
        QSignalSpy finished(&form.generationRun(), &GenerationRun::finished);
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        // qWaitFor is used instead of QTRY so that the handler and environment are restored before
        // any check below can return early.
        const bool ended = QTest::qWaitFor([&] { return finished.count() == 1; }, kEventWaitMs);
        qInstallMessageHandler(previous);
        qunsetenv("TARNWICK_TRACE");
        QVERIFY(ended);
        QCOMPARE(form.generationRun().commandLines().size(), 1);
        QCOMPARE(printedLines, printed ? form.generationRun().commandLines() : QStringList());
    }

    // While a run goes, list additions are refused and Start Generating, then named Stop, stops it; so
    // does Escape.
    void whileRunningAdditionsAreRefusedAndTheButtonStops_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("the button") << false;
        QTest::newRow("Escape") << true;
    }
    void whileRunningAdditionsAreRefusedAndTheButtonStops()
    {
        QFETCH(bool, escape);
        Form1& form = *f->form;
        // Sleeping keeps the thumbnailer busy, so the run is still going while the test clicks.
        SetStandinMode(QStringLiteral("sleep=30,sheet"));
        form.Text3->setText(out());
        addVideo(QStringLiteral("a.avi"));
        addVideo(QStringLiteral("b.avi"));
        QSignalSpy finished(&form.generationRun(), &GenerationRun::finished);
        QCOMPARE(form.PushButton2->text(), QStringLiteral("Start Generating"));
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        // The click starts the run at once: running, the wait cursor and the Stop caption are
        // already set on return.
        QVERIFY(form.generationRun().running());
        QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
        QCOMPARE(form.PushButton2->text(), QStringLiteral("Stop"));
        QVERIFY2(form.ProgressBar1->text().startsWith(QStringLiteral("Processing: a.avi")),
                 qPrintable(form.ProgressBar1->text()));
        // A thumbnailer runs.
        QTRY_VERIFY_WITH_TIMEOUT(!form.generationRun().commandLines().isEmpty(), kEventWaitMs);

        // Counting open-files calls before and after shows the add click opened no dialog.
        const auto openCalls = f->dialogs->callsOf(ScriptedDialogs::Kind::OpenFiles).size();
        QTest::mouseClick(form.PushButton1, Qt::LeftButton); // no dialog while the run lasts
        QCOMPARE(f->dialogs->callsOf(ScriptedDialogs::Kind::OpenFiles).size(), openCalls);

        if (escape)
            QTest::keyClick(&form, Qt::Key_Escape);
        else
            QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kEventWaitMs);
        QVERIFY(!form.generationRun().running());
        QCOMPARE(form.PushButton2->text(), QStringLiteral("Start Generating"));
        QVERIFY(f->dialogs->messages().value(0).startsWith(QStringLiteral("Stopped.")));
        // Stopping delivers nothing, and both files stay in the list.
        QVERIFY(QDir(out()).isEmpty());
        QCOMPARE(form.fileList().count(), 2);
    }

    void closingMidRunEndsTheThumbnailer()
    {
        Form1& form = *f->form;
        const QString pidFile = m_dir.filePath(QStringLiteral("standin.pid"));
        QFile::remove(pidFile);
        // The pid= mode writes the thumbnailer's process id to pidFile, so the test can check
        // afterwards that the process is gone.
        SetStandinMode(QStringLiteral("pid=") + pidFile + QStringLiteral(",sleep=30,sheet"));
        form.Text3->setText(out());
        const QString video = addVideo(QStringLiteral("long.mkv"));
        QSignalSpy finished(&form.generationRun(), &GenerationRun::finished);
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0, kEventWaitMs); // the stand-in is up
        const pid_t standin = pid_t(ReadFile(pidFile).trimmed().toLongLong());
        QVERIFY(standin > 0);
        form.close();
        // Closing ends the run before close() returns.
        QVERIFY(!form.generationRun().running());
        // Signal 0 only probes for the process; ESRCH means no such process exists any more.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(standin, 0) != 0 && errno == ESRCH, kEventWaitMs);
        QVERIFY(HandlePosted()); // whatever the run had posted before it was ended
        // A run ended by closing emits no finished signal and shows no message.
        QCOMPARE(finished.count(), 0);
        QVERIFY(f->dialogs->messages().isEmpty());
        QVERIFY(!QFile::exists(paths::MadeSheetPath(video)));
        QVERIFY(QDir(out()).isEmpty());
    }
};

// QTEST_MAIN builds a QApplication, which the widgets need.
QTEST_MAIN(TestWindowRun)
#include "test_window_run.moc"

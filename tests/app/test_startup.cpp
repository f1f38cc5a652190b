/*
 * Tests the main window's start-up through a fixture that builds the form and records every
 * settings write and dialog call. Most tests follow the same order: seed the store or the
 * application folder, then call create, then Form_Load, and call show only when events are needed.
 * Results are checked through the widgets, the stored values and the recorded calls. Failures
 * while loading are reported through one message each, and start-up goes on afterwards. One test
 * runs the built program as a separate process, and one writes a real cursor file for the loader
 * to read.
 */
#include "app/job_options.h"
#include "app/pointer_shapes.h"
#include "app/startup.h"
#include "base/app_error.h"
#include "base/application_title.h"
#include "base/product_info.h"
#include "form_fixture.h"
#include "support/file_helpers.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include <pwd.h>
#include <unistd.h>

namespace {

// A cursor file of one 32-bit image: a filled square on a clear ground, with the given click point.
QByteArray CursorFile(QSize size, QPoint hotSpot)
{
    // Builds the file in little-endian order: a 6-byte header, one 16-byte directory entry, a
    // 40-byte bitmap header, the 32-bit pixels, and then a 1-bit mask. The width and height are
    // written as single bytes, so each must stay below 256.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Bytes per mask row, padded to a 32-bit boundary. For a width of 32, (32 + 31) / 32 = 1, and
    // 1 * 4 = 4 bytes.
    const quint32 maskRow = ((size.width() + 31) / 32) * 4;
    // Size of the image data that the directory entry points to. For 32×32 this is 40 + 4096 + 128
    // = 4264 bytes.
    const quint32 imageBytes = 40 + size.width() * size.height() * 4 + maskRow * size.height();
    out << quint16(0) << quint16(2) << quint16(1); // reserved, cursor, one image
    // The entry's last field is the image's offset, 6 + 16 = 22, which is just past the header and
    // this single entry.
    out << quint8(size.width()) << quint8(size.height()) << quint8(0) << quint8(0) << quint16(hotSpot.x())
        << quint16(hotSpot.y()) << imageBytes << quint32(6 + 16);
    // The bitmap height is doubled because the stored image holds both the colour rows and the
    // mask rows.
    out << quint32(40) << qint32(size.width()) << qint32(2 * size.height()) << quint16(1) << quint16(32)
        << quint32(0) << quint32(0) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
    // The y value is a top-down row index, so the filled area covers rows 2 to 19 from the top,
    // even though those rows are written last.
    for (int y = size.height() - 1; y >= 0; --y) // bottom row first
        for (int x = 0; x < size.width(); ++x)
            out << (x >= 4 && y >= 2 && x < 20 && y < 20 ? quint32(0xffff0000) : quint32(0));
    // The mask is all zero, so the alpha channel of the colour pixels alone decides what shows.
    for (int i = 0; i < int(maskRow) * size.height(); ++i)
        out << quint8(0);
    return bytes;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

    std::unique_ptr<FormFixture> f;

    // Writes the pairs through a separate store before the fixture creates the form, so Form_Load
    // reads them as saved values.
    void store(const QList<QPair<QString, QString>>& values)
    {
        SettingsStore s;
        for (const auto& [k, v] : values)
            s.WriteSetting(k, v);
    }

private slots:
    void init()
    {
        // Empties the store before each test, so every test begins as a first start unless it
        // seeds values itself.
        FormFixture::ClearStore();
        f = std::make_unique<FormFixture>();
    }
    void cleanup() { f.reset(); }

    // --help and --version print their text and end, without a window or a display.
    void informationOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("start");
        QTest::newRow("--help") << QStringList{"--help"} << "Usage: tarnwick ";
        QTest::newRow("-h among Qt's options") << QStringList{"-style", "fusion", "-h"} << "Usage: tarnwick ";
        QTest::newRow("--version") << QStringList{"--version"} << "tarnwick 1.";
    }
    void informationOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, start);
        QProcess program;
        // The display variables are removed so that any attempt to open a window would fail. A
        // clean exit therefore shows that these options finish before the GUI is set up.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TARNWICK_PROGRAM), arguments);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        QVERIFY2(out.startsWith(start), qPrintable(out));
        QVERIFY(out.endsWith(QLatin1Char('\n')));
        // Nothing may go to standard error, not even a platform warning.
        QCOMPARE(program.readAllStandardError(), QByteArray());
    }

    void firstStartWithEmptyStore()
    {
        f->create();
        f->form->Form_Load();
        Form1& form = *f->form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Tarnwick Software"));
        QCOMPARE(ApplicationTitle(), QStringLiteral("Tarnwick"));
        // The defaults on an empty store are 5 rows and 5 columns, both check boxes checked, and
        // the first option chosen.
        QCOMPARE(form.Text1->text(), QStringLiteral("5"));
        QCOMPARE(form.Text2->text(), QStringLiteral("5"));
        QCOMPARE(form.Check1->checkState(), Qt::Checked);
        QCOMPARE(form.Check4->checkState(), Qt::Checked);
        QVERIFY(form.Option1->isChecked() && !form.Option2->isChecked());
        const QString desktop = f->desktop.path() + QLatin1Char('/');
        QCOMPARE(form.Text3->text(), desktop);
        // The default output folder ends in a slash and is also written to the store.
        QCOMPARE(f->stored("Path"), desktop);
        QVERIFY(f->dialogs->calls().isEmpty()); // no message, no browser
        // The icon is a real picture, not a name that leads nowhere.
        const QIcon icon = form.windowIcon();
        QVERIFY(!icon.availableSizes().isEmpty());
        const QImage picture = icon.pixmap(QSize(64, 64)).toImage();
        QCOMPARE(picture.size(), QSize(64, 64));
        // Scans the pixels until it finds one that is fully opaque. A blank or failed pixmap would
        // have none.
        bool opaque = false;
        for (int y = 0; y < picture.height() && !opaque; ++y)
            for (int x = 0; x < picture.width() && !opaque; ++x)
                opaque = qAlpha(picture.pixel(x, y)) == 255;
        QVERIFY(opaque);
        // No samples in this application folder: the empty record is stored, and tried a second time.
        QCOMPARE(f->stored("Snapshot"), QString());
        int snapshotWrites = 0;
        // Counts every write made under the Snapshot key; the fixture records writes in order,
        // duplicates included.
        for (const auto& [key, value] : std::as_const(f->writes))
            snapshotWrites += key == QLatin1String("Snapshot");
        QCOMPARE(snapshotWrites, 2);
    }

    void outputFolderWithoutDesktopIsHome()
    {
        // Must be set before create, because the fixture fixes the form's environment at that
        // point.
        f->hasDesktop = false;
        f->create();
        f->form->Form_Load();
        QCOMPARE(f->form->Text3->text(), QDir::homePath() + QLatin1Char('/'));
        QVERIFY(f->dialogs->calls().isEmpty());
    }

    // Without HOME the home folder comes from the user database, not the file system's root.
    void withoutHomeTheUserDatabaseGivesTheHome()
    {
        // The expected home comes from the user database. The test fails early if that entry has
        // no home folder.
        const passwd* user = getpwuid(getuid());
        QVERIFY(user && *user->pw_dir);
        const QString home = QFile::decodeName(user->pw_dir);
        // HOME is saved so it can be put back for later tests once the unset case has been
        // checked.
        const QByteArray saved = qgetenv("HOME");
        qunsetenv("HOME");
        f->hasDesktop = false;
        f->create();
        f->form->Form_Load();
        QCOMPARE(f->form->Text3->text(), home + QLatin1Char('/'));
        QVERIFY(f->dialogs->calls().isEmpty());
        // The program sets HOME so that the settings file and the standard folders go there too.
        startup::AdoptUserHome();
        QCOMPARE(QDir::homePath(), home);
        qputenv("HOME", saved);
        // A second call after HOME has been restored must not replace it with the database value.
        startup::AdoptUserHome(); // a HOME that is set is left alone
        QCOMPARE(qgetenv("HOME"), saved);
        // With no home at all the default cannot be worked out: line 136 reports it.
        const AppEnvironment nowhere{
            f->appFolder.path(), {}, [] { return QString(); }, [] { return QString(); }};
        QVERIFY_THROWS_EXCEPTION(AppError, startup::DefaultOutputFolder(nowhere));
    }

    // The store's folder is a file, so nothing can be saved: one report at the first failing step, the
    // options take their defaults, and the window goes on without another word.
    void unwritableStoreIsReportedOnceAndStartupGoesOn()
    {
        // The store's folder is replaced by a plain file, so the settings file cannot be created
        // under it.
        const QString storeFolder = QFileInfo(SettingsStore().fileName()).path();
        QVERIFY(QDir().mkpath(QFileInfo(storeFolder).path()));
        QVERIFY(WriteFile(storeFolder, "not a folder"));
        f->create();
        f->form->Form_Load();
        QStringList messages = f->dialogs->messages();
        QCOMPARE(messages.size(), 1);
        // The report names the settings file that failed.
        QVERIFY2(messages[0].startsWith(
                     QStringLiteral("Path/File access error: ") + f->settings->fileName() +
                     QStringLiteral("\r\nin Quorlap2021/08/31.Form1.Form_Load at line 108\r\r")),
                 qPrintable(messages[0]));
        // The defaults still show even though none of them could be saved.
        QCOMPARE(f->form->Text1->text(), QStringLiteral("5"));
        QCOMPARE(f->form->Text3->text(), f->desktop.path() + QLatin1Char('/'));
        QVERIFY(f->form->Check1->isChecked() && f->form->Option1->isChecked());
        QVERIFY(f->show());
        // A typed character and a click both try to save again. The count still being 1 shows that
        // later failures stay silent.
        QTest::keyClicks(f->form->Text1, QStringLiteral("6"));
        QTest::mouseClick(f->form->Check1, Qt::LeftButton);
        QCOMPARE(f->dialogs->messages().size(), 1);
    }

    // The store breaks while the window is up: the first change that cannot be saved is reported with
    // its handler's location.
    void storeThatBreaksLaterIsReportedByTheChangeHandler()
    {
        f->create();
        f->form->Form_Load();
        QVERIFY(f->show());
        const QString storeFolder = QFileInfo(f->settings->fileName()).path();
        // The folder is swapped for a file only after loading, so start-up itself succeeds.
        QVERIFY(QDir(storeFolder).removeRecursively());
        QVERIFY(WriteFile(storeFolder, "not a folder"));
        QTest::keyClicks(f->form->Text1, QStringLiteral("6"));
        // This second failing change, on another field, must not add a message; only Text1's
        // handler reports.
        QTest::keyClicks(f->form->Text2, QStringLiteral("7"));
        const QStringList messages = f->dialogs->messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(
                     QStringLiteral("\r\nin Quorlap2021/08/31.Form1.Text1_Change at line 100\r\r")),
                 qPrintable(messages[0]));
    }

    void storedValuesAreRestoredAndWrittenBackUnchanged()
    {
        // The values are deliberately unusual: text where a number belongs, an empty value and a
        // folder that does not exist. They show that restoring copies values as they are, without
        // checking them.
        const QList<QPair<QString, QString>> values{
            {"Row", "ab"},   {"Column", ""},       {"Path", "/gone/away/"}, {"Check1", "0"},
            {"Check4", "0"}, {"Option1", "False"}, {"Option2", "True"}};
        store(values);
        f->create();
        f->form->Form_Load();
        Form1& form = *f->form;
        QCOMPARE(form.Text1->text(), QStringLiteral("ab"));
        QCOMPARE(form.Text2->text(), QString());
        QCOMPARE(form.Text3->text(), QStringLiteral("/gone/away/"));
        QCOMPARE(form.Check1->checkState(), Qt::Unchecked);
        QCOMPARE(form.Check4->checkState(), Qt::Unchecked);
        QVERIFY(!form.Option1->isChecked() && form.Option2->isChecked());
        QVERIFY(f->dialogs->calls().isEmpty());
        for (const auto& [k, v] : values)
            QCOMPARE(f->stored(k), v);
        // Each write during loading must match what is stored, so loading leaves every value
        // unchanged.
        for (const auto& [k, v] : std::as_const(f->writes)) // each restore wrote back what it read
            QCOMPARE(v, f->stored(k));
    }

    // A stored "2" shows greyed, but the user's clicks only check and uncheck: they never store "2".
    void greyedCheckBoxesTakeOnlyTwoStatesFromClicks()
    {
        store({{"Check1", "2"}, {"Check4", "2"}});
        f->create();
        f->form->Form_Load();
        QVERIFY(f->show());
        for (QCheckBox* box : {f->form->Check1, f->form->Check4}) {
            QCOMPARE(box->checkState(), Qt::PartiallyChecked);
            f->writes.clear();
            QStringList states;
            // Clicks land a quarter of the way across, on the box itself rather than far into its
            // label.
            const QPoint on(box->width() / 4, box->height() / 2);
            // The pointer is moved onto the box first so it is hovering there before the clicks,
            // as with a real pointer.
            QTest::mouseMove(box, on);
            for (int click = 0; click < 3; ++click) {
                QTest::mouseClick(box, Qt::LeftButton, {}, on);
                states << QString::number(CheckValue(box->checkState()));
            }
            QTest::keyClick(box, Qt::Key_Space);
            states << QString::number(CheckValue(box->checkState()));
            // Starting from greyed, the first click checks the box, and the later clicks and the
            // space key alternate between 0 and 1.
            QCOMPARE(states.join(u' '), QStringLiteral("1 0 1 0"));
            // One write per change: three clicks and one key press give 4.
            QCOMPARE(f->writes.size(), 4);
            QCOMPARE(f->stored(box->objectName()), QStringLiteral("0"));
        }
    }

    void unconvertibleValuesAreReportedAndStartupGoesOn_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("report");
        QTest::newRow("letters in Check1")
            << "Check1"
            << "yes"
            << "Type mismatch\r\nin Quorlap2021/08/31.Form1.Form_Load at line 138\r\r";
        QTest::newRow("Check4 not a state")
            << "Check4"
            << "7"
            << "Invalid property value\r\nin Quorlap2021/08/31.Form1.Form_Load at line 140\r\r";
        QTest::newRow("word in Option1")
            << "Option1"
            << "maybe"
            << "Type mismatch\r\nin Quorlap2021/08/31.Form1.Form_Load at line 142\r\r";
    }
    void unconvertibleValuesAreReportedAndStartupGoesOn()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, report);
        // Valid Option2 and Row values are stored next to the bad one, to show that loading
        // continues past the failure.
        store({{key, value}, {"Option2", "False"}, {"Row", "7"}});
        f->create();
        f->form->Form_Load();
        const QStringList messages = f->dialogs->messages();
        QCOMPARE(messages.size(), 1);
        // The message is the error text, its location, and then the support request with the
        // address.
        QCOMPARE(messages[0], report + QStringLiteral("Please email screenshot of this message to ") +
                                  product::kSupportEmail);
        QCOMPARE(f->dialogs->calls()[0].caption, QStringLiteral("Application Error"));
        // The failing control keeps its initial state; the others are restored.
        QCOMPARE(f->form->Check1->checkState(), Qt::Checked);
        QCOMPARE(f->form->Check4->checkState(), Qt::Checked);
        QVERIFY(f->form->Option1->isChecked());
        QCOMPARE(f->form->Text1->text(), QStringLiteral("7"));
        // The bad value stays in the store; reporting it does not overwrite it.
        QCOMPARE(f->stored(key), value);
    }

    // The hand cursor file: a cursor keeps its click point; a file that is no picture is reported.
    void handCursorFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QPoint>("hotSpot"); // (-1, -1): the system's hand stays
        QTest::addColumn<QString>("report");
        QTest::newRow("cursor") << CursorFile(QSize(32, 32), QPoint(5, 3)) << QPoint(5, 3) << QString();
        QTest::newRow("not a picture")
            << QByteArray("just some text\n") << QPoint(-1, -1)
            << "Invalid picture\r\nin Quorlap2021/08/31.Form1.Form_Load at line 106\r\r";
    }
    void handCursorFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QPoint, hotSpot);
        QFETCH(QString, report);
        // The file is written into the application folder before create, so loading finds it
        // there.
        QFile file(f->appFolder.filePath(QStringLiteral("HAND-M.CUR")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        f->create();
        f->form->Form_Load();
        const QCursor hand = f->form->pointerShapes().handCursor();
        const QStringList messages = f->dialogs->messages();
        if (report.isEmpty()) {
            QVERIFY(messages.isEmpty());
            // A valid cursor file gives a bitmap cursor of the file's size with the file's click
            // point, (5, 3) here.
            QCOMPARE(hand.shape(), Qt::BitmapCursor);
            QCOMPARE(hand.pixmap().size(), QSize(32, 32));
            QCOMPARE(hand.hotSpot(), hotSpot);
        } else {
            QCOMPARE(messages.size(), 1);
            QVERIFY(messages[0].startsWith(report));
            // An unreadable file is reported once, and the system's pointing hand is kept.
            QCOMPARE(hand.shape(), Qt::PointingHandCursor);
        }
        QCOMPARE(f->form->Text1->text(), QStringLiteral("5")); // start-up went on
    }

    void makerSiteOpensOnlyOnSeven_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("fails");
        QTest::newRow("1") << 1 << false << false;
        QTest::newRow("100") << 100 << false << false;
        QTest::newRow("7") << 7 << true << false;
        QTest::newRow("7, cannot open") << 7 << true << true;
    }
    void makerSiteOpensOnlyOnSeven()
    {
        QFETCH(int, percent);
        QFETCH(bool, opens);
        QFETCH(bool, fails);
        // Sets the value the form draws at start-up. The site opens only when it is 7, so 1 and
        // 100 cover values on both sides.
        f->percent = percent;
        f->create();
        // Set after create but before Form_Load, so the scripted open call succeeds or fails as
        // this row requires.
        f->dialogs->openUrlResult = !fails;
        f->form->Form_Load();
        const auto opened = f->dialogs->callsOf(ScriptedDialogs::Kind::OpenUrl);
        QCOMPARE(opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(opened[0].text, product::kMakerSite);
        const QStringList messages = f->dialogs->messages();
        QCOMPARE(messages.size(), fails ? 1 : 0);
        if (fails)
            QVERIFY(messages[0].contains(QStringLiteral("Form_Load at line 108\r\r")));
        QCOMPARE(f->form->Text1->text(), QStringLiteral("5")); // start-up went on
    }

    void skinFileRecolours()
    {
        f->create();
        f->form->Form_Load();
        // Without a skin file, this label's background stays white.
        QCOMPARE(f->form->Label1->palette().color(QPalette::Window), QColor(Qt::white));

        QDir(f->appFolder.path()).mkpath(QStringLiteral("x"));
        // An empty file at this path is enough; only its presence is tested. The form is then
        // created a second time to pick it up.
        QFile skin(f->appFolder.filePath(QStringLiteral("x/o.cjs")));
        QVERIFY(skin.open(QIODevice::WriteOnly));
        skin.close();
        f->create();
        f->form->Form_Load();
        const QColor face = f->form->palette().color(QPalette::Button);
        // With the file present, the label, the frame, the check box and the form all take the
        // button face colour.
        QCOMPARE(f->form->Label1->palette().color(QPalette::Window), face);
        QCOMPARE(f->form->Frame1->palette().color(QPalette::Window), face);
        QCOMPARE(f->form->Check1->palette().color(QPalette::Window), face);
        QCOMPARE(f->form->palette().color(QPalette::Window), face);
        QVERIFY(f->dialogs->calls().isEmpty());
    }

    void pointerShapes()
    {
        f->create();
        f->form->Form_Load();
        QVERIFY(f->show());
        Form1& form = *f->form;
        PointerShapes& shapes = form.pointerShapes();
        // The offscreen platform moves no real pointer, so the move is delivered as the window system would.
        const auto over = [](QWidget* w) {
            // The event carries both local and global positions, as a real pointer move would.
            QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &move);
        };

        over(form.PushButton1);
        QCOMPARE(shapes.shape(), PointerShapes::Hand);
        QCOMPARE(form.cursor().shape(), Qt::PointingHandCursor);
        over(form.Label1);
        QCOMPARE(shapes.shape(), PointerShapes::Default);
        over(form.PushButton2);
        QCOMPARE(shapes.shape(), PointerShapes::Hand);
        // The list and the text box do not change the shape, so the hand from the last button
        // stays.
        over(form.ListView1->viewport()); // no say: the hand stays
        over(form.Text1);
        QCOMPARE(shapes.shape(), PointerShapes::Hand);
        over(form.Frame2);
        QCOMPARE(shapes.shape(), PointerShapes::Default);

        {
            // While the hold is alive, the form and the list both show the wait cursor, and moves
            // over other controls do not change the shape.
            BusyState::Hold busy(form.busyState());
            QCOMPARE(shapes.shape(), PointerShapes::Busy);
            QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
            QCOMPARE(form.ListView1->viewport()->cursor().shape(), Qt::WaitCursor);
            over(form.PushButton3);
            over(form.Label2);
            QCOMPARE(shapes.shape(), PointerShapes::Busy);
        }
        // Ending the hold brings back the default shape. The text box keeps its own I-beam cursor.
        QCOMPARE(shapes.shape(), PointerShapes::Default);
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(form.Text1->cursor().shape(), Qt::IBeamCursor);
    }

    void helpTexts_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        const QString site = product::kMakerSite;
        QTest::newRow("grid")
            << "PushButton4"
            << "Number of Rows: 5\rNumber of Columns: 5\rwill produce 25 small captures (screenshots) "
               "within 1 image file\r\rNumber of Rows: 2\rNumber of Columns: 2\rwill produce 4 small "
               "captures (screenshots) within 1 image file\r\rNumber of Rows: 1\rNumber of Columns: "
               "1\rwill produce 1 big capture (screenshots) within 1 image file\r\rPlease do not use "
               "more than 5 rows.";
        QTest::newRow("help")
            << "PushButton5"
            << "This software will produce 1 single image file with multiple snapshots in a grid "
               "(row and column) format.\r\n\r\nIf you want to extract multiple \"fullscreen\" "
               "snapshots from your video files please go " +
                   site + "/extractimagevideo/\r\r\nQuestions? Please contact Team Marwendt at " + site +
                   "/contact/";
        QTest::newRow("stamped fields") << "PushButton9"
                                        << "This feature will stamp the following fields to the top of the "
                                           "output images: \r\n\r\nFilename\r\n"
                                           "Size\r\nDuration\r\nAverage bitrate\r\nAudio info\r\nVideo info";
        QTest::newRow("blank frames") << "PushButton10"
                                      << "This option skips frames with no picture.";
    }
    void helpTexts()
    {
        QFETCH(QString, button);
        QFETCH(QString, text);
        f->create();
        f->form->Form_Load();
        QVERIFY(f->show());
        // Each help button gives exactly one plain message with the title as caption, no icon and
        // only an OK button.
        QTest::mouseClick(f->form->findChild<QPushButton*>(button), Qt::LeftButton);
        const auto calls = f->dialogs->calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].text, text);
        QCOMPARE(calls[0].caption, QStringLiteral("Tarnwick"));
        QCOMPARE(calls[0].icon, Dialogs::Icon::None);
        QCOMPARE(calls[0].buttons, Dialogs::Buttons::Ok);
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"

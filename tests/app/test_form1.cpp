/*
 * Drives the main window through a FormFixture: each test builds and shows a fresh form and takes
 * its scripted dialogs and its log of option writes, and cleanup drops them all. The tests check
 * the controls against twip rectangles turned into pixels, the painted group borders, the window's
 * size and defaults, tab order and key presses, and the option writes in order. They also cover
 * the numeric check on leaving the row and column boxes, and the file and folder pickers. A dialog
 * answer is queued on the scripted dialogs before the click that opens the dialog, and what was
 * asked is read back from the call log afterwards.
 */
#include "app/job_options.h"
#include "app/progress_bar.h"
#include "filelist/add_files.h"
#include "form_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

class TestForm1 : public QObject
{
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fixture;
    // These three point into the fixture without owning anything, are set again in init and dangle
    // once cleanup resets the fixture.
    Form1* m_form = nullptr;
    ScriptedDialogs* m_dialogs = nullptr;
    QList<QPair<QString, QString>>* m_writes = nullptr;

    // Reads a setting back from the fixture's store; folderPicker expects "<absent>" here for a
    // key that was never written.
    QString stored(const QString& key) { return m_fixture->stored(key); }

private slots:
    void init()
    {
        // The store is cleared before the fixture is built, so values written by an earlier test
        // cannot reach this test's form.
        FormFixture::ClearStore();
        m_fixture = std::make_unique<FormFixture>();
        m_fixture->create();
        m_form = m_fixture->form.get();
        m_dialogs = m_fixture->dialogs.get();
        m_writes = &m_fixture->writes;
        // The form must really be shown, since later checks rely on visibility, focus and
        // geometry.
        QVERIFY(m_fixture->show());
    }
    // Destroys the form and its dialogs after every test function, so one test's state never
    // carries into the next.
    void cleanup() { m_fixture.reset(); }

    void inventory_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("twips");
        // Each row holds the control's object name, its exact class name, the text it should show,
        // its parent's object name and its rectangle in twips; the row's tag is the control's
        // name.
        const auto row = [](const char* name, const char* kind, const char* caption, const char* parent,
                            int l, int t, int w, int h) {
            QTest::newRow(name) << name << kind << QString::fromUtf8(caption) << parent << QRect(l, t, w, h);
        };
        row("PushButton5", "QPushButton", "Help", "Form1", 120, 120, 7800, 405);
        row("ListView1", "QTreeView", "", "Form1", 120, 630, 7800, 2535);
        row("PushButton1", "QPushButton", "Add Video File(s)", "Form1", 120, 3250, 3840, 405);
        row("PushButton3", "QPushButton", "Add All Video File(s) In Folder", "Form1", 4080, 3250, 3840, 405);
        row("PushButton7", "QPushButton", "Clear List", "Form1", 120, 3760, 3840, 405);
        row("PushButton6", "QPushButton", "Load Sample/Example Files", "Form1", 4080, 3760, 3840, 405);
        row("Frame1", "QGroupBox", "Grid Options", "Form1", 120, 4230, 7800, 780);
        row("Label1", "QLabel", "Number of Rows:", "Frame1", 240, 315, 1455, 255);
        row("Text1", "QLineEdit", "5", "Frame1", 1920, 270, 690, 345);
        row("Label2", "QLabel", "Number of Columns:", "Frame1", 3000, 315, 1725, 255);
        row("Text2", "QLineEdit", "5", "Frame1", 4920, 270, 690, 345);
        row("PushButton4", "QPushButton", "?", "Frame1", 5760, 270, 315, 345);
        row("Frame2", "QGroupBox", "Stamp Option", "Form1", 120, 5070, 7800, 705);
        row("Check4", "QCheckBox", "Stamp file details on image", "Frame2", 240, 300, 2670, 255);
        row("PushButton9", "QPushButton", "?", "Frame2", 3120, 225, 315, 345);
        row("Frame5", "QGroupBox", "Time Stamp Option", "Form1", 120, 5850, 7800, 1035);
        row("Option1", "QRadioButton", "Put time stamp on thumbnails", "Frame5", 240, 300, 4845, 285);
        row("Option2", "QRadioButton", "Do not put time stamp on thumbnails", "Frame5", 240, 630, 4845, 285);
        row("Frame4", "QGroupBox", "Blank Frames Option", "Form1", 120, 6960, 7800, 705);
        row("Check1", "QCheckBox", "Skip blank frames", "Frame4", 240, 300, 2190, 255);
        row("PushButton10", "QPushButton", "?", "Frame4", 3120, 225, 315, 345);
        row("Frame3", "QGroupBox", "Save Results To This Folder", "Form1", 120, 7725, 7800, 800);
        row("Text3", "QLineEdit", "Text3", "Frame3", 240, 300, 6375, 345);
        row("PushButton8", "QPushButton", "...", "Frame3", 6675, 300, 855, 345);
        row("PushButton2", "QPushButton", "Start Generating", "Form1", 120, 8630, 7800, 405);
        row("ProgressBar1", "ProgressBar", "Progress Bar", "Form1", 120, 9150, 7800, 405);
    }
    void inventory()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QString, parent);
        QFETCH(QRect, twips);
        // findChild searches recursively, so controls that sit inside the group boxes are found as
        // well.
        auto* w = m_form->findChild<QWidget*>(name);
        QVERIFY2(w, qPrintable(name));
        // This compares the exact class name, so ProgressBar must be the widget's own class and a
        // subclass of any listed class would fail.
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        // Fifteen twips make one pixel, each value rounded on its own; for example Text1 at
        // 1920,270 with size 690x345 becomes 128,18 with size 46x23.
        const QRect px(qRound(twips.x() / 15.0), qRound(twips.y() / 15.0), qRound(twips.width() / 15.0),
                       qRound(twips.height() / 15.0));
        if (qobject_cast<QLabel*>(w)) { // a label may grow to show its whole text, never into its box
            QCOMPARE(w->pos(), px.topLeft());
            QCOMPARE(w->height(), px.height());
            QVERIFY(w->width() >= px.width());
            // Only Label1 and Label2 appear in the table, so each is checked against the box to
            // its right: Text1 for Label1 and Text2 for Label2.
            QVERIFY(w->geometry().right() <
                    w->parentWidget()->findChild<QLineEdit*>(name == "Label1" ? "Text1" : "Text2")->x());
            // The label must be wide enough for its caption in its own bold font, so that no part
            // of the text is cut off.
            QVERIFY(w->width() >= w->fontMetrics().horizontalAdvance(caption));
        } else {
            // Every other control must match exactly; for example PushButton5 at 120,120,7800,405
            // twips must be at 8,8 with size 520x27.
            QCOMPARE(w->geometry(), px);
        }
        // The text is read according to the widget's kind. QAbstractButton covers push, check and
        // radio buttons alike. The tree view matches none of the kinds, so it keeps an empty text
        // that equals ListView1's empty caption.
        QString shown;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            shown = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            shown = g->title();
        else if (auto* l = qobject_cast<QLabel*>(w))
            shown = l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            shown = e->text();
        else if (auto* p = qobject_cast<ProgressBar*>(w))
            shown = p->text();
        QCOMPARE(shown, caption);
        // Each control is checked for visibility and for bold Arial, so a control that was hidden
        // or whose font was changed fails here.
        QVERIFY(w->isVisible());
        QCOMPARE(w->font().family(), QStringLiteral("Arial"));
        QVERIFY(w->font().bold());
    }

    // Every control of a group sits below the group's drawn top border and clear of its caption.
    void groupsHoldTheirControls()
    {
        for (QGroupBox* group :
             {m_form->Frame1, m_form->Frame2, m_form->Frame3, m_form->Frame4, m_form->Frame5}) {
            // The border as painted, in a column away from the caption.
            QImage painted(group->size(), QImage::Format_RGB32);
            // With only DrawWindowBackground and no DrawChildren, the image holds just the group's
            // own background, frame and title, with none of the controls drawn over them.
            group->render(&painted, {}, {}, QWidget::DrawWindowBackground);
            // The column is 8 pixels in from the right edge.
            const int x = group->width() - 8;
            int border = 0;
            // The scan moves down until the first pixel that differs from row 0; that row is taken
            // to be where the top border is painted.
            while (border < painted.height() && painted.pixel(x, border) == painted.pixel(x, 0))
                ++border;
            // The border must be found in the upper half. Without this check, a column with no
            // border at all would scan to the bottom and let every control pass.
            QVERIFY2(border < group->height() / 2, qPrintable(group->objectName()));

            // The style option is filled in the way a group box paints itself, so that the style
            // reports the same caption rectangle it draws.
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            const QRect caption =
                group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
            // Only direct children are checked: the controls placed in the group, not the parts
            // those controls are made of.
            for (QWidget* control : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                const QString where = group->objectName() + "." + control->objectName() + " border at " +
                                      QString::number(border);
                // A control's top must be more than one pixel below the border row; with the
                // border at 8, y must be at least 10.
                QVERIFY2(control->y() > border + 1, qPrintable(where));
                QVERIFY2(!caption.intersects(control->geometry()), qPrintable(where));
            }
        }
    }

    void windowAndList()
    {
        // Form_Load runs first, because the checked defaults for the boxes, the radio buttons and
        // the list header are set there.
        m_form->Form_Load();
        QCOMPARE(m_form->size(), QSize(536, 644));
        // A fixed size, which window managers take as "no maximise".
        QCOMPARE(m_form->minimumSize(), QSize(536, 644));
        QCOMPARE(m_form->maximumSize(), QSize(536, 644));
        // The window background must be plain white.
        QCOMPARE(m_form->palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(!(m_form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(m_form->windowFlags() & Qt::WindowMinimizeButtonHint);
        // After load, both check boxes are ticked and the first radio button is chosen.
        QCOMPARE(m_form->Check1->checkState(), Qt::Checked);
        QCOMPARE(m_form->Check4->checkState(), Qt::Checked);
        QVERIFY(m_form->Option1->isChecked() && !m_form->Option2->isChecked());

        QTreeView* list = m_form->ListView1;
        QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral(" Video File(s)"));
        // 7000 twips divided by 15 is 466.67, which rounds to 467.
        QCOMPARE(list->header()->sectionSize(0), 467); // 7000 twips
        QCOMPARE(list->header()->sectionResizeMode(0), QHeaderView::Interactive);
        QCOMPARE(list->toolTip(),
                 QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | "
                                "line to right and out of window to reveal full names."));

        // After centring, the frame's centre may be off from the centre of the available screen
        // area by at most 2 pixels in x and y together, which leaves room for rounding.
        m_form->CentreOnScreen();
        const QPoint offCentre =
            m_form->frameGeometry().center() - m_form->screen()->availableGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 2, qPrintable(QString::number(offCentre.manhattanLength())));
    }

    // Tab follows the window's layout, top to bottom and left to right, Start Generating last.
    void tabOrder()
    {
        // The list ends with PushButton5 a second time, which proves that the chain wraps from
        // Start Generating back to Help.
        const QStringList expected{"PushButton5", "ListView1",   "PushButton1", "PushButton3",  "PushButton7",
                                   "PushButton6", "Text1",       "Text2",       "PushButton4",  "Check4",
                                   "PushButton9", "Option1",     "Check1",      "PushButton10", "Text3",
                                   "PushButton8", "PushButton2", "PushButton5"};
        QStringList seen;
        QWidget* w = m_form->PushButton5;
        // There is one step per expected name, so 18 steps record 18 names.
        for (int i = 0; i < expected.size(); ++i) {
            seen << w->objectName();
            w = w->nextInFocusChain();
            // Widgets that take no focus and unnamed inner widgets, such as the parts of the tree
            // view, are skipped. Option2 is skipped by name, so Option1 alone stands for the radio
            // pair.
            while (w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty() ||
                   w->objectName() == "Option2")
                w = w->nextInFocusChain();
        }
        QCOMPARE(seen, expected);
    }

    // Return and Enter press the push button that has the focus, as Space does; a press with Ctrl or on
    // another control does not.
    void returnPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("message"); // the start of the box it opens; empty: nothing happens
        // Space is covered by QPushButton itself. The rows show that Return and keypad Enter reach
        // the focused button as well, while Ctrl+Return and Return in a text box open nothing.
        QTest::newRow("Return on Start Generating")
            << "PushButton2" << int(Qt::Key_Return) << int(Qt::NoModifier) << "No files added.";
        QTest::newRow("keypad Enter on Help")
            << "PushButton5" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "This software will produce";
        QTest::newRow("Space on a ?")
            << "PushButton10" << int(Qt::Key_Space) << int(Qt::NoModifier) << "This option skips frames";
        QTest::newRow("Ctrl+Return") << "PushButton2" << int(Qt::Key_Return) << int(Qt::ControlModifier)
                                     << "";
        QTest::newRow("Return in the rows box")
            << "Text1" << int(Qt::Key_Return) << int(Qt::NoModifier) << "";
    }
    void returnPressesTheFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, message);
        auto* target = m_form->findChild<QWidget*>(button);
        QVERIFY(target);
        target->setFocus();
        // Focus can arrive only after the window has been activated, so it is polled for up to
        // kEventWaitMs instead of being assumed.
        QTRY_VERIFY_WITH_TIMEOUT(target->hasFocus(), kEventWaitMs);
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The key's effect is read at once after the click, with no waiting; any box it opens is
        // logged by the scripted dialogs.
        const QStringList shown = m_dialogs->messages();
        if (message.isEmpty()) {
            QCOMPARE(shown, QStringList());
        } else {
            // Exactly one box must open, and it is matched by its start only because the full
            // texts are long.
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown[0].startsWith(message), qPrintable(shown[0]));
        }
    }

    void optionWrites()
    {
        QTest::keyClick(m_form->Text1, Qt::Key_Backspace); // "5" -> ""
        // keyClicks types one character at a time, so the box logs one write for "1" and another
        // for "12".
        QTest::keyClicks(m_form->Text1, QStringLiteral("12"));
        // Choosing Option2 first writes Option1 False and then Option2 True. Going back to Option1
        // writes Option1 True and then Option2 False, so the option that turns on is written in
        // between.
        m_form->Option2->click();
        m_form->Option1->click();
        // Check1 starts ticked, so this click unticks it and writes "0"; the partly checked state
        // on the next line writes "2".
        m_form->Check1->click();
        m_form->Check4->setCheckState(Qt::PartiallyChecked);
        // Text3 starts out holding "Text3" and the x is added at the end, which gives "Text3x".
        QTest::keyClicks(m_form->Text3, QStringLiteral("x"));

        // Every change is written as it happens, once per change and in order; nothing is held
        // back until a later save.
        const QList<QPair<QString, QString>> expected{
            {"Row", ""},         {"Row", "1"},        {"Row", "12"},        {"Option1", "False"},
            {"Option2", "True"}, {"Option1", "True"}, {"Option2", "False"}, {"Check1", "0"},
            {"Check4", "2"},     {"Path", "Text3x"}};
        QCOMPARE(*m_writes, expected);
        // The store ends with the last value written for each key.
        QCOMPARE(stored("Row"), QStringLiteral("12"));
        QCOMPARE(stored("Check1"), QStringLiteral("0"));
    }

    void numericTestOnLeavingTheBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("message");
        // Only the empty text and letters raise the message. Zero, a fraction, surrounding blanks,
        // a minus sign and an exponent all pass as numbers.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("letters") << "abc" << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("fraction") << "2.5" << false;
        QTest::newRow("blanks") << " 4 " << false;
        QTest::newRow("negative") << "-3" << false;
        QTest::newRow("exponent") << "1e3" << false;
    }
    void numericTestOnLeavingTheBox()
    {
        QFETCH(QString, text);
        QFETCH(bool, message);
        // Both boxes must behave the same way, so each row is run once on Text1 and once on Text2.
        for (QLineEdit* box : {m_form->Text1, m_form->Text2}) {
            // The dialog log is cleared for each box, so the second box's check does not see the
            // first box's message.
            m_dialogs->clear();
            box->setText(text);
            box->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY_WITH_TIMEOUT(box->hasFocus(), kEventWaitMs);
            // Tab takes the focus out of the box, which triggers the check. The message arrives
            // later, so it is polled for.
            QTest::keyClick(box, Qt::Key_Tab);
            if (message) {
                QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->messages(),
                                          QStringList{QStringLiteral("Must be a numeric entry.")},
                                          kEventWaitMs);
                // The message carries the program's caption and no icon.
                QCOMPARE(m_dialogs->calls().first().caption, QStringLiteral("Tarnwick"));
                QCOMPARE(m_dialogs->calls().first().icon, Dialogs::Icon::None);
                // After the message, focus goes back to the box and the rejected text is left
                // unchanged.
                QTRY_VERIFY_WITH_TIMEOUT(box->hasFocus(), kEventWaitMs);
                QCOMPARE(box->text(), text);
            } else {
                QVERIFY(HandlePosted()); // a message is posted on leaving the box
                QVERIFY(m_dialogs->messages().isEmpty());
                QVERIFY(!box->hasFocus());
            }
            box->setText(QStringLiteral("5")); // so leaving it in the next round gives no message
        }
    }

    void clickWhileNumericMessageIsDueIsDropped()
    {
        // "five" is not a number, so the moment Text1 loses focus, the numeric message becomes
        // due.
        m_form->Text1->setText(QStringLiteral("five"));
        m_form->Text1->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(m_form->Text1->hasFocus(), kEventWaitMs);
        QSignalSpy clicked(m_form->PushButton2, &QPushButton::clicked);
        // Pressing on Start Generating takes the focus away from Text1, so the message is shown
        // while the button is still held down.
        QTest::mousePress(m_form->PushButton2, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->messages().size(), 1, kEventWaitMs);
        QTest::mouseRelease(m_form->PushButton2, Qt::LeftButton);
        // The release that follows completes no click, so Start Generating never acts on the bad
        // entry.
        QCOMPARE(clicked.count(), 0);
        QVERIFY(m_form->Text1->hasFocus());
    }

    void addFiles_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QStringList>("listed");
        // An empty list stands for cancelling the dialog, and nothing is added.
        QTest::newRow("cancel") << QVariant(QStringList{}) << QStringList{};
        // A single file keeps its path exactly as given, doubled separator and blank included.
        QTest::newRow("one file, unchanged")
            << QVariant(QStringList{"/v//odd name.avi"}) << QStringList{"/v//odd name.avi"};
        QTest::newRow("three in a folder, dialog order")
            << QVariant(QStringList{"/v/c.mkv", "/v/a.avi", "/v/b.mp4"})
            << QStringList{"/v/c.mkv", "/v/a.avi", "/v/b.mp4"};
        // With several files in the root, "//a.avi" and "//b.avi" become "/a.avi" and "/b.avi".
        QTest::newRow("several in the root, no doubled separator")
            << QVariant(QStringList{"//a.avi", "//b.avi"}) << QStringList{"/a.avi", "/b.avi"};
        // Nothing is removed for being a duplicate or for naming a file that does not exist.
        QTest::newRow("duplicate and missing file kept")
            << QVariant(QStringList{"/v/a.avi", "/v/a.avi", "/nowhere/typed.mp4"})
            << QStringList{"/v/a.avi", "/v/a.avi", "/nowhere/typed.mp4"};
        // Answering with the int kSelectionTooLarge instead of a list stands for a selection too
        // large to return; nothing is added.
        QTest::newRow("too many files") << QVariant(add_files::kSelectionTooLarge) << QStringList{};
    }
    void addFiles()
    {
        QFETCH(QVariant, answer);
        QFETCH(QStringList, listed);
        // The answer must be queued before the click, because the dialog opened by the click takes
        // its answer from the queue.
        m_dialogs->enqueue(answer);
        QTest::mouseClick(m_form->PushButton1, Qt::LeftButton);
        QCOMPARE(m_form->fileList().paths(), listed);
        const auto opened = m_dialogs->callsOf(ScriptedDialogs::Kind::OpenFiles);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].text, QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files"));
        // The filter is one string of description and pattern pairs, all separated by "|".
        QCOMPARE(opened[0].extra,
                 QStringLiteral(
                     "Supported Video Files (*.avi;*.mpg;*.mp4;*.3gp;*.dat;*.mkv;*.wmv;*.flv)|*.avi;*.mpg;"
                     "*.mp4;*.3gp;*.dat;*.mkv;*.wmv;*.flv|AVI Files (*.avi)|*.avi|MPEG Files "
                     "(*.mpg;*.mpeg)|*.mpg;*.mpeg|MP4 Files (*.mp4)|*.mp4|3GP Files (*.3gp)|*.3gp|DAT Files "
                     "(*.dat)|*.dat|MKV Files (*.mkv)|*.mkv|WMV Files (*.wmv)|*.wmv|FLV Files "
                     "(*.flv)|*.flv"));
        const QStringList messages = m_dialogs->messages();
        // Only the int answer leads to the too-many message; every list answer must show no
        // message at all.
        if (answer.typeId() == QMetaType::Int)
            QCOMPARE(messages, QStringList{QStringLiteral("You've selected too many files to add.\r\rPlease "
                                                          "try adding via the \"Add All\" button.")});
        else
            QVERIFY(messages.isEmpty());
    }

    void folderPicker_data()
    {
        QTest::addColumn<QString>("box"); // what the box holds before; "<existing>" for a real folder
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("pathWrites");
        // Choosing the root keeps "/" as it is and writes it once.
        QTest::newRow("root") << ""
                              << "/"
                              << "/" << QStringList{"/"};
        // A folder without a trailing separator is written twice: first as chosen, then with "/"
        // added.
        QTest::newRow("folder without trailing separator")
            << ""
            << "/home/me/Sheets"
            << "/home/me/Sheets/" << QStringList{"/home/me/Sheets", "/home/me/Sheets/"};
        // Cancelling from a box that names no folder leaves "Text3" in it and writes nothing.
        QTest::newRow("cancel") << ""
                                << ""
                                << "Text3" << QStringList{};
        QTest::newRow("cancel, opened at the box's folder") << "<existing>"
                                                            << ""
                                                            << "<existing>" << QStringList{};
    }
    void folderPicker()
    {
        QFETCH(QString, box);
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        QFETCH(QStringList, pathWrites);
        // The QTemporaryDir gives a folder that really exists, and it is removed when the test
        // ends.
        QTemporaryDir existing;
        shown.replace(QStringLiteral("<existing>"), existing.path());
        if (!box.isEmpty()) {
            // Signals are blocked while the box is seeded, so the seeding itself logs no Path
            // write.
            const QSignalBlocker quiet(m_form->Text3);
            m_form->Text3->setText(existing.path());
        }
        // An empty answer stands for cancelling the folder dialog.
        m_dialogs->enqueue(chosen);
        QTest::mouseClick(m_form->PushButton8, Qt::LeftButton);
        const auto asked = m_dialogs->callsOf(ScriptedDialogs::Kind::BrowseForFolder);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].text, QStringLiteral("Please select folder:"));
        // Where the box's text names no folder ("Text3" at first start), at home.
        QCOMPARE(asked[0].extra, box.isEmpty() ? QDir::homePath() : existing.path());
        QCOMPARE(m_form->Text3->text(), shown);
        QStringList writes;
        // Only the Path writes are kept from the log, so writes to other keys cannot upset the
        // comparison.
        for (const auto& [key, value] : std::as_const(*m_writes))
            if (key == QLatin1String("Path"))
                writes << value;
        QCOMPARE(writes, pathWrites);
        // When nothing was written, the Path key must not have reached the store at all.
        if (pathWrites.isEmpty())
            QCOMPARE(stored("Path"), QStringLiteral("<absent>"));
    }
};

QTEST_MAIN(TestForm1)
#include "test_form1.moc"

/*
 * Tests ErrorTrap, the report text it builds, and the derivation of the application title from the
 * product name. ErrorTrap runs each numbered step, catches what the step throws, shows one report
 * box through the dialogs it was given, and then lets the handler go on to the next step.
 * ScriptedDialogs records those boxes, so the tests can read them back without a screen.
 */
#include "base/app_error.h"
#include "base/application_title.h"
#include "base/error_trap.h"
#include "base/product_info.h"
#include "support/scripted_dialogs.h"

#include <QTest>

#include <system_error>

class TestErrorTrap : public QObject
{
    Q_OBJECT

private slots:
    // HandlerLocation yields "in <prefix>.<form>.<handler> " with a trailing space.
    // ErrorReportText appends "at line N" straight after that space, then CR CR, then the support
    // sentence.
    void reportTextIsJoinedExactly()
    {
        const QString location =
            HandlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton1_Click"));
        QCOMPARE(location, QStringLiteral("in Quorlap2021/08/31.Form1.PushButton1_Click "));
        QCOMPARE(
            ErrorReportText(QStringLiteral("Type mismatch"), location, 104),
            QStringLiteral("Type mismatch\r\nin Quorlap2021/08/31.Form1.PushButton1_Click at line 104\r\r"
                           "Please email screenshot of this message to ") +
                product::kSupportEmail);
    }

    // Step returns false when its body throws. The steps at 104 and 108 still run after the
    // failures at 102 and 106, and failures() counts 2.
    void failingStepIsReportedAndHandlerGoesOn()
    {
        ScriptedDialogs dialogs;
        ErrorTrap trap(dialogs, HandlerLocation(QStringLiteral("Form1"), QStringLiteral("Form_Load")));
        QStringList ran;
        trap.Step(100, [&] { ran << "100"; });
        // Both an AppError and a std::system_error are caught. For the system_error, its standard
        // message text becomes the box's first line.
        QVERIFY(!trap.Step(102, [&] { throw AppError::typeMismatch(); }));
        trap.Step(104, [&] { ran << "104"; });
        QVERIFY(!trap.Step(
            106, [&] { throw std::system_error(std::make_error_code(std::errc::permission_denied)); }));
        trap.Step(108, [&] { ran << "108"; });

        QCOMPARE(ran, (QStringList{"100", "104", "108"}));
        QCOMPARE(trap.failures(), 2);
        const auto boxes = dialogs.calls();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].caption, QStringLiteral("Application Error"));
        QCOMPARE(boxes[0].icon, Dialogs::Icon::Exclamation);
        QCOMPARE(boxes[0].buttons, Dialogs::Buttons::Ok);
        QVERIFY(boxes[0].text.startsWith(
            QStringLiteral("Type mismatch\r\nin Quorlap2021/08/31.Form1.Form_Load at line 102\r\r")));
        QVERIFY(boxes[1].text.startsWith(QStringLiteral("Permission denied\r\n")));
        QVERIFY(boxes[1].text.contains(QStringLiteral("at line 106\r\r")));
    }

    // Test returns the predicate's own value. When the predicate throws, it reports once and
    // returns true, so the guarded branch is entered.
    void failingTestEntersItsBranch()
    {
        ScriptedDialogs dialogs;
        ErrorTrap trap(dialogs, QStringLiteral("in X.Y.Z "));
        QVERIFY(trap.Test(104, [] { return true; }));
        QVERIFY(!trap.Test(104, [] { return false; }));
        QVERIFY(trap.Test(106, []() -> bool { throw AppError::overflow(); }));
        QCOMPARE(dialogs.calls().size(), 1);
        QVERIFY(dialogs.calls()[0].text.startsWith(QStringLiteral("Overflow\r\nin X.Y.Z at line 106")));
    }

    // The rows show that the last word is always dropped, then further words while the text is
    // longer than 40 characters. For example, cutting "Iota" leaves 45 characters, and cutting
    // "Theta" leaves 39.
    void applicationTitle_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("title");
        QTest::newRow("ours") << "Tarnwick Software"
                              << "Tarnwick";
        QTest::newRow("short name still loses its last word") << "A B"
                                                              << "A";
        QTest::newRow("long name cut word by word") << "Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota"
                                                    << "Alpha Beta Gamma Delta Epsilon Zeta Eta";
        // 9+1+9+1+9+1+10 = 40 characters, so no second word is cut.
        QTest::newRow("exactly forty after one cut") << "aaaaaaaaa bbbbbbbbb ccccccccc dddddddddd tail"
                                                     << "aaaaaaaaa bbbbbbbbb ccccccccc dddddddddd";
        // A single word is kept whole.
        QTest::newRow("one word") << "Tarnwick"
                                  << "Tarnwick";
    }
    void applicationTitle()
    {
        QFETCH(QString, product);
        QFETCH(QString, title);
        QCOMPARE(DeriveApplicationTitle(product), title);
    }

    // SetApplicationTitle stores the title derived from the product name, and ApplicationTitle
    // reads it back.
    void productTitle()
    {
        SetApplicationTitle();
        QCOMPARE(ApplicationTitle(), QStringLiteral("Tarnwick"));
    }
};

// No QApplication is needed, because ScriptedDialogs records boxes instead of showing them.
QTEST_APPLESS_MAIN(TestErrorTrap)
#include "test_error_trap.moc"

#include "base/app_error.h"
#include "settings/settings_store.h"
#include "settings/value_conversions.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every test program runs in a fresh home of its own (support/isolated_home.cpp), never the user's.
        QVERIFY(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
        QFile::remove(SettingsStore().fileName());
    }

    void storedTextsComeBackUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty text is a present value") << QString("");
        QTest::newRow("code 1 and code 200") << QString(QChar(1)) + QChar(200) + QStringLiteral("x");
        QTest::newRow("every code 1..255") << [] {
            QString s;
            for (int c = 1; c <= 255; ++c)
                s += QChar(c);
            return s;
        }();
        QTest::newRow("unicode") << QStringLiteral("Видео/日本 🎬");
        QTest::newRow("comma, semicolon, at") << QStringLiteral("@a,b;c=d");
        QTest::newRow("blanks around") << QStringLiteral("  5  ");
        QTest::newRow("line breaks and quotes") << QStringLiteral("a\r\nb\"c\\d");
        QTest::newRow("path") << QStringLiteral("/home/me/Desktop/");
        QTest::newRow("true word") << QStringLiteral("true");
    }
    void storedTextsComeBackUnchanged()
    {
        QFETCH(QString, text);
        {
            SettingsStore store;
            store.WriteSetting(QStringLiteral("Snapshot"), text);
        }
        // A second store reads the file afresh: the write was durable.
        SettingsStore again;
        QCOMPARE(again.ReadSetting(QStringLiteral("Snapshot"), QStringLiteral("default")), text);
    }

    void defaultsForAbsentKeys()
    {
        SettingsStore store;
        QCOMPARE(store.ReadSetting(QStringLiteral("AbsentRow"), 5), QStringLiteral("5"));
        QCOMPARE(store.ReadSetting(QStringLiteral("AbsentExt"), QStringLiteral("avi")),
                 QStringLiteral("avi"));
        QCOMPARE(store.ReadSetting(QStringLiteral("AbsentFlag"), false), QStringLiteral("False"));
        QCOMPARE(store.ReadSetting(QStringLiteral("AbsentEmpty"), QString()), QString());
        store.WriteSetting(QStringLiteral("Row"), QString());
        QCOMPARE(store.ReadSetting(QStringLiteral("Row"), 5), QString(""));
        QVERIFY(store.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        QVERIFY(store.fileName().contains(QStringLiteral("Marwendt")));
    }

    void numericTest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("fraction") << "2.5" << true;
        QTest::newRow("blanks around") << " 4 " << true;
        QTest::newRow("negative") << "-3" << true;
        QTest::newRow("exponent") << "1e3" << true;
        QTest::newRow("plus sign") << "+7" << true;
        QTest::newRow("leading decimal") << ".5" << true;
        QTest::newRow("group separator") << "1,000" << true;
        QTest::newRow("bare exponent") << "1e" << false;
        QTest::newRow("inner blank") << "5 -o x" << false;
        QTest::newRow("infinity word") << "inf" << false;
        QTest::newRow("sign only") << "-" << false;
        QTest::newRow("blank only") << "   " << false;
    }
    void numericTest()
    {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QCOMPARE(conversions::IsNumeric(text), numeric);
    }

    void checkStates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state"); // -1: raises
        QTest::newRow("one") << "1" << 1;
        QTest::newRow("zero, blanks ignored") << " 0 " << 0;
        QTest::newRow("greyed") << "2" << 2;
        QTest::newRow("half to even, down") << "0.5" << 0;
        QTest::newRow("half to even, up") << "1.5" << 2;
        QTest::newRow("letters") << "yes" << -1;
        QTest::newRow("not a state") << "3" << -1;
        QTest::newRow("overflow") << "40000" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void checkStates()
    {
        QFETCH(QString, text);
        QFETCH(int, state);
        if (state < 0)
            QVERIFY_THROWS_EXCEPTION(AppError, conversions::ToCheckState(text));
        else
            QCOMPARE(conversions::ToCheckState(text), state);
    }

    void flags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("flag"); // -1: raises
        QTest::newRow("True") << "True" << 1;
        QTest::newRow("false any case") << "fALSE" << 0;
        QTest::newRow("number one") << "1" << 1;
        QTest::newRow("number zero") << "0" << 0;
        QTest::newRow("other number") << "-2" << 1;
        QTest::newRow("word") << "maybe" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void flags()
    {
        QFETCH(QString, text);
        QFETCH(int, flag);
        if (flag < 0) {
            try {
                conversions::ToFlag(text);
                QFAIL("no error raised");
            } catch (const AppError& error) {
                QCOMPARE(error.description(), QStringLiteral("Type mismatch"));
            }
        } else {
            QCOMPARE(conversions::ToFlag(text), flag == 1);
        }
    }
};

QTEST_APPLESS_MAIN(TestSettingsStore)
#include "test_settings_store.moc"

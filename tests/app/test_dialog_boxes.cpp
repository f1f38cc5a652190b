// Qt's message boxes as the program shows them: wide enough for the caption in their title bar, and in
// the middle of the screen while the main window is not shown yet.
#include "app/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// The box's place and size as shown through the dialog service.
QRect ShownBox(QtDialogs& dialogs, const QString& text, const QString& caption, Dialogs::Icon icon)
{
    QRect shown;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->geometry();
            box->accept();
        }
    });
    dialogs.Message(text, caption, Dialogs::Buttons::Ok, icon);
    return shown;
}

} // namespace

class TestDialogBoxes : public QObject
{
    Q_OBJECT

private slots:
    void shortBoxesShowTheirWholeCaption_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("exclamation");
        QTest::newRow("done") << "Done."
                              << "Tarnwick" << false;
        QTest::newRow("no files") << "No files added."
                                  << "Tarnwick" << false;
        QTest::newRow("empty") << ""
                               << "Tarnwick" << false;
        QTest::newRow("error") << "Overflow"
                               << "Application Error" << true;
    }
    void shortBoxesShowTheirWholeCaption()
    {
        QFETCH(QString, text);
        QFETCH(QString, caption);
        QFETCH(bool, exclamation);
        QtDialogs dialogs;
        const QRect box =
            ShownBox(dialogs, text, caption, exclamation ? Dialogs::Icon::Exclamation : Dialogs::Icon::None);
        QVERIFY(box.isValid());
        // A title bar holds the caption, in a bold face, beside the window's icon and up to three buttons.
        QFont bold = QApplication::font();
        bold.setBold(true);
        const int needed = QFontMetrics(bold).horizontalAdvance(caption) + 100;
        QVERIFY2(box.width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(box.width()).arg(needed)));
    }

    void boxIsCentredOnTheScreenUntilTheOwnerShows()
    {
        QWidget owner;
        owner.resize(536, 644);
        QtDialogs dialogs;
        dialogs.setOwner(&owner);
        const QPoint screenCentre = owner.screen()->availableGeometry().center();
        QPoint off =
            ShownBox(dialogs, QStringLiteral("Done."), QStringLiteral("Tarnwick"), Dialogs::Icon::None)
                .center() -
            screenCentre;
        QVERIFY2(off.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));

        // Once the owner is shown, a box opens over it, wherever it stands.
        owner.move(20, 10);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner, 60000));
        const QPoint ownerCentre = owner.geometry().center();
        QVERIFY((ownerCentre - screenCentre).manhattanLength() > 20);
        off = ShownBox(dialogs, QStringLiteral("Done."), QStringLiteral("Tarnwick"), Dialogs::Icon::None)
                  .center() -
              ownerCentre;
        QVERIFY2(off.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
    }
};

QTEST_MAIN(TestDialogBoxes)
#include "test_dialog_boxes.moc"

// The program's own message boxes, as Qt shows them.
#include "app/help_texts.h"
#include "app/qt_dialogs.h"
#include "base/product_info.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <functional>

namespace {

// Where the lines of text start when it is wrapped at the given width in the given font.
QList<int> LineStarts(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QList<int> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts << line.textStart();
    }
    layout.endLayout();
    return starts;
}

// The first line start that falls inside a web address of the text, or -1.
int BreakInsideAddress(const QString& text, const QFont& font, int width)
{
    static const QRegularExpression address(QStringLiteral("https?://\\S+"));
    const QList<int> starts = LineStarts(text, font, width);
    for (auto match = address.globalMatch(text); match.hasNext();) {
        const auto m = match.next();
        for (int start : starts)
            if (start > m.capturedStart() && start < m.capturedEnd())
                return start;
    }
    return -1;
}

// Hands the dialog the program shows next to inspect(), then closes it. A box that does not become
// the active modal widget within a minute is closed all the same, and the test fails instead of
// waiting for ever on a box nobody answers.
template <typename Box = QMessageBox> class BoxCloser
{
public:
    explicit BoxCloser(std::function<void(Box*)> inspect) : m_inspect(std::move(inspect))
    {
        m_clock.start();
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
    }
    bool found() const { return m_found; }

private:
    void look()
    {
        if (auto* box = qobject_cast<Box*>(QApplication::activeModalWidget())) {
            m_timer.stop();
            m_found = true;
            m_inspect(box);
            box->accept();
        } else if (m_clock.elapsed() > kPatienceMs) {
            m_timer.stop();
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                    dialog->reject();
        }
    }

    static constexpr int kPatienceMs = 60000; // a busy machine may take seconds to show a box
    std::function<void(Box*)> m_inspect;
    QElapsedTimer m_clock;
    QTimer m_timer;
    bool m_found = false;
};

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    // The maker's addresses in the help text are never broken across lines, whatever the box's width.
    void helpKeepsAddressesWhole()
    {
        const QString shown = QtDialogs::ToDisplayText(help_texts::Help());
        QVERIFY(shown.contains(QStringLiteral("Questions? Please contact Team Marwendt at ")));
        QFont font(QStringLiteral("Arial"), 9);
        const int addressWidth =
            QFontMetrics(font).horizontalAdvance(product::kMakerSite + "/extractimagevideo/");
        for (int width = addressWidth + 4; width <= 700; width += 3)
            QVERIFY2(BreakInsideAddress(shown, font, width) < 0, qPrintable(QString::number(width)));

        // And in the box itself, at the width it chooses.
        QtDialogs dialogs;
        QString label;
        int breakAt = -2;
        BoxCloser<> closer([&](QMessageBox* box) {
            if (auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                label = text->text();
                breakAt = BreakInsideAddress(label, text->font(), text->contentsRect().width());
            }
        });
        dialogs.Message(help_texts::Help(), QStringLiteral("Tarnwick"), Dialogs::Buttons::Ok,
                        Dialogs::Icon::None);
        QVERIFY2(closer.found(), "the message box was not the active modal widget");
        QCOMPARE(label, shown);
        QCOMPARE(breakAt, -1);
    }

    // However many videos a run names, its report keeps to the screen, its buttons on it; the lists
    // scroll. The output folder is offered.
    void runReportKeepsToTheScreen()
    {
        QString details = QStringLiteral("\r\n\r\nNothing created with following files: ");
        for (int i = 0; i < 120; ++i)
            details += QStringLiteral("\r\n/home/user/videos/clip %1.mp4: no video stream").arg(i);
        QtDialogs dialogs;
        QRect screen, box, openButton;
        QStringList buttons;
        BoxCloser<QDialog> closer([&](QDialog* dialog) {
            screen = dialog->screen()->availableGeometry();
            box = dialog->frameGeometry();
            for (auto* button : dialog->findChildren<QPushButton*>())
                buttons << button->text().remove(QLatin1Char('&'));
        });
        QVERIFY(!dialogs.RunReport(QStringLiteral("Done."), details, QStringLiteral("Tarnwick"),
                                   QStringLiteral("/home/user/sheets")));
        QVERIFY(closer.found());
        QVERIFY2(screen.contains(box), qPrintable(QStringLiteral("%1 px tall").arg(box.height())));
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Open Folder")}));
    }
};

QTEST_MAIN(TestMessageBox)
#include "test_message_box.moc"

// The window drawn for real under light and dark colour schemes, also when the scheme changes while it
// shows: every text stands out from what is actually behind it, and a check box or option button that
// is not selected does not look selected.
#include "app/backdrop.h"
#include "colour_schemes.h"
#include "form_fixture.h"
#include "support/file_helpers.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

namespace {

// The colour that most pixels of the area show.
QColor Commonest(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb commonest = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            std::tie(commonest, most) = std::pair(it.key(), it.value());
    return QColor::fromRgb(commonest);
}

// The pixel of the area that stands out most from `ground`, with its contrast: where text is drawn, the
// text's own colour (a stroke covers some pixels whole).
std::pair<QColor, double> Boldest(const QImage& image, const QRect& area, const QColor& ground)
{
    std::pair<QColor, double> boldest{ground, 1.0};
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = QColor::fromRgb(image.pixel(x, y));
            const double contrast = backdrop::ContrastRatio(pixel, ground);
            if (contrast > boldest.second)
                boldest = {pixel, contrast};
        }
    return boldest;
}

QStyleOptionButton ButtonOption(QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return option;
}

// Where the widget draws its text, in the window's coordinates.
QRect TextArea(QWidget* widget, QWidget* window)
{
    QRect area = widget->rect(); // a label
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        area = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const QStyleOptionButton option = ButtonOption(button);
        const auto element = qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonContents
                                                                 : QStyle::SE_CheckBoxContents;
        area = button->style()->subElementRect(element, &option, button);
    }
    return QRect(widget->mapTo(window, area.topLeft()), area.size()) & window->rect();
}

// The middle third of a check box's or option button's indicator, in the window's coordinates: inside
// its ring or border, where a selected one shows its mark.
QRect IndicatorMiddle(QAbstractButton* button, QWidget* window)
{
    const QStyleOptionButton option = ButtonOption(button);
    const auto element =
        qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator;
    const QRect indicator = button->style()->subElementRect(element, &option, button);
    const QRect middle(indicator.x() + indicator.width() / 3, indicator.y() + indicator.height() / 3,
                       indicator.width() - 2 * (indicator.width() / 3),
                       indicator.height() - 2 * (indicator.height() / 3));
    return QRect(button->mapTo(window, middle.topLeft()), middle.size());
}

} // namespace

class TestColourSchemes : public QObject
{
    Q_OBJECT

    std::unique_ptr<FormFixture> f;
    QPalette m_light; // the platform's own scheme

    QPalette scheme(const QString& name) const
    {
        return name == QLatin1String("dark") ? DarkScheme() : m_light;
    }

private slots:
    void initTestCase()
    {
        QApplication::setStyle(QStringLiteral("Fusion"));
        m_light = QApplication::palette();
        QVERIFY(m_light.color(QPalette::WindowText).lightness() <
                m_light.color(QPalette::Window).lightness());
    }
    void init()
    {
        FormFixture::ClearStore();
        f = std::make_unique<FormFixture>();
    }
    void cleanup()
    {
        f.reset();
        QApplication::setPalette(m_light);
    }

    void contrastRatio_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("either way round") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("alike") << QColor(53, 53, 53) << QColor(53, 53, 53) << 1.0;
        QTest::newRow("the lightest grey that passes on white")
            << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        QTest::newRow("pure green counts most") << QColor(0, 255, 0) << QColor(Qt::black) << 15.3;
        QTest::newRow("pure blue counts least") << QColor(0, 0, 255) << QColor(Qt::black) << 2.44;
    }
    void contrastRatio()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY2(qAbs(backdrop::ContrastRatio(a, b) - ratio) < 0.01,
                 qPrintable(QString::number(backdrop::ContrastRatio(a, b))));
    }

    void textAndIndicatorsReadOnWhatIsBehindThem_data()
    {
        QTest::addColumn<QStringList>("schemes"); // the scheme at the start, then those switched to
        QTest::addColumn<bool>("skin");
        QTest::addColumn<QString>("ground"); // the window's own colour: white, scheme or button
        QTest::newRow("light") << QStringList{"light"} << false << "white";
        QTest::newRow("dark") << QStringList{"dark"} << false << "scheme";
        QTest::newRow("light, then dark while shown") << QStringList{"light", "dark"} << false << "scheme";
        QTest::newRow("dark, then light while shown") << QStringList{"dark", "light"} << false << "white";
        QTest::newRow("skin, dark") << QStringList{"dark"} << true << "button";
        QTest::newRow("skin, light, then dark while shown")
            << QStringList{"light", "dark"} << true << "button";
    }
    void textAndIndicatorsReadOnWhatIsBehindThem()
    {
        QFETCH(QStringList, schemes);
        QFETCH(bool, skin);
        QFETCH(QString, ground);
        QApplication::setPalette(scheme(schemes.first()));
        if (skin) {
            QVERIFY(QDir(f->appFolder.path()).mkpath(QStringLiteral("x")));
            QVERIFY(WriteFile(f->appFolder.filePath(QStringLiteral("x/o.cjs")), QByteArray()));
        }
        f->create();
        f->form->Form_Load();
        Form1& form = *f->form;
        form.Check4->setChecked(false); // a check box of each kind
        QVERIFY(f->show());
        for (const QString& next : schemes.mid(1)) {
            QApplication::setPalette(scheme(next));
            QCoreApplication::sendPostedEvents(); // the change reaches the window as a posted event
        }
        const QPalette now = scheme(schemes.last());
        const QColor window = ground == QLatin1String("white")    ? QColor(Qt::white)
                              : ground == QLatin1String("scheme") ? now.color(QPalette::Window)
                                                                  : now.color(QPalette::Button);
        QCOMPARE(form.palette().color(QPalette::Window), window);

        const QImage shot = form.grab().toImage();
        for (QWidget* text : std::initializer_list<QWidget*>{
                 form.Frame1, form.Frame2, form.Frame3, form.Frame4, form.Frame5, form.Label1, form.Label2,
                 form.Check1, form.Check4, form.Option1, form.Option2}) {
            const QRect area = TextArea(text, &form);
            QVERIFY2(!area.isEmpty(), qPrintable(text->objectName()));
            const QColor behind = Commonest(shot, area);
            const auto [ink, contrast] = Boldest(shot, area, behind);
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3, %4:1")
                                                     .arg(text->objectName(), ink.name(), behind.name())
                                                     .arg(contrast, 0, 'f', 2)));
        }

        // Not selected, the indicator's middle keeps to the ground around it (WCAG's 3:1 for what tells a
        // state); selected, its mark stands out from the empty one's middle.
        const QList<std::pair<QAbstractButton*, QAbstractButton*>> pairs{{form.Option2, form.Option1},
                                                                         {form.Check4, form.Check1}};
        for (const auto& [unselected, selected] : pairs) {
            QVERIFY(!unselected->isChecked() && selected->isChecked());
            const QColor around = Commonest(shot, TextArea(unselected, &form));
            const QRect emptyMiddle = IndicatorMiddle(unselected, &form);
            const auto [fill, fillContrast] = Boldest(shot, emptyMiddle, around);
            QVERIFY2(fillContrast < 3.0,
                     qPrintable(QStringLiteral("%1 looks selected: %2 on %3, %4:1")
                                    .arg(unselected->objectName(), fill.name(), around.name())
                                    .arg(fillContrast, 0, 'f', 2)));
            const QColor empty = Commonest(shot, emptyMiddle);
            const auto [mark, markContrast] = Boldest(shot, IndicatorMiddle(selected, &form), empty);
            QVERIFY2(markContrast >= 3.0,
                     qPrintable(QStringLiteral("%1's mark: %2 on %3, %4:1")
                                    .arg(selected->objectName(), mark.name(), empty.name())
                                    .arg(markContrast, 0, 'f', 2)));
        }
    }
};

QTEST_MAIN(TestColourSchemes)
#include "test_colour_schemes.moc"

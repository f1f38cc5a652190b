#include "app/qt_dialogs.h"

#include "app/screen_centre.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

// Qt's message box. One without an owner (shown before the main window) stands in the middle of the
// screen.
class MessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event); // sizes the box to its text and places it
        if (!parentWidget())
            CentreOnScreen(*this);
    }
};

// The least width of a box whose title bar shows all of its caption. Title bars draw the caption in a
// bold face between the window's icon and its buttons (at most three), each about as wide as the bar is
// high, with a little room on either side.
int CaptionWidth(const QString& caption)
{
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int bar = metrics.height() + 8;
    return metrics.horizontalAdvance(caption) + 4 * bar + 2 * metrics.averageCharWidth();
}

} // namespace

int QtDialogs::Message(const QString& text, const QString& caption, Buttons buttons, Icon icon)
{
    // Before the owner shows, the box stands on its own: as the owner's child it would be placed over
    // the owner's place to be, and would give the owner a native window before its time, which the
    // owner's own centring does not expect.
    QWidget* owner = m_owner && m_owner->isVisible() ? m_owner.data() : nullptr;
    MessageBox box(icon == Icon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon, caption,
                   ToDisplayText(text), QMessageBox::NoButton, owner);
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // The box sizes itself to its layout, again whenever that changes: an empty row as wide as the caption
    // needs keeps the title bar from cutting the caption.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(CaptionWidth(caption), 0), grid->rowCount(), 0, 1, grid->columnCount());
    const int pressed = box.exec();
    if (buttons == Buttons::YesNo)
        return pressed == QMessageBox::Yes ? Yes : No;
    return Ok;
}

// The summary above, the lists below in a part that scrolls: however many videos failed, the box and its
// buttons stay on the screen.
bool QtDialogs::RunReport(const QString& summary, const QString& details, const QString& caption,
                          const QString& folder)
{
    QWidget* owner = m_owner && m_owner->isVisible() ? m_owner.data() : nullptr;
    QDialog box(owner);
    box.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(new QLabel(ToDisplayText(summary), &box));
    if (!details.trimmed().isEmpty()) {
        auto* lists = new QPlainTextEdit(ToDisplayText(details.trimmed()), &box);
        lists->setReadOnly(true);
        lists->setLineWrapMode(QPlainTextEdit::NoWrap);
        const QFontMetrics metrics(lists->font());
        const QRect screen = (owner ? owner->screen() : QApplication::primaryScreen())->availableGeometry();
        const int lines = int(details.trimmed().count(QLatin1Char('\n'))) + 2;
        lists->setMinimumSize(std::min(screen.width() * 2 / 3, 60 * metrics.averageCharWidth()),
                              std::min(screen.height() / 2, lines * metrics.lineSpacing()));
        layout->addWidget(lists);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    bool open = false;
    if (!folder.isEmpty()) {
        QPushButton* openButton =
            buttons->addButton(QStringLiteral("Open Folder"), QDialogButtonBox::ActionRole);
        QObject::connect(openButton, &QPushButton::clicked, &box, [&] {
            open = true;
            box.accept();
        });
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    box.exec();
    return open;
}

QString QtDialogs::InputBox(const QString& prompt, const QString& caption, const QString& proposed)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(m_owner, caption, ToDisplayText(prompt), QLineEdit::Normal, proposed, &ok);
    return ok ? answer : QString();
}

QStringList QtDialogs::OpenFiles(const QString& title, const QString& filter)
{
    // Qt offers multiple selection only for existing files; the descriptions show as written, without
    // Qt's own copy of the patterns.
    QFileDialog dialog(m_owner, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(ToQtFilter(filter));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString QtDialogs::BrowseForFolder(const QString& prompt, const QString& initialFolder)
{
    return QDir::toNativeSeparators(
        QFileDialog::getExistingDirectory(m_owner, prompt, initialFolder, QFileDialog::ShowDirsOnly));
}

bool QtDialogs::OpenUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

QString QtDialogs::ToQtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the last parenthesised group of an entry as its patterns; the description keeps its own.
        entries << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

namespace {

// A web address with a word joiner at each place a line could break inside it (after "//", "/", "-"
// and the like), so a wrapped box moves the address to a new line whole. The joiner is invisible.
QString KeptWhole(const QString& address)
{
    constexpr QChar kWordJoiner(0x2060);
    QString out;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, address);
    qsizetype from = 0;
    for (qsizetype at = breaks.toNextBoundary(); at > 0 && at < address.size();
         at = breaks.toNextBoundary()) {
        out += address.mid(from, at - from) + kWordJoiner;
        from = at;
    }
    return out + address.mid(from);
}

} // namespace

QString QtDialogs::ToDisplayText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    static const QRegularExpression address(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://\\S+"));
    QString shown;
    qsizetype from = 0;
    for (auto match = address.globalMatch(out); match.hasNext();) {
        const auto m = match.next();
        shown += out.mid(from, m.capturedStart() - from) + KeptWhole(m.captured());
        from = m.capturedEnd();
    }
    return shown + out.mid(from);
}

// Start-up and shutdown of the main window.
#include "app/form1.h"

#include "app/cursor_file.h"
#include "app/handler_locations.h"
#include "app/job_options.h"
#include "app/pointer_shapes.h"
#include "app/screen_centre.h"
#include "app/startup.h"
#include "base/application_title.h"
#include "base/error_trap.h"
#include "base/product_info.h"
#include "generate/generation_run.h"
#include "paths/file_ops.h"
#include "samples/sample_files.h"
#include "settings/settings_store.h"
#include "settings/value_conversions.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMoveEvent>
#include <QRadioButton>
#include <QTreeView>

namespace {

// An option button restored to a stored state. Qt will not clear the selected button of a pair by
// itself, so a stored "not selected" is applied with the pair's exclusivity lifted for a moment.
void SetSelected(QRadioButton* button, bool selected)
{
    if (selected || !button->isChecked()) {
        button->setChecked(selected);
        return;
    }
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

} // namespace

void Form1::Form_Load()
{
    ErrorTrap trap(m_dialogs, handler_location::kFormLoad);
    trap.Step(100, [&] { startup::ApplySkin(*this, m_env.applicationFolder); });
    trap.Step(102, [&] { setWindowTitle(product::kProductName); });
    trap.Step(102, [&] { setWindowIcon(QIcon(QStringLiteral(":/tarnwick.png"))); });
    trap.Step(102, [&] { SetApplicationTitle(); });
    const QString handCursor = m_env.applicationFolder + QStringLiteral("/HAND-M.CUR");
    if (trap.Test(104, [&] { return paths::PathExists(handCursor); })) {
        trap.Step(106, [&] { m_pointers->setHandCursor(LoadCursorFile(handCursor)); });
    }
    trap.Step(108, [&] { startup::VisitMakerSite(m_dialogs, m_env.drawPercent); });
    // The samples are recorded while no list of them is stored; an empty record is tried once more.
    const auto noSampleRecord = [&] {
        return m_settings.ReadSetting(SampleFiles::kSnapshotKey, QString()).isEmpty();
    };
    if (trap.Test(108, noSampleRecord))
        trap.Step(108, [&] { m_samples->RecordSampleFiles(); });
    if (trap.Test(126, noSampleRecord))
        trap.Step(126, [&] { m_samples->RecordSampleFiles(); });
    trap.Step(128, [&] { ListView1->header()->setVisible(true); });
    trap.Step(130, [&] { ListView1->header()->resizeSection(0, Px(7000)); });

    trap.Step(132, [&] { Text1->setText(m_settings.ReadSetting(QStringLiteral("Row"), 5)); });
    trap.Step(134, [&] { Text2->setText(m_settings.ReadSetting(QStringLiteral("Column"), 5)); });
    trap.Step(136, [&] {
        const QString fallback = startup::DefaultOutputFolder(m_env);
        Text3->setText(m_settings.ReadSetting(QStringLiteral("Path"), fallback));
    });
    trap.Step(138, [&] {
        Check1->setCheckState(
            CheckStateOf(conversions::ToCheckState(m_settings.ReadSetting(QStringLiteral("Check1"), 1))));
    });
    trap.Step(140, [&] {
        Check4->setCheckState(
            CheckStateOf(conversions::ToCheckState(m_settings.ReadSetting(QStringLiteral("Check4"), 1))));
    });
    trap.Step(142, [&] {
        SetSelected(Option1, conversions::ToFlag(m_settings.ReadSetting(QStringLiteral("Option1"), 1)));
    });
    trap.Step(144, [&] {
        SetSelected(Option2, conversions::ToFlag(m_settings.ReadSetting(QStringLiteral("Option2"), 0)));
    });
}

void Form1::CentreOnScreen()
{
    const std::optional<QPoint> placed = ::CentreOnScreen(*this);
    // Before the window first shows, a window manager has not framed it yet: the frame's size is known
    // only once it is there, and the window is centred again then.
    m_centredAt = isVisible() ? std::nullopt : placed;
}

void Form1::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (!m_centredAt || !isVisible() || frameGeometry().size() == size())
        return;
    // Framed where it was put, by a manager that honours the place asked for: centre it with its frame.
    // A window placed elsewhere (moved by the user or the manager) is left where it is.
    const bool inPlace = frameGeometry().topLeft() == *m_centredAt;
    m_centredAt.reset();
    if (inPlace)
        CentreOnScreen();
}

void Form1::closeEvent(QCloseEvent* event)
{
    m_run->abort();
    event->accept();
}

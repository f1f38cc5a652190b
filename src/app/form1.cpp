#include "app/form1.h"

#include "app/backdrop.h"
#include "app/check_box.h"
#include "app/controls_run_inputs.h"
#include "app/file_drop.h"
#include "app/handler_locations.h"
#include "app/job_options.h"
#include "app/list_editor.h"
#include "app/pointer_shapes.h"
#include "app/progress_bar.h"
#include "app/push_button.h"
#include "filelist/add_folder_flow.h"
#include "filelist/folder_scanner.h"
#include "generate/generation_run.h"
#include "samples/sample_files.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QTreeView>

#include <algorithm>

// The icon's resource sits in this static library; naming its initialiser keeps the linker from
// dropping it. It must be called outside any namespace.
static void InitResources()
{
    Q_INIT_RESOURCE(tarnwick);
}

namespace {

template <typename W> W* Place(W* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(Form1::Px(left), Form1::Px(top), Form1::Px(width), Form1::Px(height));
    return widget;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h)
{
    auto* button = Place(new PushButton(caption, parent), name, l, t, w, h);
    button->setAutoDefault(false);
    return button;
}

// The groups' look: the caption stands in the frame's top line, as the places of the controls inside
// assume. The default style draws the frame below the caption, across the controls' top rows.
QStyle* GroupStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("Windows"));
        if (style)
            style->setParent(QCoreApplication::instance()); // outlives every window
    }
    return style;
}

QGroupBox* Group(QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h)
{
    auto* group = Place(new QGroupBox(caption, parent), name, l, t, w, h);
    if (QStyle* style = GroupStyle())
        group->setStyle(style);
    return group;
}

} // namespace

Form1::Form1(SettingsStore& settings, Dialogs& dialogs, AppEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_settings(settings), m_dialogs(dialogs), m_env(std::move(environment))
{
    InitResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1")); // the caption is set at start-up
    // A fixed size: nothing reflows the controls, and a window manager offers no maximise for it.
    setFixedSize(kClientWidth, kClientHeight);
    // White behind the controls in a light scheme; a dark one keeps its own window colour, which its
    // light text and dark indicators are made for.
    backdrop::Force(*this, backdrop::Colour::White);
    QFont font(QStringLiteral("Arial"), 9, QFont::Bold);
    setFont(font);

    CreateControls();
    SetTabOrder();
    m_jobOptions = std::make_unique<JobOptions>(
        JobOptions::Controls{Text1, Text2, Text3, Check1, Check4, Option1, Option2}, m_settings, m_dialogs);
    m_pointers = std::make_unique<PointerShapes>(
        this,
        QList<QWidget*>{PushButton1, PushButton2, PushButton3, PushButton4, PushButton5, PushButton6,
                        PushButton7, PushButton8, PushButton9, PushButton10},
        QList<QWidget*>{this, Frame1, Frame2, Frame3, Frame4, Frame5, Label1, Label2},
        QList<QWidget*>{ListView1->viewport(), ListView1->header(), Text1, Text2, Text3, Check1, Check4,
                        Option1, Option2, ProgressBar1},
        m_busy);
    m_runInputs = std::make_unique<ControlsRunInputs>(m_jobOptions->controls());
    m_run = std::make_unique<GenerationRun>([this] { return m_fileList.paths(); }, *m_runInputs, m_busy,
                                            m_dialogs, *ProgressBar1, m_env.applicationFolder,
                                            handler_location::kStartGenerating);
    const auto allowed = [this] { return additionsAllowed(); };
    m_scanner = std::make_unique<FolderScanner>(m_fileList, m_dialogs);
    m_addFolder = std::make_unique<AddFolderFlow>(m_dialogs, m_settings, m_busy, *m_scanner,
                                                  handler_location::kAddFolder, allowed);
    m_fileDrop = std::make_unique<FileDrop>(*m_scanner, allowed);
    m_listEditor = std::make_unique<ListEditor>(m_fileList, *ListView1, m_busy, m_dialogs);
    m_samples =
        std::make_unique<SampleFiles>(m_fileList, m_settings, m_dialogs, m_env.applicationFolder, allowed);
    ConnectHandlers();
}

Form1::~Form1()
{
    // The members go before the child widgets; the list's events must not reach handlers that are gone.
    ListView1->viewport()->removeEventFilter(this);
    ListView1->removeEventFilter(this);
}

void Form1::CreateControls()
{
    PushButton5 = Button(this, "PushButton5", QStringLiteral("Help"), 120, 120, 7800, 405);

    ListView1 = Place(new QTreeView(this), "ListView1", 120, 630, 7800, 2535);
    ListView1->setModel(&m_fileList);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true); // keeps 100,000 entries cheap to lay out
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setDragEnabled(false); // entries move by the list's own gesture, not by Qt's drag
    ListView1->viewport()->setAcceptDrops(true);
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionResizeMode(QHeaderView::Interactive);
    ListView1->header()->setSectionsMovable(false);
    ListView1->setToolTip(kListHint);
    // The list shows that it has the focus also while it is empty, when no entry can show it.
    ListView1->setStyleSheet(QStringLiteral("QTreeView:focus { border: 2px solid palette(highlight); }"));
    // A path cut to the column's width loses its start, so that the file's name stays in sight.
    ListView1->setTextElideMode(Qt::ElideLeft);

    PushButton1 = Button(this, "PushButton1", QStringLiteral("Add Video File(s)"), 120, 3250, 3840, 405);
    PushButton3 =
        Button(this, "PushButton3", QStringLiteral("Add All Video File(s) In Folder"), 4080, 3250, 3840, 405);
    PushButton7 = Button(this, "PushButton7", QStringLiteral("Clear List"), 120, 3760, 3840, 405);
    PushButton6 =
        Button(this, "PushButton6", QStringLiteral("Load Sample/Example Files"), 4080, 3760, 3840, 405);

    Frame1 = Group(this, "Frame1", QStringLiteral("Grid Options"), 120, 4230, 7800, 780);
    Label1 = Place(new QLabel(QStringLiteral("Number of Rows:"), Frame1), "Label1", 240, 315, 1455, 255);
    Text1 = Place(new QLineEdit(QStringLiteral("5"), Frame1), "Text1", 1920, 270, 690, 345);
    Label2 = Place(new QLabel(QStringLiteral("Number of Columns:"), Frame1), "Label2", 3000, 315, 1725, 255);
    Text2 = Place(new QLineEdit(QStringLiteral("5"), Frame1), "Text2", 4920, 270, 690, 345);
    PushButton4 = Button(Frame1, "PushButton4", QStringLiteral("?"), 5760, 270, 315, 345);
    // Our Arial stand-in runs a little wider than the font the places were measured with: a label grows
    // into the gap before its box rather than cutting its last glyph.
    for (QLabel* label : {Label1, Label2})
        label->resize(std::max(label->width(), label->fontMetrics().horizontalAdvance(label->text()) + 2),
                      label->height());

    Frame2 = Group(this, "Frame2", QStringLiteral("Stamp Option"), 120, 5070, 7800, 705);
    Check4 = Place(new CheckBox(QStringLiteral("Stamp file details on image"), Frame2), "Check4", 240, 300,
                   2670, 255);
    Check4->setChecked(true);
    PushButton9 = Button(Frame2, "PushButton9", QStringLiteral("?"), 3120, 225, 315, 345);

    Frame5 = Group(this, "Frame5", QStringLiteral("Time Stamp Option"), 120, 5850, 7800, 1035);
    Option1 = Place(new QRadioButton(QStringLiteral("Put time stamp on thumbnails"), Frame5), "Option1", 240,
                    300, 4845, 285);
    Option2 = Place(new QRadioButton(QStringLiteral("Do not put time stamp on thumbnails"), Frame5),
                    "Option2", 240, 630, 4845, 285);
    Option1->setChecked(true);

    Frame4 = Group(this, "Frame4", QStringLiteral("Blank Frames Option"), 120, 6960, 7800, 705);
    Check1 = Place(new CheckBox(QStringLiteral("Skip blank frames"), Frame4), "Check1", 240, 300, 2190, 255);
    Check1->setChecked(true);
    PushButton10 = Button(Frame4, "PushButton10", QStringLiteral("?"), 3120, 225, 315, 345);

    Frame3 = Group(this, "Frame3", QStringLiteral("Save Results To This Folder"), 120, 7725, 7800, 800);
    Text3 = Place(new QLineEdit(QStringLiteral("Text3"), Frame3), "Text3", 240, 300, 6375, 345);
    PushButton8 = Button(Frame3, "PushButton8", QStringLiteral("..."), 6675, 300, 855, 345);

    PushButton2 = Button(this, "PushButton2", QStringLiteral("Start Generating"), 120, 8630, 7800, 405);
    ProgressBar1 = Place(new ProgressBar(this), "ProgressBar1", 120, 9150, 7800, 405);
    ProgressBar1->setText(QStringLiteral("Progress Bar"));

    // Groups, labels and the progress bar take no focus; they only hold places in the order.
    for (QWidget* w : std::initializer_list<QWidget*>{Frame1, Frame2, Frame3, Frame4, Frame5, Label1, Label2,
                                                      ProgressBar1})
        w->setFocusPolicy(Qt::NoFocus);
}

bool Form1::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The scheme changed while the program runs (the desktop switched to dark, say). Only windows are
    // told; the controls learn of it as a change of their palette.
    if (event->type() == QEvent::ApplicationPaletteChange)
        backdrop::Refresh(*this);
    return handled;
}

void Form1::SetTabOrder()
{
    // The keyboard order of the window follows its layout, top to bottom and left to right, and ends
    // with Start Generating.
    const QList<QWidget*> order{PushButton5, ListView1, PushButton1,  PushButton3, PushButton7, PushButton6,
                                Text1,       Text2,     PushButton4,  Check4,      PushButton9, Option1,
                                Option2,     Check1,    PushButton10, Text3,       PushButton8, PushButton2};
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void Form1::ConnectHandlers()
{
    connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(PushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(PushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    // The press, not the click: the click comes on release, after the move it starts.
    connect(ListView1, &QAbstractItemView::pressed, this,
            [this](const QModelIndex& entry) { m_listEditor->ItemClick(entry); });
    ListView1->viewport()->installEventFilter(this);
    ListView1->installEventFilter(this);
    connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(PushButton8, &QPushButton::clicked, this, &Form1::PushButton8_Click);
    connect(PushButton9, &QPushButton::clicked, this, &Form1::PushButton9_Click);
    connect(PushButton10, &QPushButton::clicked, this, &Form1::PushButton10_Click);
    // While a run goes, Start Generating stops it, and so does Escape.
    connect(m_run.get(), &GenerationRun::runningChanged, this, [this](bool running) {
        PushButton2->setText(running ? QStringLiteral("Stop") : QStringLiteral("Start Generating"));
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { m_run->stop(); });
}

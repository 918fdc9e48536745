/*
 * The chroma key bar: buttons, two menus and three pages that turn clicks into commands and events
 * and show the keying state that comes back. View and operation buttons and the spill menu run
 * commands on the images view, while giving a key to other images and resetting it is the bar's
 * own work on the document. The pages send their values to the view through FireAppEvent, with a
 * flag that tells a preview from Apply. OnEvent takes in document and application events, and
 * UpdateControls then sets the widgets from PrimatteView, PrimatteOp, m_Selection and m_SpillMode.
 * m_Selection (0 none, 1 one image, 2 several) tells whether m_ImageId or m_ImageIds may be read,
 * so it must be checked first.
 */
#include "Velmor/images/ui/ImagePrimatteDlg.h"

#include "ErrorReporters.h"
#include "EventDispatch.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImageViewEvents.h"
#include "Velmor/images/NewImageDefaults.h"
#include "Velmor/images/PrimatteEvents.h"
#include "Velmor/images/NewKeyer.h"
#include "Velmor/images/PrimatteOperations.h"
#include "Velmor/images/PrimatteState.h"
#include "Velmor/images/ui/ChromaKeyIcons.h"
#include "Velmor/images/ui/ImagesView.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ui/QtMenus.h"

#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

using keyer::IPrimatteKeyer;

constexpr const char* kResetQuestion =
    "Are you sure you want to reset the chroma key for the selected images?";

// A COLORREF keeps red in its lowest byte, then green, then blue, so 0x000000FF gives QColor(255,
// 0, 0). Passing the number straight to QColor would swap red and blue.
QColor ColorOf(COLORREF c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The bar's buttons and their names (tool tip and text).
struct ButtonSpec
{
    UINT id;
    const char* tip;
};
constexpr ButtonSpec kButtons[] = {
    {ID_CHROMA_VIEW_UNKEYED, "View Unkeyed Image"},
    {ID_CHROMA_VIEW_MATTE, "View Matte"},
    {ID_CHROMA_VIEW_KEYED, "View Keyed Image"},
    {ID_CHROMA_VIEW_ON_BACKGROUND, "View Keyed Image on Background"},
    {ID_CHROMA_AUTO_COMPUTE, "Auto Compute"},
    {ID_CHROMA_SELECT_BACKGROUND, "Select Background Color"},
    {ID_CHROMA_CLEAN_BACKGROUND, "Clean Background"},
    {ID_CHROMA_CLEAN_FOREGROUND, "Clean Foreground"},
    {ID_CHROMA_PROTECT_AREA, "Protect area"},
    {ID_CHROMA_GARBAGE_AREA, "Garbage area"},
    {ID_CHROMA_SPILL_SPONGE, "Spill Sponge"},
    {ID_CHROMA_MATTE_SPONGE, "Matte Sponge"},
    {ID_CHROMA_MAKE_TRANSPARENT, "Make FG Transparent"},
    {ID_CHROMA_RESTORE_DETAIL, "Restore Detail"},
    {ID_CHROMA_FINE_TUNE, "Fine Tune"},
    {ID_CHROMA_SPILL_REPLACE, "Spill Replace"},
    {ID_CHROMA_SPILL_MINUS, "Less Spill"},
    {ID_CHROMA_SPILL_PLUS, "More Spill"},
    {ID_CHROMA_MATTE_MINUS, "Less Matte"},
    {ID_CHROMA_MATTE_PLUS, "More Matte"},
    {ID_CHROMA_DETAIL_MINUS, "Less Detail"},
    {ID_CHROMA_DETAIL_PLUS, "More Detail"},
    {IDC_CHROMA_RESET, "Reset Chroma Key"},
    {IDC_CHROMA_APPLY_MENU, "Apply Chroma Key to Other Images"},
};

// An id that is not in the table gives an empty text, not null, so the result can go straight into
// QString::fromUtf8.
const char* TipOf(UINT id)
{
    for (const ButtonSpec& b : kButtons)
        if (b.id == id)
            return b.tip;
    return "";
}

// The buttons in two rows, as columns of (top, bottom): the display views,
// the keying operations, the more and less pairs under their captions, and
// the reset over the apply menu. 0 leaves a place empty; `line` is an
// etched line between groups.
struct Column
{
    UINT top;
    UINT bottom;
    bool line = false;
};
// The index of an entry is also its grid column, because a line entry takes up a column too. The
// constructor finds the captions' place from the entry with ID_CHROMA_SPILL_MINUS below, so the
// six entries of the less and more pairs must stay together, in the order spill, matte, detail.
constexpr Column kColumns[] = {
    {ID_CHROMA_VIEW_UNKEYED, ID_CHROMA_VIEW_KEYED},
    {ID_CHROMA_VIEW_MATTE, ID_CHROMA_VIEW_ON_BACKGROUND},
    {0, 0, true},
    {ID_CHROMA_AUTO_COMPUTE, ID_CHROMA_CLEAN_BACKGROUND},
    {ID_CHROMA_SELECT_BACKGROUND, ID_CHROMA_CLEAN_FOREGROUND},
    {ID_CHROMA_PROTECT_AREA, ID_CHROMA_GARBAGE_AREA},
    {ID_CHROMA_SPILL_SPONGE, ID_CHROMA_MAKE_TRANSPARENT},
    {ID_CHROMA_MATTE_SPONGE, ID_CHROMA_RESTORE_DETAIL},
    {ID_CHROMA_FINE_TUNE, ID_CHROMA_SPILL_REPLACE},
    {0, ID_CHROMA_SPILL_MINUS},
    {0, ID_CHROMA_SPILL_PLUS},
    {0, ID_CHROMA_MATTE_MINUS},
    {0, ID_CHROMA_MATTE_PLUS},
    {0, ID_CHROMA_DETAIL_MINUS},
    {0, ID_CHROMA_DETAIL_PLUS},
    {IDC_CHROMA_RESET, IDC_CHROMA_APPLY_MENU},
};

// A page's push button, no wider than its text needs.
QPushButton* PageButton(const char* text, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setMaximumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 20);
    return button;
}

} // namespace

// --- the bar

CImagePrimatteDlg::CImagePrimatteDlg(CTheDocument* document, CImagesView* view, QWidget* parent)
    : QWidget(parent), m_Document(document), m_View(view)
{
    // Close together, so that the pages fit beside the buttons.
    setStyleSheet(QStringLiteral("QToolButton { padding: 1px; }"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setHorizontalSpacing(1);
    layout->setVerticalSpacing(1);
    // A checkable button flips its own check mark when clicked, whatever the command does.
    // UpdateControls runs after the command to put the marks back in line with the current view
    // and operation.
    const auto runOnView = [this](UINT id) {
        return [this, id] {
            ExecuteCommandReportingErrors(*m_View, id);
            UpdateControls();
        };
    };
    const auto addLine = [&](int column) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        layout->addWidget(line, 0, column, 2, 1);
        return line;
    };
    // Each button shows its picture; its tool tip and text give its name.
    const auto makeButton = [&](UINT id, int row, int column) {
        auto* button = new QToolButton(this);
        button->setIcon(ChromaKeyIcon(id));
        button->setIconSize(QSize(kChromaKeyIconSize, kChromaKeyIconSize));
        button->setText(QString::fromUtf8(TipOf(id)));
        button->setToolTip(button->text());
        button->setAccessibleName(button->text());
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        ui::MarkCommandSender(button, id);
        m_Buttons[id] = button;
        layout->addWidget(button, row, column);
        return button;
    };
    int column = 0;
    for (const Column& c : kColumns) {
        // A line spans both rows and uses up its own column, which keeps grid columns and table
        // indexes equal.
        if (c.line) {
            addLine(column++);
            continue;
        }
        for (const auto& [id, row] : {std::pair{c.top, 0}, std::pair{c.bottom, 1}}) {
            if (!id)
                continue;
            QToolButton* button = makeButton(id, row, column);
            // These three run no command on the view from a click: two of them open menus, and the
            // reset is connected to the bar itself further down. They stay uncheckable, since they
            // stand for no lasting state.
            if (id == ID_CHROMA_SPILL_REPLACE || id == IDC_CHROMA_APPLY_MENU ||
                id == IDC_CHROMA_RESET)
                continue;
            button->setCheckable(true);
            QObject::connect(button, &QToolButton::clicked, this, runOnView(id));
        }
        ++column;
    }
    // The captions over the more and less pairs.
    const int pairs =
        int(std::find_if(std::begin(kColumns), std::end(kColumns),
                         [](const Column& c) { return c.bottom == ID_CHROMA_SPILL_MINUS; }) -
            std::begin(kColumns));
    // The spill pair starts at index 9 of the table, so the captions go to columns 9, 11 and 13.
    // Each spans two columns in the top row, which the 0 entries left free.
    for (int k = 0; k < 3; ++k) {
        const char* captions[] = {"spill", "matte", "detail"};
        auto* caption = new QLabel(QString::fromUtf8(captions[k]), this);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        layout->addWidget(caption, 0, pairs + 2 * k, 1, 2);
    }

    // Spill replacement: its menu's commands go to the view.
    auto* spill = m_Buttons[ID_CHROMA_SPILL_REPLACE];
    // With InstantPopup a press opens the menu at once and the button triggers no action of its
    // own.
    spill->setPopupMode(QToolButton::InstantPopup);
    m_SpillMenu = new QMenu(spill);
    const struct
    {
        UINT id;
        const char* text;
    } spillItems[] = {{ID_CHROMA_SPILL_PICK_COLOR, "&Pick solid color ..."},
                      {ID_CHROMA_SPILL_LAST_COLOR, "&Last solid color"},
                      {0, nullptr},
                      {ID_CHROMA_SPILL_SOLID_COLOR, "&Solid color"},
                      {ID_CHROMA_SPILL_COMPLEMENT, "&Complement"},
                      {ID_CHROMA_SPILL_DEFOCUS, "&Defocus"}};
    for (const auto& item : spillItems) {
        if (!item.text) {
            m_SpillMenu->addSeparator();
            continue;
        }
        QAction* action =
            m_SpillMenu->addAction(QString::fromUtf8(item.text), this, runOnView(item.id));
        // UpdateControls finds the items to check by this id. The separator carries no data, reads
        // as 0 there and so matches no mode.
        action->setData(item.id);
        ui::MarkCommandSender(action, item.id);
        // The two items that fetch a colour are plain commands. Only the three replacement modes
        // carry a check mark, which UpdateControls sets from m_SpillMode.
        action->setCheckable(item.id != ID_CHROMA_SPILL_PICK_COLOR &&
                             item.id != ID_CHROMA_SPILL_LAST_COLOR);
    }
    spill->setMenu(m_SpillMenu);

    // The Chroma Key menu and the reset: the bar's own commands.
    auto* apply = m_Buttons[IDC_CHROMA_APPLY_MENU];
    apply->setPopupMode(QToolButton::InstantPopup);
    m_ApplyMenu = new QMenu("Chroma Key", apply);
    const struct
    {
        UINT id;
        const char* text;
    } applyItems[] = {{ID_CHROMA_APPLY_NEXT, "Apply to &next"},
                      {ID_CHROMA_APPLY_REST, "Apply to &rest"},
                      {ID_CHROMA_APPLY_ALL, "Apply to &all"},
                      {ID_CHROMA_APPLY_NEW, "Apply to ne&w"}};
    for (const auto& item : applyItems) {
        // The id is copied into a local so that the lambda holds its own value, as the array is
        // gone once the constructor returns. These commands run on the bar, where the OnCommand
        // calls below give them their handlers.
        const UINT id = item.id;
        QAction* action = m_ApplyMenu->addAction(QString::fromUtf8(item.text), this, [this, id] {
            ExecuteCommandReportingErrors(*this, id);
        });
        action->setData(id);
        ui::MarkCommandSender(action, id);
    }
    apply->setMenu(m_ApplyMenu);
    QObject::connect(m_Buttons[IDC_CHROMA_RESET], &QToolButton::clicked, this,
                     [this] { ExecuteCommandReportingErrors(*this, IDC_CHROMA_RESET); });
    m_PageLine = addLine(column++);

    // The pages, in the same place: one shows at a time.
    m_AutoCompute = new AutoCompute(this);
    m_FineTune = new FineTune(this);
    m_SpillColor = new SpillSuppressColor(this);
    // The pages share one grid cell. UpdateControls shows the one that belongs to the current
    // operation, so no two may be visible together.
    for (QWidget* page : {static_cast<QWidget*>(m_AutoCompute), static_cast<QWidget*>(m_FineTune),
                          static_cast<QWidget*>(m_SpillColor)})
        layout->addWidget(page, 0, column, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // The empty column after the pages takes the spare width, which keeps the buttons packed at
    // the left when the bar is wide.
    layout->setColumnStretch(column + 1, 1);

    // "Next" takes the set after the first selected image, "rest" the set from the first selected
    // one on. ApplyToScope also treats the two differently once the keys are given.
    OnCommand(ID_CHROMA_APPLY_NEXT,
              [this] { ApplyToScope(ImageSetRequestEvent::ScopeAfterFirstSelected); });
    OnCommand(ID_CHROMA_APPLY_REST,
              [this] { ApplyToScope(ImageSetRequestEvent::ScopeFromFirstSelected); });
    OnCommand(ID_CHROMA_APPLY_ALL, [this] { ApplyToScope(ImageSetRequestEvent::ScopeAll); });
    OnCommand(ID_CHROMA_APPLY_NEW, [this] { ApplyToNew(); });
    OnCommand(IDC_CHROMA_RESET, [this] { Reset(); });
    for (const UINT id : {IDC_CHROMA_APPLY_MENU, IDC_CHROMA_RESET})
        OnUpdateCommand(id, [](ui::CCmdUI& ui) { ui.Enable(true); });

    // From here on events can reach OnEvent, whose handlers use the buttons, menus and pages, so
    // this has to come after they are built. The application object may be absent, and then only
    // the document is listened to.
    m_Document->Advise(this);
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Advise(this);
    // This gives the controls their first state. It also clears the fine tuning, which sends a
    // preview event, so the view must be able to take events while the bar is being built.
    ClearSelection();
}

CImagePrimatteDlg::~CImagePrimatteDlg() = default;

// Uses find because operator[] would add a null entry for an unknown id. UpdateControls relies on
// the null result for an operation that has no button.
QAbstractButton* CImagePrimatteDlg::GetButton(UINT id) const
{
    const auto it = m_Buttons.find(id);
    return it == m_Buttons.end() ? nullptr : it->second;
}

// The way out for the three pages: they know only the bar, and the bar hands their events to the
// view.
void CImagePrimatteDlg::FireAppEvent(const Event& event)
{
    m_View->FirePrimatteEvent(event);
}

// One handler serves both sources, the document and the application, so the source is ignored and
// the type of the event alone decides. Opening, closing or starting a document drops the
// selection, as the kept ids belong to the former one.
std::int32_t CImagePrimatteDlg::OnEvent(EventSource*, const Event& event)
{
    Dispatch<FileNewEvent, FileOpenEvent, FileCloseEvent, ImageSelectionChangeEvent,
             PrimatteViewChange, PrimatteOpChange, PrimatteSendSample, ImageChromaKeyChangeEvent>(
        event, [this](const FileNewEvent&) { ClearSelection(); },
        [this](const FileOpenEvent&) { ClearSelection(); },
        [this](const FileCloseEvent&) { ClearSelection(); },
        [this](const ImageSelectionChangeEvent&) { OnSelectionChange(); },
        [this](const PrimatteViewChange&) { UpdateControls(); },
        [this](const PrimatteOpChange&) { OnOpChange(); },
        [this](const PrimatteSendSample& e) { OnSample(e.m_Sample); },
        [this](const ImageChromaKeyChangeEvent& e) { OnChromaKeyChange(e.m_Id); });
    return 0;
}

// The change event is used only as a signal. The bar asks for the selection with a request event
// whose fields are filled in while it is being fired, so they can be read right after the call.
// Any kind other than one or several clears the bar.
void CImagePrimatteDlg::OnSelectionChange()
{
    const ImageSelectionRequestEvent request;
    m_Document->FireDocumentEvent(request);
    if (request.m_Kind == ImageSelectionRequestEvent::KindOne)
        SelectOneImage(request.m_Id);
    else if (request.m_Kind == ImageSelectionRequestEvent::KindSeveral)
        SelectSeveralImages(request.m_Ids);
    else
        ClearSelection();
}

void CImagePrimatteDlg::LoadFineTune()
{
    // Only an active key made of engine settings can be fine tuned. For any other key the page is
    // emptied, so that the settings of the image shown before do not linger.
    const ChromaKey key = m_Document->Images().GetImageChromaKey(m_ImageId);
    if (key.active != 0 && key.kind == ChromaKey::EngineSettings)
        m_FineTune->LoadSettings(key.settings);
    else
        m_FineTune->Clear();
}

void CImagePrimatteDlg::SelectOneImage(const std::string& id)
{
    // A blank image has nothing to key and is treated as if nothing were selected.
    if (m_Document->Images().IsImageBlank(id)) {
        ClearSelection();
        return;
    }
    // Both fields must be set before the calls below: LoadFineTune reads m_ImageId, and
    // UpdateSpillMode reads m_Selection first and then the id.
    m_Selection = 1;
    m_ImageId = id;
    LoadFineTune();
    UpdateSpillMode();
    UpdateControls();
}

// Fine tuning works on the settings of a single image, so its page is emptied here. m_ImageId
// keeps its old value, which does no harm because its readers first check that m_Selection is 1.
void CImagePrimatteDlg::SelectSeveralImages(const SharedStringVector& ids)
{
    m_Selection = 2;
    m_ImageIds = ids;
    m_FineTune->Clear();
    UpdateSpillMode();
    UpdateControls();
}

// The ids are left as they were; with m_Selection at 0 they are not read. The pages and the menu
// must exist already, as the constructor calls this too.
void CImagePrimatteDlg::ClearSelection()
{
    m_Selection = 0;
    m_FineTune->Clear();
    UpdateSpillMode();
    UpdateControls();
}

void CImagePrimatteDlg::OnChromaKeyChange(const std::string& id)
{
    // While ApplyToImages or Reset hands out keys, changes are passed over. Otherwise each image's
    // change would work out the spill mode of the whole selection again and could reload the fine
    // tuning in the middle of the loop.
    if (m_Applying)
        return;
    if (m_Selection == 1 && id == m_ImageId)
        LoadFineTune();
    UpdateSpillMode();
    UpdateControls();
}

// Loads the image's settings into the caller's keyer and asks it for the mode. Whatever the keyer
// held before is replaced, so one keyer can serve a whole loop of images. The result -1 means no
// answer: the key has no engine settings, or the keyer raised an error.
std::int32_t CImagePrimatteDlg::SpillModeOf(const std::string& id, IPrimatteKeyer* keyer) const
{
    const ChromaKey key = m_Document->Images().GetImageChromaKey(id);
    if (key.kind != ChromaKey::EngineSettings)
        return -1;
    std::int32_t mode = -1;
    // A text the keyer cannot read gives no answer.
    try {
        keyer->SetSettings(Bstr::FromUtf8(key.settings));
        keyer->GetSpillReplaceMode(&mode);
    } catch (const ComError&) {
        return -1;
    }
    return mode;
}

// Creates one keyer for the whole pass. Without a keyer, or without a selection, the mode stays -1
// and no item of the spill menu is checked.
void CImagePrimatteDlg::UpdateSpillMode()
{
    m_SpillMode = -1;
    const ComPtr<IPrimatteKeyer> keyer = NewPrimatteKeyer();
    if (!keyer)
        return;
    if (m_Selection == 1) {
        if (!m_Document->Images().IsImageBlank(m_ImageId))
            m_SpillMode = SpillModeOf(m_ImageId, keyer.get());
    } else if (m_Selection == 2) {
        for (const std::string& id : *m_ImageIds) {
            if (m_Document->Images().IsImageBlank(id))
                continue;
            const std::int32_t mode = SpillModeOf(id, keyer.get());
            // With the modes 1, 1, 2 the first image sets 1, the second agrees, and the third
            // differs, so the result goes back to -1. The break is needed because -1 also means
            // that no mode has been found yet: without it 1, 2, 2 would end as 2.
            if (m_SpillMode == -1) {
                m_SpillMode = mode;
            } else if (m_SpillMode != mode) {
                m_SpillMode = -1;
                break;
            }
        }
    }
}

// Sets every control from the current state and keeps nothing of its own, so it can be called at
// any time and as often as needed. setChecked does not emit clicked, so no command runs from here.
void CImagePrimatteDlg::UpdateControls()
{
    m_Buttons[IDC_CHROMA_APPLY_MENU]->setEnabled(true);
    m_Buttons[IDC_CHROMA_RESET]->setEnabled(true);
    for (const PrimatteViewCommand& v : kPrimatteViews)
        m_Buttons[v.command]->setChecked(PrimatteView == v.view);
    // The spill colour pick has no button of its own: the spill button shows it.
    for (const PrimatteOperation& o : kPrimatteOperations)
        if (QAbstractButton* button = GetButton(o.command))
            button->setChecked(PrimatteOp == o.op);
    // This button is not checkable, so its pressed look stands in for a check mark while a spill
    // colour is being picked.
    m_Buttons[ID_CHROMA_SPILL_REPLACE]->setDown(PrimatteOp == keyer::OpPickSpillColor);
    // The line only separates the buttons from a page, so it shows for the same three operations
    // that have one.
    m_PageLine->setVisible(PrimatteOp == keyer::OpAutoCompute || PrimatteOp == keyer::OpFineTune ||
                           PrimatteOp == keyer::OpPickSpillColor);
    m_FineTune->SetOneImage(m_Selection == 1);
    m_AutoCompute->setVisible(PrimatteOp == keyer::OpAutoCompute);
    m_FineTune->setVisible(PrimatteOp == keyer::OpFineTune);
    m_SpillColor->setVisible(PrimatteOp == keyer::OpPickSpillColor);
    // The keyer's modes are 0 for complement, 1 for solid colour and 2 for defocus. At -1 all
    // three comparisons fail and the marks are cleared.
    for (QAction* action : m_SpillMenu->actions()) {
        const UINT id = action->data().toUInt();
        if (id == ID_CHROMA_SPILL_COMPLEMENT)
            action->setChecked(m_SpillMode == 0);
        else if (id == ID_CHROMA_SPILL_SOLID_COLOR)
            action->setChecked(m_SpillMode == 1);
        else if (id == ID_CHROMA_SPILL_DEFOCUS)
            action->setChecked(m_SpillMode == 2);
    }
}

// Prepares the page of the new operation before UpdateControls shows it. Auto compute starts at
// zero factors, fine tuning goes back to its start settings and waits for a new sample, and the
// spill page starts from the colour kept in the options.
void CImagePrimatteDlg::OnOpChange()
{
    switch (PrimatteOp) {
    case keyer::OpAutoCompute:
        m_AutoCompute->SetFactors(0, 0);
        m_ActivePage = 1;
        break;
    case keyer::OpFineTune:
        m_FineTune->SetSampleColor(-1);
        m_ActivePage = 2;
        break;
    case keyer::OpPickSpillColor:
        m_SpillColor->SetColor(CAppOptions::Instance().m_SpillSuppressColor);
        m_ActivePage = 3;
        break;
    default:
        m_ActivePage = 0;
        break;
    }
    UpdateControls();
}

// A sampled colour matters only to two operations and is ignored in the others. SetColor moves the
// spill sliders silently, so OnSliderChange is called afterwards to send the preview that a drag
// would have sent.
void CImagePrimatteDlg::OnSample(const Variant& sample)
{
    if (PrimatteOp == keyer::OpFineTune) {
        m_FineTune->SetSampleColor(SampleColor(sample));
    } else if (PrimatteOp == keyer::OpPickSpillColor) {
        m_SpillColor->SetColor(COLORREF(SampleColor(sample)));
        m_SpillColor->OnSliderChange();
    }
}

// Asks for the images of the scope with a request event and stops if nobody answers. The keys are
// given before the selection moves, because ApplyToImages copies from m_ImageId, which a new
// selection replaces.
void CImagePrimatteDlg::ApplyToScope(std::int32_t scope)
{
    const ImageSetRequestEvent request(scope);
    m_Document->FireDocumentEvent(request);
    if (!request.m_Answered)
        return;
    ApplyToImages(request.m_Ids);
    if (scope == ImageSetRequestEvent::ScopeFromFirstSelected)
        return;
    if (scope == ImageSetRequestEvent::ScopeAfterFirstSelected) {
        // After the last image there is no next one. The set is then empty, and GetAt(0) would
        // have no element to return.
        if (request.m_Ids.GetCount() == 0)
            return;
        m_Document->FireDocumentEvent(ImageSelectEvent(request.m_Ids.GetAt(0)));
    }
    UpdateSpillMode();
    UpdateControls();
}

// Copies the key of the one selected image to the images in ids that are not blank. With none or
// several selected there is no single source key, so nothing happens. The source key is read once,
// before the loop, and one Commit at the end joins the changes into a single undo step.
void CImagePrimatteDlg::ApplyToImages(const SharedStringVector& ids)
{
    if (m_Selection != 1)
        return;
    const ChromaKey key = m_Document->Images().GetImageChromaKey(m_ImageId);
    // Both ways out have to clear this flag. If it stayed set after a failure, OnChromaKeyChange
    // would ignore all later key changes.
    m_Applying = true;
    try {
        for (const std::string& id : *ids)
            if (!m_Document->Images().IsImageBlank(id))
                m_Document->Images().SetImageChromaKey(id, key);
    } catch (...) {
        // The keys given so far stay one undo step; the failure passes on.
        m_Applying = false;
        m_Document->Images().GetChromaKeyUndo().Commit();
        throw;
    }
    m_Document->Images().GetChromaKeyUndo().Commit();
    m_Applying = false;
}

// Stores the selected image's key in the defaults for new images. No key in the document changes,
// so there is no undo step to commit.
void CImagePrimatteDlg::ApplyToNew()
{
    if (m_Selection != 1)
        return;
    GetNewImageDefaults().chromaKey = m_Document->Images().GetImageChromaKey(m_ImageId);
}

// One image is reset without a question; for several the user must confirm. With nothing selected
// neither condition holds, so no question appears.
void CImagePrimatteDlg::Reset()
{
    if (m_Selection == 1 ||
        (m_Selection == 2 && AfxMessageBox(kResetQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES)) {
        // A default constructed ChromaKey stands for the state without keying, and the images are
        // given copies of it.
        const ChromaKey fresh;
        m_Applying = true;
        try {
            if (m_Selection == 1) {
                m_Document->Images().SetImageChromaKey(m_ImageId, fresh);
            } else {
                for (const std::string& id : *m_ImageIds)
                    if (!m_Document->Images().IsImageBlank(id))
                        m_Document->Images().SetImageChromaKey(id, fresh);
            }
        } catch (...) {
            // The flag is cleared and the step committed on failure as well, so the images already
            // reset can be undone together.
            m_Applying = false;
            m_Document->Images().GetChromaKeyUndo().Commit();
            throw;
        }
        m_Applying = false;
        m_Document->Images().GetChromaKeyUndo().Commit();
    }
    // Needed because OnChromaKeyChange skipped the changes made above while m_Applying was set.
    UpdateSpillMode();
    UpdateControls();
}

// --- AutoCompute

CImagePrimatteDlg::AutoCompute::AutoCompute(CImagePrimatteDlg* bar) : QWidget(bar), m_Bar(bar)
{
    // Two rows: the factors one above the other, Apply beside them.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(1);
    int row = 0;
    // Adds one labelled row and moves on to the next, so the order of the calls is the order on
    // screen: BG above FG.
    const auto makeEdit = [&](const char* label) {
        layout->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        auto* edit = new QSpinBox(this);
        // The boxes count in hundredths, so the factors run from -0.5 to 0.5.
        edit->setRange(-50, 50);
        edit->setSuffix(QString(QChar(0xB0)));
        layout->addWidget(edit, row++, 1);
        // Each change by the user sends a preview. m_Setting keeps SetFactors quiet, as setValue
        // emits the same signal.
        QObject::connect(edit, &QSpinBox::valueChanged, this, [this] {
            if (!m_Setting)
                Fire(false);
        });
        return edit;
    };
    m_Bg = makeEdit("BG factor");
    m_Fg = makeEdit("FG factor");
    m_Apply = PageButton("Apply", this);
    layout->addWidget(m_Apply, 0, 2, 2, 1);
    QObject::connect(m_Apply, &QPushButton::clicked, this, [this] { Fire(true); });
}

// Sets both boxes without sending an event. A factor of 0.25 shows as 25; 0.8 would become 80,
// which the box limits to 50.
void CImagePrimatteDlg::AutoCompute::SetFactors(float fg, float bg)
{
    m_Setting = true;
    m_Fg->setValue(int(fg * 100));
    m_Bg->setValue(int(bg * 100));
    m_Setting = false;
}

float CImagePrimatteDlg::AutoCompute::GetFgFactor() const
{
    return float(m_Fg->value()) * 0.01f;
}

float CImagePrimatteDlg::AutoCompute::GetBgFactor() const
{
    return float(m_Bg->value()) * 0.01f;
}

// Sends both factors together, whichever box changed. The flag is false for a preview and true
// from the Apply button.
void CImagePrimatteDlg::AutoCompute::Fire(bool apply)
{
    m_Bar->FireAppEvent(PrimatteAutoComputeValues(GetFgFactor(), GetBgFactor(), apply));
}

// --- FineTune

namespace {

// The swatch: the keyed colour over a 5 x 5 checker of white and dark grey.
class SwatchCtl : public QWidget
{
public:
    // The swatch is fetched through a function at each paint, so the owner only has to change its
    // value and call update().
    SwatchCtl(QWidget* parent, std::function<CImagePrimatteDlg::FineTune::Swatch()> swatch)
        : QWidget(parent), m_Swatch(std::move(swatch))
    {
        setMinimumSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = rect();
        const auto s = m_Swatch();
        // Without a valid result the control shows the plain button colour, which differs from a
        // keyed colour that happens to be transparent: that one shows the checker.
        if (!s.valid) {
            p.fillRect(r, palette().button());
        } else {
            const int w = r.width(), h = r.height();
            // Mixes the colour with the checker cell under it, channel by channel, with alpha from
            // 0 to 1. With alpha 0.25 a channel of 200 gives 50 + 48 = 98 over grey 64, and 241
            // over white.
            const auto blend = [&](int under) {
                const auto ch = [&](int c) {
                    return int(s.alpha * float(c) + (1 - s.alpha) * float(under));
                };
                const QColor c = ColorOf(s.color);
                return QColor(ch(c.red()), ch(c.green()), ch(c.blue()));
            };
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 5; ++col) {
                    // The edges come from multiplying before dividing, so neighbouring cells share
                    // an edge and leave no gap. At a width of 24 they lie at 1, 5, 9, 14, 18 and
                    // 23, which leaves a pixel on each side for the frame.
                    const int x0 = col * (w - 2) / 5 + 1, x1 = (col + 1) * (w - 2) / 5 + 1;
                    const int y0 = row * (h - 2) / 5 + 1, y1 = (row + 1) * (h - 2) / 5 + 1;
                    p.fillRect(x0, y0, x1 - x0, y1 - y0, blend((row + col) % 2 ? 255 : 64));
                }
        }
        // Dark lines at the top and left with light ones at the bottom and right make the swatch
        // look sunken.
        p.setPen(palette().dark().color());
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(palette().light().color());
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }

private:
    std::function<CImagePrimatteDlg::FineTune::Swatch()> m_Swatch;
};

} // namespace

CImagePrimatteDlg::FineTune::FineTune(CImagePrimatteDlg* bar) : QWidget(bar), m_Bar(bar)
{
    // Two rows: each slider under its label, then the swatch, and Apply
    // over Reset.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(1);
    const char* labels[] = {"L-poly (spill)", "M-poly (trans)", "S-poly (detail)"};
    for (int i = 0; i < 3; ++i) {
        m_Labels[i] = new QLabel(QString::fromUtf8(labels[i]), this);
        m_Sliders[i] = new QSlider(Qt::Horizontal, this);
        // Value scales this range to -1.0 to 1.0, as a QSlider holds only whole numbers.
        m_Sliders[i]->setRange(-10000, 10000);
        m_Sliders[i]->setMinimumWidth(80);
        layout->addWidget(m_Labels[i], 0, i);
        layout->addWidget(m_Sliders[i], 1, i);
        QSlider* slider = m_Sliders[i];
        // A drag reports through OnTrack until sliderReleased ends it. A change by key or wheel
        // has no release, so it counts as finished at once. m_Resetting shuts out the signals that
        // OnEndTrack causes itself.
        QObject::connect(slider, &QSlider::valueChanged, this, [this, slider] {
            if (m_Resetting)
                return;
            if (slider->isSliderDown())
                OnTrack();
            else
                OnEndTrack();
        });
        QObject::connect(slider, &QSlider::sliderReleased, this, [this] { OnEndTrack(); });
    }
    m_SwatchCtl = new SwatchCtl(this, [this] { return m_Swatch; });
    layout->addWidget(m_SwatchCtl, 0, 3, 2, 1);
    m_Apply = PageButton("Apply", this);
    m_Reset = PageButton("Reset", this);
    layout->addWidget(m_Apply, 0, 4);
    layout->addWidget(m_Reset, 1, 4);
    QObject::connect(m_Apply, &QPushButton::clicked, this, [this] { OnApply(); });
    QObject::connect(m_Reset, &QPushButton::clicked, this, [this] { OnReset(); });
    UpdateEnable();
}

// A slider position of 2500 gives 0.25.
float CImagePrimatteDlg::FineTune::Value(int i) const
{
    return float(m_Sliders[i]->value()) * 0.0001f;
}

// Makes text both the settings to return to and the ones being worked on, and has the view preview
// them. The sample colour is kept, so the swatch is worked out again for it.
void CImagePrimatteDlg::FineTune::LoadSettings(const std::string& text)
{
    // The assignment runs from right to left and m_Working takes the text first. That lets
    // SetSampleColor and OnReset pass m_StartSettings itself.
    m_StartSettings = m_Working = text;
    m_Modified = false;
    UpdateSwatch();
    UpdateEnable();
    m_Bar->FireAppEvent(TmpPrimatte(m_Working, false));
}

// A new sample throws away changes that were not applied, since LoadSettings goes back to the
// start settings. That call still used the old sample, so the swatch and the enabled state are
// updated again after the new colour is stored. -1 stands for no sample.
void CImagePrimatteDlg::FineTune::SetSampleColor(std::int32_t color)
{
    LoadSettings(m_StartSettings);
    m_Modified = false;
    m_SampleColor = color;
    UpdateSwatch();
    UpdateEnable();
}

void CImagePrimatteDlg::FineTune::Clear()
{
    LoadSettings({});
    SetSampleColor(-1);
}

// UpdateControls calls this at each refresh, so an unchanged value returns early.
void CImagePrimatteDlg::FineTune::SetOneImage(bool one)
{
    if (one == m_OneImage)
        return;
    m_OneImage = one;
    UpdateEnable();
}

// The sliders need a single image and a sampled colour. Apply and Reset also need a finished
// change: m_Modified is set in OnEndTrack, so both stay disabled during a first drag.
void CImagePrimatteDlg::FineTune::UpdateEnable()
{
    const bool sliders = m_OneImage && m_SampleColor != -1;
    for (int i = 0; i < 3; ++i) {
        m_Labels[i]->setEnabled(sliders);
        m_Sliders[i]->setEnabled(sliders);
    }
    const bool buttons = sliders && m_Modified;
    m_Apply->setEnabled(buttons);
    m_Reset->setEnabled(buttons);
}

// Applies the three offsets to m_Working for the sampled colour and returns the keyed colour with
// its alpha. settings may be null. It is written only when the keyer hands back a text; with no
// sample, no keyer or an error it keeps its content, which is why the callers fill it with
// m_Working beforehand.
CImagePrimatteDlg::FineTune::Swatch
CImagePrimatteDlg::FineTune::ComputeFineTune(float l, float m, float s, std::string* settings) const
{
    Swatch result;
    if (m_SampleColor == -1)
        return result;
    const ComPtr<IPrimatteKeyer> keyer = NewPrimatteKeyer();
    if (!keyer)
        return result;
    // A working text or arguments the keyer refuses give no result.
    try {
        keyer->SetSettings(Bstr::FromUtf8(m_Working));
        COLORREF keyed = 0;
        float alpha = 0;
        // A negative result is a failure code, and the swatch then stays invalid.
        if (keyer->FineTune(Variant::FromI4(m_SampleColor), l, m, s, &keyed, &alpha) >= 0)
            result = Swatch{true, keyed, alpha};
        if (settings) {
            Bstr text;
            keyer->GetSettings(&text);
            *settings = text.ToUtf8();
        }
    } catch (const ComError&) {
        return Swatch{};
    }
    return result;
}

// Zero offsets show the sample as the working settings key it, without any slider change.
void CImagePrimatteDlg::FineTune::UpdateSwatch()
{
    m_Swatch = ComputeFineTune(0, 0, 0, nullptr);
    m_SwatchCtl->update();
}

// Leaves m_Working as it is, so each step of a drag starts from the same settings. Moving through
// 0.1 to 0.2 therefore gives 0.2, not the sum of the two.
void CImagePrimatteDlg::FineTune::OnTrack()
{
    std::string temporary = m_Working;
    m_Swatch = ComputeFineTune(Value(0), Value(1), Value(2), &temporary);
    m_SwatchCtl->update();
    UpdateEnable();
    m_Bar->FireAppEvent(TmpPrimatte(temporary, false));
}

// Makes the change part of m_Working and returns the sliders to the middle, so the next drag
// builds on this one. A release at 2500 stores an offset of 0.25 and leaves the slider at 0.
void CImagePrimatteDlg::FineTune::OnEndTrack()
{
    m_Modified = true;
    std::string working = m_Working;
    // The values must be read before the sliders are set back below, and the returned swatch is
    // not needed because UpdateSwatch works out a new one.
    ComputeFineTune(Value(0), Value(1), Value(2), &working);
    m_Working = working;
    // Without this flag setValue(0) would signal a finished change and call OnEndTrack again from
    // within itself.
    m_Resetting = true;
    for (QSlider* slider : m_Sliders)
        slider->setValue(0);
    m_Resetting = false;
    UpdateSwatch();
    UpdateEnable();
    m_Bar->FireAppEvent(TmpPrimatte(m_Working, false));
}

// Sends the same event as a preview, but with the flag set. The start settings are not touched
// here.
void CImagePrimatteDlg::FineTune::OnApply()
{
    m_Bar->FireAppEvent(TmpPrimatte(m_Working, true));
}

// Drops the changes made since the settings were loaded and has the view preview the start
// settings again. The sample colour stays, so the sliders remain usable.
void CImagePrimatteDlg::FineTune::OnReset()
{
    LoadSettings(m_StartSettings);
    m_Modified = false;
    UpdateEnable();
    m_Bar->FireAppEvent(TmpPrimatte(m_StartSettings, false));
}

void CImagePrimatteDlg::FineTune::keyPressEvent(QKeyEvent* event)
{
    // Escape is used up here and not passed to the base class, which would let it travel on to the
    // parent widget.
    if (event->key() == Qt::Key_Escape) {
        OnReset();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- the ramp sliders

CImagePrimatteDlg::RampSlider::RampSlider(double minimum, double maximum, bool integral,
                                          std::function<COLORREF(double)> ramp,
                                          std::function<void()> changed, QWidget* parent)
    : QWidget(parent), m_Minimum(minimum), m_Maximum(maximum), m_Value(minimum),
      m_Integral(integral), m_Ramp(std::move(ramp)), m_Changed(std::move(changed))
{
    setMinimumSize(60, 16);
}

// Limits the value to the range and repaints, but does not call m_Changed. Code can thus place the
// slider without setting off a preview.
void CImagePrimatteDlg::RampSlider::SetValue(double value)
{
    m_Value = std::clamp(value, m_Minimum, m_Maximum);
    update();
}

// The ramp is kept as an image between paints. It has to be dropped when a value that its colour
// function reads has changed, which the slider cannot notice by itself.
void CImagePrimatteDlg::RampSlider::InvalidateRamp()
{
    m_RampValid = false;
    update();
}

namespace {
// The horizontal inset of a slider's track: half a dialog base unit.
constexpr int kTrackInset = 3;
} // namespace

void CImagePrimatteDlg::RampSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    const QRect track = rect().adjusted(kTrackInset + 1, 1, -(kTrackInset + 1), -1);
    // A track this small has no room inside its black border, so nothing more is drawn.
    if (track.width() <= 2 || track.height() <= 2)
        return;
    p.fillRect(track, Qt::black);
    const QRect inner = track.adjusted(1, 1, -1, -1);
    // The image is one pixel high and is stretched over the track when drawn. It is made again
    // only after InvalidateRamp or a change of width, so moving the thumb costs no colour
    // calculations.
    if (!m_RampValid || m_RampImage.width() != inner.width()) {
        m_RampImage = QImage(std::max(1, inner.width()), 1, QImage::Format_RGB32);
        const int n = m_RampImage.width();
        // With a range of -20 to 380 and 100 pixels, pixel 50 gets the colour for 180.
        for (int i = 0; i < n; ++i)
            m_RampImage.setPixelColor(i, 0,
                                      ColorOf(m_Ramp(m_Minimum + (m_Maximum - m_Minimum) * i / n)));
        m_RampValid = true;
    }
    p.drawImage(inner, m_RampImage);
    // The thumb is centred on the value's share of the track: 180 in -20 to 380 is half way, so on
    // a track 100 wide it lies 50 from the left.
    const int x =
        track.left() + int((m_Value - m_Minimum) * track.width() / (m_Maximum - m_Minimum));
    const int thumb = 2 * kTrackInset;
    const QRect t(x - thumb / 2, track.top() - 2, thumb, track.height() + 4);
    p.setPen(palette().light().color());
    // drawRect with a one pixel pen covers one pixel more than the given width and height, hence
    // the extra -1 at the right and bottom.
    p.drawRect(t.adjusted(0, 0, -1, -1));
    p.setPen(palette().dark().color());
    p.drawRect(t.adjusted(1, 1, -2, -2));
}

// Turns a mouse position into a value. For a widget 110 wide w is 100, so x = 50 on the range -20
// to 380 gives -20 + 50 * 400 / 100 = 180. The lower limit of 1 for w prevents a division by zero
// in a very narrow widget.
void CImagePrimatteDlg::RampSlider::ApplyPosition(int x)
{
    const int w = std::max(1, width() - 2 * (kTrackInset + 2));
    double value = m_Integral ? double(std::int64_t(m_Minimum) +
                                       std::int64_t(x) * std::int64_t(m_Maximum - m_Minimum) / w)
                              : m_Minimum + double(x) * (m_Maximum - m_Minimum) / double(w);
    // While a button is held the mouse may leave the widget, so x can be negative or greater than
    // the width.
    value = std::clamp(value, m_Minimum, m_Maximum);
    // An unchanged value is not reported. A release at the spot of the last move therefore sends
    // no second preview.
    if (value == m_Value)
        return;
    m_Value = value;
    update();
    if (m_Changed)
        m_Changed();
}

void CImagePrimatteDlg::RampSlider::mousePressEvent(QMouseEvent* event)
{
    ApplyPosition(int(event->position().x()));
}

void CImagePrimatteDlg::RampSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        ApplyPosition(int(event->position().x()));
}

void CImagePrimatteDlg::RampSlider::mouseReleaseEvent(QMouseEvent* event)
{
    ApplyPosition(int(event->position().x()));
}

// --- SpillSuppressColor

CImagePrimatteDlg::SpillSuppressColor::SpillSuppressColor(CImagePrimatteDlg* bar)
    : QWidget(bar), m_Bar(bar)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(1);
    const auto changed = [this] { OnSliderChange(); };
    // The hue range goes 20 beyond the circle at both ends, so the colours around red can be
    // reached without a jump at 0 or 360. The ramp passes such values on as they are, while
    // ReadControls folds them back. The colour functions read the members when painting, so they
    // follow later changes.
    m_HueCtl = new RampSlider(
        -20, 380, true,
        [this](double x) { return HsvToRgb(std::int32_t(x), m_Saturation, m_Intensity); }, changed,
        this);
    m_IntensityCtl = new RampSlider(
        0, 1, false, [this](double x) { return HsvToRgb(m_Hue, m_Saturation, float(x)); }, changed,
        this);
    m_SaturationCtl = new RampSlider(
        0, 1, false,
        [this](double x) {
            // Without saturation the colour is a grey and its hue means nothing, so the whole ramp
            // shows that grey instead of running into an arbitrary hue. An intensity of 0.5 gives
            // 127 in all three channels.
            if (m_Saturation == 0) {
                const COLORREF grey = COLORREF(std::clamp(int(m_Intensity * 255), 0, 255));
                return grey | grey << 8 | grey << 16;
            }
            return HsvToRgb(m_Hue, float(x), m_Intensity);
        },
        changed, this);
    // Two rows: each colour ramp under its label, Apply beside them.
    const char* labels[] = {"hue", "intensity", "saturation"};
    RampSlider* const ramps[] = {m_HueCtl, m_IntensityCtl, m_SaturationCtl};
    for (int i = 0; i < 3; ++i) {
        layout->addWidget(new QLabel(QString::fromUtf8(labels[i]), this), 0, i);
        layout->addWidget(ramps[i], 1, i);
    }
    auto* apply = PageButton("Apply", this);
    layout->addWidget(apply, 0, 3, 2, 1);
    QObject::connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
    WriteControls();
}

// Adding 360 before the remainder keeps the hue from going negative: -20 becomes 340, and 380
// becomes 20.
void CImagePrimatteDlg::SpillSuppressColor::ReadControls()
{
    m_Hue = (std::int32_t(m_HueCtl->GetValue()) + 360) % 360;
    m_Intensity = float(m_IntensityCtl->GetValue());
    m_Saturation = float(m_SaturationCtl->GetValue());
}

// Each ramp is drawn with the values of the others, so all three have to be dropped even if a
// single value changed. SetValue reports nothing, so no event comes from here.
void CImagePrimatteDlg::SpillSuppressColor::WriteControls()
{
    m_HueCtl->SetValue(m_Hue);
    m_IntensityCtl->SetValue(m_Intensity);
    m_SaturationCtl->SetValue(m_Saturation);
    for (RampSlider* slider : {m_HueCtl, m_IntensityCtl, m_SaturationCtl})
        slider->InvalidateRamp();
}

// Not a plain getter: it first copies the slider positions into the members, which the ramps read
// at their next paint.
COLORREF CImagePrimatteDlg::SpillSuppressColor::GetColor()
{
    ReadControls();
    return HsvToRgb(m_Hue, m_Saturation, m_Intensity);
}

// Only shows the colour; a caller that wants a preview has to call OnSliderChange afterwards.
void CImagePrimatteDlg::SpillSuppressColor::SetColor(COLORREF color)
{
    const HsvColor hsv = RgbToHsv(color);
    m_Hue = hsv.hue;
    m_Saturation = hsv.saturation;
    m_Intensity = hsv.value;
    WriteControls();
}

// The ramps are dropped before GetColor updates the members. This order works because update()
// only schedules the paint, which happens after the new values are in place.
void CImagePrimatteDlg::SpillSuppressColor::OnSliderChange()
{
    for (RampSlider* slider : {m_HueCtl, m_IntensityCtl, m_SaturationCtl})
        slider->InvalidateRamp();
    m_Bar->FireAppEvent(PrimatteSpillSuppressColorValues(GetColor(), false));
}

void CImagePrimatteDlg::SpillSuppressColor::OnApply()
{
    // The colour is read once, so the event and the option get the same value. The option is
    // written after the event, so an exception from the event leaves the old colour there.
    // OnOpChange takes it as the start colour the next time the page opens.
    const COLORREF color = GetColor();
    m_Bar->FireAppEvent(PrimatteSpillSuppressColorValues(color, true));
    CAppOptions::Instance().m_SpillSuppressColor = color;
}

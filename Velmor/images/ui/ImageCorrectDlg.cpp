/*
 * Shows and edits crop, scale and colour correction of the selected images. Document events set
 * the mode: no image, one image whose own values are shown, or several, where the fields hold a
 * change applied on top of the values remembered in m_Base. A text change is read into m_Values,
 * checked and written to the images. m_Showing keeps the bar's own field updates from counting as
 * edits, and m_Applying keeps its writes to the document from reloading the fields. Buttons, menus
 * and focus keys run through the command table filled in the constructor.
 */
#include "Velmor/images/ui/ImageCorrectDlg.h"

#include "ErrorReporters.h"
#include "EventDispatch.h"
#include "Velmor/controls/EditorKeys.h"
#include "Velmor/controls/UpDownEdit.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ImageCorrectResources.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImageViewEvents.h"
#include "Velmor/images/NewImageDefaults.h"
#include "Velmor/shell/AppOptions.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ui/DialogBaseUnits.h"
#include "platform/ui/ui/QtMenus.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The same limits as the size row below, 25 to 300 percent, as factors; change them together.
constexpr double kMinScale = 0.25;
constexpr double kMaxScale = 3.0;

// One row of the bar: its edit and spin ids, label (the letter of its focus
// key), range, focus keys and focus command, in the order the rows are
// shown.
struct Row
{
    // Index into m_Values, m_Edits and m_Spins, not the position of the row in the bar.
    int value;
    int edit;
    int spin;
    const char* label;
    std::int32_t minimum;
    std::int32_t maximum;
    int key;
    // A second key for the same field, or 0 for none.
    int otherKey;
    UINT focus;
};

// The constructor picks the groups by position: the first three rows are crop and scale, the next
// six colour. The order inside the colour group differs from that of the value indexes, so a row
// is looked up by its value, not by its place.
constexpr Row kRows[] = {
    {CImageCorrectDlg::SizeValue, 1603, 1604, "W", 25, 300, Qt::Key_W, Qt::Key_S, ID_FOCUS_SIZE},
    {CImageCorrectDlg::XOffset, 1605, 1606, "X", -100, 100, Qt::Key_X, 0, ID_FOCUS_X_OFFSET},
    {CImageCorrectDlg::YOffset, 1607, 1608, "Y", -100, 100, Qt::Key_Y, 0, ID_FOCUS_Y_OFFSET},
    {CImageCorrectDlg::Intensity, 1609, 1610, "I", -40, 40, Qt::Key_I, 0, ID_FOCUS_INTENSITY},
    {CImageCorrectDlg::Contrast, 1611, 1612, "C", -20, 20, Qt::Key_C, 0, ID_FOCUS_CONTRAST},
    {CImageCorrectDlg::Saturation, 1626, 1627, "U", -20, 40, Qt::Key_U, 0, ID_FOCUS_SATURATION},
    {CImageCorrectDlg::RedCyan, 1613, 1614, "R", -40, 40, Qt::Key_R, 0, ID_FOCUS_RED_CYAN},
    {CImageCorrectDlg::GreenMagenta, 1615, 1616, "G", -40, 40, Qt::Key_G, 0,
     ID_FOCUS_GREEN_MAGENTA},
    {CImageCorrectDlg::BlueYellow, 1617, 1618, "B", -40, 40, Qt::Key_B, 0, ID_FOCUS_BLUE_YELLOW},
};

// An unknown value gets the first row, the size, so the reference returned is valid in any case.
const Row& RowOf(int value)
{
    for (const Row& row : kRows)
        if (row.value == value)
            return row;
    return kRows[0];
}

bool IsCropValue(int value)
{
    return value == CImageCorrectDlg::SizeValue || value == CImageCorrectDlg::XOffset ||
           value == CImageCorrectDlg::YOffset;
}

// The up-down buttons of an edit: each press steps the edit by one.
class CSpinButtons : public QWidget
{
public:
    CSpinButtons(CUpDownEdit* buddy, QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (const bool up : {true, false}) {
            auto* button = new QToolButton(this);
            button->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
            button->setAutoRepeat(true);
            // The buttons take no focus, so stepping with the mouse leaves the keyboard focus
            // where it was.
            button->setFocusPolicy(Qt::NoFocus);
            button->setFixedSize(14, 10);
            QObject::connect(button, &QToolButton::clicked, this,
                             [buddy, up] { buddy->StepBy(up ? 1 : -1); });
            layout->addWidget(button);
        }
    }
};

// The buttons' pictures: a turning arrow for the resets, a drop arrow for
// the apply menus, on the transparent colour.
constexpr COLORREF kTransparent = 0xFE00FF;

QImage ButtonPicture(bool reset)
{
    QImage image(16, 15, QImage::Format_RGB32);
    // Must equal kTransparent. A COLORREF holds blue, green, red from the high byte down, so
    // 0xFE00FF is red FF, green 00, blue FE, as written here.
    image.fill(QColor(0xFF, 0x00, 0xFE));
    QPainter p(&image);
    // Smoothed edges would mix black with the transparent colour, and such pixels would no longer
    // match it.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::black);
    if (reset) {
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree: the arc starts at 60 degrees and spans 280,
        // leaving a gap of 80 for the arrow head.
        p.drawArc(QRect(3, 3, 9, 9), 60 * 16, 280 * 16);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygon({QPoint(9, 1), QPoint(13, 4), QPoint(9, 6)}));
    } else {
        p.drawPolygon(QPolygon({QPoint(3, 5), QPoint(12, 5), QPoint(7, 10)}));
    }
    return image;
}

} // namespace

// --- the values

double CImageCorrectDlg::RoundToHundredths(double v)
{
    // Halves go away from zero: 0.125 becomes 12.5, then 13, then 0.13, and -0.125 becomes -0.13.
    return std::round(v * 100.0) / 100.0;
}

// Turns the percent values of the fields into factors, with the sign of Y reversed. Size 150, X 20
// and Y 30 give scale 1.5, x 0.2 and y -0.3. ShowCropScale is the way back and must reverse Y as
// well.
CropScale CImageCorrectDlg::CropScaleOf(std::int32_t size, std::int32_t x, std::int32_t y)
{
    CropScale crop;
    crop.scale = RoundToHundredths(size / 100.0);
    crop.x = RoundToHundredths(x / 100.0);
    crop.y = RoundToHundredths(-y / 100.0);
    return crop;
}

bool CImageCorrectDlg::IsCropScaleValid(const CropScale& crop)
{
    return crop.scale >= kMinScale && crop.scale <= kMaxScale && crop.x >= -1.0 && crop.x <= 1.0 &&
           crop.y >= -1.0 && crop.y <= 1.0;
}

// Puts a shown change on top of an image's remembered values: offsets add up, scales multiply. The
// check is made on the rounded result, so 2.1 times 1.43, which is 3.003, counts as 3.00 and is
// accepted.
CropScale CImageCorrectDlg::ComposeCropScale(const CropScale& base, const CropScale& shown)
{
    CropScale raw;
    raw.x = base.x + shown.x;
    raw.y = base.y + shown.y;
    raw.scale = base.scale * shown.scale;
    CropScale rounded = raw;
    rounded.x = RoundToHundredths(raw.x);
    rounded.y = RoundToHundredths(raw.y);
    rounded.scale = RoundToHundredths(raw.scale);
    if (IsCropScaleValid(rounded))
        return rounded;
    // Reached when at least one rounded value is out of range. Each value is limited by itself and
    // the result stays unrounded: scale 2.5 times 1.5 is 3.75 and becomes 3.0, while offsets
    // within range keep their exact sums.
    raw.x = std::clamp(raw.x, -1.0, 1.0);
    raw.y = std::clamp(raw.y, -1.0, 1.0);
    raw.scale = std::clamp(raw.scale, kMinScale, kMaxScale);
    return raw;
}

std::int32_t CImageCorrectDlg::ValueMinimum(int value)
{
    return RowOf(value).minimum;
}

std::int32_t CImageCorrectDlg::ValueMaximum(int value)
{
    return RowOf(value).maximum;
}

// --- creation

CImageCorrectDlg::CImageCorrectDlg(CTheDocument* document, QWidget* parent)
    : QWidget(parent), m_Document(document)
{
    setObjectName(QString::number(IDD));
    const QSize base = DialogBaseUnits(font());
    // The width is 78 horizontal dialog units, each a quarter of the base width: a base width of 8
    // gives 156 pixels.
    setFixedWidth(78 * base.width() / 4);
    // Read once, so a bar that already exists keeps the kind of controls it was built with.
    const bool spins = CAppOptions::Instance().m_ImagesCorrectSpins;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    const auto addGroup = [&](const char* caption, int firstRow, int rows, UINT reset, UINT apply) {
        auto* group = new QGroupBox(QString::fromUtf8(caption), this);
        auto* grid = new QGridLayout(group);
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setHorizontalSpacing(2);
        grid->setVerticalSpacing(2);
        for (int i = 0; i < rows; ++i) {
            const Row& row = kRows[firstRow + i];
            // Controls are stored by value index, so the rest of the code does not depend on the
            // order of the rows.
            const std::size_t v = std::size_t(row.value);
            auto* label = new QLabel(QString::fromUtf8(row.label), group);
            // The size and the offsets show their value followed by "%".
            CSliderButton* edit =
                IsCropValue(row.value)
                    ? new CSuffixSliderButton(QStringLiteral("%"), group, row.edit)
                    : new CSliderButton(group, row.edit);
            edit->setObjectName(QString::number(row.edit));
            edit->SetRange(row.minimum, row.maximum);
            // The fields and the buttons send their key presses through eventFilter, so the focus
            // letters work wherever in the bar the focus is.
            edit->installEventFilter(this);
            auto* spin = new CSpinButtons(edit, group);
            spin->setObjectName(QString::number(row.spin));
            // A field has either the separate up and down buttons or its own slider button, never
            // both. The hidden buttons still exist, so m_Spins has no null entries for
            // EnableControls.
            if (spins)
                edit->SetHasButton(false);
            else
                spin->hide();
            label->setBuddy(edit);
            grid->addWidget(label, i, 0);
            grid->addWidget(edit, i, 1);
            grid->addWidget(spin, i, 2);
            m_Edits[v] = edit;
            m_Spins[v] = spin;
            const bool crop = IsCropValue(row.value);
            QObject::connect(edit, &QLineEdit::textChanged, this, [this, crop] {
                // setText in ShowValues emits this signal at once; without the check, showing an
                // image's values would write them back as an edit.
                if (m_Showing)
                    return;
                RunReportingErrorsAndGoOn([&] {
                    if (crop)
                        OnCropScaleEditChange();
                    else
                        OnColorEditChange();
                });
            });
        }
        auto* buttons = new QHBoxLayout;
        for (const UINT id : {reset, apply}) {
            auto* button = new CBitmapPushButton(group, std::int32_t(id));
            button->setObjectName(QString::number(id));
            button->SetNotifySink(this);
            const QImage picture = ButtonPicture(id == reset);
            button->AssignBitmaps(picture, kTransparent, QImage(), 0, QImage(), 0, QImage(), 0,
                                  CBitmapPushButton::kGreyCopy);
            button->SetDrawBorder(false, false);
            button->setFixedSize(22, 20);
            button->installEventFilter(this);
            // Just the reset button runs its command on a click. The apply button opens the menu
            // set below, and OnBitmapButtonCommand executes the command it is handed.
            if (id == reset) {
                QObject::connect(button, &QPushButton::clicked, this,
                                 [this, id] { ExecuteCommandReportingErrors(*this, id); });
                ui::MarkCommandSender(button, id);
            }
            m_Buttons[id] = button;
            buttons->addWidget(button);
        }
        buttons->addStretch(1);
        grid->addLayout(buttons, rows, 0, 1, 3);
        layout->addWidget(group);
    };
    // The numbers are the first row in kRows and the count of rows.
    addGroup("Crop/Scale", 0, 3, IDC_RESET_CROP, IDC_CROP_APPLY_MENU);
    addGroup("Color", 3, 6, IDC_RESET_COLOR, IDC_COLOR_APPLY_MENU);
    layout->addStretch(1);
    m_Buttons[IDC_CROP_APPLY_MENU]->SetDropMenu({{ID_CROP_APPLY_TO_REST, "Apply to &rest"},
                                                 {ID_CROP_APPLY_TO_ALL, "Apply to &all"},
                                                 {ID_CROP_APPLY_TO_NEW, "Apply to &new"}});
    m_Buttons[IDC_COLOR_APPLY_MENU]->SetDropMenu({{ID_COLOR_APPLY_TO_REST, "Apply to &rest"},
                                                  {ID_COLOR_APPLY_TO_ALL, "Apply to &all"},
                                                  {ID_COLOR_APPLY_TO_NEW, "Apply to &new"}});

    OnCommand(IDC_RESET_CROP, [this] { ResetCropScale(); });
    OnCommand(IDC_RESET_COLOR, [this] { ResetColor(); });
    // These handlers read m_Enabled, which EnableControls sets, so the commands and the visible
    // controls agree.
    for (const UINT id :
         {IDC_RESET_COLOR, IDC_RESET_CROP, IDC_CROP_APPLY_MENU, IDC_COLOR_APPLY_MENU})
        OnUpdateCommand(id, [this](ui::CCmdUI& ui) { ui.Enable(m_Enabled); });
    for (const Row& row : kRows) {
        const int value = row.value;
        OnCommand(row.focus, [this, value] { FocusValue(value); });
    }
    using Scope = ImageSetRequestEvent::Scope;
    OnCommand(ID_CROP_APPLY_TO_REST, [this] { ApplyCropScaleTo(Scope::ScopeFromFirstSelected); });
    OnCommand(ID_CROP_APPLY_TO_ALL, [this] { ApplyCropScaleTo(Scope::ScopeAll); });
    OnCommand(ID_CROP_APPLY_TO_NEW, [this] { ApplyCropScaleToNew(); });
    OnCommand(ID_COLOR_APPLY_TO_REST, [this] { ApplyColorTo(Scope::ScopeFromFirstSelected); });
    OnCommand(ID_COLOR_APPLY_TO_ALL, [this] { ApplyColorTo(Scope::ScopeAll); });
    OnCommand(ID_COLOR_APPLY_TO_NEW, [this] { ApplyColorToNew(); });

    // Needs the fields built above. It gives mode and values a defined state before events can
    // arrive; the refresh after Advise then picks up a selection made before the bar existed.
    SetModeNone();
    m_Document->Advise(this);
    RefreshFromSelection();
}

CImageCorrectDlg::~CImageCorrectDlg()
{
    // Ends the subscription made in the constructor, so that no event reaches a destroyed bar.
    UnadviseAll();
}

CBitmapPushButton& CImageCorrectDlg::GetButton(UINT id) const
{
    // An id that is not one of the four buttons makes at() throw std::out_of_range.
    return *m_Buttons.at(id);
}

// --- showing and reading

void CImageCorrectDlg::ShowValues(int first, int last)
{
    // The old state is put back at the end, so a call made while values are already being shown
    // does not lift the guard early.
    const bool old = m_Showing;
    m_Showing = true;
    for (int v = first; v < last; ++v) {
        CSliderButton& edit = *m_Edits[std::size_t(v)];
        const std::int32_t value = m_Values[std::size_t(v)];
        // The size and the offsets as the slider shows numbers, the colour
        // values as plain integers.
        edit.setText(IsCropValue(v) ? edit.FormatValue(value) : QString::number(value));
    }
    m_Showing = old;
}

bool CImageCorrectDlg::ReadValues(int first, int last)
{
    // A field on its way to a number ("", "-") keeps the value it had.
    bool whole = true;
    // Every field is read, but just those from first up to, not including, last decide the result.
    // A lone "-" in X therefore stops a crop edit but not a colour edit, which goes on with the
    // number X had before.
    for (int v = 0; v < kValueCount; ++v) {
        if (const std::optional<int> value = m_Edits[std::size_t(v)]->ReadTextValue())
            m_Values[std::size_t(v)] = *value;
        else if (v >= first && v < last)
            whole = false;
    }
    return whole;
}

// Fills m_Values alone; ShowValues must follow to bring the numbers into the fields. Rounding
// matters, as 0.29 times 100 is slightly below 29 in floating point and plain truncation would
// show 28.
void CImageCorrectDlg::ShowCropScale(const CropScale& crop)
{
    m_Values[SizeValue] = std::int32_t(std::lround(crop.scale * 100.0));
    m_Values[XOffset] = std::int32_t(std::lround(crop.x * 100.0));
    m_Values[YOffset] = std::int32_t(std::lround(-crop.y * 100.0));
}

void CImageCorrectDlg::ShowCorrection(const ColorCorrectionValues& c)
{
    m_Values[RedCyan] = c.redCyan;
    m_Values[GreenMagenta] = c.greenMagenta;
    m_Values[BlueYellow] = c.blueYellow;
    m_Values[Intensity] = c.intensity;
    m_Values[Contrast] = c.contrast;
    m_Values[Saturation] = c.saturation;
}

ColorCorrectionValues CImageCorrectDlg::ShownCorrection() const
{
    // The order must be that of the members of ColorCorrectionValues, as the braces fill them by
    // position.
    return {m_Values[RedCyan],   m_Values[GreenMagenta], m_Values[BlueYellow],
            m_Values[Intensity], m_Values[Contrast],     m_Values[Saturation]};
}

// A number can be typed that is beyond the limits of its field, so the callers check here before
// they write to an image or to the defaults.
bool CImageCorrectDlg::IsShownCorrectionValid() const
{
    for (int v = RedCyan; v <= Saturation; ++v)
        if (m_Values[std::size_t(v)] < ValueMinimum(v) ||
            m_Values[std::size_t(v)] > ValueMaximum(v))
            return false;
    return true;
}

void CImageCorrectDlg::EnableControls(bool enable)
{
    // Kept besides the widgets' own state for the command update handlers of the constructor.
    m_Enabled = enable;
    for (int v = 0; v < kValueCount; ++v) {
        m_Edits[std::size_t(v)]->setEnabled(enable);
        m_Spins[std::size_t(v)]->setEnabled(enable);
    }
    for (const auto& [id, button] : m_Buttons)
        button->setEnabled(enable);
}

void CImageCorrectDlg::SetModeNone()
{
    m_Mode = ModeNoImage;
    // The neutral state: no offset, no colour change and a size of 100 percent.
    m_Values.fill(0);
    m_Values[SizeValue] = 100;
    ShowValues();
    EnableControls(false);
}

// Asks for the selection by firing an event and reading the answer from that same event
// afterwards. A single blank image, or no answer, ends in the mode without an image.
void CImageCorrectDlg::RefreshFromSelection()
{
    const ImageSelectionRequestEvent request;
    m_Document->FireDocumentEvent(request);
    if (request.m_Answered && request.m_Kind == ImageSelectionRequestEvent::KindOne &&
        !m_Document->Images().IsImageBlank(request.m_Id)) {
        m_Mode = ModeOneImage;
        m_CurrentId = request.m_Id;
        ShowCropScale(m_Document->Images().GetImageCropScale(m_CurrentId));
        ShowCorrection(m_Document->Images().GetImageColorCorrection(m_CurrentId));
        ShowValues();
        EnableControls(true);
        return;
    }
    if (request.m_Answered && request.m_Kind == ImageSelectionRequestEvent::KindSeveral) {
        m_Mode = ModeSeveralImages;
        m_Ids = request.m_Ids;
        // With several images the fields show a change common to them, so they start neutral
        // whatever the images hold.
        m_Values.fill(0);
        m_Values[SizeValue] = 100;
        ShowValues();
        // Remembers where each image starts. Edits are computed from this and not from the last
        // result: with intensity 10, a field going from 5 to 8 gives 15 and then 18, not 23.
        for (const std::string& id : *m_Ids)
            m_Base[CObjectID(id)] = {m_Document->Images().GetImageCropScale(id),
                                     m_Document->Images().GetImageColorCorrection(id)};
        EnableControls(true);
        return;
    }
    SetModeNone();
}

CImageCorrectDlg::ORIGINAL& CImageCorrectDlg::Base(const std::string& id)
{
    // An id without an entry gets a new one with default values.
    return m_Base[CObjectID(id)];
}

// --- edits

namespace {

// Sets m_Applying for the scope, so that the bar's own writes do not reload
// the shown values midway.
class ApplyingScope
{
public:
    // The former flag is restored by the destructor, so nested scopes work and a write that throws
    // does not leave the bar deaf to changes.
    explicit ApplyingScope(bool& flag) : m_Flag(flag), m_Old(flag) { m_Flag = true; }
    ~ApplyingScope() { m_Flag = m_Old; }
    ApplyingScope(const ApplyingScope&) = delete;
    ApplyingScope& operator=(const ApplyingScope&) = delete;

private:
    bool& m_Flag;
    bool m_Old;
};

} // namespace

void CImageCorrectDlg::OnCropScaleEditChange()
{
    if (m_Mode == ModeNoImage)
        return;
    // As it is typed, a text that does not read whole yet applies nothing.
    if (!ReadValues(SizeValue, kValueCount))
        return;
    const CropScale shown = CropScaleOf(m_Values[SizeValue], m_Values[XOffset], m_Values[YOffset]);
    // Filters numbers still being typed: a 5 on the way to 50 gives scale 0.05, below 0.25, and no
    // image is touched.
    if (!IsCropScaleValid(shown))
        return;
    ApplyingScope applying(m_Applying);
    if (m_Mode == ModeOneImage) {
        m_Document->Images().SetImageCropScale(m_CurrentId, shown);
        return;
    }
    for (const std::string& id : *m_Ids) {
        if (m_Document->Images().IsImageBlank(id))
            continue;
        // One image takes the shown values as they are; here they are combined with the image's
        // remembered ones, so differences between the images survive unless a limit cuts them.
        m_Document->Images().SetImageCropScale(id, ComposeCropScale(Base(id).cropScale, shown));
    }
}

void CImageCorrectDlg::OnColorEditChange()
{
    if (m_Mode == ModeNoImage)
        return;
    // The six colour values lie directly before SizeValue, which serves as the end of their range.
    if (!ReadValues(RedCyan, SizeValue))
        return;
    if (!IsShownCorrectionValid())
        return;
    ApplyingScope applying(m_Applying);
    if (m_Mode == ModeOneImage) {
        m_Document->Images().SetImageColorCorrection(m_CurrentId, ShownCorrection());
        return;
    }
    for (const std::string& id : *m_Ids) {
        if (m_Document->Images().IsImageBlank(id))
            continue;
        const ColorCorrectionValues& base = Base(id).correction;
        // Listed in the order of the value indexes, because the loop below uses the index for both
        // the sum and its limits. An intensity of 30 with a shown 20 makes 50 and is held at 40.
        const std::int32_t sums[] = {
            base.redCyan + m_Values[RedCyan],       base.greenMagenta + m_Values[GreenMagenta],
            base.blueYellow + m_Values[BlueYellow], base.intensity + m_Values[Intensity],
            base.contrast + m_Values[Contrast],     base.saturation + m_Values[Saturation]};
        std::int32_t held[6];
        for (int v = RedCyan; v <= Saturation; ++v)
            held[v] = std::clamp(sums[v], ValueMinimum(v), ValueMaximum(v));
        m_Document->Images().SetImageColorCorrection(
            id, {held[0], held[1], held[2], held[3], held[4], held[5]});
    }
}

// --- resets

void CImageCorrectDlg::ResetCropScale()
{
    m_Values[SizeValue] = 100;
    m_Values[XOffset] = 0;
    m_Values[YOffset] = 0;
    ResetImages(IDS_CONFIRM_RESET_CROP, CropScale(), &JobImages::SetImageCropScale,
                &ORIGINAL::cropScale);
}

void CImageCorrectDlg::ResetColor()
{
    for (int v = RedCyan; v <= Saturation; ++v)
        m_Values[std::size_t(v)] = 0;
    ResetImages(IDS_CONFIRM_RESET_COLOR, ColorCorrectionValues(),
                &JobImages::SetImageColorCorrection, &ORIGINAL::correction);
}

// Shared by both resets: set is the JobImages setter to call and base the matching member of the
// remembered values. The caller has already put the neutral numbers into m_Values.
template <class Field>
void CImageCorrectDlg::ResetImages(UINT question, const Field& neutral,
                                   void (JobImages::*set)(const std::string&, const Field&),
                                   Field ORIGINAL::*base)
{
    // Shown before the question, so the fields turn neutral even when the answer is No; the images
    // are not written by this, as m_Showing blocks the edit handlers.
    ShowValues();
    if (m_Mode == ModeNoImage)
        return;
    // One image is reset without asking; the question comes when several would change at once.
    if (m_Mode == ModeSeveralImages && AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ApplyingScope applying(m_Applying);
    if (m_Mode == ModeOneImage) {
        (m_Document->Images().*set)(m_CurrentId, neutral);
        return;
    }
    for (const std::string& id : *m_Ids) {
        if (m_Document->Images().IsImageBlank(id))
            continue;
        (m_Document->Images().*set)(id, neutral);
        // Later edits must start from the reset state: with a former intensity of 10, a shown 5
        // now gives 5 and not 15.
        Base(id).*base = neutral;
    }
}

// --- apply

void CImageCorrectDlg::ApplyCropScaleTo(std::int32_t scope)
{
    // The scope goes out with the event and the ids of the images come back in it; without an
    // answer nothing is changed.
    const ImageSetRequestEvent request(scope);
    m_Document->FireDocumentEvent(request);
    if (!request.m_Answered)
        return;
    // The result is ignored on purpose of the command: a field without a whole number counts with
    // the last number it had.
    ReadValues();
    const CropScale shown = CropScaleOf(m_Values[SizeValue], m_Values[XOffset], m_Values[YOffset]);
    if (!IsCropScaleValid(shown))
        return;
    ApplyingScope applying(m_Applying);
    // The shown values replace those of each image that is not blank; they are not combined with
    // m_Base as in an edit of several images.
    for (const std::string& id : *request.m_Ids)
        if (!m_Document->Images().IsImageBlank(id))
            m_Document->Images().SetImageCropScale(id, shown);
}

void CImageCorrectDlg::ApplyColorTo(std::int32_t scope)
{
    const ImageSetRequestEvent request(scope);
    m_Document->FireDocumentEvent(request);
    if (!request.m_Answered)
        return;
    ReadValues();
    if (!IsShownCorrectionValid())
        return;
    const ColorCorrectionValues shown = ShownCorrection();
    ApplyingScope applying(m_Applying);
    for (const std::string& id : *request.m_Ids)
        if (!m_Document->Images().IsImageBlank(id))
            m_Document->Images().SetImageColorCorrection(id, shown);
}

// Changes no image: the shown values become the defaults for new images, provided they are in
// range.
void CImageCorrectDlg::ApplyCropScaleToNew()
{
    ReadValues();
    const CropScale shown = CropScaleOf(m_Values[SizeValue], m_Values[XOffset], m_Values[YOffset]);
    if (IsCropScaleValid(shown))
        GetNewImageDefaults().cropScale = shown;
}

void CImageCorrectDlg::ApplyColorToNew()
{
    ReadValues();
    if (IsShownCorrectionValid())
        GetNewImageDefaults().correction = ShownCorrection();
}

// --- keys and steps

void CImageCorrectDlg::ColorStep(std::int32_t what, std::int32_t step)
{
    if (what < 1 || what > 6)
        return;
    // The event counts the colour values from 1 to 6, the arrays from 0 to 5.
    const int v = int(what) - 1;
    const std::int32_t old = m_Values[std::size_t(v)];
    // A step past the limit stops at it: intensity 38 plus 5 becomes 40. A further step up then
    // changes nothing and returns below.
    const std::int32_t value = std::clamp(old + step, ValueMinimum(v), ValueMaximum(v));
    if (value == old)
        return;
    m_Values[std::size_t(v)] = value;
    // Must come before OnColorEditChange, which reads the fields again and would otherwise bring
    // back the old number. Showing does not trigger that handler by itself, hence the explicit
    // call.
    ShowValues(v, v + 1);
    // Paints at once, so the new number is visible before the images are written.
    repaint();
    OnColorEditChange();
}

void CImageCorrectDlg::FocusValue(int value)
{
    CSliderButton& edit = *m_Edits[std::size_t(value)];
    edit.setFocus(Qt::ShortcutFocusReason);
    // With the old number selected, typing replaces it.
    edit.selectAll();
}

bool CImageCorrectDlg::PreTranslateKey(int key, Qt::KeyboardModifiers modifiers, bool fieldKey)
{
    // Listeners of the document get the key first, even one that belongs to the field. After them
    // a field key is left to the field, and just the remaining keys are compared with the focus
    // letters.
    const MessageEvent message(key, modifiers);
    m_Document->FireDocumentEvent(message);
    if (message.m_Handled)
        return true;
    if (fieldKey)
        return false;
    for (const Row& row : kRows)
        if (key == row.key || (row.otherKey && key == row.otherKey)) {
            FocusValue(row.value);
            return true;
        }
    return false;
}

bool CImageCorrectDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A field's own key with Ctrl, Alt or Meta (cut, copy, a word's
        // move) is the field's, not a letter that moves the focus.
        const bool fieldKey = qobject_cast<QLineEdit*>(watched) && IsModifiedLineEditKey(*key);
        bool taken = false;
        // A key whose handling failed (told) is not passed on to do more.
        if (!RunReportingErrors(
                [&] { taken = PreTranslateKey(key->key(), key->modifiers(), fieldKey); }) ||
            taken)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CImageCorrectDlg::OnBitmapButtonCommand(std::int32_t command)
{
    // Runs through the same command table as the reset buttons and the focus keys.
    ExecuteCommandReportingErrors(*this, UINT(command));
}

// --- events

std::int32_t CImageCorrectDlg::OnEvent(EventSource*, const Event& event)
{
    Dispatch<FileNewEvent, FileOpenEvent, FileCloseEvent, ImageSelectionChangeEvent,
             ImageCropScaleChangeEvent, ImageColorCorrectChangeEvent, ImageDoColorCorrectEvent>(
        event, [this](const FileNewEvent&) { SetModeNone(); },
        [this](const FileOpenEvent&) { SetModeNone(); },
        [this](const FileCloseEvent&) { SetModeNone(); },
        [this](const ImageSelectionChangeEvent&) { RefreshFromSelection(); },
        [this](const ImageCropScaleChangeEvent& e) {
            // Skips the bar's own writes, which would overwrite a text being typed. With several
            // images the fields hold a change and not an image's values, so there is nothing to
            // reload.
            if (m_Applying || m_Mode != ModeOneImage || e.m_Id != m_CurrentId)
                return;
            ShowCropScale(m_Document->Images().GetImageCropScale(m_CurrentId));
            ShowValues(SizeValue, kValueCount);
        },
        [this](const ImageColorCorrectChangeEvent& e) {
            if (m_Applying || m_Mode != ModeOneImage || e.m_Id != m_CurrentId)
                return;
            ShowCorrection(m_Document->Images().GetImageColorCorrection(m_CurrentId));
            // Updates the colour fields alone, leaving a half-typed size or offset as it is.
            ShowValues(RedCyan, SizeValue);
        },
        [this](const ImageDoColorCorrectEvent& e) { ColorStep(e.m_What, e.m_Step); });
    return 0;
}

/*
 * Shows the geometry of the one selected object, or the size of the page, and writes typed values
 * back. Canvas events come in through OnEvent; a selection change picks the mode, keeps the object
 * and its container, and fills the fields with m_Exchanging set, so that the change handlers do
 * not take this for editing. A typed offset or size sets m_Changed, which enables the button; the
 * button, Enter and a changed angle all lead through Apply to ApplyFrame or ApplyPageSize, as
 * m_Mode says. The nudge fields go straight to the designer settings instead.
 */
#include "Velmor/designer/ui/DesignToolsBar.h"

#include "TextFunctions.h"
#include "TypedText.h"
#include "ErrorReporters.h"
#include "EventDispatch.h"
#include "Velmor/controls/EditorKeys.h"
#include "Velmor/designer/DesignSizes.h"
#include "Velmor/designer/DesignerGeometry.h"
#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/designer/DesignerStrings.h"
#include "Velmor/designer/ParseItemArray.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>
#include <limits>

using namespace mzrImage;

namespace {

constexpr int kBarId = 101;

// The number an edit holds, read as typing enters one: a point whatever the
// locale, blanks around it aside. NaN for text that does not read whole as a
// number ("12abc", "1,5", "1-2"), which no size or offset takes.
double Number(const QLineEdit* edit)
{
    const std::string text(TrimTypedBlanks(edit->text().toStdString()));
    if (!ReadsWholeAsTypedNumber(text, TypedNumber::Real))
        return std::numeric_limits<double>::quiet_NaN();
    return TypedRealValue(text.c_str());
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Fires the end of a step when the scope ends, also when a write failed, so
// that the view never stays in the middle of a step.
class MultipleStep
{
public:
    // A null design fires nothing at either end. The pointer is not owned, so the design has to
    // outlive the scope.
    explicit MultipleStep(CDesignInstance* design) : m_Design(design)
    {
        if (m_Design)
            m_Design->Fire(DesignMultipleBegin());
    }
    ~MultipleStep()
    {
        if (m_Design)
            m_Design->Fire(DesignMultipleEnd());
    }
    MultipleStep(const MultipleStep&) = delete;
    MultipleStep& operator=(const MultipleStep&) = delete;

private:
    CDesignInstance* m_Design;
};

} // namespace

CDesignToolsDlg::CDesignToolsDlg(QWidget* parent) : QToolBar(QStringLiteral("Tools"), parent)
{
    setObjectName(QString::number(kBarId));
    const auto edit = [this](int chars) {
        auto* e = new QLineEdit(this);
        // Limits the field to the width of that many zeros in its font plus 12 pixels; longer text
        // can still be typed and scrolls.
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12);
        // Brings the field's key presses to eventFilter, where Enter applies.
        e->installEventFilter(this);
        // Its keys before the mode's.
        ClaimLineEditKeys(*e);
        return e;
    };
    m_Units = new QComboBox(this);
    m_Units->setToolTip(QStringLiteral("units"));
    addWidget(m_Units);
    addWidget(new QLabel(QStringLiteral(" Offset "), this));
    addWidget(m_OffsetX = edit(7));
    addWidget(m_OffsetY = edit(7));
    addWidget(new QLabel(QStringLiteral(" Size "), this));
    addWidget(m_Width = edit(7));
    addWidget(m_Height = edit(7));
    addWidget(new QLabel(QStringLiteral(" Angle "), this));
    m_Angle = new QSpinBox(this);
    m_Angle->setRange(-180, 179);
    // A step up from 179 goes on to -180, so the 360 whole degrees form a ring with no angle in it
    // twice.
    m_Angle->setWrapping(true);
    m_Angle->setSuffix(QString(QChar(0x00B0)));
    m_Angle->installEventFilter(this);
    ClaimLineEditKeys(*m_Angle);
    addWidget(m_Angle);
    m_Apply = new QPushButton(QStringLiteral("Apply"), this);
    addWidget(m_Apply);
    addWidget(new QLabel(QStringLiteral(" Nudge "), this));
    addWidget(m_NudgeX = edit(5));
    addWidget(m_NudgeY = edit(5));

    // textEdited comes from the user's typing and not from setText, so filling the fields does not
    // mark them changed.
    for (QLineEdit* e : {m_OffsetX, m_OffsetY, m_Width, m_Height})
        connect(e, &QLineEdit::textEdited, this, [this] {
            if (!m_Exchanging) {
                m_Changed = true;
                UpdateEnabling();
            }
        });
    for (QLineEdit* e : {m_NudgeX, m_NudgeY})
        connect(e, &QLineEdit::textEdited, this, [this] {
            if (!m_Exchanging)
                OnNudgeChange();
        });
    // The angle applies at once, without the button. valueChanged also comes from setValue, so
    // without the flag showing a selection would write its angle back to the object.
    connect(m_Angle, &QSpinBox::valueChanged, this, [this] {
        if (m_Exchanging)
            return;
        m_Changed = true;
        RunReportingErrorsAndGoOn([this] { Apply(); });
    });
    // Clearing and refilling the list changes its index too; the flag keeps that from being taken
    // for a choice of the user and converting the fields.
    connect(m_Units, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_Exchanging)
            OnUnitsChange();
    });
    // Qt does not support exceptions that leave a slot, so a failed write is reported inside it.
    connect(m_Apply, &QPushButton::clicked, this,
            [this] { RunReportingErrorsAndGoOn([this] { Apply(); }); });
    UpdateEnabling();
}

CDesignToolsDlg::~CDesignToolsDlg()
{
    // Done in the body, while the members still exist, so that anything this call sends to the bar
    // finds them whole.
    SetDesign(nullptr);
}

std::int32_t CDesignToolsDlg::OnEvent(EventSource*, const Event& event)
{
    Dispatch<ImageCtlSelectionChange, ImageCtlSet>(
        event,
        [this](const ImageCtlSelectionChange& e) {
            // The cast is unchecked: the sender has to put a ParseItemArray here, or null, which
            // counts as no selection.
            OnSelectionChange(static_cast<const ParseItemArray*>(e.selection));
        },
        [this](const ImageCtlSet& e) { OnCompositeSet(e.composite); });
    return 0;
}

void CDesignToolsDlg::FillUnits(bool abstract, bool physical)
{
    // Each entry carries its unit constant as data, and the unit is read and found by that data,
    // because positions differ: index 0 is the abstract unit in one list and inch in the other.
    m_Units->clear();
    if (abstract)
        m_Units->addItem(Text(LoadString(IDS_UNIT_ABSTRACT)), int(UnitAbstract));
    if (physical) {
        m_Units->addItem(QStringLiteral("inch"), int(UnitInch));
        m_Units->addItem(QStringLiteral("mm"), int(UnitMillimetre));
    }
}

void CDesignToolsDlg::SelectUnit(std::int32_t unit)
{
    // A unit that the list lacks gives -1 from findData, which leaves no entry chosen.
    m_Units->setCurrentIndex(m_Units->findData(int(unit)));
}

void CDesignToolsDlg::ShowNudges(std::int32_t unit)
{
    // Kept apart from m_Unit, because OnNudgeChange picks the settings to write by it and
    // OnCompositeSet changes it alone.
    m_NudgeUnit = unit;
    const FrameSize nudge = GetNudge(unit);
    m_NudgeX->setText(Text(FormatNudge(nudge.width)));
    m_NudgeY->setText(Text(FormatNudge(nudge.height)));
}

void CDesignToolsDlg::OnSelectionChange(const ParseItemArray* selection)
{
    m_Exchanging = true;
    // Resets the flag on a return and on the rethrow below alike; left set, it would make the bar
    // ignore the user's edits. It stands outside the try, so Clear in the catch still runs with
    // the flag set.
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_Exchanging};
    try {
        if (selection && selection->GetSize() == 1) {
            IImageParseItem* item = selection->GetAt(0);
            // An item without a parent is taken as the page itself; any other is shown by its
            // frame in the parent's document.
            ComPtr<IImageParseItem> parent = item->GetParent();
            if (!parent)
                ShowPageSize(item->GetImage().get());
            else
                ShowObjectFrame(item->GetImage().get(), parent->GetImage().get());
        } else {
            // Several selected objects have no one frame to show, so they empty the bar just as no
            // selection does.
            Clear();
        }
    } catch (...) {
        // What the fields hold is not the selection's: Apply would write the
        // object shown before over the one that could not be read.
        Clear();
        UpdateEnabling();
        throw;
    }
    UpdateEnabling();
}

void CDesignToolsDlg::ShowObjectFrame(IImage* object, IImage* container)
{
    m_Object = object;
    m_Container = container;
    m_Mode = ShowObject;
    const FrameSize size = container->GetSize();
    // The container's unit decides the list: the abstract unit alone, or inch and mm together.
    FillUnits(size.unit == UnitAbstract, size.unit != UnitAbstract);
    const TMzrFrame frame = ComPtr<IImage>(container).as<ICompositeDocument>()->GetItemFrame(
        Variant::FromUnknown(ComPtr<IUnknown>(object)));
    // The list offers the page's units only: a frame relative to the page
    // is shown (and applied) in the page's unit.
    ShowFrame(frame.unit == UnitRelative ? FrameInPageUnits(frame, size) : frame);
}

void CDesignToolsDlg::ShowFrame(const TMzrFrame& frame)
{
    m_Unit = frame.unit;
    SelectUnit(m_Unit);
    // A frame holds its centre, while the fields show the offset of its edge: cx 50 with width 20
    // shows 40. ApplyFrame adds the half back.
    m_OffsetX->setText(Text(FormatLength(m_Unit, frame.cx - frame.width / 2)));
    m_OffsetY->setText(Text(FormatLength(m_Unit, frame.cy - frame.height / 2)));
    m_Width->setText(Text(FormatLength(m_Unit, frame.width)));
    m_Height->setText(Text(FormatLength(m_Unit, frame.height)));
    m_Angle->setValue(RoundAngle(frame.rotation));
    ShowNudges(m_Unit);
    m_Changed = false;
}

void CDesignToolsDlg::ShowPageSize(IImage* page)
{
    m_Object = nullptr;
    // The page takes the container's place with no object beside it; ApplyPageSize resizes what is
    // kept here.
    m_Container = page;
    m_Mode = ShowPage;
    const CDesignInstance* design = GetDesign();
    // Without a design this is false, and the list offers inch and mm.
    const bool abstract = design && design->UsesAbstractUnits() == 1;
    FillUnits(abstract, !abstract);
    const FrameSize size = page->GetSize();
    m_Unit = size.unit;
    SelectUnit(m_Unit);
    m_OffsetX->clear();
    m_OffsetY->clear();
    m_Width->setText(Text(FormatLength(m_Unit, size.width)));
    m_Height->setText(Text(FormatLength(m_Unit, size.height)));
    m_Angle->setValue(0);
    ShowNudges(m_Unit);
    m_Changed = false;
}

void CDesignToolsDlg::Clear()
{
    m_Object = nullptr;
    m_Container = nullptr;
    // Set before the angle is reset, so that Apply would have nothing to write to even if that
    // change reached it.
    m_Mode = ShowNothing;
    m_Angle->setValue(0);
    // The value m_Unit starts with, for no unit shown. The nudge fields and their unit are left as
    // they are.
    m_Unit = -1;
    m_OffsetX->clear();
    m_OffsetY->clear();
    m_Width->clear();
    m_Height->clear();
}

void CDesignToolsDlg::OnCompositeSet(IUnknown* page)
{
    m_Exchanging = true;
    ComPtr<IImage> image;
    if (page) {
        const HRESULT hr = page->QueryInterface(IImage::iid, reinterpret_cast<void**>(image.put()));
        // A page without IImage is no failure: it only empties the nudge fields. Any other failed
        // answer is thrown.
        if (FAILED(hr) && hr != E_NOINTERFACE) {
            m_Exchanging = false;
            throw ComError(hr, IImage::iid);
        }
    }
    if (!image) {
        m_NudgeX->clear();
        m_NudgeY->clear();
    } else {
        const FrameSize size = image->GetSize();
        m_NudgeUnit = size.unit;
        FrameSize nudge = GetNudge(size.unit);
        // A negative nudge, or one longer than the page, is shown as the page's side: 10 on a page
        // 8.5 wide shows 8.5. The settings keep their own value, since setText does not reach
        // OnNudgeChange.
        if (nudge.width < 0 || nudge.width > size.width)
            nudge.width = size.width;
        if (nudge.height < 0 || nudge.height > size.height)
            nudge.height = size.height;
        m_NudgeX->setText(Text(FormatNudge(nudge.width)));
        m_NudgeY->setText(Text(FormatNudge(nudge.height)));
    }
    m_Exchanging = false;
}

void CDesignToolsDlg::Apply()
{
    // Enter comes here even while the button is disabled, so the mode decides again; ShowNothing
    // writes nothing.
    if (m_Mode == ShowObject)
        ApplyFrame();
    else if (m_Mode == ShowPage)
        ApplyPageSize();
}

void CDesignToolsDlg::ApplyFrame()
{
    ComPtr<ICompositeDocument> composite = m_Container.as<ICompositeDocument>();
    TMzrFrame frame;
    frame.unit = m_Units->currentData().toInt();
    frame.width = Number(m_Width);
    frame.height = Number(m_Height);
    // Turns the typed offset back into the centre: offset 40 with width 20 gives 50. A width that
    // is no number makes this NaN as well, which is why the sides are checked before the offsets:
    // the message then names the side.
    frame.cx = Number(m_OffsetX) + frame.width / 2;
    frame.cy = Number(m_OffsetY) + frame.height / 2;
    frame.rotation = DegreesToTurns(m_Angle->value());
    // An object without an area would vanish: it keeps its size.
    if (!AcceptSides(frame.width, frame.height, IDS_OBJECT_SIDE_NOT_POSITIVE))
        return;
    // Nor does it move to where no number puts it.
    if (!std::isfinite(frame.cx) || !std::isfinite(frame.cy)) {
        AfxMessageBox(IDS_OBJECT_OFFSET_NOT_NUMBER, MB_OK | MB_ICONEXCLAMATION);
        (std::isfinite(Number(m_OffsetX)) ? m_OffsetY : m_OffsetX)->setFocus();
        return;
    }
    // Keep the object: the writes below may change the selection.
    const ComPtr<IImage> object = m_Object;
    const Variant key = Variant::FromUnknown(ComPtr<IUnknown>(object));
    // Opened after the checks, so a refused frame fires neither begin nor end. Both writes fall
    // into one step.
    MultipleStep step(GetDesign());
    CheckHr(composite->SetItemFrame(key, frame), ICompositeDocument::iid);
    CheckHr(composite->SetItemPlacement(key, PlacementRecord(frame, 1)), ICompositeDocument::iid);
}

void CDesignToolsDlg::ApplyPageSize()
{
    CDesignInstance* design = GetDesign();
    // The nudge fields stay enabled on a page that cannot be resized, and Enter in them arrives
    // here too, so the permission is asked again.
    if (!design || !design->CanResizePage())
        return;
    const FrameSize size(m_Units->currentData().toInt(), Number(m_Width), Number(m_Height));
    // A page needs an area: a side of zero or less (or no number) is refused
    // and the page keeps its size.
    if (!AcceptSides(size.width, size.height, IDS_PAGE_SIDE_NOT_POSITIVE))
        return;
    // Holds the page through the write, should a new selection replace m_Container meanwhile.
    const ComPtr<IImage> page = m_Container;
    CheckHr(page->SetSize(size), IImage::iid);
    // Reached only after SetSize succeeded, so a size that the page refused is not kept for new
    // designs.
    if (design->IsNewDesign())
        SetDesignSize(design->GetKind(), size);
}

bool CDesignToolsDlg::AcceptSides(double width, double height, UINT message)
{
    if (IsUsablePageSide(width) && IsUsablePageSide(height))
        return true;
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    (IsUsablePageSide(width) ? m_Height : m_Width)->setFocus();
    return false;
}

void CDesignToolsDlg::OnUnitsChange()
{
    // The fields still hold numbers in the former unit, so it is saved before m_Unit takes the new
    // one.
    const std::int32_t old = m_Unit;
    m_Unit = m_Units->currentData().toInt();
    double factor = 0;
    int nudgeDecimals = 0;
    if (old == UnitMillimetre && m_Unit == UnitInch) {
        // This is 1 / 25.4: 254 mm become 10 inches.
        factor = 0.03937007874015748;
        // Nudges are rounded to two places in inches and one in millimetres: 5 mm become 0.2 inch,
        // and 0.1 inch becomes 2.5 mm.
        nudgeDecimals = 2;
    } else if (old == UnitInch && m_Unit == UnitMillimetre) {
        factor = 25.4;
        nudgeDecimals = 1;
    } else {
        // Other changes have no factor here: the texts stay and only m_Unit has moved on.
        return;
    }
    m_Exchanging = true;
    // Text that is no number stays as it is, to be refused when applied.
    for (QLineEdit* e : {m_OffsetX, m_OffsetY, m_Width, m_Height})
        if (std::isfinite(Number(e)))
            e->setText(Text(FormatLength(m_Unit, Number(e) * factor)));
    for (QLineEdit* e : {m_NudgeX, m_NudgeY}) {
        const double v = m_Unit == UnitInch ? Number(e) / 25.4 : Number(e) * 25.4;
        if (std::isfinite(v))
            e->setText(Text(FormatNudge(RoundHalfUp(v, nudgeDecimals))));
    }
    // The settings are not written here; they keep the nudge in the unit it was last stored in
    // until a nudge field is edited.
    m_NudgeUnit = m_Unit;
    m_Exchanging = false;
}

void CDesignToolsDlg::OnNudgeChange()
{
    // The sign is dropped, so -2 is kept as 2. NaN stays NaN and is caught below.
    const double x = std::fabs(Number(m_NudgeX)), y = std::fabs(Number(m_NudgeY));
    // A nudge is kept once both read as numbers.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    DesignerSettings& s = GetDesignerSettings();
    switch (m_NudgeUnit) {
    case UnitAbstract:
        s.nudgeAbstractX = x;
        s.nudgeAbstractY = y;
        break;
    case UnitInch:
    case UnitMillimetre:
        s.nudgeAbsoluteX = x;
        s.nudgeAbsoluteY = y;
        // Kept as 0 for inch and 1 for millimetre, not as the unit constants themselves.
        s.nudgeAbsoluteUnits = m_NudgeUnit == UnitInch ? 0 : 1;
        break;
    default:
        break;
    }
}

void CDesignToolsDlg::UpdateEnabling()
{
    const CDesignInstance* design = GetDesign();
    const bool shown = m_Mode != ShowNothing;
    m_Units->setEnabled(shown);
    m_OffsetX->setEnabled(m_Mode == ShowObject);
    m_OffsetY->setEnabled(m_Mode == ShowObject);
    m_Angle->setEnabled(m_Mode == ShowObject);
    const bool sizes =
        m_Mode == ShowObject || (m_Mode == ShowPage && design && design->CanResizePage());
    m_Width->setEnabled(sizes);
    m_Height->setEnabled(sizes);
    // Reads m_Mode and m_Changed as they stand, so callers update both before the call.
    m_Apply->setEnabled(shown && m_Changed);
    m_NudgeX->setEnabled(shown);
    m_NudgeY->setEnabled(shown);
}

bool CDesignToolsDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in any field applies, and the key goes on its way.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_AppliedKey = event;
            // The address alone could match a later key event built in the same place, so the time
            // is kept with it. The pointer is only compared, as the event does not outlive its
            // delivery.
            m_AppliedKeyTime = key->timestamp();
            RunReportingErrorsAndGoOn([this] { Apply(); });
        }
    }
    return QToolBar::eventFilter(watched, event);
}

void CDesignToolsDlg::keyPressEvent(QKeyEvent* event)
{
    const bool applied = event == m_AppliedKey && event->timestamp() == m_AppliedKeyTime;
    // Forgotten after one look, whichever key came, so that the note serves a single event.
    m_AppliedKey = nullptr;
    if (!applied && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        RunReportingErrorsAndGoOn([this] { Apply(); });
    QToolBar::keyPressEvent(event);
}

/*
 * Lets the user edit a fill: its type, opacity, angle, two colours and the two field names kept as
 * image attributes. The constructor reads the values in a fixed order, counts in m_ValuesRead how
 * many it got, and records in m_Shown what the controls then display. On OK, accept reads the
 * controls again and writes the values that were read or that the user has changed since. Opacity
 * and angle are also kept exactly as read, so that showing them as whole numbers does not alter
 * them. EditFill runs the dialog on an object and tells whether it ended with OK.
 */
#include "Velmor/designer/ui/FillDlg.h"

#include "ErrorReporters.h"
#include "Velmor/controls/ColourPicker.h"
#include "Velmor/controls/UpDownEdit.h"
#include "Velmor/designer/DesignObjectValues.h"
#include "Velmor/shell/ui/DialogControls.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

using namespace mzrImage;

namespace {

// The leading whole number of an edit's text (its unit ignored); none when
// the text does not start with one.
std::optional<int> LeadingInteger(const QString& text)
{
    const std::string s = text.toStdString();
    char* end = nullptr;
    // Stops at the first character that is no digit: "45%" gives 45. When nothing was converted,
    // end stays at the start, which tells "abc" from a real "0".
    const long value = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str())
        return std::nullopt;
    // A long can be wider than an int: where it has 64 bits, "3000000000" becomes 2147483647
    // instead of wrapping to a negative number.
    return int(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The slider's number, the default when it holds none, brought into its
// range as the control does (wrapped or clamped) and shown so.
int ReadSlider(CSliderButton* edit, int unreadable)
{
    // With the ranges set in the constructor, an opacity of 150 is clamped to 100, while an angle
    // of 190 wraps to -170.
    edit->SetValue(LeadingInteger(edit->text()).value_or(unreadable), true);
    return edit->GetTextValue();
}

void ShowSlider(CSliderButton* edit, int value)
{
    // The text may lie outside the range for now; the ReadSlider call that follows in the
    // constructor corrects it before m_Shown records it.
    edit->SetWindowText(edit->FormatValue(value));
}

// The field text of an attribute that holds one; other values are ignored.
void ReadField(IImage* image, std::string_view name, QLineEdit* edit)
{
    const Variant value = GetImageAttribute(image, name);
    // An attribute that is missing or holds no string leaves the edit as it was, which is empty
    // when the dialog opens.
    if (value.vt() == VT_BSTR)
        edit->setText(QString::fromStdString(value.bstrVal().ToUtf8()));
}

// A field names the attribute's value; an empty one removes the attribute.
void WriteField(IImage* image, std::string_view name, const std::string& field)
{
    if (field.empty())
        RemoveImageAttribute(image, name);
    else
        SetImageAttribute(image, name, Variant::FromString(field));
}

} // namespace

CDesignEditFillDlg::CDesignEditFillDlg(ComPtr<IFill> fill, QWidget* parent)
    : CDesignObjectDlg(IDD, "Fill", parent), m_Fill(std::move(fill))
{
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_Type = Named(new CMenuListCtrl(this, IDC_TYPE), IDC_TYPE);
    m_Type->SetNotifySink(this);
    m_Opacity = Named(new CSuffixSliderButton(QStringLiteral("%"), this, IDC_OPACITY), IDC_OPACITY);
    m_Angle = Named(new CSuffixSliderButton(QString(QChar(0x00B0)), this, IDC_ANGLE), IDC_ANGLE);
    m_FromColour = Named(new CColourPicker(this, IDC_FROM_COLOR), IDC_FROM_COLOR);
    m_ToColour = Named(new CColourPicker(this, IDC_TO_COLOR), IDC_TO_COLOR);
    for (CColourPicker* picker : {m_FromColour, m_ToColour})
        picker->SetDefaultText(nullptr);
    m_FromField = Named(new QLineEdit(this), IDC_FROM_FIELD);
    m_ToField = Named(new QLineEdit(this), IDC_TO_FIELD);

    // The buddy takes the focus when the label's shortcut letter is pressed. An id of 0 leaves the
    // label unnamed.
    const auto label = [this](const char* text, QWidget* buddy, int id = 0) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        if (buddy)
            l->setBuddy(buddy);
        if (id)
            Named(l, id);
        return l;
    };
    grid->addWidget(label("T&ype:", m_Type), 0, 0);
    grid->addWidget(m_Type, 0, 1);
    grid->addWidget(label("&Opacity:", m_Opacity), 1, 0);
    grid->addWidget(m_Opacity, 1, 1);
    QLabel* angleLabel = label("&Angle:", m_Angle, IDC_ANGLE_LABEL);
    grid->addWidget(angleLabel, 2, 0);
    grid->addWidget(m_Angle, 2, 1);
    grid->addWidget(label("&Color (from):", m_FromColour), 3, 0);
    grid->addWidget(m_FromColour, 3, 1);
    // The carets are only label text around the edit; the attribute gets the edit's text without
    // them.
    grid->addWidget(label("or  ^", nullptr), 3, 2);
    grid->addWidget(m_FromField, 3, 3);
    grid->addWidget(label("^", nullptr), 3, 4);
    QLabel* toLabel = label("Color &to:", m_ToColour, IDC_TO_COLOR_LABEL);
    QLabel* toBefore = label("or  ^", nullptr, IDC_TO_FIELD_BEFORE);
    QLabel* toAfter = label("^", nullptr, IDC_TO_FIELD_AFTER);
    grid->addWidget(toLabel, 4, 0);
    grid->addWidget(m_ToColour, 4, 1);
    grid->addWidget(toBefore, 4, 2);
    grid->addWidget(m_ToField, 4, 3);
    grid->addWidget(toAfter, 4, 4);
    grid->setColumnStretch(3, 1);
    m_Type->setMinimumSize(m_Opacity->sizeHint());
    layout->addLayout(grid);
    AddButtons(layout);
    // The controls that only a fountain fill uses, with their labels. The first colour and its
    // field are left out, as they stay enabled for both types.
    m_Gradient = {angleLabel, m_Angle, m_ToColour, m_ToField, toLabel, toBefore, toAfter};

    // The object had no fill to edit: the dialog ends before any value is read.
    if (!m_Fill) {
        EndAtOnce();
        return;
    }
    m_Opacity->SetRange(0, 100);
    m_Angle->SetRange(-180, 179);
    // The range holds 360 whole degrees, so one step past 179 comes round to -180.
    m_Angle->SetWrap(true);
    // These stand in the controls when reading fails early: full opacity, no angle, and black for
    // both colours.
    std::int32_t opacity = 100, angle = 0;
    COLORREF from = 0, to = 0;
    m_Type->AddItem(IFill::Solid, "normal", true);
    m_Type->AddItem(IFill::Gradient, "fountain");
    // Each count goes up only after its read succeeded, and the first failure skips the rest. If
    // GetAngle fails, the count is 2: type and opacity are known, everything after them is not.
    // The order must match the known array in accept.
    RunReportingErrorsAndGoOn([&] {
        m_Type->SelectKey(m_Fill->GetType());
        ++m_ValuesRead;
        m_ReadOpacity = m_Fill->GetOpacity();
        opacity = OpacityPercent(*m_ReadOpacity);
        ++m_ValuesRead;
        m_ReadAngle = m_Fill->GetAngle();
        angle = AngleFromTurns(*m_ReadAngle);
        ++m_ValuesRead;
        from = m_Fill->GetFromColor();
        ++m_ValuesRead;
        to = m_Fill->GetToColor();
        ++m_ValuesRead;
        const ComPtr<IImage> image = m_Fill.query<IImage>();
        // The return leaves only this lambda, so the controls are still filled below; the count
        // stays at 5, with neither field read.
        if (!image) {
            EndAtOnce();
            return;
        }
        ReadField(image.get(), kColor1FieldAttribute, m_FromField);
        ++m_ValuesRead;
        ReadField(image.get(), kColor2FieldAttribute, m_ToField);
        ++m_ValuesRead;
    });
    ShowSlider(m_Opacity, opacity);
    ShowSlider(m_Angle, angle);
    m_FromColour->SetColour(from);
    m_ToColour->SetColour(to);
    // Taken from the controls, not from the fill, so that accept compares like with like: both
    // sides have gone through the same rounding and range.
    m_Shown = {m_Type->GetSelectedKey(),
               ReadSlider(m_Opacity, kUnreadableOpacity),
               ReadSlider(m_Angle, kUnreadableAngle),
               m_FromColour->GetColour(),
               m_ToColour->GetColour(),
               m_FromField->text(),
               m_ToField->text()};
    // Sets the enabled state for the type first shown, even when reading it failed.
    OnTypeChanged();
}

void CDesignEditFillDlg::OnTypeChanged()
{
    // Any key above 0 counts as fountain.
    const bool fountain = m_Type->GetSelectedKey() > 0;
    for (QWidget* control : m_Gradient)
        control->setEnabled(fountain);
}

void CDesignEditFillDlg::OnMenuListNotify(CMenuListCtrl&, std::int32_t id, std::int32_t code)
{
    // The constructor made the dialog the list's sink; other ids and codes are ignored.
    if (id == IDC_TYPE && code == MLN_SELCHANGE)
        OnTypeChanged();
}

void CDesignEditFillDlg::accept()
{
    const std::int32_t type = m_Type->GetSelectedKey();
    const std::int32_t percent = ReadSlider(m_Opacity, kUnreadableOpacity);
    const std::int32_t degrees = ReadSlider(m_Angle, kUnreadableAngle);
    // While the edit still shows the percentage the stored opacity gives, the stored number itself
    // is written back. One that shows as 50 stays exact until the user types another number, such
    // as 51, which is then converted.
    const float opacity = m_ReadOpacity && OpacityPercent(*m_ReadOpacity) == percent
                              ? *m_ReadOpacity
                              : OpacityFromPercent(percent);
    // Same rule for the angle, which the fill holds in turns. If it was never read, m_ReadAngle is
    // empty and the degrees are converted.
    const float angle = m_ReadAngle && AngleFromTurns(*m_ReadAngle) == degrees
                            ? *m_ReadAngle
                            : TurnsFromAngle(degrees);
    // A value the open could not read is written only when the user changed
    // what its control showed: what the fill holds is not known, and the
    // control's default would go over it.
    const COLORREF from = m_FromColour->GetColour(), to = m_ToColour->GetColour();
    // Entry n is known when more than n values were read, or when its control changed. If reading
    // stopped at the first colour, the count is 3: type, opacity and angle are written, the later
    // values only if the user touched them.
    const bool known[] = {
        m_ValuesRead > 0 || type != m_Shown.type,
        m_ValuesRead > 1 || percent != m_Shown.opacity,
        m_ValuesRead > 2 || degrees != m_Shown.angle,
        m_ValuesRead > 3 || from != m_Shown.from,
        m_ValuesRead > 4 || to != m_Shown.to,
        m_ValuesRead > 5 || m_FromField->text() != m_Shown.fromField,
        m_ValuesRead > 6 || m_ToField->text() != m_Shown.toField,
    };
    // A refused write (told) may leave the fill written in part: the dialog
    // ends with OK all the same, so that the design takes what changed.
    RunReportingErrorsAndGoOn([&] {
        if (known[0])
            CheckHr(m_Fill->PutType(type), IFill::iid);
        if (known[1])
            CheckHr(m_Fill->PutOpacity(opacity), IFill::iid);
        if (known[2])
            CheckHr(m_Fill->PutAngle(angle), IFill::iid);
        // The two colours go in one call: both must be known.
        if (known[3] && known[4])
            CheckHr(m_Fill->PutColors(from, to), IFill::iid);
        const ComPtr<IImage> image = m_Fill.query<IImage>();
        // Sends a missing image down the same error path as a refused write, before the fields use
        // it.
        if (!image)
            CheckHr(E_POINTER, IImage::iid);
        if (known[5])
            WriteField(image.get(), kColor1FieldAttribute, EditTextAsTyped(*m_FromField));
        if (known[6])
            WriteField(image.get(), kColor2FieldAttribute, EditTextAsTyped(*m_ToField));
    });
    QDialog::accept();
}

// True means the dialog ended with OK, even if nothing was changed or a write was refused.
bool EditFill(IImage* object, QWidget* parent)
{
    CDesignEditFillDlg dialog(ComPtr<IImage>(object).query<IFill>(), parent);
    return dialog.exec() == QDialog::Accepted;
}

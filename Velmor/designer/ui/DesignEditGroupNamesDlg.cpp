/*
 * Lets the user edit the fonts, colours, size, gaps and alignments of a group-names object in a
 * modal dialog with a live sample, in a rows form and a columns form that share one class. An edit
 * starts by cloning the object; the controls are filled from the clone, and each change is applied
 * to the clone and repainted from it. The object itself is written only on OK, after the clone has
 * taken the same values, so Cancel has nothing to undo. Control signals are connected before the
 * controls are filled, and a flag set at the end of filling keeps those early signals from writing
 * half-filled values to the clone.
 */
#include "Velmor/designer/ui/DesignEditGroupNamesDlg.h"

#include "ErrorReporters.h"
#include "TextFunctions.h"
#include "Velmor/controls/EditorKeys.h"
#include "Velmor/controls/UpDownEdit.h"
#include "Velmor/render/IcmTransform.h"
#include "engine/EngineObject.h"
#include "engine/RenderTarget.h"
#include "Velmor/shell/ui/DialogControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace mzrImage;

namespace {

// The order of the items matters: for the alignment lists the index is stored directly as the
// setting, so "Centre" as the second item is written as 1. Reordering or inserting items changes
// what existing objects mean.
QComboBox* MakeList(QWidget* parent, int id, std::initializer_list<const char*> items)
{
    auto* list = Named(new QComboBox(parent), id);
    for (const char* item : items)
        list->addItem(QString::fromLatin1(item));
    return list;
}

// A push-like check box for a style, marked the way the style looks.
QAbstractButton* MakeStyleButton(QWidget* parent, int id, const char* mark, int style)
{
    // The style is the button's position in its row: 0 is bold, 1 italic and 2 underline. The
    // three-element style arrays are read and written in the same order.
    auto* button = Named(new QToolButton(parent), id);
    button->setCheckable(true);
    button->setText(QString::fromLatin1(mark));
    QFont font = button->font();
    font.setBold(style == 0);
    font.setItalic(style == 1);
    font.setUnderline(style == 2);
    button->setFont(font);
    button->setFixedSize(24, 24);
    return button;
}

// An up-down pair of arrows that steps by +1 or -1.
QWidget* MakeSpin(QWidget* parent, int id, std::function<void(int)> step)
{
    // The pair holds no value of its own; it only passes the step on, so the caller decides on the
    // range and format. The same widget therefore serves the size field and the whole-number gaps.
    auto* spin = Named(new QWidget(parent), id);
    auto* arrows = new QVBoxLayout(spin);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    // Going through 1 before -1 puts the up arrow on top, because the layout stacks in the order
    // of adding.
    for (int delta : {1, -1}) {
        auto* arrow = new QToolButton(spin);
        arrow->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        arrow->setFixedSize(16, 11);
        // A held arrow repeats its click, so the step function runs again and again until release.
        arrow->setAutoRepeat(true);
        QObject::connect(arrow, &QToolButton::clicked, spin, [step, delta] { step(delta); });
        arrows->addWidget(arrow);
    }
    return spin;
}

// The face in a list's edit field.
std::u16string FaceText(const QComboBox* list)
{
    // Takes the edit text and not the current item, since the user may type a face that is not in
    // the list.
    return list->currentText().toStdU16String();
}

// The sample: the working copy drawn on the widget at the screen's size.
class CGroupNamesSample : public QWidget
{
public:
    CGroupNamesSample(IGroupNamesSettings* copy, QWidget* parent) : QWidget(parent), m_Copy(copy)
    {
        setMinimumSize(320, 150);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(palette().color(QPalette::Mid));
        p.setBrush(Qt::white);
        // One pixel less in width and height, because a one-pixel outline is drawn on the right
        // and bottom edge of the rectangle and would otherwise fall outside the widget.
        const QRect outline = rect().adjusted(0, 0, -1, -1);
        p.drawRoundedRect(outline, 6, 6);
        const QRect box = rect().adjusted(6, 6, -6, -6);
        if (box.isEmpty() || !m_Copy)
            return;
        // An inch frame of the box's size at the screen's resolution.
        const double w = double(box.width()) / logicalDpiX();
        // At the minimum size the box is 308 by 138 pixels (320 - 12 by 150 - 12); at 96 dots per
        // inch that gives a frame of about 3.21 by 1.44 inches. A larger dialog thus gives the
        // names more room instead of magnifying them.
        const double h = double(box.height()) / logicalDpiY();
        // QRect's right and bottom are the last pixels inside, so 1 is added to get the far edges:
        // a box from 6 with width 308 has right 313 and ends at 314.
        const Rect device{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
        FrameMapping mapping(device);
        const TMzrFrame unit(UnitInch, w / 2, h / 2, w, h);
        mapping.FitFrame(unit, device);
        // Set again after the fit, so that the draw and its frame list below use exactly the box's
        // inch frame.
        mapping.unitFrame = unit;
        p.setClipRect(box);
        try {
            IcmDisplay icm(&p);
            icm.DrawImage(nullptr, m_Copy.get(), mapping, mapping.unitFrame,
                          FrameList(mapping.unitFrame), 2);
        } catch (const std::exception&) {
            // Values the engine cannot draw leave the sample empty; they are
            // refused when the user presses OK.
        }
    }

private:
    // The same copy the dialog applies its values to, not a snapshot, so a repaint is enough to
    // show a change.
    ComPtr<IGroupNamesSettings> m_Copy;
};

// The rows or columns editor on an object of that kind.
template <class Kind>
HRESULT RunEditor(Kind* object, bool columns, QWidget* parent)
{
    // Shared by both kinds of object. A null object, or one without the image interface, throws,
    // while a failed clone comes back as its error code; callers have to expect both. After the
    // dialog, S_OK stands for OK and S_FALSE for Cancel.
    const ComPtr<IImage> image = object ? ComPtr<IUnknown>(object).query<IImage>() : nullptr;
    if (!image)
        throw ComError(E_POINTER, IImage::iid);
    ComPtr<IImage> copy;
    try {
        copy = image->Clone();
    } catch (const ComError& e) {
        return e.Error();
    }
    // The clone is asked for the same kind as the object, since the dialog applies identical
    // settings to both; a clone that lacks the interface is treated like a missing pointer.
    const ComPtr<Kind> working = copy ? copy.template query<Kind>() : nullptr;
    if (!working)
        throw ComError(E_POINTER, Kind::iid);
    CDesignEditGroupNamesDlg dialog(object, working.get(), columns, parent);
    return dialog.exec() == QDialog::Accepted ? S_OK : S_FALSE;
}

} // namespace

HRESULT CDesignEditGroupNamesDlg::Edit(IGroupNames* object, QWidget* parent)
{
    return RunEditor(object, false, parent);
}

HRESULT CDesignEditGroupNamesVerticalDlg::Edit(IGroupNamesColumns* object, QWidget* parent)
{
    return RunEditor(object, true, parent);
}

// Asks the object which kind it is and opens the matching form. The rows interface is asked for
// first, so an object offering both would get the rows form.
bool EditGroupNamesObject(IImage* object, QWidget* parent)
{
    // Stays S_FALSE when the object is neither kind; the function then returns false without
    // showing a dialog, just as for Cancel.
    HRESULT hr = S_FALSE;
    if (const ComPtr<IGroupNames> rows = ComPtr<IImage>(object).query<IGroupNames>())
        hr = CDesignEditGroupNamesDlg::Edit(rows.get(), parent);
    else if (const ComPtr<IGroupNamesColumns> columns =
                 ComPtr<IImage>(object).query<IGroupNamesColumns>())
        hr = CDesignEditGroupNamesVerticalDlg::Edit(columns.get(), parent);
    // Checked before the comparison below, so that a clone error does not pass for a Cancel.
    CheckHr(hr, IImage::iid);
    // Cancel (S_FALSE) is a success code, but no OK.
    return hr == S_OK;
}

CDesignEditGroupNamesDlg::CDesignEditGroupNamesDlg(IGroupNamesSettings* object,
                                                   IGroupNamesSettings* copy, bool columns,
                                                   QWidget* parent)
    : QDialog(parent), m_Object(object), m_Copy(copy), m_Columns(columns)
{
    // Both forms come from this one class, so the object name is what tells the rows dialog from
    // the columns dialog.
    setObjectName(QString::number(columns ? IDD_COLUMNS : IDD));
    setWindowTitle(QStringLiteral("Group Names"));
    // Init fills controls that BuildControls creates, so the order is fixed. The connections
    // already exist by then, and filling sets off the handlers.
    BuildControls();
    Init();
}

void CDesignEditGroupNamesDlg::BuildControls()
{
    auto* top = new QVBoxLayout(this);

    // The two fonts and colours, with the brackets that join them to their
    // "Same" check boxes between the rows.
    auto* fonts = new QGridLayout;
    // Columns 1 and 7 hold no widgets. They keep space on both sides for the brackets of
    // paintEvent, which reach 8 pixels beyond the face lists and the colour buttons.
    fonts->setColumnMinimumWidth(1, 12);
    fonts->setColumnMinimumWidth(7, 12);
    fonts->setColumnStretch(2, 1);
    const auto fontRow = [&](int row, const char* caption, QComboBox*& face, int faceId,
                             QAbstractButton*(&style)[3], int styleId, CColourPicker*& colour,
                             int colourId) {
        fonts->addWidget(new QLabel(QString::fromLatin1(caption), this), row, 0);
        face = Named(new QComboBox(this), faceId);
        face->setEditable(true);
        // Typed names are not added to the list. Both face lists keep the same entries in the same
        // order, which OnFaceChosen relies on when it uses one list's index in the other.
        face->setInsertPolicy(QComboBox::NoInsert);
        face->setMinimumContentsLength(24);
        fonts->addWidget(face, row, 2);
        const char* marks[] = {"B", "I", "U"};
        for (int s = 0; s < 3; ++s) {
            // The ids of the three buttons are consecutive from the bold one, so the italic and
            // underline ids of each row have to follow it directly.
            style[s] = MakeStyleButton(this, styleId + s, marks[s], s);
            fonts->addWidget(style[s], row, 3 + s);
        }
        colour = new CColourPicker(this, colourId);
        colour->setObjectName(QString::number(colourId));
        colour->SetDefaultText(nullptr);
        // Colour changes arrive through OnColourPickerNotify and not through a Qt signal, which is
        // why the pickers are missing from the connections at the end.
        colour->SetNotifySink(this);
        fonts->addWidget(colour, row, 6);
    };
    fontRow(0, "Labels:", m_LabelFace, IDC_LABEL_FACE, m_LabelStyle, IDC_LABEL_BOLD, m_LabelColor,
            IDC_LABEL_COLOR);
    m_SameFace = Named(new QCheckBox(QStringLiteral("Same typeface"), this), IDC_SAME_FACE);
    m_SameColor = Named(new QCheckBox(QStringLiteral("Same color"), this), IDC_SAME_COLOR);
    // Puts the box to the right of its caption, next to the bracket that joins it to the colour
    // buttons.
    m_SameColor->setLayoutDirection(Qt::RightToLeft);
    fonts->addWidget(m_SameFace, 1, 2);
    fonts->addWidget(m_SameColor, 1, 3, 1, 4, Qt::AlignRight);
    fontRow(2, "Names:", m_NamesFace, IDC_NAMES_FACE, m_NamesStyle, IDC_NAMES_BOLD, m_NamesColor,
            IDC_NAMES_COLOR);
    top->addLayout(fonts);

    // Size, scale rule and gaps.
    auto* layout = new QGridLayout;
    int row = 0;
    layout->addWidget(new QLabel(QStringLiteral("Maximum size:"), this), row, 0);
    auto* sizeRow = new QHBoxLayout;
    m_Size = Named(new QLineEdit(this), IDC_SIZE);
    m_Size->installEventFilter(this);
    sizeRow->addWidget(m_Size);
    sizeRow->addWidget(MakeSpin(this, IDC_SIZE_SPIN, [this](int delta) { SpinSize(delta); }));
    // The row number goes up only with the last widget of a row, so a caption and its field share
    // a row. A new row has to keep to this or later ones land on top of it.
    layout->addLayout(sizeRow, row++, 1);
    m_ScaleNames =
        Named(new QRadioButton(QStringLiteral("Scale names only"), this), IDC_SCALE_NAMES);
    m_ScaleBoth =
        Named(new QRadioButton(QStringLiteral("Scale names and labels"), this), IDC_SCALE_BOTH);
    layout->addWidget(m_ScaleNames, row++, 1);
    layout->addWidget(m_ScaleBoth, row++, 1);
    // The two gap fields are the same settings in both forms but mean different things: the
    // labels-names gap is the first gap for rows and the second for columns.
    const char* firstGap = m_Columns ? "Column-Column horizontal extra gap:" : "Labels-Names gap:";
    const char* secondGap = m_Columns ? "Labels-Names gap:" : "Row-Row vertical extra gap:";
    for (auto [caption, edit, id, spinId] :
         {std::tuple{firstGap, &m_FirstGap, int(IDC_FIRST_GAP), int(IDC_FIRST_GAP_SPIN)},
          std::tuple{secondGap, &m_SecondGap, int(IDC_SECOND_GAP), int(IDC_SECOND_GAP_SPIN)}}) {
        layout->addWidget(new QLabel(QString::fromLatin1(caption), this), row, 0);
        CUpDownEdit* gap = *edit = Named(new CUpDownEdit(this), id);
        gap->SetRange(0, 9999);
        auto* gapRow = new QHBoxLayout;
        gapRow->addWidget(gap);
        // The lambda keeps the gap's own pointer and not the loop variable, so each arrow pair
        // steps its own field.
        gapRow->addWidget(MakeSpin(this, spinId, [gap](int delta) { gap->StepBy(delta); }));
        layout->addLayout(gapRow, row++, 1);
    }

    // Alignments.
    m_AlignOn =
        Named(new QCheckBox(QStringLiteral("Overall horizontally alignment:"), this), IDC_ALIGN_ON);
    m_Alignment = MakeList(this, IDC_ALIGNMENT, {"Left", "Centre", "Right", "Justified"});
    layout->addWidget(m_AlignOn, row, 0);
    layout->addWidget(m_Alignment, row++, 1);
    m_Vertical = MakeList(this, IDC_VERTICAL, {"Top", "Centre", "Bottom"});
    layout->addWidget(new QLabel(QStringLiteral("Overall vertical alignment:"), this), row, 0);
    layout->addWidget(m_Vertical, row++, 1);
    m_LabelsAlign = MakeList(this, IDC_LABELS_ALIGN, {"Left", "Centre", "Right"});
    layout->addWidget(new QLabel(m_Columns ? QStringLiteral("Column alignment:")
                                           : QStringLiteral("Labels alignment:"),
                                 this),
                      row, 0);
    layout->addWidget(m_LabelsAlign, row++, 1);
    // Only the rows form has this list. Code that touches it elsewhere tests the pointer first,
    // and the columns form leaves that setting alone when it reads the controls back.
    if (!m_Columns) {
        m_NamesAlign = MakeList(this, IDC_NAMES_ALIGN, {"Left", "Centre", "Right"});
        layout->addWidget(new QLabel(QStringLiteral("Names alignment:"), this), row, 0);
        layout->addWidget(m_NamesAlign, row++, 1);
    }
    top->addLayout(layout);

    m_SampleBox = Named(new QGroupBox(QStringLiteral("Sample"), this), IDC_SAMPLE);
    auto* sampleLayout = new QVBoxLayout(m_SampleBox);
    sampleLayout->setContentsMargins(16, 16, 16, 16);
    m_Sample = new CGroupNamesSample(m_Copy.get(), m_SampleBox);
    sampleLayout->addWidget(m_Sample);
    top->addWidget(m_SampleBox, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so connecting the base class's slot still runs this dialog's override and
    // its checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);

    // Every change shows in the sample; the linked controls follow first.
    const auto refresh = [this] { RefreshSample(); };
    for (QAbstractButton* style : m_LabelStyle)
        connect(style, &QAbstractButton::toggled, this, refresh);
    for (QAbstractButton* style : m_NamesStyle)
        connect(style, &QAbstractButton::toggled, this, refresh);
    for (QRadioButton* radio : {m_ScaleNames, m_ScaleBoth})
        connect(radio, &QRadioButton::toggled, this, refresh);
    for (QLineEdit* edit :
         {m_Size, static_cast<QLineEdit*>(m_FirstGap), static_cast<QLineEdit*>(m_SecondGap)})
        connect(edit, &QLineEdit::textChanged, this, refresh);
    for (QComboBox* list : {m_Alignment, m_Vertical, m_LabelsAlign, m_NamesAlign})
        if (list)
            connect(list, &QComboBox::currentIndexChanged, this, refresh);
    // Picking from a list changes the edit text as well, so both handlers can run for one choice:
    // the first copies the text, the second also lines up the other list's current index.
    for (QComboBox* face : {m_LabelFace, m_NamesFace}) {
        connect(face, &QComboBox::editTextChanged, this, [this, face] { OnFaceEdited(face); });
        connect(face, &QComboBox::activated, this,
                [this, face](int index) { OnFaceChosen(face, index); });
    }
    connect(m_SameFace, &QCheckBox::toggled, this, [this] { OnSameFace(); });
    connect(m_SameColor, &QCheckBox::toggled, this, [this] { OnSameColor(); });
    connect(m_AlignOn, &QCheckBox::toggled, this, [this](bool on) {
        m_Alignment->setEnabled(on);
        RefreshSample();
    });
}

// The order within each pair counts: both faces are shown before "Same typeface" is ticked, and
// both colours before "Same color". The toggle handlers then find equal values and copy nothing;
// ticked earlier, the box would make one face overwrite the other while loading.
void CDesignEditGroupNamesDlg::Init()
{
    QStringList faces;
    for (const std::u16string& face : GroupNamesFontFaces(InstalledFaces()))
        faces.append(QString::fromStdU16String(face));
    m_LabelFace->addItems(faces);
    m_NamesFace->addItems(faces);

    GroupNamesValues values;
    ReadGroupNamesValues(m_Copy.get(), m_Columns, values);
    const auto showFont = [](const GroupNamesFace& face, QComboBox* list,
                             QAbstractButton*(&style)[3]) {
        // Sets the text and not an index, so a face that is not installed here is still shown and
        // is written back unchanged on OK.
        list->setEditText(QString::fromStdU16String(face.face));
        style[0]->setChecked(face.bold);
        style[1]->setChecked(face.italic);
        style[2]->setChecked(face.underline);
    };
    showFont(values.label, m_LabelFace, m_LabelStyle);
    showFont(values.names, m_NamesFace, m_NamesStyle);
    // Only the face names are compared. Bold, italic and underline stay separate for labels and
    // names even while the box is ticked.
    m_SameFace->setChecked(values.label.face == values.names.face);
    m_LabelColor->SetColour(values.labelColor);
    m_NamesColor->SetColour(values.namesColor);
    m_SameColor->setChecked(values.labelColor == values.namesColor);
    m_Size->setText(QString::fromStdString(FormatMaximumSize(values.size)));

    using S = IGroupNamesSettings;
    (values.settings[S::ScaleRule] ? m_ScaleBoth : m_ScaleNames)->setChecked(true);
    m_FirstGap->setText(QString::number(values.settings[S::FirstGap]));
    m_SecondGap->setText(QString::number(values.settings[S::SecondGap]));
    m_AlignOn->setChecked(values.settings[S::AlignOn] != 0);
    // Set by hand because the toggled signal comes only on a change: if the box was already
    // unticked, the list would otherwise stay enabled.
    m_Alignment->setEnabled(m_AlignOn->isChecked());
    m_Alignment->setCurrentIndex(values.settings[S::Alignment]);
    m_Vertical->setCurrentIndex(values.settings[S::Vertical]);
    m_LabelsAlign->setCurrentIndex(values.settings[S::LabelsAlign]);
    if (m_NamesAlign)
        m_NamesAlign->setCurrentIndex(values.settings[S::NamesAlign]);

    FillSampleNames(m_Copy.get());
    // Has to be last. Until here RefreshSample returns at once, so the signals sent while filling
    // cannot apply a mix of loaded and still empty controls to the copy.
    m_Initialised = true;
}

// Reads the controls back in the form Init filled them from, without checking them; whether the
// values are acceptable shows when they are applied. The alignment is read even while its list is
// disabled, so switching it off does not lose the choice.
GroupNamesValues CDesignEditGroupNamesDlg::CurrentValues() const
{
    using S = IGroupNamesSettings;
    GroupNamesValues values;
    const auto face = [](const QComboBox* list, QAbstractButton* const(&style)[3]) {
        return GroupNamesFace{FaceText(list), style[0]->isChecked(), style[1]->isChecked(),
                              style[2]->isChecked()};
    };
    values.label = face(m_LabelFace, m_LabelStyle);
    values.names = face(m_NamesFace, m_NamesStyle);
    values.labelColor = m_LabelColor->GetColour();
    values.namesColor = m_NamesColor->GetColour();
    values.size = TextToDouble(m_Size->text().toUtf8().constData());
    values.settings[S::ScaleRule] = m_ScaleBoth->isChecked() ? 1 : 0;
    values.settings[S::FirstGap] = m_FirstGap->GetTextValue();
    values.settings[S::SecondGap] = m_SecondGap->GetTextValue();
    values.settings[S::AlignOn] = m_AlignOn->isChecked() ? 1 : 0;
    values.settings[S::Alignment] = m_Alignment->currentIndex();
    values.settings[S::Vertical] = m_Vertical->currentIndex();
    values.settings[S::LabelsAlign] = m_LabelsAlign->currentIndex();
    if (m_NamesAlign)
        values.settings[S::NamesAlign] = m_NamesAlign->currentIndex();
    return values;
}

void CDesignEditGroupNamesDlg::RefreshSample()
{
    if (!m_Initialised)
        return;
    // Only schedules a paint, which comes after control returns to the event loop. The values
    // applied below are therefore on the copy before it is drawn.
    m_Sample->update();
    // The sample shows what the copy takes; a refused value shows at OK.
    ApplyGroupNamesSettings(m_Copy.get(), m_Columns, CurrentValues());
}

void CDesignEditGroupNamesDlg::accept()
{
    // Read once, so that the copy and the object are given the same values.
    const GroupNamesValues values = CurrentValues();
    // Tried on the copy first, so that values the object would refuse leave
    // the object as it was.
    if (!ApplyGroupNamesSettings(m_Copy.get(), m_Columns, values) ||
        !ApplyGroupNamesSettings(m_Object.get(), m_Columns, values)) {
        // A refusal by either leaves the dialog open with the entries as typed, so the user can
        // correct them or cancel.
        QApplication::beep();
        return;
    }
    // The dialog closes only if this last step on the object succeeds; a reported error keeps it
    // open.
    if (RunReportingErrors([&] { FillSampleNames(m_Object.get()); }))
        QDialog::accept();
}

// Works from the text in the field, so a typed but not yet confirmed number is the starting point.
// Setting the new text sends textChanged, which refreshes the sample without a call here.
void CDesignEditGroupNamesDlg::SpinSize(int delta)
{
    const double x = TextToDouble(m_Size->text().toUtf8().constData());
    m_Size->setText(QString::fromStdString(FormatMaximumSize(SpinMaximumSize(x, delta))));
}

// Copying the text makes the other list send the same signal and brings control back here with the
// roles swapped. The texts are then equal, so the second call copies nothing and the exchange
// ends.
void CDesignEditGroupNamesDlg::OnFaceEdited(QComboBox* edited)
{
    QComboBox* other = edited == m_LabelFace ? m_NamesFace : m_LabelFace;
    if (m_SameFace->isChecked() && other->currentText() != edited->currentText())
        other->setEditText(edited->currentText());
    RefreshSample();
}

void CDesignEditGroupNamesDlg::OnFaceChosen(QComboBox* chosen, int index)
{
    chosen->setEditText(chosen->itemText(index));
    QComboBox* other = chosen == m_LabelFace ? m_NamesFace : m_LabelFace;
    // The index is tested against the other list before use; both were filled with the same faces,
    // so entry 5 in one is entry 5 in the other.
    if (m_SameFace->isChecked() && index >= 0 && index < other->count()) {
        other->setCurrentIndex(index);
        other->setEditText(other->itemText(index));
    }
    RefreshSample();
}

// On ticking, the labels' face wins and the names follow. Unticking changes no value, so there is
// nothing to refresh.
void CDesignEditGroupNamesDlg::OnSameFace()
{
    if (!m_SameFace->isChecked() || m_LabelFace->currentText() == m_NamesFace->currentText())
        return;
    m_NamesFace->setEditText(m_LabelFace->currentText());
    RefreshSample();
}

void CDesignEditGroupNamesDlg::OnSameColor()
{
    if (!m_SameColor->isChecked() || m_LabelColor->GetColour() == m_NamesColor->GetColour())
        return;
    m_NamesColor->SetColour(m_LabelColor->GetColour());
    RefreshSample();
}

void CDesignEditGroupNamesDlg::OnColourPickerNotify(CColourPicker& picker, std::int32_t,
                                                    std::int32_t code, COLORREF colour)
{
    if (code != CPN_SELCHANGE)
        return;
    // The sender is told apart by address: a notice from the labels' picker goes to the names'
    // picker, and the reverse. While the box is ticked, the last colour chosen on either side
    // therefore applies to both.
    CColourPicker& other = &picker == m_LabelColor ? *m_NamesColor : *m_LabelColor;
    if (m_SameColor->isChecked())
        other.SetColour(colour);
    RefreshSample();
}

bool CDesignEditGroupNamesDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The arrow keys in the size field work its spin, but for a key the
    // field acts on with Ctrl, Alt or Meta.
    if (watched == m_Size && event->type() == QEvent::KeyPress &&
        !IsModifiedLineEditKey(*static_cast<QKeyEvent*>(event))) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            SpinSize(key == Qt::Key_Up ? 1 : -1);
            // Reports the key as handled, so the line edit does not act on it too; other keys go
            // on to the base class.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The brackets are worked out from the widgets' current positions at each paint, so they follow
// the layout when the dialog is resized.
void CDesignEditGroupNamesDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // Brackets: the two face lists joined to "Same typeface" on the left, the
    // two colour buttons joined to "Same color" on the right.
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const auto rectOf = [this](const QWidget* w) {
        // Translated to dialog coordinates, since the painter works on the dialog and a widget may
        // have another parent in between.
        return QRect(w->mapTo(this, QPoint()), w->size());
    };
    const auto bracket = [&](const QRect& a, const QRect& b, const QRect& same, bool left) {
        // A left bracket with both lists at x 60, centred at y 12 and 68, and the check box at x
        // 60, y 40: short ticks run from 56 to 52, the upright at 52 joins 12 and 68 to 40, and a
        // line from 52 to 56 leads to the box. The right bracket mirrors this with positive
        // offsets from the right edges.
        const int tick = left ? -4 : 4, outer = left ? -8 : 8;
        const int ax = left ? a.left() : a.right(), bx = left ? b.left() : b.right();
        const int ay = a.center().y(), by = b.center().y(), sy = same.center().y();
        p.drawLine(ax + tick, ay, ax + outer, ay);
        p.drawLine(bx + tick, by, bx + outer, by);
        const int sx = left ? same.left() - 4 : same.right() + 4;
        p.drawPolyline(QPolygon({QPoint(ax + outer, ay), QPoint(ax + outer, sy), QPoint(sx, sy)}));
        p.drawLine(bx + outer, by, bx + outer, sy);
    };
    bracket(rectOf(m_LabelFace), rectOf(m_NamesFace), rectOf(m_SameFace), true);
    bracket(rectOf(m_LabelColor), rectOf(m_NamesColor), rectOf(m_SameColor), false);
}

/*
 * Builds the effects sheet and its pages and carries each edit from a control into the design
 * object's effect record. A control's signal or notification lands in a handler of its page, which
 * hands the value to the page's CDesignEffectPageValues and then calls Apply, which reaches the
 * caller's callback through the sheet. A page has no values until the sheet first activates it,
 * and its handlers return early until then. While ShowValues writes to the controls m_Showing is
 * set, so that showing a value is not taken for an edit.
 */
#include "Velmor/designer/ui/DesignEffectsDlg.h"

#include "ErrorReporters.h"
#include "platform/ui/StringTable.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace mzrImage;

namespace {

const StringTableRegistration kEffectsStrings{
    {IDS_EFFECTS, "Effects"},
};

struct LengthControl
{
    int id;
    const char* label;
};

// The length fields of a kind, in the order the page lays them out. A field's place here is also
// its index in m_Lengths and in the lengths, maxima and fallbacks of the page's values: size is 1
// for a drop shadow but 0 for an outer glow. A new order here needs the same order there.
std::vector<LengthControl> LengthControlsOf(EffectPageKind kind)
{
    switch (kind) {
    case EffectPageKind::DropShadow:
        return {{IDC_EFFECT_DISTANCE, "&Distance"},
                {IDC_EFFECT_SIZE, "&Size"},
                {IDC_EFFECT_SPREAD, "Sp&read"}};
    case EffectPageKind::OuterGlow:
        return {{IDC_EFFECT_SIZE, "&Size"}, {IDC_EFFECT_SPREAD, "Sp&read"}};
    case EffectPageKind::InnerGlow:
        return {{IDC_EFFECT_SIZE, "&Size"}, {IDC_EFFECT_CHOKE, "&Choke"}};
    case EffectPageKind::Outline:
        return {{IDC_EFFECT_SIZE, "&Size"}};
    }
    return {};
}

// The edit's number, or the fallback when its text does not start with one.
int ReadNumber(const CSliderButton& edit, int fallback)
{
    // Only the start is tested: blanks, an optional sign and one digit. So "12%" goes on to the
    // edit's own reading, while an empty field or a lone "-" gives the fallback.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d"));
    if (!number.match(edit.text()).hasMatch())
        return fallback;
    return edit.GetTextValue();
}

} // namespace

// --- a page

CDesignEffectPpg::CDesignEffectPpg(CDesignEffects& set, EffectPageKind kind,
                                   CDesignEffectsDlg* sheet)
    : QWidget(nullptr), m_Set(set), m_Kind(kind), m_Sheet(sheet)
{
    setObjectName(GetTitle());
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    int row = 0;

    m_On = new QCheckBox(QStringLiteral("&On"), this);
    m_On->setObjectName(QString::number(IDC_EFFECT_ON));
    grid->addWidget(m_On, row++, 0, 1, 2);
    // clicked, unlike toggled, is not emitted by setChecked, so ShowValues can set the box without
    // running OnClickedOn.
    QObject::connect(m_On, &QCheckBox::clicked, this,
                     [this] { RunReportingErrorsAndGoOn([this] { OnClickedOn(); }); });

    m_Opacity = AddNumber(row++, IDC_EFFECT_OPACITY, "O&pacity",
                          new CSuffixSliderButton(QStringLiteral("%"), this, IDC_EFFECT_OPACITY));
    // On the other pages m_Angle stays null, so code that uses it has to test it first.
    if (kind == EffectPageKind::DropShadow)
        m_Angle =
            AddNumber(row++, IDC_EFFECT_ANGLE, "&Angle",
                      new CSuffixSliderButton(QString(QChar(0x00B0)), this, IDC_EFFECT_ANGLE));

    auto* colourLabel = new QLabel(QStringLiteral("&Color"), this);
    m_Colour = new CColourPicker(this, IDC_EFFECT_COLOR);
    m_Colour->setObjectName(QString::number(IDC_EFFECT_COLOR));
    m_Colour->SetDefaultText(nullptr);
    m_Colour->SetNotifySink(this);
    colourLabel->setBuddy(m_Colour);
    grid->addWidget(colourLabel, row, 0);
    grid->addWidget(m_Colour, row++, 1);
    m_Controls.push_back(colourLabel);
    m_Controls.push_back(m_Colour);

    m_Units = new CMenuListCtrl(this, IDC_EFFECT_UNITS);
    m_Units->setObjectName(QString::number(IDC_EFFECT_UNITS));
    m_Units->setWindowTitle(QStringLiteral("units"));
    m_Units->SetNotifySink(this);
    m_Units->setMinimumHeight(m_Colour->sizeHint().height());
    grid->addWidget(m_Units, row++, 1);
    m_Controls.push_back(m_Units);

    for (const LengthControl& c : LengthControlsOf(kind))
        m_Lengths.push_back(AddNumber(row++, c.id, c.label, new CSliderButton(this, c.id)));
    // row now stands one past the last field, so an empty row takes the spare height and the
    // fields stay together at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
}

CDesignEffectPpg::~CDesignEffectPpg() = default;

// Puts a label and its edit into one grid row and wires the edit to OnNumberChanged. The caller
// builds the edit, so that it can pass one with a suffix. Both widgets join m_Controls, which
// greys the label along with its field.
CSliderButton* CDesignEffectPpg::AddNumber(int row, int id, const char* label, CSliderButton* edit)
{
    auto* text = new QLabel(QString::fromUtf8(label), this);
    edit->setObjectName(QString::number(id));
    edit->setAlignment(Qt::AlignRight);
    text->setBuddy(edit);
    // The cast relies on the constructor having installed the grid before the first call.
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->addWidget(text, row, 0);
    grid->addWidget(edit, row, 1);
    m_Controls.push_back(text);
    m_Controls.push_back(edit);
    // textChanged also fires for text set by code, hence the test of m_Showing.
    QObject::connect(edit, &QLineEdit::textChanged, this, [this, edit] {
        if (!m_Showing)
            RunReportingErrorsAndGoOn([this, edit] { OnNumberChanged(edit); });
    });
    return edit;
}

QString CDesignEffectPpg::GetTitle() const
{
    switch (m_Kind) {
    case EffectPageKind::DropShadow:
        return QStringLiteral("Drop shadow");
    case EffectPageKind::OuterGlow:
        return QStringLiteral("Outer glow");
    case EffectPageKind::InnerGlow:
        return QStringLiteral("Inner glow");
    case EffectPageKind::Outline:
        return QStringLiteral("Outine");
    }
    return {};
}

void CDesignEffectPpg::OnInitDialog()
{
    if (m_Values)
        return;
    m_Values = std::make_unique<CDesignEffectPageValues>(m_Set, m_Kind);
    const std::int32_t unit = m_Values->GetShown().unit;
    m_Units->RemoveAllItems();
    // A relative effect gets its one unit and no way to an absolute one; otherwise both absolute
    // units are offered.
    if (unit == UnitRelative) {
        m_Units->AddItem(UnitRelative, "relative", true);
    } else {
        m_Units->AddItem(UnitInch, "inch/100", unit == UnitInch);
        m_Units->AddItem(UnitMillimetre, "mm/10", unit == UnitMillimetre);
    }
    m_Opacity->SetRange(0, 100);
    if (m_Angle) {
        // The range holds 360 whole degrees, each once: 180 is left out because it is the same
        // direction as -180.
        m_Angle->SetRange(-180, 179);
        m_Angle->SetWrap(true);
    }
    ShowValues();
    EnableControls(m_Values->GetShown().on);
}

// Needs m_Values and a maximum for each length field, since both are walked by the same index.
// Running from ShowValues, it renews the limits after a change of unit too.
void CDesignEffectPpg::SetRanges()
{
    const std::vector<int>& maxima = m_Values->GetLengthMaxima();
    for (std::size_t i = 0; i < m_Lengths.size(); ++i)
        m_Lengths[i]->SetRange(0, maxima[i]);
}

void CDesignEffectPpg::ShowValues()
{
    const CDesignEffectPageValues::Shown& shown = m_Values->GetShown();
    m_Showing = true;
    // The limits go in before the numbers; the other way round a number in a new unit would meet
    // the limits of the old one.
    SetRanges();
    m_On->setChecked(shown.on);
    m_Opacity->ShowValue(shown.opacity);
    if (m_Angle)
        m_Angle->ShowValue(shown.angle);
    m_Colour->SetColour(shown.colour);
    for (std::size_t i = 0; i < m_Lengths.size(); ++i)
        m_Lengths[i]->ShowValue(shown.lengths[i]);
    m_Showing = false;
}

void CDesignEffectPpg::EnableControls(bool on)
{
    const bool relative = m_Values && m_Values->GetShown().unit == UnitRelative;
    for (QWidget* control : m_Controls)
        control->setEnabled(on && !(control == m_Units && relative));
}

void CDesignEffectPpg::OnClickedOn()
{
    if (!m_Values)
        return;
    const bool on = m_On->isChecked();
    EnableControls(on);
    m_Values->SetOn(on);
    Apply();
}

// Finds the value by comparing pointers, as one handler serves all number fields. A field without
// a readable number stores that value's fallback, so a half-typed entry still leaves a defined
// value in the record.
void CDesignEffectPpg::OnNumberChanged(CSliderButton* edit)
{
    if (!m_Values)
        return;
    if (edit == m_Opacity) {
        m_Values->SetOpacity(ReadNumber(*edit, m_Values->GetOpacityFallback()));
    } else if (edit == m_Angle) {
        m_Values->SetAngle(ReadNumber(*edit, m_Values->GetAngleFallback()));
    } else {
        for (std::size_t i = 0; i < m_Lengths.size(); ++i)
            if (m_Lengths[i] == edit)
                m_Values->SetLength(i, ReadNumber(*edit, m_Values->GetLengthFallback(i)));
    }
    Apply();
}

void CDesignEffectPpg::OnColourPickerNotify(CColourPicker&, std::int32_t, std::int32_t code,
                                            COLORREF colour)
{
    if (code != CPN_SELCHANGE || !m_Values || m_Showing)
        return;
    RunReportingErrorsAndGoOn([&] {
        m_Values->SetColour(colour);
        Apply();
    });
}

void CDesignEffectPpg::OnMenuListNotify(CMenuListCtrl& list, std::int32_t, std::int32_t code)
{
    if (code != MLN_SELCHANGE || !m_Values)
        return;
    // The lengths and maxima depend on the unit, so they are read back and shown after SetUnit.
    // The object gets the change last, once the page agrees with the record.
    RunReportingErrorsAndGoOn([&] {
        const std::int32_t unit = list.GetSelectedKey();
        m_Values->SetUnit(unit);
        ShowValues();
        Apply();
    });
}

void CDesignEffectPpg::Apply()
{
    if (m_Sheet)
        m_Sheet->ApplyEffects();
}

// --- the sheet

CDesignEffectsDlg::CDesignEffectsDlg(CDesignEffects& set, QWidget* parent,
                                     EffectApplyCallback apply, void* context)
    : QDialog(parent), m_Apply(apply), m_Context(context)
{
    setWindowTitle(QString::fromStdString(LoadString(IDS_EFFECTS)));
    m_Tree = new QTreeWidget(this);
    m_Tree->setHeaderHidden(true);
    m_Tree->setRootIsDecorated(false);
    m_Tree->setFixedWidth(130);
    m_Caption = new QLabel(this);
    QFont bold = m_Caption->font();
    bold.setBold(true);
    m_Caption->setFont(bold);
    m_Caption->setFrameShape(QFrame::StyledPanel);
    m_Stack = new QStackedWidget(this);

    // Page, stack entry and tree item are added in step, so one index serves all three;
    // SetActivePage relies on it.
    for (const EffectPageKind kind : {EffectPageKind::DropShadow, EffectPageKind::OuterGlow,
                                      EffectPageKind::InnerGlow, EffectPageKind::Outline}) {
        auto* page = new CDesignEffectPpg(set, kind, this);
        m_Pages.push_back(page);
        m_Stack->addWidget(page);
        new QTreeWidgetItem(m_Tree, QStringList(page->GetTitle()));
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* right = new QVBoxLayout;
    right->addWidget(m_Caption);
    right->addWidget(m_Stack, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_Tree);
    top->addLayout(right, 1);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addWidget(buttons);

    QObject::connect(m_Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            SetActivePage(m_Tree->indexOfTopLevelItem(item));
    });
    // Initialises the first page only; the others wait until they are first chosen.
    SetActivePage(0);
}

void CDesignEffectsDlg::ApplyEffects()
{
    if (m_Apply)
        m_Apply(m_Context);
}

// Reached from the tree and from code. setCurrentItem emits currentItemChanged, which calls in
// here again; on that second pass the item is already current, and the round trip ends. An index
// out of range changes nothing.
void CDesignEffectsDlg::SetActivePage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return;
    CDesignEffectPpg& page = GetPage(index);
    page.OnInitDialog();
    m_Stack->setCurrentIndex(index);
    m_Caption->setText(page.GetTitle());
    if (QTreeWidgetItem* item = m_Tree->topLevelItem(index); item != m_Tree->currentItem())
        m_Tree->setCurrentItem(item);
}

int CDesignEffectsDlg::GetActiveIndex() const
{
    return m_Stack->currentIndex();
}

// The set is edited in place, so it may have changed even when this returns false. The callback
// and its context must stay valid until then.
bool EditDesignEffects(CDesignEffects& set, QWidget* parent, EffectApplyCallback apply,
                       void* context)
{
    CDesignEffectsDlg dialog(set, parent, apply, context);
    return dialog.exec() == QDialog::Accepted;
}

/*
 * Shows a list of aspect ratios in an editable grid, with a trim ratio and a guide line style
 * below it, and writes them back only on OK. The constructor fills the controls from the caller's
 * ratios; after that the grid itself holds the rows being edited. Button clicks reach OnNew,
 * OnRemove and Move through the row list editor, while the grid's own events arrive at
 * OnGridNotify. On accept, ReadRows turns the grid back into entries before anything is stored.
 */
#include "Velmor/shell/ui/AspectRatiosDlg.h"

#include "ErrorReporters.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/shell/ui/RowListEditor.h"
#include "Velmor/shell/DefaultAspectRatios.h"
#include "platform/com/VariantChangeType.h"
#include "platform/ui/ui/DialogBaseUnits.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <QCheckBox>

namespace {

constexpr const char* kHeadings = "Description|Width|Height|Color|On";

// A COLORREF holds red in its lowest byte, then green, then blue: 0x00FF8000 gives red 0, green
// 128, blue 255.
QColor ToQColor(COLORREF colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

Variant Converted(const Variant& value, VARTYPE vt)
{
    Variant converted;
    // A value that does not convert must surface here as an exception, which accept catches to
    // keep the dialog open.
    CheckHr(VariantChangeType(converted, value, 0, vt));
    return converted;
}

} // namespace

// Keeps a reference to ratios, not a copy, so the caller's object must outlive the dialog.
CAspectRatiosDlg::CAspectRatiosDlg(AspectRatios& ratios, QWidget* parent)
    : QDialog(parent), m_Ratios(ratios)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Aspect Ratio Guides"));
    // Gives no value when the user cancels the picker, which leaves the cell's colour unchanged.
    m_ChooseColour = [](COLORREF initial, QWidget* owner) -> std::optional<COLORREF> {
        const QColor chosen = QColorDialog::getColor(ToQColor(initial), owner);
        if (!chosen.isValid())
            return std::nullopt;
        return RGB(std::uint8_t(chosen.red()), std::uint8_t(chosen.green()),
                   std::uint8_t(chosen.blue()));
    };
    // Sizes follow the font: a quarter of the base width and an eighth of the base height make one
    // dialog unit. With a base of 8 by 16 pixels, the heading row is 16 * 9 / 8 = 18 high and a
    // narrow column 8 * 20 / 4 = 40 wide.
    const QSize base = DialogBaseUnits(font());
    auto* layout = new QVBoxLayout(this);

    m_Grid = new CGridCtrl(this);
    m_Grid->SetDlgCtrlID(IDC_GRID);
    m_Grid->setObjectName(QString::number(IDC_GRID));
    m_Grid->SetUpEditableList();
    // Drawing stays off until the rows are in and the columns are sized.
    m_Grid->SetRedraw(false);
    m_Grid->SetColumnCount(6);
    m_Grid->SetRowCount(1);
    m_Grid->SetFixedRowCount(1);
    m_Grid->SetFixedColumnCount(1);
    m_Grid->SetRowHeight(0, base.height() * 9 / 8);
    m_Grid->SetColumnWidth(0, int(base.width() * 6.5 / 4));
    const QStringList headings = QString::fromLatin1(kHeadings).split('|');
    // Column 0 is the fixed one and has no heading, so the text for column n is headings[n - 1].
    for (std::int32_t column = 1; column <= headings.size(); ++column)
        m_Grid->SetItemText(0, column, headings[column - 1].toStdString().c_str());
    for (std::int32_t column = ColWidth; column <= ColOn; ++column)
        m_Grid->SetColumnWidth(column, base.width() * 20 / 4);
    const std::pair<std::int32_t, std::int32_t> kinds[] = {
        {ColWidth, GCK_INTEGER},
        {ColHeight, GCK_INTEGER},
        {ColColor, GCK_OWNERDRAW},
        {ColOn, GCK_CHECKBOX},
    };
    // The kind is set once per column, which leaves AppendRow only values to set.
    for (const auto& [column, kind] : kinds) {
        GridItem item;
        item.mask = GIM_KIND;
        item.kind = kind;
        m_Grid->SetColumnTemplate(column, item);
    }
    m_Grid->SetStretchColumn(ColDescription);
    m_Grid->setMinimumSize(360, 160);
    for (const AspectRatioEntry& entry : *ratios.m_Entries)
        AppendRow(entry);
    // The narrow columns fit their headings and values whatever the font.
    for (std::int32_t column = ColWidth; column <= ColOn; ++column)
        m_Grid->AutoSizeColumn(column, base.width() * 20 / 4);
    m_Grid->SetRedraw(true, true);
    layout->addWidget(m_Grid, 1);

    // The 1 is the first row below the heading. The editor must exist before UpdateButtons runs,
    // which calls it.
    m_Rows = new CRowListEditor(
        *m_Grid, 1, this, {IDC_NEW, IDC_REMOVE, IDC_UP, IDC_DOWN},
        CRowListEditor::Arrows::AfterRemove,
        {[this] { OnNew(); }, [this] { OnRemove(); }, [this](int by) { Move(by); }});
    QHBoxLayout* buttons = m_Rows->MakeButtonRow();
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto* trimRow = new QHBoxLayout;
    m_Trim =
        Named(new QCheckBox(QStringLiteral("&Trim images to an aspect ratio of"), this), IDC_TRIM);
    // Nine digits at the most: every number they make reads as itself, where
    // a longer one could read as 0.
    m_TrimWidth = MakeNumberEdit(this, IDC_TRIM_WIDTH, 999999999);
    m_TrimHeight = MakeNumberEdit(this, IDC_TRIM_HEIGHT, 999999999);
    for (QLineEdit* edit : {m_TrimWidth, m_TrimHeight}) {
        edit->setMaximumWidth(base.width() * 6);
    }
    trimRow->addWidget(m_Trim);
    trimRow->addWidget(m_TrimWidth);
    trimRow->addWidget(new QLabel(QStringLiteral(":"), this));
    trimRow->addWidget(m_TrimHeight);
    trimRow->addStretch(1);
    layout->addLayout(trimRow);

    auto* linesRow = new QHBoxLayout;
    linesRow->addWidget(new QLabel(QStringLiteral("Guide lines:"), this));
    m_Dotted = Named(new QRadioButton(QStringLiteral("&dotted"), this), IDC_DOTTED);
    m_Solid = Named(new QRadioButton(QStringLiteral("&solid"), this), IDC_SOLID);
    linesRow->addWidget(m_Dotted);
    linesRow->addWidget(m_Solid);
    linesRow->addStretch(1);
    layout->addLayout(linesRow);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_Ok = box->button(QDialogButtonBox::Ok);
    layout->addWidget(box);

    // The controls are filled before their signals are connected, so the button states are worked
    // out once everything is in place, by the explicit calls at the end.
    m_Trim->setChecked(ratios.m_Trim.m_On);
    m_TrimWidth->setText(UnsignedText(ratios.m_Trim.m_Width));
    m_TrimHeight->setText(UnsignedText(ratios.m_Trim.m_Height));
    (CAppOptions::Instance().m_SolidARLines ? m_Solid : m_Dotted)->setChecked(true);

    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_Trim, &QCheckBox::toggled, this, [this] { UpdateTrim(); });
    for (QLineEdit* edit : {m_TrimWidth, m_TrimHeight})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    UpdateButtons();
    UpdateTrim();
}

void CAspectRatiosDlg::AppendRow(const AspectRatioEntry& entry)
{
    const std::int32_t row = m_Grid->InsertRow("");
    m_Grid->SetItemText(row, ColDescription, entry.m_Description.c_str());
    m_Grid->SetItemValue(row, ColWidth, Variant::FromI4(entry.m_Width));
    m_Grid->SetItemValue(row, ColHeight, Variant::FromI4(entry.m_Height));
    m_Grid->SetItemValue(row, ColColor, Variant::FromI4(std::int32_t(entry.m_Color)));
    m_Grid->SetItemValue(row, ColOn, Variant::FromBool(entry.m_On));
}

// OK is refused only while trimming is on with a zero side: 3 : 0 disables it when the box is
// checked, but not when it is clear. An empty edit must count as not above zero for this to hold,
// so the test goes through ReadUnsigned.
void CAspectRatiosDlg::UpdateButtons()
{
    m_Rows->UpdateButtons();
    m_Ok->setEnabled(!m_Trim->isChecked() ||
                     (ReadUnsigned(m_TrimWidth) > 0 && ReadUnsigned(m_TrimHeight) > 0));
}

void CAspectRatiosDlg::UpdateTrim()
{
    m_TrimWidth->setEnabled(m_Trim->isChecked());
    m_TrimHeight->setEnabled(m_Trim->isChecked());
    // Checking or clearing the box also changes whether OK is allowed.
    UpdateButtons();
}

LRESULT CAspectRatiosDlg::OnGridNotify(const GridNotifyInfo& info)
{
    if (info.id != IDC_GRID)
        return 0;
    switch (info.code) {
    case GN_ROWCHANGED:
        UpdateButtons();
        break;
    case GN_BEGINCHANGE:
        // Row 0 is the heading, which has no colour to choose.
        if (info.column == ColColor && info.row >= 1) {
            // The top byte is masked off because the colour uses only the lower 24 bits.
            const COLORREF current =
                COLORREF(m_Grid->GetItemValue(info.row, ColColor).lVal()) & 0xFFFFFF;
            if (const std::optional<COLORREF> chosen = m_ChooseColour(current, this)) {
                m_Grid->SetItemValue(info.row, ColColor, Variant::FromI4(std::int32_t(*chosen)));
                m_Grid->RedrawCell(info.row, ColColor);
            }
        }
        break;
    case GN_OWNERDRAW:
        if (info.column == ColColor)
            PaintColour(info);
        break;
    default:
        break;
    }
    return 0;
}

// Draws the colour as a filled swatch with a white frame, inset from the cell's edges.
void CAspectRatiosDlg::PaintColour(const GridNotifyInfo& info)
{
    // The cast holds only for GN_OWNERDRAW, the one code that leads here.
    const auto& draw = static_cast<const GridDrawNotifyInfo&>(info);
    if (!draw.painter)
        return;
    const QSize base = DialogBaseUnits(font());
    // With a base of 8 by 16 both insets are int(2.2) = 2 pixels, so a cell of 40 by 18 leaves a
    // swatch of 36 by 14. A cell too small for the insets is left unpainted.
    const int dx = int(base.width() * 1.1 / 4);
    const int dy = int(base.height() * 1.1 / 8);
    Rect r = draw.rect;
    r.left += dx;
    r.right -= dx;
    r.top += dy;
    r.bottom -= dy;
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    Variant value;
    // Unlike ReadRows, painting passes over a value that does not convert, without reporting it.
    if (VariantChangeType(value, m_Grid->GetItemValue(info.row, info.column), 0, VT_I4) < 0)
        return;
    QPainter& p = *draw.painter;
    const QRect area(r.left, r.top, r.right - r.left, r.bottom - r.top);
    p.fillRect(area, ToQColor(COLORREF(value.lVal())));
    p.setPen(QPen(Qt::white, 1));
    // QRect's right() and bottom() are the last pixels inside the rectangle, so the frame covers
    // the outermost pixels of the fill.
    p.drawLine(area.left(), area.top(), area.right(), area.top());
    p.drawLine(area.left(), area.top(), area.left(), area.bottom());
    p.drawLine(area.right(), area.top(), area.right(), area.bottom());
    p.drawLine(area.left(), area.bottom(), area.right(), area.bottom());
}

void CAspectRatiosDlg::OnNew()
{
    // Finishes an edit in progress before the focus moves to the new row.
    m_Grid->EndEditing();
    // A new row starts as a black 1 : 1 guide that is switched on, so its numbers convert even if
    // the user types only a description.
    AspectRatioEntry entry;
    entry.m_Width = 1;
    entry.m_Height = 1;
    entry.m_Color = 0;
    entry.m_On = true;
    AppendRow(entry);
    // The new row is taken to be the last one, which relies on AppendRow adding at the end.
    const std::int32_t row = m_Grid->GetRowCount() - 1;
    m_Grid->FocusAndSelectRow(row, true);
    m_Grid->SetFocusCell(row, ColDescription);
    m_Grid->EnsureVisible(row, ColDescription);
    // The cell must have the focus first, since this call edits whichever cell has it.
    m_Grid->EditFocusCell();
    UpdateButtons();
}

void CAspectRatiosDlg::OnRemove()
{
    if (m_Rows->RemoveFocusRow())
        UpdateButtons();
}

void CAspectRatiosDlg::Move(std::int32_t by)
{
    // A focus column below 1 becomes 1, the description, so the focus does not land in the fixed
    // column.
    if (m_Rows->MoveFocusRow(by, std::max(m_Grid->GetFocusCell().column, 1)))
        UpdateButtons();
}

void CAspectRatiosDlg::OnUp()
{
    Move(-1);
}

void CAspectRatiosDlg::OnDown()
{
    Move(1);
}

std::vector<AspectRatioEntry> CAspectRatiosDlg::ReadRows() const
{
    std::vector<AspectRatioEntry> entries;
    // Starts at 1 to leave out the heading row; a grid with no other rows gives an empty list.
    for (std::int32_t row = 1; row < m_Grid->GetRowCount(); ++row) {
        AspectRatioEntry entry;
        entry.m_Description = m_Grid->GetItemText(row, ColDescription);
        entry.m_Width = Converted(m_Grid->GetItemValue(row, ColWidth), VT_I4).lVal();
        entry.m_Height = Converted(m_Grid->GetItemValue(row, ColHeight), VT_I4).lVal();
        entry.m_Color = COLORREF(Converted(m_Grid->GetItemValue(row, ColColor), VT_I4).lVal());
        entry.m_On = Converted(m_Grid->GetItemValue(row, ColOn), VT_BOOL).boolVal() != 0;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void CAspectRatiosDlg::accept()
{
    // Ends an open cell edit first, so that the rows are read after it.
    m_Grid->EndEditing();
    std::vector<AspectRatioEntry> entries;
    // All rows are read into a local list before the first assignment, so a bad row halfway down
    // cannot leave the caller's ratios partly changed.
    try {
        entries = ReadRows();
    } catch (...) {
        // A row that does not convert leaves the guides as they were; the
        // dialog stays open on the rows.
        ReportException(std::current_exception());
        return;
    }
    m_Ratios.m_Entries = AspectRatioList(std::move(entries));
    m_Ratios.m_Trim.m_On = m_Trim->isChecked();
    m_Ratios.m_Trim.m_Width = ReadUnsigned(m_TrimWidth);
    m_Ratios.m_Trim.m_Height = ReadUnsigned(m_TrimHeight);
    // The line style belongs to the application's options, not to the ratios, so OK changes it for
    // every user of that option, whichever ratios were edited.
    CAppOptions::Instance().m_SolidARLines = m_Solid->isChecked();
    QDialog::accept();
}

bool EditAspectRatiosInDialog(AspectRatios& ratios, QWidget* parent)
{
    CAspectRatiosDlg dlg(ratios, parent);
    return dlg.exec() == QDialog::Accepted;
}

bool EditDefaultAspectRatios(QWidget* parent)
{
    // Edits a local copy, so Cancel leaves the stored defaults alone. After OK, the result is that
    // of storing them, and false can therefore mean either a cancel or a failed store.
    AspectRatios ratios = GetDefaultAspectRatios();
    if (!EditAspectRatiosInDialog(ratios, parent))
        return false;
    return SetDefaultAspectRatios(ratios);
}

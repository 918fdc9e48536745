/*
 * Edits a list of cut marks in a grid, with a choice of axis and of unit. Marks go into the grid
 * through FillGrid and AppendRow and come back through ReadGrid; a change of unit is one such
 * round trip with the positions multiplied in between. The hidden value of column 0 carries the
 * exact position through this, because the visible cell is compared at its shown precision.
 * m_GridUnit states the unit of the numbers now in the grid, so it has to be set before rows are
 * added. An open cell edit is ended before the rows are read or a row is added.
 */
#include "Velmor/designer/ui/CutMarksDlg.h"

#include "Velmor/controls/GridCellValues.h"
#include "Velmor/controls/GridCtrl.h"
#include "platform/com/VariantChangeType.h"
#include "platform/ui/ui/DialogBaseUnits.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/shell/ui/RowListEditor.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using mzrImage::UnitInch;
using mzrImage::UnitMillimetre;

namespace {

// Split at the bar into the headings of columns 1 and 2, so the order must match the Column enum.
// Column 0 has no heading.
constexpr const char* kHeadings = "Offset|Hard";
constexpr double kInchesPerMillimetre = 0.03937007874015748;

std::int32_t DecimalsOf(std::int32_t unit)
{
    return unit == UnitInch ? 3 : 1;
}

// The text a position shows in the unit.
std::string Shown(double position, std::int32_t unit)
{
    return VariantToGridText(Variant::FromR8(position), GCK_REAL, DecimalsOf(unit));
}

// An empty or unconvertible value counts as 0, so a new row whose offset was left blank is read as
// a mark at position 0.
double ToDouble(const Variant& value)
{
    if (value.IsEmpty())
        return 0;
    Variant converted;
    if (FAILED(VariantChangeType(converted, value, 0, VT_R8)))
        return 0;
    return converted.dblVal();
}

// The picture beside an axis button: a page cut across that axis.
QLabel* AxisPicture(QWidget* parent, int id, bool horizontal)
{
    QPixmap picture(32, 24);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(QPen(parent->palette().color(QPalette::WindowText), 1));
    p.setBrush(parent->palette().color(QPalette::Base));
    p.drawRect(1, 1, 29, 21);
    p.setPen(QPen(parent->palette().color(QPalette::WindowText), 1, Qt::DashLine));
    // Marks along the horizontal axis are distances from the left, so the cut itself runs
    // vertically, and the other way round.
    if (horizontal)
        p.drawLine(16, 1, 16, 22);
    else
        p.drawLine(1, 12, 30, 12);
    // The painter has to let go of the pixmap before the label takes it.
    p.end();
    auto* label = Named(new QLabel(parent), id);
    label->setPixmap(picture);
    return label;
}

} // namespace

void SortCutMarks(std::vector<CutMark>& marks)
{
    const std::size_t n = marks.size();
    // With positions 30, 10, 20 the only gap is 3 / 2 = 1: 10 passes 30, then 20 passes 30, giving
    // 10, 20, 30. Lists of no or one mark start with gap 0 and are left alone. The test j >= gap
    // comes first, as j - gap is unsigned and would wrap.
    for (std::size_t gap = n / 2; gap > 0; gap /= 2)
        for (std::size_t i = gap; i < n; ++i)
            for (std::size_t j = i; j >= gap && marks[j - gap].position > marks[j].position;
                 j -= gap)
                std::swap(marks[j - gap], marks[j]);
}

CDesignCutMarksDlg::CDesignCutMarksDlg(const CutMarks& cutMarks, QWidget* parent) : QDialog(parent)
{
    m_CutMarks.SetOrientation(cutMarks.GetOrientation());
    m_CutMarks.EditMarks() = cutMarks.GetMarks();
    m_CutMarks.SetUnit(cutMarks.GetUnit());

    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Cut Marks"));
    const QSize base = DialogBaseUnits(font());
    auto* layout = new QVBoxLayout(this);

    auto* axis = new QGroupBox(QStringLiteral("Cut along the "), this);
    auto* axisLayout = new QGridLayout(axis);
    m_Horizontal =
        Named(new QRadioButton(QStringLiteral("&Horizontal axis"), axis), IDC_HORIZONTAL);
    m_Vertical = Named(new QRadioButton(QStringLiteral("&Vertical axis"), axis), IDC_VERTICAL);
    axisLayout->addWidget(AxisPicture(axis, 635, true), 0, 0);
    axisLayout->addWidget(m_Horizontal, 0, 1);
    axisLayout->addWidget(AxisPicture(axis, 636, false), 1, 0);
    axisLayout->addWidget(m_Vertical, 1, 1);
    axisLayout->setColumnStretch(1, 1);
    layout->addWidget(axis);

    auto* tableRow = new QHBoxLayout;
    m_Grid = new CGridCtrl(this);
    auto* tableLabel = new QLabel(QStringLiteral("&Table"), this);
    tableLabel->setBuddy(m_Grid);
    layout->addWidget(tableLabel);
    m_Grid->SetDlgCtrlID(IDC_GRID);
    m_Grid->setObjectName(QString::number(IDC_GRID));
    m_Grid->SetOwner(this);
    m_Grid->SetUpEditableList();
    // Drawing stays off until the rows are filled at the end of the constructor.
    m_Grid->SetRedraw(false);
    m_Grid->SetColumnCount(3);
    m_Grid->SetRowCount(1);
    m_Grid->SetFixedRowCount(1);
    m_Grid->SetFixedColumnCount(1);
    m_Grid->SetRowHeight(0, base.height() * 9 / 8);
    m_Grid->SetColumnWidth(0, base.width() * 13 / 8);
    const QStringList headings = QString::fromLatin1(kHeadings).split('|');
    for (std::int32_t column = 1; column <= headings.size(); ++column) {
        m_Grid->SetItemText(0, column, headings[column - 1].toStdString().c_str());
        m_Grid->SetColumnWidth(column, base.width() * 12);
    }
    GridItem check;
    check.mask = GIM_KIND;
    check.kind = GCK_CHECKBOX;
    m_Grid->SetColumnTemplate(ColHard, check);
    m_Grid->StretchAllColumns();
    m_Grid->setMinimumSize(base.width() * 30, base.height() * 10);
    tableRow->addWidget(m_Grid, 1);

    auto* side = new QVBoxLayout;
    m_Unit = new CMenuListCtrl(this, IDC_UNIT);
    m_Unit->setObjectName(QString::number(IDC_UNIT));
    m_Unit->SetNotifySink(this);
    m_Unit->AddItem(UnitInch, "inch");
    m_Unit->AddItem(UnitMillimetre, "mm");
    // The row editor supplies the New and Remove buttons, so it must exist before the side column
    // is laid out.
    m_Rows = new CRowListEditor(*m_Grid, 1, this, {IDC_NEW, IDC_REMOVE},
                                CRowListEditor::Arrows::AfterRemove,
                                {[this] { OnNew(); }, [this] { OnRemove(); }, {}});
    // The list has no size of its own: as tall as a button, as wide as "inch".
    m_Unit->setMinimumSize(base.width() * 12, m_Rows->NewButton()->sizeHint().height());
    side->addWidget(m_Unit);
    side->addWidget(m_Rows->NewButton());
    side->addWidget(m_Rows->RemoveButton());
    side->addStretch(1);
    tableRow->addLayout(side);
    layout->addLayout(tableRow, 1);

    auto* notes = new QLabel(
        QStringLiteral(
            "Notes: Cut marks are not required for the start or end of a layout. By default cut "
            "marks are 'Hard' and the layout will be printed as separate pages. To simply relay "
            "the cut mark information to the printer (if supported) uncheck the Hard option."),
        this);
    notes->setWordWrap(true);
    layout->addWidget(notes);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    (m_CutMarks.GetOrientation() ? m_Horizontal : m_Vertical)->setChecked(true);
    m_Unit->SelectKey(m_CutMarks.GetUnit());
    // This also sets m_GridUnit to the unit of the marks, replacing the member's initial
    // millimetres.
    FillGrid(m_CutMarks.GetMarks(), m_CutMarks.GetUnit());
    m_Grid->SetRedraw(true, true);
    UpdateRemove();
}

// Adds a row at the end. A null mark makes the row for a new cut: hard is ticked, the offset is
// empty and column 0 stores nothing, which is how ReadGrid knows that there is no earlier position
// to return to.
void CDesignCutMarksDlg::AppendRow(const CutMark* mark)
{
    const std::int32_t row = m_Grid->InsertRow("");
    m_Grid->SetItemKind(row, ColOffset, GCK_REAL, DecimalsOf(m_GridUnit));
    m_Grid->SetItemValue(row, ColHard, Variant::FromBool(mark ? mark->hard : true));
    if (!mark)
        return;
    m_Grid->SetItemValue(row, ColOffset, Variant::FromR8(mark->position));
    // The mark the row was made from, so that an unchanged row gives it back.
    GridItem stored;
    stored.row = row;
    stored.column = 0;
    stored.mask = GIM_VALUE | GIM_USERVALUE;
    stored.value = Variant::FromR8(mark->position);
    // The second flag has no visible column; it travels in the user value so that OK does not lose
    // it.
    stored.userValue = mark->secondFlag ? 1 : 0;
    m_Grid->SetItem(stored);
}

void CDesignCutMarksDlg::FillGrid(const std::vector<CutMark>& marks, std::int32_t unit)
{
    m_GridUnit = unit;
    m_Grid->DeleteNonFixedRows();
    for (const CutMark& mark : marks)
        AppendRow(&mark);
    m_Grid->viewport()->update();
}

std::vector<CutMark> CDesignCutMarksDlg::ReadGrid() const
{
    std::vector<CutMark> marks;
    // Row 0 holds the headings.
    for (std::int32_t row = 1; row < m_Grid->GetRowCount(); ++row) {
        CutMark mark;
        mark.position = ToDouble(m_Grid->GetItemValue(row, ColOffset));
        mark.hard = ToDouble(m_Grid->GetItemValue(row, ColHard)) != 0;
        GridItem stored;
        stored.row = row;
        stored.column = 0;
        stored.mask = GIM_VALUE | GIM_USERVALUE;
        m_Grid->GetItem(stored);
        if (!stored.value.IsEmpty()) {
            const double exact = ToDouble(stored.value);
            // Compared as shown text: a stored 12.34 mm appears as 12.3, so a cell that still
            // reads 12.3 gives back 12.34. Typing 12.4 differs and the typed value is taken.
            if (Shown(exact, m_GridUnit) == Shown(mark.position, m_GridUnit))
                mark.position = exact;
            mark.secondFlag = stored.userValue != 0;
        }
        marks.push_back(mark);
    }
    return marks;
}

// Unknown units and the present one are ignored, so a repeated choice does not rebuild the rows.
void CDesignCutMarksDlg::ChangeUnit(std::int32_t unit)
{
    if (unit == m_GridUnit || (unit != UnitInch && unit != UnitMillimetre))
        return;
    // Puts a number still being typed into its cell, in the old unit, before the rows are read.
    m_Grid->EndEditing();
    std::vector<CutMark> marks = ReadGrid();
    // Conversion starts from the exact positions: 10 mm becomes 0.3937... inch, shown as 0.394,
    // and goes back to 10 mm. Starting from the shown 0.394 would give 10.0076.
    const double factor = unit == UnitInch ? kInchesPerMillimetre : 25.4;
    for (CutMark& mark : marks)
        mark.position *= factor;
    FillGrid(marks, unit);
    UpdateRemove();
}

void CDesignCutMarksDlg::OnNew()
{
    m_Grid->EndEditing();
    AppendRow(nullptr);
    const std::int32_t row = m_Grid->GetRowCount() - 1;
    // The row must have the focus and be in view before its offset cell is opened for typing.
    m_Grid->FocusAndSelectRow(row, true);
    m_Grid->SetFocusCell(row, ColOffset);
    m_Grid->EnsureVisible(row, ColOffset);
    m_Grid->viewport()->update();
    m_Grid->EditFocusCell();
    UpdateRemove();
}

void CDesignCutMarksDlg::OnRemove()
{
    m_Rows->RemoveFocusRow();
}

QPushButton* CDesignCutMarksDlg::GetRemoveButton() const
{
    return m_Rows->RemoveButton();
}

void CDesignCutMarksDlg::UpdateRemove()
{
    m_Rows->UpdateButtons();
}

LRESULT CDesignCutMarksDlg::OnGridNotify(const GridNotifyInfo& info)
{
    if (info.id == IDC_GRID && (info.code == GN_SELCHANGED || info.code == GN_ROWCHANGED))
        UpdateRemove();
    return 0;
}

void CDesignCutMarksDlg::OnMenuListNotify(CMenuListCtrl&, std::int32_t id, std::int32_t code)
{
    if (id == IDC_UNIT && code == MLN_SELCHANGE)
        ChangeUnit(m_Unit->GetSelectedKey());
}

void CDesignCutMarksDlg::accept()
{
    m_Grid->EndEditing();
    std::vector<CutMark> marks = ReadGrid();
    // Sorted here and not while editing, so rows do not move under the user.
    SortCutMarks(marks);
    m_CutMarks.SetOrientation(m_Horizontal->isChecked());
    m_CutMarks.EditMarks() = std::move(marks);
    // The positions just read are in the grid's unit, so the two are stored together.
    m_CutMarks.SetUnit(m_GridUnit);
    QDialog::accept();
}

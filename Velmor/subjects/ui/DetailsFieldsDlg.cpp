/*
 * Lets the user edit the field tables of subjects, folders and files in a tabbed dialog, one grid
 * row per field. Each page holds references into the sheet's setup and copies its table into the
 * grid the first time its tab is shown, so the setup has to be assigned before the dialog runs.
 * From then on the grid holds the state: leaving a tab or opening the tags dialog reads it into a
 * temporary table, and a duplicate name or special kind stops either step. Only OK writes tables
 * and tags back to the setup, which Edit returns when the dialog was accepted.
 */
#include "Velmor/subjects/ui/DetailsFieldsDlg.h"

#include "ErrorReporters.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/shell/ui/RowListEditor.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/subjects/NewObjectId.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "Velmor/subjects/ui/DetailsTagsDlg.h"
#include "platform/com/VariantChangeType.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int IDD_DETAILS_FIELDS = 503;
constexpr int IDC_FIELDS_GRID = 3001;
constexpr int IDC_FIELD_ADD = 3002;
constexpr int IDC_FIELD_REMOVE = 3003;
constexpr int IDC_FIELD_UP = 3004;
constexpr int IDC_FIELD_DOWN = 3005;
constexpr int IDC_FIELD_AS_TAGS = 3032;

constexpr const char* kGridText = "Name|Type|Special";
// The field types the editor offers; the others are kept as they are.
constexpr std::int32_t kOfferedTypes[] = {dftText, dftInteger, dftDate, dftGraphic};

// A choice cell's value as a 16-bit integer; 0 when it is none.
std::int16_t CellInt16(const Variant& value)
{
    // A cell that already holds a 16-bit integer is returned as it is; other contents, such as the
    // text "3", go through a conversion, and an empty or unconvertible cell counts as 0.
    if (value.vt() == VT_I2)
        return value.iVal();
    Variant converted;
    if (value.IsEmpty() || FAILED(VariantChangeType(converted, value, 0, VT_I2)))
        return 0;
    return converted.iVal();
}

} // namespace

// --- the page -----------------------------------------------------------------

CDetailsFieldsPpg::CDetailsFieldsPpg(CDetailsFieldsDlg& sheet, UINT captionId,
                                     std::vector<std::int32_t> offeredKinds,
                                     DetailFieldTable& table, DetailTagSet* tags)
    : QWidget(nullptr), m_Sheet(sheet), m_CaptionId(captionId),
      m_OfferedKinds(std::move(offeredKinds)), m_Table(table), m_Tags(tags)
{
    setObjectName(QString::number(IDD_DETAILS_FIELDS));
    auto* layout = new QGridLayout(this);
    auto* label = new QLabel(QStringLiteral("&Fields"), this);
    layout->addWidget(label, 0, 0, 1, 4);
    m_Grid = new CGridCtrl(this);
    m_Grid->SetDlgCtrlID(IDC_FIELDS_GRID);
    m_Grid->SetOwner(this);
    // The window title carries the column headings: FillFieldGrid splits it at the bars.
    m_Grid->setWindowTitle(QString::fromUtf8(kGridText));
    label->setBuddy(m_Grid);
    layout->addWidget(m_Grid, 1, 0, 2, 3);
    m_Rows = new CRowListEditor(
        *m_Grid, 1, this, {IDC_FIELD_ADD, IDC_FIELD_REMOVE, IDC_FIELD_UP, IDC_FIELD_DOWN},
        CRowListEditor::Arrows::BesideGrid,
        {[this] { OnAdd(); }, [this] { OnRemove(); }, [this](int by) { MoveFocusRow(by); }},
        QStringLiteral("&Add"));
    layout->addLayout(m_Rows->MakeArrowColumn(), 1, 3);
    m_AsTags = MakeButton(this, IDC_FIELD_AS_TAGS, QStringLiteral("As &tags ..."));
    layout->addWidget(m_Rows->NewButton(), 3, 0);
    layout->addWidget(m_Rows->RemoveButton(), 3, 1);
    layout->addWidget(m_AsTags, 3, 2);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(2, 1);

    connect(m_AsTags, &QPushButton::clicked, this, [this] { OnAsTags(); });

    // A page made without a tag set keeps the button, so GetButton still finds it, but never shows
    // it.
    if (!m_Tags)
        m_AsTags->hide();
}

CDetailsFieldsPpg::~CDetailsFieldsPpg()
{
    // The grid is a child widget and is deleted by the QWidget base destructor, after this class's
    // part is gone; without an owner it has no half-destroyed page to notify.
    m_Grid->SetOwner(nullptr);
}

// Looks at the tags button first, then at the row editor's buttons; an unknown id yields the add
// button, so the reference is always valid.
QPushButton& CDetailsFieldsPpg::GetButton(int id)
{
    if (m_AsTags->objectName() == QString::number(id))
        return *m_AsTags;
    QPushButton* button = m_Rows->Button(id);
    return button ? *button : *m_Rows->NewButton();
}

void CDetailsFieldsPpg::OnInitDialog()
{
    FillFieldGrid();
    UpdateButtons();
    // The sheet's tag set holds the caller's texts only from now on: the
    // pages are made before the caller assigns the setup.
    if (m_Tags)
        m_WorkingTags.Assign(*m_Tags);
}

void CDetailsFieldsPpg::FillFieldGrid()
{
    CGridCtrl& grid = *m_Grid;
    grid.SetEditable(true);
    grid.SetListMode(true);
    grid.SetSingleSelection(true);
    grid.SetSortOnHeadingClick(false);
    grid.SetColumnCount(4);
    grid.SetRowCount(1);
    // Row 0 is the heading and column 0 the row header, so fields start at row 1; the row <= 0
    // tests elsewhere rely on this.
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);

    const QSize base = DialogBaseUnits(QApplication::font());
    // Sizes scale with the dialog font: a base of 8 x 16 pixels gives a heading 18 high and a row
    // header 13 wide.
    grid.SetRowHeight(0, base.height() * 9 / 8);
    grid.SetColumnWidth(0, std::int32_t(base.width() * 6.5 / 4));

    const QStringList headings = grid.windowTitle().split(QLatin1Char('|'));
    for (std::int32_t c = ColName; c <= ColSpecial; ++c) {
        const int i = c - ColName;
        // The first part, "Name", goes to ColName and the others follow in column order; a missing
        // part leaves its heading empty.
        grid.SetItemText(0, c, i < headings.size() ? headings[i].toUtf8().constData() : "");
        grid.SetItemFormat(0, c, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }

    GridItem choice;
    choice.mask = GIM_KIND;
    choice.kind = GCK_CHOICE;
    GridChoiceList types;
    for (const std::int32_t type : kOfferedTypes)
        AppendChoiceItem(types, Variant::FromI2(std::int16_t(type)),
                         LoadString(DetailFieldTypeStringId(type)));
    grid.SetColumnTemplate(ColType, choice);
    grid.SetColumnChoices(ColType, types);
    const bool special = !m_OfferedKinds.empty();
    if (special) {
        GridChoiceList kinds;
        AppendChoiceItem(kinds, Variant::FromI2(0), LoadString(IDS_SPECIAL_NONE));
        for (const std::int32_t kind : m_OfferedKinds)
            AppendChoiceItem(kinds, Variant::FromI2(std::int16_t(kind)),
                             LoadString(DetailSpecialKindStringId(kind)));
        grid.SetColumnTemplate(ColSpecial, choice);
        grid.SetColumnChoices(ColSpecial, kinds);
    }

    grid.SetColumnWidth(ColName, 38);
    grid.SetColumnWidth(ColType, 20);
    // Without offered kinds the column gets width 0 and no choice list, but its cells are still
    // filled and read back, so a stored special value is kept.
    grid.SetColumnWidth(ColSpecial, special ? 20 : 0);
    grid.StretchAllColumns();

    const bool redraw = grid.SetRedraw(false);
    for (std::size_t i = 0; i < m_Table.GetCount(); ++i) {
        const DetailField& field = m_Table.GetAt(i);
        const std::int32_t row = grid.InsertRow("");
        grid.SetItemText(row, ColName, field.name.c_str());
        grid.SetItemValue(row, ColType, Variant::FromI2(std::int16_t(field.type)));
        grid.SetItemValue(row, ColSpecial, Variant::FromI2(std::int16_t(field.special)));
        // The identifier travels as row data, unseen by the user, so a renamed field is still
        // collected under its old identifier.
        grid.SetRowData(row, Variant(field.id.c_str()));
    }
    grid.SetRedraw(redraw, true);
    grid.ApplyStretch();
}

void CDetailsFieldsPpg::UpdateButtons()
{
    m_Rows->UpdateButtons();
}

LRESULT CDetailsFieldsPpg::OnGridNotify(const GridNotifyInfo& info)
{
    // The update is queued so that it runs after the grid has finished the change it is reporting;
    // with the page as context, Qt drops the call if the page is destroyed first.
    if (info.code == GN_SELCHANGED || info.code == GN_ROWCHANGED || info.code == GN_SELECTION ||
        info.code == GN_DELETEROW)
        QMetaObject::invokeMethod(
            this, [this] { UpdateButtons(); }, Qt::QueuedConnection);
    return 0;
}

void CDetailsFieldsPpg::OnAdd()
{
    CGridCtrl& grid = *m_Grid;
    const std::int32_t row = grid.InsertRow("");
    if (row < 0)
        return;
    // Only type and special kind are preset. No identifier is stored; CollectFields supplies one
    // for a row that has none.
    grid.SetItemValue(row, ColType, Variant::FromI2(dftText));
    grid.SetItemValue(row, ColSpecial, Variant::FromI2(dskNone));
    grid.SetFocusCell(row, ColName);
    grid.SetSelectedRows({row, -1, row, -1});
    grid.EnsureVisible(row, ColName);
    grid.setFocus();
    grid.EditCell(row, ColName, GVK_NONE);
    UpdateButtons();
}

void CDetailsFieldsPpg::OnRemove()
{
    CGridCtrl& grid = *m_Grid;
    const std::int32_t row = grid.GetFocusCell().row;
    // Covers both the heading row and a grid without a focus cell.
    if (row <= 0)
        return;
    // An open cell editor is closed before its row disappears.
    if (grid.IsEditing())
        grid.EndEditing();
    // The row takes its remembered identifier with it.
    grid.DeleteRow(row);
    // With no focus row left, a second press of Remove does nothing until the user picks another
    // row.
    grid.SetFocusCell(-1, -1);
    grid.ClearSelection();
    grid.UpdateScrollBars();
    grid.viewport()->update();
    UpdateButtons();
}

void CDetailsFieldsPpg::MoveFocusRow(std::int32_t delta)
{
    CGridCtrl& grid = *m_Grid;
    const std::int32_t row = grid.GetFocusCell().row;
    const std::int32_t other = row + delta;
    // Keeps the move among the field rows: with three fields the row count is 4, so row 3 cannot
    // go down to 4, nor row 1 up to the heading at 0.
    if (row <= 0 || other <= 0 || other >= grid.GetRowCount())
        return;
    if (grid.IsEditing())
        grid.EndEditing();
    // Keeps the focus out of the row header column after the move.
    const std::int32_t column = std::max<std::int32_t>(grid.GetFocusCell().column, ColName);
    grid.SwapRows(row, other);
    grid.SetFocusCell(other, column);
    grid.SetSelectedRows({other, -1, other, -1});
    grid.EnsureVisible(other, column);
    grid.viewport()->update();
    UpdateButtons();
}

void CDetailsFieldsPpg::OnUp()
{
    MoveFocusRow(-1);
}

void CDetailsFieldsPpg::OnDown()
{
    MoveFocusRow(1);
}

void CDetailsFieldsPpg::OnAsTags()
{
    if (!m_Tags)
        return;
    DetailFieldTable fields;
    // The tags dialog gets the fields as they stand in the grid, including changes not yet
    // confirmed with OK. Its tag changes stay in the page's working set until OnOK.
    if (!CollectFields(fields))
        return;
    CDetailsTagsDlg dialog(m_WorkingTags, fields, this);
    dialog.DoModal();
}

// Reads the grid rows into the table in their order, which becomes the field order. On a duplicate
// it selects the offending row, tells the user and returns false with the table only partly
// filled, so callers pass a local table and not the stored one.
bool CDetailsFieldsPpg::CollectFields(DetailFieldTable& table)
{
    table.RemoveAll();
    CGridCtrl& grid = *m_Grid;
    // Ends a running edit first, so that the text being typed is part of what is read.
    if (grid.IsEditing())
        grid.EndEditing();
    for (std::int32_t row = 1; row < grid.GetRowCount(); ++row) {
        DetailField field;
        field.name = grid.GetItemText(row, ColName);
        field.type = CellInt16(grid.GetItemValue(row, ColType));
        field.special = CellInt16(grid.GetItemValue(row, ColSpecial));
        const Variant id = grid.GetRowData(row);
        field.id = id.vt() == VT_BSTR ? id.bstrVal().ToUtf8() : std::string();
        if (field.id.empty())
            field.id = NewObjectIdString();
        // Tested before Add so the message comes with the focus on the row at fault. That is the
        // later of the two: if rows 1 and 3 share a name, row 3 is selected.
        if (table.HasName(field.name)) {
            grid.setFocus();
            grid.SetFocusCell(row, ColName);
            grid.SetSelectedRows({row, -1, row, -1});
            grid.EnsureVisible(row, ColName);
            AfxMessageBox(IDS_DUPLICATE_FIELD_NAMES, MB_OK);
            return false;
        }
        // Each special kind may be used by one field per table; dskNone is exempt, so many fields
        // can have no special kind.
        if (field.special != dskNone && table.HasSpecial(field.special)) {
            grid.setFocus();
            grid.SetFocusCell(row, ColSpecial);
            grid.SetSelectedRows({row, -1, row, -1});
            grid.EnsureVisible(row, ColSpecial);
            AfxMessageBox(IDS_DUPLICATE_SPECIAL_FIELDS, MB_OK);
            return false;
        }
        // A field the table refuses for another cause (told) is skipped.
        RunReportingErrorsAndGoOn([&] { table.Add(field); });
    }
    return true;
}

// Only checks: the collected table is thrown away, and the grid keeps the edits until OnOK.
bool CDetailsFieldsPpg::OnKillActive()
{
    DetailFieldTable table;
    return CollectFields(table);
}

// Stores the table and tags only once the whole grid was read without a duplicate. Call it only
// after OnInitDialog: before that the grid and the working tags are unfilled and would overwrite
// the stored ones.
bool CDetailsFieldsPpg::OnOK()
{
    DetailFieldTable table;
    if (!CollectFields(table))
        return false;
    m_Table = table;
    if (m_Tags)
        m_Tags->Assign(m_WorkingTags);
    return true;
}

// --- the sheet ------------------------------------------------------------------

CDetailsFieldsDlg::CDetailsFieldsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(LoadString(IDS_DETAIL_FIELDS)));
    auto* layout = new QVBoxLayout(this);
    m_Tabs = new QTabWidget(this);
    layout->addWidget(m_Tabs);
    // Pages keep references to these members of m_Setup. The file page offers no special kinds and
    // has no tags.
    m_Pages.push_back(new CDetailsFieldsPpg(*this, IDS_SUBJECT_FIELDS, {1, 2, 3, 4, 5, 6, 7},
                                            m_Setup.subjectFields, &m_Setup.subjectTags));
    m_Pages.push_back(new CDetailsFieldsPpg(*this, IDS_FOLDER_FIELDS, {6, 7}, m_Setup.folderFields,
                                            &m_Setup.folderTags));
    m_Pages.push_back(
        new CDetailsFieldsPpg(*this, IDS_FILE_FIELDS, {}, m_Setup.fileFields, nullptr));
    for (CDetailsFieldsPpg* page : m_Pages)
        m_Tabs->addTab(page, QString::fromStdString(LoadString(page->GetCaptionId())));
    m_Shown.assign(m_Pages.size(), false);
    // Connected after the tabs were added, because adding the first tab already emits
    // currentChanged; DoModal starts the first page instead.
    connect(m_Tabs, &QTabWidget::currentChanged, this, [this](int index) { OnPageChanged(index); });

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    // accept is virtual, so the OK button reaches this class's override with its checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 440);
}

CDetailsFieldsDlg::~CDetailsFieldsDlg() = default;

// Call before DoModal: a page reads its table once, when first shown, and does not pick up a later
// assignment.
void CDetailsFieldsDlg::SetSetup(const DefaultDetailSetup& setup)
{
    // The pages edit the members in place: they are assigned, not replaced.
    m_Setup = setup;
}

// Works on a copy of the setup and returns nothing on cancel, so the caller's setup is unchanged
// until it takes the result.
std::optional<DefaultDetailSetup> CDetailsFieldsDlg::Edit(const DefaultDetailSetup& setup,
                                                          QWidget* parent)
{
    CDetailsFieldsDlg dialog(parent);
    dialog.SetSetup(setup);
    if (dialog.DoModal() != QDialog::Accepted)
        return std::nullopt;
    return dialog.GetSetup();
}

int CDetailsFieldsDlg::DoModal()
{
    OnPageChanged(m_Tabs->currentIndex());
    return exec();
}

// Runs after the tab widget has already switched, so a refusal means switching back. On the first
// call m_Filled is still false and no page is checked for leaving.
void CDetailsFieldsDlg::OnPageChanged(int index)
{
    if (index < 0 || std::size_t(index) >= m_Pages.size())
        return;
    // Leaving a page is refused at a duplicate: the tab goes back to it.
    if (m_Filled && index != m_Current && m_Shown[std::size_t(m_Current)] &&
        !m_Pages[std::size_t(m_Current)]->OnKillActive()) {
        // Blocked signals keep the switch back from calling this method again; m_Current still
        // names the page that stays.
        const QSignalBlocker block(m_Tabs);
        m_Tabs->setCurrentIndex(m_Current);
        return;
    }
    m_Current = index;
    m_Filled = true;
    CDetailsFieldsPpg& page = *m_Pages[std::size_t(index)];
    if (!m_Shown[std::size_t(index)]) {
        m_Shown[std::size_t(index)] = true;
        page.OnInitDialog();
    }
}

void CDetailsFieldsDlg::accept()
{
    // The active page first, so that a duplicate there keeps it open; then
    // every page that was shown. Pages never shown leave their tables.
    if (!m_Pages[std::size_t(m_Current)]->OnKillActive())
        return;
    // Pages store their results one by one, so a refusal at a later page leaves earlier ones
    // already written to m_Setup. The dialog stays open then, and Edit discards m_Setup if the
    // user cancels.
    for (std::size_t i = 0; i < m_Pages.size(); ++i) {
        if (!m_Shown[i])
            continue;
        if (!m_Pages[i]->OnOK()) {
            // OnPageChanged does not run for this switch, so m_Current is set by hand to match the
            // visible tab.
            const QSignalBlocker block(m_Tabs);
            m_Tabs->setCurrentIndex(int(i));
            m_Current = int(i);
            return;
        }
    }
    QDialog::accept();
}

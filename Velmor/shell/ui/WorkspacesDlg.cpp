/*
 * Two modal dialogs over the workspace list: one edits the list, the other picks a code from it.
 * The editor works on its own copies and replaces the caller's list only in accept, after every
 * row has passed the checks. Each of its grid rows carries the index of its copy; code and
 * description live in the grid while editing and are read back whenever a row's workspace is asked
 * for. The picker writes the chosen code into the caller's string, or empties it for no workspace.
 * Both own their grid's notifications and use them to keep the buttons in step with the focused
 * row.
 */
#include "Velmor/shell/ui/WorkspacesDlg.h"

#include "Velmor/shell/ui/AspectRatiosDlg.h"

#include "TextNoCase.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/AppHooks.h"
#include "Velmor/shell/SearchPaths.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/shell/ui/RowListEditor.h"
#include "Velmor/shell/ui/ShellDialogIds.h"
#include "Velmor/shell/ui/TemplatePathsDlg.h"
#include "Velmor/document/TheDocument.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "platform/ui/ui/DialogBaseUnits.h"
#include "Velmor/shell/DefaultAspectRatios.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Column 0 is the fixed one, so the data columns start at 1, in the order of the headings in
// kGridText.
constexpr std::int32_t kCodeColumn = 1;
constexpr std::int32_t kDescriptionColumn = 2;
constexpr const char* kGridText = "Code|Description";

// The grid of both dialogs: a heading row, a narrow fixed column, the code
// at a fifth of the width and the description over the rest.
void LayOutGrid(CGridCtrl& grid, int id)
{
    grid.setObjectName(QString::number(id));
    grid.SetDlgCtrlID(id);
    grid.setWindowTitle(QString::fromUtf8(kGridText));
    grid.SetListMode(true);
    grid.SetSingleSelection(true);
    grid.SetColumnResize(true);
    grid.SetSortOnHeadingClick(false);
    grid.SetColumnCount(3);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    const QSize base = DialogBaseUnits(QApplication::font());
    // Sizes are in dialog units, an eighth of the base height and a quarter of the base width: 9
    // high and 6.5 wide. A base of 8 by 16 pixels gives a heading of 18 and a fixed column of 13.
    grid.SetRowHeight(0, base.height() * 9 / 8);
    grid.SetColumnWidth(0, std::int32_t(base.width() * 6.5 / 4));
    const QStringList headings = QString::fromUtf8(kGridText).split(QLatin1Char('|'));
    grid.SetItemText(0, kCodeColumn, headings[0].toUtf8().constData());
    grid.SetItemText(0, kDescriptionColumn, headings[1].toUtf8().constData());
    grid.SetStretchColumn(kDescriptionColumn);
}

// The code takes a fifth of the grid's width once the grid has its size.
void SizeCodeColumn(CGridCtrl& grid)
{
    // A viewport of 500 gives 100; one of 150 would give 30 and is held at 40. The stretch comes
    // after, because the description takes what the code column leaves.
    grid.SetColumnWidth(kCodeColumn, std::max(40, grid.viewport()->width() / 5));
    grid.ApplyStretch();
}

// The editor passes the index of the row's copy as data; the picker passes 0 and does not read it
// back.
void AppendGridRow(CGridCtrl& grid, const Workspace& workspace, std::int32_t data)
{
    const std::int32_t row = grid.InsertRow("");
    grid.SetItemText(row, kCodeColumn, workspace.code.c_str());
    grid.SetItemText(row, kDescriptionColumn, workspace.description.c_str());
    grid.SetRowData(row, Variant::FromI4(data));
}

} // namespace

// --- Workspaces ----------------------------------------------------------------

CWorkspacesDlg::CWorkspacesDlg(CWorkspaceList& list, QWidget* parent)
    : QDialog(parent), m_List(list)
{
    setWindowTitle(QStringLiteral("Workspaces"));
    auto* layout = new QGridLayout(this);
    m_Enable = new QCheckBox(
        QStringLiteral("&Enable workspaces functionality (prompt for workspace on File, New)"),
        this);
    m_Enable->setObjectName(QString::number(IDC_WS_ENABLE));
    layout->addWidget(m_Enable, 0, 0, 1, 4);
    m_Grid = new CGridCtrl(this);
    m_Grid->SetOwner(this);
    layout->addWidget(m_Grid, 1, 0, 1, 3);

    m_Rows = new CRowListEditor(
        *m_Grid, 1, this, {IDC_WS_NEW, IDC_WS_REMOVE, IDC_WS_UP, IDC_WS_DOWN},
        CRowListEditor::Arrows::BesideGrid,
        {[this] { OnNew(); }, [this] { OnRemove(); }, [this](int by) { OnMove(by); }});
    layout->addLayout(m_Rows->MakeArrowColumn(), 1, 3);
    layout->addWidget(m_Rows->NewButton(), 2, 0);
    layout->addWidget(m_Rows->RemoveButton(), 2, 1);

    auto* settings = new QGroupBox(QStringLiteral("Workspace &settings"), this);
    auto* settingsLayout = new QGridLayout(settings);
    // The order matters: the index of a pair is also the number of its bit in Workspace::flags,
    // and UpdateControls and OnDefaultCheck walk m_Checks by that number.
    const struct
    {
        const char* label;
        int check;
        int set;
    } pairs[3] = {{"Aspect ratio and head guides", IDC_WS_DEFAULT_RATIOS, IDC_WS_SET_RATIOS},
                  {"Details fields", IDC_WS_DEFAULT_FIELDS, IDC_WS_SET_FIELDS},
                  {"Templates", IDC_WS_DEFAULT_TEMPLATES, IDC_WS_SET_TEMPLATES}};
    std::vector<QPushButton*> sets;
    for (int i = 0; i < 3; ++i) {
        settingsLayout->addWidget(new QLabel(QString::fromUtf8(pairs[i].label), settings), i, 0);
        auto* check = new QCheckBox(QStringLiteral("use default"), settings);
        check->setObjectName(QString::number(pairs[i].check));
        auto* set = MakeButton(settings, pairs[i].set, QStringLiteral("Set"));
        settingsLayout->addWidget(check, i, 1);
        settingsLayout->addWidget(set, i, 2);
        m_Checks.push_back(check);
        sets.push_back(set);
        // The clicked signal comes from the user and not from setChecked, so UpdateControls can
        // set the boxes without writing flags back.
        connect(check, &QCheckBox::clicked, this, [this] { OnDefaultCheck(); });
    }
    layout->addWidget(settings, 3, 0, 1, 4);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons, 4, 0, 1, 4);
    layout->setRowStretch(1, 1);
    m_Buttons = {sets[0], sets[1], sets[2]};

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(sets[0], &QPushButton::clicked, this, [this] { OnSetAspectRatios(); });
    connect(sets[1], &QPushButton::clicked, this, [this] { OnSetDetailFields(); });
    connect(sets[2], &QPushButton::clicked, this, [this] { OnSetTemplates(); });
    connect(m_Enable, &QCheckBox::clicked, this, [this] { UpdateControls(); });

    // The grid is set up and filled only after m_Rows, m_Checks and m_Buttons, because a
    // notification from it can lead to UpdateControls, which uses all three.
    LayOutGrid(*m_Grid, IDC_WS_GRID);
    m_Grid->SetEditable(true);
    m_Grid->SetTypingStartsEditing(true);
    m_Grid->SetEditOnFirstClick(true);
    const bool redraw = m_Grid->SetRedraw(false);
    for (const Workspace& workspace : list.GetWorkspaces())
        AppendRow(workspace);
    m_Grid->SetRedraw(redraw, true);
    m_Enable->setChecked(list.IsEnabled());
    UpdateControls();
}

// The grid is a child widget and outlives this destructor's body; without an owner it can't notify
// a dialog that is already half destroyed.
CWorkspacesDlg::~CWorkspacesDlg()
{
    m_Grid->SetOwner(nullptr);
}

// The viewport has its real width only once the dialog is laid out, so the code column is sized
// here and not in the constructor.
void CWorkspacesDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    SizeCodeColumn(*m_Grid);
}

// Ids are kept as object names; one that is not a Set button's is looked up in the row editor.
QPushButton* CWorkspacesDlg::Button(int id) const
{
    for (QPushButton* button : m_Buttons)
        if (button->objectName() == QString::number(id))
            return button;
    return m_Rows->Button(id);
}

QCheckBox* CWorkspacesDlg::Check(int id) const
{
    if (m_Enable->objectName() == QString::number(id))
        return m_Enable;
    for (QCheckBox* check : m_Checks)
        if (check->objectName() == QString::number(id))
            return check;
    return nullptr;
}

// The row stores the position of its copy, 0 for the first. Removing a row leaves its copy in
// m_Copies, so the other indexes stay right, and the unique_ptr keeps references to a copy valid
// when the vector grows.
void CWorkspacesDlg::AppendRow(const Workspace& workspace)
{
    m_Copies.push_back(std::make_unique<Workspace>(workspace));
    AppendGridRow(*m_Grid, workspace, std::int32_t(m_Copies.size() - 1));
}

int CWorkspacesDlg::FocusRow() const
{
    return m_Rows->FocusRow();
}

// Finds the copy by the row's data, not by its number, and first brings its code and description
// up to date from the grid. The row must be a data row, 1 or above: the heading has no copy.
Workspace& CWorkspacesDlg::RowWorkspace(int row)
{
    Workspace& copy = *m_Copies[std::size_t(m_Grid->GetRowData(row).lVal())];
    copy.code = m_Grid->GetItemText(row, kCodeColumn);
    copy.description = m_Grid->GetItemText(row, kDescriptionColumn);
    return copy;
}

// A set bit means "use default": its box is ticked and its Set button disabled. With flags 5 (bits
// 0 and 2), ratios and templates use the default and only the fields can be set. Without a data
// row all six controls are disabled and the boxes cleared.
void CWorkspacesDlg::UpdateControls()
{
    m_Rows->UpdateButtons();
    const int row = FocusRow();
    const int sets[3] = {IDC_WS_SET_RATIOS, IDC_WS_SET_FIELDS, IDC_WS_SET_TEMPLATES};
    const std::uint32_t flags = row >= 1 ? RowWorkspace(row).flags : 0;
    for (std::size_t bit = 0; bit < 3; ++bit) {
        const bool useDefault = (flags & (1u << bit)) != 0;
        m_Checks[bit]->setEnabled(row >= 1);
        m_Checks[bit]->setChecked(row >= 1 && useDefault);
        Button(sets[bit])->setEnabled(row >= 1 && !useDefault);
    }
}

void CWorkspacesDlg::OnNew()
{
    // An edit still open in another row is finished before the grid gains a row and the focus
    // moves.
    m_Grid->EndEditing();
    Workspace workspace;
    // The new workspace starts with the program's present settings as its own values, so there is
    // something to edit as soon as a default is switched off.
    workspace.aspectRatios = GetDefaultAspectRatios();
    workspace.detailFields = DefaultDetailSetup::Get();
    workspace.templates = JoinFolderText(*GetSearchPaths().designs.m_Folders);
    AppendRow(workspace);
    const std::int32_t row = m_Grid->GetRowCount() - 1;
    // The new row is the last one. Its code cell must have the focus before editing starts, since
    // EditFocusCell works on the focused cell.
    m_Grid->FocusAndSelectRow(row, true);
    m_Grid->SetFocusCell(row, kCodeColumn);
    UpdateControls();
    m_Grid->setFocus();
    m_Grid->EditFocusCell();
}

void CWorkspacesDlg::OnRemove()
{
    const int row = FocusRow();
    if (row < 0)
        return;
    m_Grid->DeleteRow(row);
    UpdateControls();
}

void CWorkspacesDlg::OnMove(int by)
{
    if (m_Rows->MoveFocusRow(by, kCodeColumn))
        UpdateControls();
}

// Rewrites all three bits, not just the clicked one; the other boxes still show the same row's
// flags, so their bits keep their values. Ticking templates on flags 1 gives 5.
void CWorkspacesDlg::OnDefaultCheck()
{
    const int row = FocusRow();
    if (row < 0)
        return;
    std::uint32_t& flags = RowWorkspace(row).flags;
    for (std::size_t bit = 0; bit < 3; ++bit) {
        if (m_Checks[bit]->isChecked())
            flags |= 1u << bit;
        else
            flags &= ~(1u << bit);
    }
    // Switches the matching Set button to suit the new flags.
    UpdateControls();
}

void CWorkspacesDlg::OnSetAspectRatios()
{
    const int row = FocusRow();
    if (row < 0)
        return;
    Workspace& workspace = RowWorkspace(row);
    // The dialog edits a copy, so cancelling it leaves the workspace alone. Even a confirmed
    // change reaches the list only through accept.
    AspectRatios copy = workspace.aspectRatios;
    if (EditAspectRatiosInDialog(copy, this))
        workspace.aspectRatios = copy;
}

void CWorkspacesDlg::OnSetDetailFields()
{
    const int row = FocusRow();
    if (row < 0)
        return;
    Workspace& workspace = RowWorkspace(row);
    DefaultDetailSetup copy = workspace.detailFields;
    if (AppHooks().EditDetailSetup(copy))
        workspace.detailFields = copy;
}

void CWorkspacesDlg::OnSetTemplates()
{
    const int row = FocusRow();
    if (row < 0)
        return;
    Workspace& workspace = RowWorkspace(row);
    std::string copy = workspace.templates;
    if (CTemplatePathsDlg(copy, this).exec() == QDialog::Accepted)
        workspace.templates = copy;
}

// Checks the rows in grid order and changes the list only when all pass; a refusal names the
// problem, puts the focus on the row's code and keeps the dialog open. The checks apply even when
// workspaces are switched off. With no rows the list becomes empty.
void CWorkspacesDlg::accept()
{
    // Text still in the cell editor must be in the grid before the rows are read.
    m_Grid->EndEditing();
    std::vector<Workspace> rows;
    for (std::int32_t row = 1; row < m_Grid->GetRowCount(); ++row) {
        const Workspace& workspace = RowWorkspace(row);
        UINT refusal = 0;
        if (workspace.code.empty())
            refusal = IDS_WORKSPACE_BLANK_CODE;
        // Only earlier rows are compared, ignoring case: with "A1" above "a1", the second is
        // refused. A blank code keeps its own message.
        for (const Workspace& earlier : rows)
            if (!refusal && EqualNoCase(earlier.code, workspace.code))
                refusal = IDS_WORKSPACE_DUPLICATE_CODE;
        if (refusal) {
            AfxMessageBox(refusal, MB_OK | MB_ICONEXCLAMATION);
            m_Grid->FocusAndSelectRow(row, true);
            m_Grid->SetFocusCell(row, kCodeColumn);
            m_Grid->setFocus();
            UpdateControls();
            return;
        }
        rows.push_back(workspace);
    }
    m_List.SetEnabled(m_Enable->isChecked());
    m_List.Clear();
    for (const Workspace& workspace : rows)
        m_List.Add(workspace);
    QDialog::accept();
}

LRESULT CWorkspacesDlg::OnGridNotify(const GridNotifyInfo& info)
{
    // The update after a deletion is queued, so it runs once the grid has finished with the row;
    // the call is dropped if the dialog is destroyed first.
    if (info.code == GN_DELETEROW)
        QMetaObject::invokeMethod(
            this, [this] { UpdateControls(); }, Qt::QueuedConnection);
    else if (info.code == GN_SELCHANGED || info.code == GN_ROWCHANGED || info.code == GN_SELECTION)
        UpdateControls();
    return 0;
}

// --- Select Workspace ----------------------------------------------------------

CWorkspaceSelectDlg::CWorkspaceSelectDlg(const CWorkspaceList& list, std::string& code,
                                         QWidget* parent)
    : QDialog(parent), m_Result(code)
{
    setWindowTitle(QStringLiteral("Select Workspace"));
    auto* layout = new QGridLayout(this);
    m_Code = new QLineEdit(this);
    m_Code->setObjectName(QString::number(IDC_WS_SELECT_CODE));
    auto* codeLabel = new QLabel(QStringLiteral("&Code"), this);
    codeLabel->setBuddy(m_Code);
    layout->addWidget(codeLabel, 0, 0);
    layout->addWidget(m_Code, 0, 1);
    m_Grid = new CGridCtrl(this);
    m_Grid->SetOwner(this);
    layout->addWidget(m_Grid, 1, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // A button with the action role triggers neither accepted nor rejected, so it needs its own
    // connection.
    auto* none = buttons->addButton(QStringLiteral("&No workspace"), QDialogButtonBox::ActionRole);
    none->setObjectName(QString::number(IDC_WS_NO_WORKSPACE));
    m_Ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons, 2, 0, 1, 2);
    layout->setRowStretch(1, 1);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(none, &QPushButton::clicked, this, [this] { OnNoWorkspace(); });
    // textEdited reports typing only, not setText, so the code that OnGridNotify fills in does not
    // start a new search.
    connect(m_Code, &QLineEdit::textEdited, this,
            [this](const QString& text) { OnCodeEdited(text); });

    LayOutGrid(*m_Grid, IDC_WS_GRID);
    m_Grid->SetEditable(false);
    m_Grid->SetNoFocusLook(true);
    for (const Workspace& workspace : list.GetWorkspaces())
        AppendGridRow(*m_Grid, workspace, 0);
    m_Grid->ApplyStretch();
    UpdateOk();
}

CWorkspaceSelectDlg::~CWorkspaceSelectDlg()
{
    m_Grid->SetOwner(nullptr);
}

void CWorkspaceSelectDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    SizeCodeColumn(*m_Grid);
}

// The focused data row, or -1 when the focus is on the heading, nowhere or past the last row.
int CWorkspaceSelectDlg::FocusRow() const
{
    const std::int32_t row = m_Grid->GetFocusCell().row;
    return row >= 1 && row < m_Grid->GetRowCount() ? row : -1;
}

bool CWorkspaceSelectDlg::IsOkEnabled() const
{
    return m_Ok->isEnabled();
}

void CWorkspaceSelectDlg::UpdateOk()
{
    m_Ok->setEnabled(FocusRow() >= 1);
}

// Selects the first row whose whole code equals the text, ignoring case: "ab" finds "AB", but "a"
// does not. Without a match no row has the focus and OK is disabled.
void CWorkspaceSelectDlg::OnCodeEdited(const QString& text)
{
    // While this is set, OnGridNotify leaves the edit field alone; otherwise clearing the
    // selection below would wipe out what the user is typing.
    m_Typing = true;
    m_Grid->ClearSelection();
    m_Grid->SetFocusCell(-1, -1);
    for (std::int32_t row = 1; row < m_Grid->GetRowCount(); ++row) {
        if (EqualNoCase(m_Grid->GetItemText(row, kCodeColumn), text.toStdString())) {
            m_Grid->FocusAndSelectRow(row, true);
            m_Grid->SetFocusCell(row, kCodeColumn);
            m_Grid->EnsureVisible(row, kCodeColumn);
            break;
        }
    }
    m_Typing = false;
    UpdateOk();
}

// Calls the base accept directly, since this class's own accept refuses to close without a row.
// The caller sees an accepted dialog with an empty code.
void CWorkspaceSelectDlg::OnNoWorkspace()
{
    m_Result.clear();
    QDialog::accept();
}

void CWorkspaceSelectDlg::accept()
{
    // Checked again here because accept can be reached without the OK button, as from the queued
    // double-click. The result takes the grid's spelling, so typing "ab" for "AB" returns "AB".
    const int row = FocusRow();
    if (row < 1)
        return;
    m_Result = m_Grid->GetItemText(row, kCodeColumn);
    QDialog::accept();
}

LRESULT CWorkspaceSelectDlg::OnGridNotify(const GridNotifyInfo& info)
{
    if (info.code == GN_DBLCLK && FocusRow() >= 1) {
        // Queued so that the dialog closes after the grid has finished handling the double-click,
        // not inside its notification.
        QMetaObject::invokeMethod(
            this, [this] { accept(); }, Qt::QueuedConnection);
    } else if (!m_Typing && (info.code == GN_SELCHANGED || info.code == GN_ROWCHANGED)) {
        const int row = FocusRow();
        m_Code->setText(row >= 1 ? QString::fromStdString(m_Grid->GetItemText(row, kCodeColumn))
                                 : QString());
    }
    UpdateOk();
    return 0;
}

/*
 * Lets the user pick which groups of a job to print and how many copies of each, along with the
 * output folder and next number. The constructor loads the shared print options into the controls
 * and FillGrid() gives each group a row below the heading row. Ticking rows enables OK, and the
 * set-up button runs the print set-up, after which the destination part is read again. The options
 * and the chosen groups are written in accept(), so GetCopies() has answers once OK has been
 * pressed.
 */
#include "Velmor/print/ui/PrintGroupDlg.h"

#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintResources.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/print/PrintedJob.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Reads a whole number from an edit box. Empty text, text that is no number and a value too large
// for an int all give 0, so callers need no error path.
std::int32_t NumberOf(const QLineEdit* edit)
{
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    return ok ? value : 0;
}

// The copies of a chosen group printed as indicated: the group's own count
// and the extra copies, neither below none, the sum kept within an int.
std::int32_t IndicatedCopies(std::int32_t shown, std::int32_t extra)
{
    // The sum is taken in 64 bits so that it cannot overflow before it is capped. Shown 3 and
    // extra 2 give 5; shown -1 and extra 2 give 2; shown 2147483647 and extra 1 stay at
    // 2147483647.
    const std::int64_t sum = std::int64_t(std::max(0, shown)) + std::max(0, extra);
    return std::int32_t(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// Builds the controls, loads the options into them and connects the signals last. The object names
// are the control ids as text.
CPrintGroupDlg::CPrintGroupDlg(CTheDocument& doc, QWidget* parent) : QDialog(parent), m_Doc(doc)
{
    setObjectName(QString::number(IDD_PRINT_GROUP));
    setWindowTitle(QStringLiteral("Print"));
    auto* layout = new QVBoxLayout(this);

    auto* printer = new QGroupBox(QStringLiteral("Printer"), this);
    auto* printerRow = new QHBoxLayout(printer);
    m_Destination = Named(new QLabel(printer), IDC_PRINT_DESTINATION);
    auto* setup = Named(new QPushButton(QStringLiteral("&Setup"), printer), IDC_PRINT_SETUP);
    printerRow->addWidget(m_Destination, 1);
    printerRow->addWidget(setup);
    layout->addWidget(printer);

    auto* groups = new QGroupBox(QStringLiteral("&Groups and copies to print"), this);
    auto* groupsLayout = new QGridLayout(groups);
    m_Grid = new CGridCtrl(groups);
    m_Grid->SetDlgCtrlID(std::int32_t(IDC_PRINT_GROUPS));
    m_Grid->setObjectName(QString::number(IDC_PRINT_GROUPS));
    // The title carries both column headings, split at the bar by FillGrid().
    m_Grid->setWindowTitle(QStringLiteral("Groups (select to print)|Copies"));
    // As the grid's owner the dialog receives OnGridNotify(), which keeps OK in step with clicks
    // on the boxes.
    m_Grid->SetOwner(this);
    m_Grid->SetEditable(true);
    m_Grid->SetSortOnHeadingClick(false);
    // One click on a group's box chooses it or leaves it out.
    m_Grid->SetCheckOnBoxClick(true);
    m_Grid->setMinimumHeight(180);
    groupsLayout->addWidget(m_Grid, 0, 0, 1, 5);
    auto* all = Named(new QPushButton(QStringLiteral("Select &All"), groups), IDC_PRINT_SELECT_ALL);
    auto* none =
        Named(new QPushButton(QStringLiteral("Select &None"), groups), IDC_PRINT_SELECT_NONE);
    groupsLayout->addWidget(all, 1, 0);
    groupsLayout->addWidget(none, 1, 1);
    groupsLayout->addWidget(new QLabel(QStringLiteral("For each group, print copies:"), groups), 2,
                            0, 1, 5);
    auto* copies = new QButtonGroup(this);
    m_CopiesOne =
        Named(new QRadioButton(QStringLiteral("&one only"), groups), IDC_PRINT_COPIES_ONE);
    m_CopiesIndicated = Named(new QRadioButton(QStringLiteral("as &indicated"), groups),
                              IDC_PRINT_COPIES_INDICATED);
    copies->addButton(m_CopiesOne, 0);
    copies->addButton(m_CopiesIndicated, 1);
    m_ExtraLabel =
        Named(new QLabel(QStringLiteral("plus an &extra"), groups), IDC_PRINT_EXTRA_LABEL);
    m_Extra = MakeNumberEdit(groups, IDC_PRINT_EXTRA, 999999999);
    m_ExtraLabel->setBuddy(m_Extra);
    m_ExtraCopiesLabel =
        Named(new QLabel(QStringLiteral("copies"), groups), IDC_PRINT_EXTRA_COPIES_LABEL);
    groupsLayout->addWidget(m_CopiesOne, 3, 0);
    groupsLayout->addWidget(m_CopiesIndicated, 4, 0);
    groupsLayout->addWidget(m_ExtraLabel, 4, 1);
    groupsLayout->addWidget(m_Extra, 4, 2);
    groupsLayout->addWidget(m_ExtraCopiesLabel, 4, 3);
    layout->addWidget(groups, 1);

    auto* files = new QGroupBox(QStringLiteral("Output to file options"), this);
    auto* filesLayout = new QGridLayout(files);
    auto* pathLabel = new QLabel(QStringLiteral("&Path:"), files);
    m_Path = Named(new QLineEdit(files), IDC_PRINT_PATH);
    pathLabel->setBuddy(m_Path);
    m_Browse = Named(new QPushButton(QStringLiteral("&Browse"), files), IDC_PRINT_BROWSE);
    auto* nextLabel = new QLabel(QStringLiteral("Next se&quential number:"), files);
    m_NextNumber = MakeNumberEdit(files, IDC_PRINT_NEXT_NUMBER, 999999999);
    nextLabel->setBuddy(m_NextNumber);
    filesLayout->addWidget(pathLabel, 0, 0);
    filesLayout->addWidget(m_Path, 0, 1);
    filesLayout->addWidget(m_Browse, 0, 2);
    filesLayout->addWidget(nextLabel, 1, 0);
    filesLayout->addWidget(m_NextNumber, 1, 1);
    layout->addWidget(files);

    m_UseDrafts = Named(new QCheckBox(QStringLiteral("Use internal (&thumbnail) images"), this),
                        IDC_PRINT_USE_DRAFTS);
    m_Batch =
        Named(new QCheckBox(QStringLiteral("Print one group at a ti&me"), this), IDC_PRINT_BATCH);
    layout->addWidget(m_UseDrafts);
    layout->addWidget(m_Batch);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_Ok = buttons->button(QDialogButtonBox::Ok);
    m_Ok->setObjectName(QString::number(IDOK));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(IDCANCEL));
    // QDialog::accept is virtual, so OK still reaches this class's accept() and its choices get
    // stored.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // In m_CopiesOne, 1 stands for "as indicated" and other values for "one only"; accept() writes
    // 1 and 0 the same way.
    CPrintOptions& options = *GetPrintOptions();
    (options.m_CopiesOne == 1 ? m_CopiesIndicated : m_CopiesOne)->setChecked(true);
    m_Extra->setText(QString::number(std::max(0, options.m_CopiesExtra)));
    // As the settings hold it now: another program may have printed since.
    m_ShownNumber = options.ReadFilenameNextNo();
    // accept() compares the box with m_ShownNumber to tell a typed number from an untouched one,
    // so both must start from the same reading.
    m_NextNumber->setText(QString::number(m_ShownNumber));
    m_UseDrafts->setChecked(options.m_UseDrafts);
    m_Batch->setChecked(options.m_BatchPrint);
    FillGrid();
    RefreshDestination();
    // Setting a radio button from code does not raise idClicked, so the extra-copies controls are
    // brought in line by hand here.
    UpdateExtra();
    // FillGrid() leaves the rows unticked, so there is nothing to print yet; UpdateOk() enables
    // the button once a row is ticked.
    m_Ok->setEnabled(false);

    connect(setup, &QPushButton::clicked, this, [this] { OnSetup(); });
    connect(m_Browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(all, &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { SelectAll(false); });
    connect(copies, &QButtonGroup::idClicked, this, [this] { UpdateExtra(); });
    resize(520, 560);
}

CPrintGroupDlg::~CPrintGroupDlg() = default;

// Rebuilds the grid from the job's group list. Row 0 is the heading and groups start at row 1,
// which is why the loops over rows elsewhere begin at 1.
void CPrintGroupDlg::FillGrid()
{
    CGridCtrl& grid = *m_Grid;
    grid.SetRedraw(false);
    grid.SetColumnCount(2);
    grid.SetFixedRowCount(1);
    grid.SetRowCount(1);
    std::string titles = grid.windowTitle().toStdString();
    // For "Groups (select to print)|Copies" the bar is at index 24, giving the text before it and
    // "Copies" after it. Without a bar the whole title heads the first column and the second
    // heading is empty.
    const std::size_t bar = titles.find('|');
    grid.SetItemText(0, ColGroup, titles.substr(0, bar).c_str());
    grid.SetItemText(0, ColCopies, bar == std::string::npos ? "" : titles.substr(bar + 1).c_str());
    const SharedStringVector groups = m_Doc.GetGroups();
    for (std::size_t i = 0; i < groups.GetCount(); ++i) {
        const std::string& id = groups.GetAt(i);
        // The row count before growing is the index of the new row: with just the heading the
        // count is 1, so the first group lands in row 1.
        const std::int32_t row = grid.GetRowCount();
        grid.SetRowCount(row + 1);
        grid.SetItemKind(row, ColGroup, GCK_CHECKBOX);
        grid.SetItemText(row, ColGroup, m_Doc.Subjects().GetGroupFolderPath(id).c_str());
        grid.SetItemValue(row, ColGroup, Variant::FromBool(false));
        grid.SetItemKind(row, ColCopies, GCK_INTEGER);
        grid.SetItemValue(row, ColCopies, Variant(CountGroupCopies(m_Doc, id)));
        grid.SetItemFormat(row, ColCopies, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The cell shows a folder path, so the group's id travels as row data. After the sort
        // below, a row's position no longer matches the group's place in the job's list, and this
        // id is the link back.
        grid.SetRowData(row, Variant::FromString(id));
    }
    grid.SortByColumn(ColGroup, true);
    grid.AutoSizeColumn(ColCopies);
    grid.SetStretchColumn(ColGroup);
    grid.SetRedraw(true);
}

// Fits the output controls to the current target in the print options. It reads the options afresh
// on each call, so it must run again after anything that may change them.
void CPrintGroupDlg::RefreshDestination()
{
    const CPrintOptions& options = *GetPrintOptions();
    m_Destination->setText(QString::fromStdString(GetPrintDestinationText()));
    const std::int32_t target = options.m_Target;
    const bool printerToFile =
        target == CPrintOptions::TargetPrinter && options.m_ToFile != CPrintOptions::ToPrinterPort;
    // Printing to a printer counts as writing files when its output goes anywhere but the printer
    // port.
    const bool writesFiles = target == CPrintOptions::TargetBitmap ||
                             target == CPrintOptions::TargetPdf ||
                             target == CPrintOptions::TargetScript || printerToFile;
    m_Path->setEnabled(writesFiles);
    m_Browse->setEnabled(writesFiles);
    // Script output takes a folder but no number, so it is missing here. The value 2 is the
    // "Sequential number" key of the set-up dialog's numbering list; with other naming rules the
    // next number plays no part.
    const bool numbered = (target == CPrintOptions::TargetBitmap ||
                           target == CPrintOptions::TargetPdf || printerToFile) &&
                          options.m_FilenameUse == 2;
    m_NextNumber->setEnabled(numbered);
    m_Path->setText(QString::fromStdString(options.GetFilenamePath()));
}

// The extra count applies to "as indicated" alone. Disabling the box keeps its text, and accept()
// stores that number under either choice.
void CPrintGroupDlg::UpdateExtra()
{
    const bool indicated = m_CopiesIndicated->isChecked();
    m_ExtraLabel->setEnabled(indicated);
    m_Extra->setEnabled(indicated);
    m_ExtraCopiesLabel->setEnabled(indicated);
}

// A cell that holds no boolean counts as unticked. The test is against 0 because a true Variant
// boolean need not be 1.
bool CPrintGroupDlg::IsRowChecked(std::int32_t row) const
{
    const Variant value = m_Grid->GetItemValue(row, ColGroup);
    return value.vt() == VT_BOOL && value.boolVal() != 0;
}

void CPrintGroupDlg::SetRowChecked(std::int32_t row, bool checked)
{
    m_Grid->SetItemValue(row, ColGroup, Variant::FromBool(checked));
    UpdateOk();
}

// Searches the row data for the id, skipping the heading. The answer holds until the grid is next
// sorted or refilled.
std::int32_t CPrintGroupDlg::RowOfGroup(const std::string& groupId) const
{
    for (std::int32_t row = 1; row < m_Grid->GetRowCount(); ++row) {
        const Variant data = m_Grid->GetRowData(row);
        if (data.vt() == VT_BSTR && data.bstrVal().ToUtf8() == groupId)
            return row;
    }
    return -1;
}

// Enables OK when at least one group is ticked; the loop stops at the first one found.
void CPrintGroupDlg::UpdateOk()
{
    bool any = false;
    for (std::int32_t row = 1; row < m_Grid->GetRowCount() && !any; ++row)
        any = IsRowChecked(row);
    m_Ok->setEnabled(any);
}

// Writes the cells directly instead of through SetRowChecked(), so the scan in UpdateOk() runs
// once at the end and not once per row.
void CPrintGroupDlg::SelectAll(bool checked)
{
    for (std::int32_t row = 1; row < m_Grid->GetRowCount(); ++row)
        m_Grid->SetItemValue(row, ColGroup, Variant::FromBool(checked));
    m_Grid->viewport()->update();
    UpdateOk();
}

LRESULT CPrintGroupDlg::OnGridNotify(const GridNotifyInfo& info)
{
    // The end of a change in a cell is the moment its new value can be read; other notifications
    // need no work here.
    if (info.code == GN_ENDCHANGE)
        UpdateOk();
    return 0;
}

// The destination is read again whatever the answer of the set-up was, as its result is not passed
// back here.
void CPrintGroupDlg::OnSetup()
{
    AppHooks().RunPrintSetup(m_Doc);
    RefreshDestination();
}

// Puts the chosen folder in the path box and nowhere else; the options take it in accept(). A
// cancelled or empty answer leaves the box as it was.
void CPrintGroupDlg::OnBrowse()
{
    ui::FolderQuestion question;
    question.title = LoadString(IDS_PRINT_PATH_TITLE);
    question.initialFolder = m_Path->text().toStdString();
    const ui::ModalAnswer answer = ui::AskModal(question);
    if (answer.button == IDOK && !answer.texts.empty() && !answer.texts.front().empty())
        m_Path->setText(QString::fromStdString(answer.texts.front()));
}

// Stores the controls in the print options, then rebuilds the map of chosen groups and closes the
// dialog.
void CPrintGroupDlg::accept()
{
    CPrintOptions& options = *GetPrintOptions();
    const bool indicated = m_CopiesIndicated->isChecked();
    const std::int32_t extra = std::max(0, NumberOf(m_Extra));
    options.m_CopiesOne = indicated ? 1 : 0;
    options.m_CopiesExtra = extra;
    options.SetFilenamePath(m_Path->text().toStdString());
    // A number the user typed is stored for the run (and other programs);
    // one left as shown lets the run take the number as it then stands.
    if (const std::int32_t typed = NumberOf(m_NextNumber); typed != m_ShownNumber)
        options.StoreFilenameNextNo(typed);
    options.m_UseDrafts = m_UseDrafts->isChecked();
    options.m_BatchPrint = m_Batch->isChecked();
    // Starting from an empty map keeps groups of an earlier OK from lingering when the dialog is
    // run again.
    m_Chosen.clear();
    for (std::int32_t row = 1; row < m_Grid->GetRowCount(); ++row) {
        if (!IsRowChecked(row))
            continue;
        const Variant data = m_Grid->GetRowData(row);
        if (data.vt() != VT_BSTR)
            continue;
        const Variant cell = m_Grid->GetItemValue(row, ColCopies);
        const int shown = cell.vt() == VT_I4 ? cell.lVal() : 0;
        // With "as indicated", a row showing 3 and an extra of 2 gives 5 copies; with "one only"
        // it gives 1 whatever the cell shows. A ticked row showing 0 with no extra is stored with
        // 0 copies.
        m_Chosen[data.bstrVal().ToUtf8()] = indicated ? IndicatedCopies(shown, extra) : 1;
    }
    QDialog::accept();
}

int CPrintGroupDlg::GetCopies(const std::string& groupId) const
{
    // Looks up without inserting, so asking about a group that was not chosen does not add it to
    // the map.
    const auto found = m_Chosen.find(groupId);
    return found == m_Chosen.end() ? 0 : found->second;
}

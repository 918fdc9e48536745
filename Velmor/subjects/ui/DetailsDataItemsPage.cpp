/*
 * Shows a job's subjects in a grid, one to a row, and turns edits, commands, drags and scans into
 * changes of the job. A row holds just an index into m_RowSubjects; its cells are read from the
 * job through FillCell when drawn. The Show methods set the mode, then Refresh fills, sorts and
 * renumbers the rows. Changes of the job come back through OnEvent, which finds the row with
 * FindRow and refreshes it, or leaves that to EndItemRun during a run of changes. Whatever moves
 * rows must discard FindRow's lookup.
 */
#include "Velmor/subjects/ui/DetailsDataItemsPage.h"

#include "Velmor/subjects/ui/DetailCells.h"
#include "Velmor/controls/GridCellValues.h"
#include "Velmor/controls/GridClipboard.h"
#include "Velmor/subjects/ui/DetailsChangeCaseDlg.h"
#include "Velmor/subjects/ui/DetailsPopulateDlg.h"

#include "ErrorReporters.h"
#include "TextFunctions.h"
#include "EventDispatch.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/subjects/DetailConversion.h"
#include "Velmor/subjects/ItemIdTransfer.h"
#include "Velmor/subjects/SubjectsResources.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MenuResource.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ui/QtMenus.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <ctime>
#include <functional>
#include <optional>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

// The text GetItemText reads from a text-and-value cell that FillFieldCell
// filled with a value that is not empty.
std::string FieldCellText(const Variant& value)
{
    // ReadColumnTexts calls this in place of filling a cell. The result must stay equal to what
    // FillFieldCell and RestoreGridLineBreaks give for the same value, or texts read in bulk would
    // differ from those read cell by cell.
    return RestoreGridLineBreaks(ToStoredGridText(DetailValueToText(value).c_str()));
}

// The first place of each text of a list, found by hashing into one flat
// table (open addressing): no allocation per text.
class SubjectPlaces
{
public:
    // Keeps a reference to the list, which must outlive the object and not change meanwhile: the
    // slots hold places in it.
    explicit SubjectPlaces(const std::vector<IdText>& texts) : m_Texts(texts)
    {
        std::size_t size = 16;
        // A power of two lets a mask stand in for a division, and having at least twice as many
        // slots as texts leaves free ones, which end a search. 100 texts take the size from 16
        // through 32, 64 and 128 to 256, with 255 as the mask.
        while (size < texts.size() * 2)
            size *= 2;
        m_Slots.assign(size, -1);
        m_Mask = size - 1;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            std::size_t slot = Hash(texts[i]);
            // A slot taken by another text sends the search to the next one, round the end to 0 if
            // need be. A slot with the same text is left as it is, so a repeated text keeps its
            // first place.
            while (m_Slots[slot] >= 0 && texts[std::size_t(m_Slots[slot])] != texts[i])
                slot = (slot + 1) & m_Mask;
            if (m_Slots[slot] < 0)
                m_Slots[slot] = std::int32_t(i);
        }
    }
    // -1 when the text is not in the list.
    std::int32_t Find(std::string_view text) const
    {
        // Needs no count to end, because at least half of the slots stay at -1; that value is then
        // the answer.
        for (std::size_t slot = Hash(text);; slot = (slot + 1) & m_Mask) {
            const std::int32_t place = m_Slots[slot];
            if (place < 0 || m_Texts[std::size_t(place)] == text)
                return place;
        }
    }

private:
    std::size_t Hash(std::string_view text) const
    {
        return std::hash<std::string_view>{}(text)&m_Mask;
    }

    const std::vector<IdText>& m_Texts;
    std::vector<std::int32_t> m_Slots;
    std::size_t m_Mask = 0;
};

using ui::Item;
using ui::Separator;

// The page's commands on a right click over its grid, with those that no
// menu of the mode lists.
const ui::ContextMenuRegistration kContextMenu{
    IDR_SUBJECTS_PAGE_CONTEXT,
    {
        Item(ID_EDIT_CUT, "Cu&t\tCtrl+X"),
        Item(ID_EDIT_COPY, "&Copy\tCtrl+C"),
        Item(ID_EDIT_PASTE, "&Paste\tCtrl+V"),
        Separator(),
        Item(ID_EDIT_SELECT_ALL, "Select &all\tCtrl+A"),
        Item(ID_DELETE, "&Delete\tDel"),
        Separator(),
        Item(ID_DUPLICATE, "D&uplicate ...\tCtrl+D"),
        Item(ID_SET_HOME_FOLDER, "Set &home folder\tCtrl+H"),
        Separator(),
        Item(ID_RETOUCH, "&Retouching"),
        Item(ID_DOUBLE_ENTRY, "Double e&ntry"),
        Separator(),
        Item(ID_POPULATE_FIELD, "P&opulate field ..."),
        Item(ID_CHANGE_FIELD_CASE, "Change field ca&se ..."),
    }};

// The folder-status pictures, 10 x 12: home, member, related; then the
// retouch mark of the row headers, a brush.
QList<QPixmap> MakeStatusImages()
{
    // The place in this list is the picture's number. FillSubjectCell shows the folder status less
    // one, so the first three must keep the order of the statuses, and kRetouchImage must go on
    // naming the brush.
    QList<QPixmap> images;
    for (int i = 0; i < 4; ++i) {
        QPixmap pixmap(10, 12);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setPen(QColor(0, 0, 0));
        if (i == 0) {
            p.setBrush(QColor(0, 128, 0));
            const QPoint roof[] = {{0, 5}, {5, 0}, {9, 5}};
            p.drawPolygon(roof, 3);
            p.drawRect(2, 5, 5, 6);
        } else if (i == 1) {
            p.setBrush(QColor(0, 0, 160));
            p.drawRect(1, 2, 7, 8);
        } else if (i == 2) {
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(0, 3, 5, 5);
            p.drawEllipse(4, 3, 5, 5);
        } else {
            p.setPen(QPen(QColor(140, 90, 40), 2));
            p.drawLine(8, 1, 4, 6);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 0, 120));
            const QPoint tip[] = {{2, 6}, {6, 7}, {3, 11}, {0, 11}};
            p.drawPolygon(tip, 4);
        }
        images.append(pixmap);
    }
    return images;
}

} // namespace

// Makes the grid before listening to the job, since the event handlers use it. The grid has no
// columns until SetUpGridForJob runs: here for a job that is already open, otherwise on the event
// of a new or opened job.
CDetailsDataItemsPage::CDetailsDataItemsPage(CTheDocument* document, QWidget* parent)
    : QWidget(parent), m_Document(document)
{
    // Dialog units are an eighth of the base height and a quarter of the base width. With a base
    // of 8 by 16 pixels the font gets 14 pixels (16 x 7.2 / 8 = 14.4, cut), the heading 18 and the
    // number column 23. Qt takes no pixel size of 0, hence the max.
    const QSize base = DialogBaseUnits(QApplication::font());
    m_Font = QApplication::font();
    m_Font.setPixelSize(std::max(1, int(base.height() * 7.2 / 8)));
    m_HeadingHeight = int(base.height() * 9.2 / 8);
    m_NumberWidth = int(base.width() * 11.5 / 4);
    m_StatusImages = MakeStatusImages();

    m_Grid = std::make_unique<CGridCtrl>(this);
    m_Grid->SetDlgCtrlID(IDC_DETAILS_SUBJECTS_GRID);
    m_Grid->SetOwner(this);
    m_Grid->SetCellSource(this);
    m_Grid->setFont(m_Font);
    m_Grid->SetImageList(&m_StatusImages);
    m_Grid->SetSortOnHeadingClick(true);
    m_Grid->installEventFilter(this);
    m_Grid->show();

    if (m_Document)
        m_Document->Advise(this);
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Advise(this);
    // Cut, copy and paste of cell texts while the grid has the focus (the
    // other-details grid has its own).
    m_Clipboard = std::make_unique<CGridClipboard>(CGridClipboard::WhileFocused(*m_Grid));
    m_Grid->SetContextMenuHandler([this](const QPoint& global) {
        ui::ShowContextMenu(IDR_SUBJECTS_PAGE_CONTEXT, ui::CommandRootOf(this, *this), this,
                            global);
    });
    m_Grid->SetPasteHandler([this](std::int32_t column, const GridTextBlock& lines,
                                   const std::vector<std::int32_t>& rows) {
        ReportPastedFolders(column, lines, rows);
    });
    BuildCommandMap();
    if (m_Document && m_Document->IsOpen())
        SetUpGridForJob();
}

CDetailsDataItemsPage::~CDetailsDataItemsPage()
{
    // Listening stops first, so no event reaches a page that is half taken down. The grid then
    // loses its ways back to the page and is destroyed while m_StatusImages, to which it holds a
    // pointer, still exists.
    UnadviseAll();
    m_Grid->removeEventFilter(this);
    m_Grid->SetOwner(nullptr);
    m_Grid->SetCellSource(nullptr);
    m_Grid.reset();
}

void CDetailsDataItemsPage::BuildCommandMap()
{
    const auto jobOpen = [this] { return m_Document && m_Document->IsOpen(); };
    OnCommand(ID_EDIT_SELECT_ALL, [this] { OnSelectAll(); });
    OnUpdateCommand(ID_EDIT_SELECT_ALL,
                    [this](ui::CCmdUI& ui) { ui.Enable(m_Mode != Mode::None); });
    // Delete acts only where the grid has the focus: elsewhere the command
    // belongs to another pane.
    OnCommand(ID_DELETE, [this] {
        if (m_Grid->hasFocus())
            OnDelete();
    });
    OnUpdateCommand(ID_DELETE, [this](ui::CCmdUI& ui) {
        ui.Enable(m_Grid->hasFocus() && HasSelectedSubject());
    });
    // No menu offers the "also associated" commands: no image is linked to
    // a subject, so they act as Delete and Duplicate.
    OnCommand(ID_DELETE_ALSO_IMAGES, [this] { OnDelete(); });
    OnUpdateCommand(ID_DELETE_ALSO_IMAGES,
                    [this](ui::CCmdUI& ui) { ui.Enable(HasSelectedSubject()); });
    OnCommand(ID_SET_HOME_FOLDER, [this] { OnSetHomeFolder(); });
    OnUpdateCommand(ID_SET_HOME_FOLDER, [this](ui::CCmdUI& ui) {
        ui.Enable(m_Mode == Mode::Folder && HasSelectedSubject());
    });
    OnCommand(ID_DOUBLE_ENTRY, [this] { OnDoubleEntry(); });
    OnUpdateCommand(ID_DOUBLE_ENTRY, [this, jobOpen](ui::CCmdUI& ui) {
        ui.Enable(jobOpen());
        ui.SetCheck(m_DoubleEntry);
    });
    OnCommand(ID_RETOUCH, [this] { OnRetouch(); });
    // Checked while the selected subject is marked for retouching.
    OnUpdateCommand(ID_RETOUCH, [this, jobOpen](ui::CCmdUI& ui) {
        // Asked at every idle moment: the one chosen row is read, never the
        // whole selection.
        const std::set<std::int32_t>& rows = m_Grid->GetSelectedRows();
        // The size test guards rows.begin() below, which an empty selection does not allow. The
        // append row can be the one chosen row but has no subject, so it leaves the command
        // unchecked.
        const bool one = jobOpen() && rows.size() == 1;
        ui.Enable(one);
        const std::string subject = one ? GetRowSubject(*rows.begin()) : std::string();
        ui.SetCheck(!subject.empty() && m_Document->Subjects().GetSubjectRetouch(subject));
    });
    OnCommand(ID_POPULATE_FIELD, [this] { OnPopulateField(); });
    OnUpdateCommand(ID_POPULATE_FIELD, [jobOpen](ui::CCmdUI& ui) { ui.Enable(jobOpen()); });
    OnCommand(ID_CHANGE_FIELD_CASE, [this] { OnChangeFieldCase(); });
    OnUpdateCommand(ID_CHANGE_FIELD_CASE, [jobOpen](ui::CCmdUI& ui) { ui.Enable(jobOpen()); });
    for (UINT id : {ID_DUPLICATE, ID_DUPLICATE_ALSO_IMAGES}) {
        OnCommand(id, [this] { OnDuplicate(); });
        OnUpdateCommand(id, [this](ui::CCmdUI& ui) { ui.Enable(HasSelectedSubject()); });
    }
}

bool CDetailsDataItemsPage::OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui)
{
    // The page's own map is asked first; an id it does not handle goes on to the clipboard helper.
    return CCmdTarget::OnCmdMsg(id, code, ui) || m_Clipboard->OnCmdMsg(id, code, ui);
}

// --- showing -----------------------------------------------------------------

void CDetailsDataItemsPage::ShowAllSubjects()
{
    // Fill reads the mode and the folder, so both are set before Refresh.
    m_Mode = Mode::All;
    m_ShownFolder.clear();
    Refresh();
}

void CDetailsDataItemsPage::ShowNothing()
{
    m_Mode = Mode::None;
    m_ShownFolder.clear();
    Refresh();
}

void CDetailsDataItemsPage::ShowFolder(const std::string& folder)
{
    m_Mode = Mode::Folder;
    m_ShownFolder = folder;
    Refresh();
}

void CDetailsDataItemsPage::SelectSubject(const std::string& subject)
{
    const std::int32_t row = FindRow(subject);
    if (row < 0)
        return;
    m_Grid->EndEditing();
    m_Grid->ClearSelection();
    m_Grid->SetSelectedRows(GridCellRange{row, -1, row, -1});
    // Column 2 once BuildColumns has run: the first field, or the label when the job has no
    // fields.
    m_Grid->SetFocusCell(row, std::max(m_FirstFieldColumn, 1));
    m_Grid->EnsureVisible(row, 0);
}

void CDetailsDataItemsPage::SetUpGridForJob()
{
    CGridCtrl& grid = *m_Grid;
    // SetRedraw returns the former state. Restoring that state, and not simply true, lets these
    // methods nest: drawing comes back when the outermost caller ends, and stays off within a run
    // of changes.
    const bool redraw = grid.SetRedraw(false);
    grid.SetEditable(true);
    grid.SetListMode(true);
    grid.SetColumnResize(true);
    grid.SetRedraw(redraw, true);
    BuildColumns();
    Refresh();
}

// Lays out n + 4 columns: the row number, the home folder, the n fields, the label and a last
// read-only one. With 3 fields these are 0, 1, 2 to 4, 5 and 6. All rows are deleted on the way,
// so a caller must follow with Refresh to list the people again.
void CDetailsDataItemsPage::BuildColumns()
{
    CGridCtrl& grid = *m_Grid;
    const bool redraw = grid.SetRedraw(false);
    // m_Fields and the columns must change together: FillSubjectCell and ReadColumnTexts take a
    // field by its column's offset, without comparing ids.
    m_Fields = m_Document->Subjects().GetSubjectFields();
    const auto n = std::int32_t(m_Fields.GetCount());
    grid.DeleteAllItems();
    DiscardLookup();
    grid.SetColumnCount(n + 4);
    m_FolderColumn = 1;
    m_FirstFieldColumn = 2;
    m_LabelColumn = n + 2;

    // The people's rows are appended without cells, so the kind, state, font and colours of a cell
    // come from its column's template.
    auto setTemplate = [&](std::int32_t column, std::int32_t kind, std::uint32_t state,
                           COLORREF bk = GRID_DEFAULT_COLOUR, COLORREF fg = GRID_DEFAULT_COLOUR) {
        GridItem item;
        item.mask = GIM_KIND | GIM_STATE | GIM_FONT | GIM_BKCOLOUR | GIM_FGCOLOUR;
        item.kind = kind;
        item.state = state;
        item.font = m_Font;
        item.bkColour = bk;
        item.fgColour = fg;
        grid.SetColumnTemplate(column, item);
    };
    setTemplate(0, GCK_INTEGER, GCS_READONLY);
    setTemplate(m_FolderColumn, GCK_TEXTVALUE, GCS_READONLY);
    for (std::int32_t i = 0; i < n; ++i) {
        const DetailField& field = m_Fields.GetAt(std::size_t(i));
        const std::int32_t column = m_FirstFieldColumn + i;
        // DetailCellKind would give the same kind; the branch is there for the graphic cells'
        // colours. The other fields ask for plain text, which shows currency and yes/no values as
        // text.
        if (field.type == dftGraphic)
            setTemplate(column, GCK_OWNERDRAW, 0, kGraphicCellBk, kGraphicCellText);
        else
            setTemplate(column, DetailCellKind(field.type, true), 0);
        grid.SetColumnData(column, Variant(field.id.c_str()));
    }
    setTemplate(m_LabelColumn, GCK_TEXTVALUE, 0);
    setTemplate(m_LabelColumn + 1, GCK_TEXT, GCS_READONLY);
    // The first Refresh that lists anyone measures the contents. After that the widths are left
    // alone, apart from widening.
    m_SizeColumns = true;

    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    grid.SetRowHeight(0, m_HeadingHeight);
    grid.SetColumnWidth(0, m_NumberWidth);
    QFont italic = m_Font;
    italic.setItalic(true);
    // The heading row is set cell by cell, so that a heading does not take on the kind or the
    // colours of its column, such as those of a graphic field.
    for (std::int32_t column = 0; column < n + 4; ++column) {
        grid.SetItemKind(0, column, GCK_TEXT);
        grid.SetItemBkColour(0, column, GRID_DEFAULT_COLOUR);
        grid.SetItemFgColour(0, column, GRID_DEFAULT_COLOUR);
        grid.SetItemFont(0, column, m_Font);
    }
    grid.SetItemText(0, m_FolderColumn, "Folder");
    grid.SetItemFont(0, m_FolderColumn, italic);
    for (std::int32_t i = 0; i < n; ++i)
        grid.SetItemText(0, m_FirstFieldColumn + i, m_Fields.GetAt(std::size_t(i)).name.c_str());
    grid.SetItemText(0, m_LabelColumn, "Label");
    grid.SetItemFont(0, m_LabelColumn, italic);
    grid.SetItemFormat(0, 0, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    for (std::int32_t column = 1; column < n + 4; ++column)
        grid.AutoSizeColumn(column, m_NumberWidth);
    grid.SetRedraw(redraw, true);
}

// Lists the people anew for the current mode. The order matters: the sort needs the filled rows,
// and the columns are measured after it, because just the first rows are sampled. Without columns
// there is no job set up yet, and nothing is done.
void CDetailsDataItemsPage::Refresh()
{
    if (!m_Document || m_Grid->GetColumnCount() == 0)
        return;
    CGridCtrl& grid = *m_Grid;
    const bool redraw = grid.SetRedraw(false);
    Fill();
    // The sort renumbers the rows (GN_SORTEND).
    ReSort();
    // Row 0 is the heading, so a count of 1 means an empty list, and the sizing waits for a later
    // refresh. The flag is still set while ReSort runs, which keeps GN_SORTEND from widening
    // columns that are about to be measured here.
    if (m_SizeColumns && grid.GetRowCount(false) > 1) {
        m_SizeColumns = false;
        SizeColumnsToContent();
    }
    grid.SetRedraw(redraw, true);
    grid.viewport()->update();
    grid.setEnabled(true);
}

void CDetailsDataItemsPage::Fill()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CGridCtrl& grid = *m_Grid;
    const bool redraw = grid.SetRedraw(false);
    grid.EndEditing();
    grid.DeleteNonFixedRows();
    if (m_Mode == Mode::None) {
        grid.SetAppendRow(false);
    } else {
        // The rows hold no cells: each is read from the job when it is drawn.
        // A row's value is its subject's place in the listing's own list,
        // which for all people shares the job's own texts of their ids.
        m_RowSubjects.clear();
        auto add = [&](const SharedStringVector& list) {
            m_RowSubjects.reserve(m_RowSubjects.size() + list.GetCount());
            for (std::size_t i = 0; i < list.GetCount(); ++i)
                m_RowSubjects.emplace_back(list.GetAt(i));
        };
        if (m_Mode == Mode::All) {
            m_RowSubjects = m_Document->Subjects().GetAllSubjectIds();
        } else {
            // Related people follow the members: with 3 members and 2 related people the row
            // values are 0 to 4, and 3 and 4 are the related ones. A sort moves the rows, while
            // the list stays in this order.
            add(m_Document->Subjects().GetFolderSubjects(m_ShownFolder));
            add(m_Document->Subjects().GetRelatedSubjects(m_ShownFolder));
        }
        // Double entry checks people already in the job, so it offers no row for a new one.
        grid.SetAppendRow(!m_DoubleEntry);
        grid.EnableDragAndDrop(true);
        std::vector<std::int32_t> rows(m_RowSubjects.size());
        std::iota(rows.begin(), rows.end(), 0);
        if (!rows.empty())
            grid.AppendNumberedSourceRows(rows);
    }
    DiscardLookup();
    grid.SetRedraw(redraw, true);
    QApplication::restoreOverrideCursor();
}

void CDetailsDataItemsPage::InsertSubjectRow(const std::string& subject)
{
    // Its cells are read from the job when it is drawn, also inside a run.
    m_Grid->AppendSourceRows({ListSubject(subject)});
}

void CDetailsDataItemsPage::FillCell(const CGridModel&, std::int32_t row, std::int32_t column,
                                     CGridCell& cell) const
{
    // Rows without a subject, such as the append row before its first edit, stay blank.
    const IdText* subject = RowSubject(row);
    if (!subject || subject->empty())
        return;
    // A subject the job no longer has (its row goes with the event that
    // tells of it) shows nothing.
    try {
        FillSubjectCell(std::string(subject->View()), row, column, cell);
    } catch (const std::exception&) {
    }
}

// Reads one cell's content from the job. What it throws is caught in FillCell, but passes through
// RefillCells to the caller.
void CDetailsDataItemsPage::FillSubjectCell(const std::string& subject, std::int32_t row,
                                            std::int32_t column, CGridCell& cell) const
{
    const JobSubjects& subjects = m_Document->Subjects();
    if (column == 0) {
        m_Grid->PutCellValue(cell, column, Variant(row));
        cell.m_Image = subjects.GetSubjectRetouch(subject) ? kRetouchImage : -1;
    } else if (column == m_FolderColumn) {
        const std::string home = subjects.GetSubjectHomeFolder(subject);
        const std::string name = home.empty() ? std::string() : subjects.GetFolderName(home);
        CGridModel::PutCellText(cell, name.c_str());
        cell.m_Image = GetFolderStatus(subject) - 1;
    } else if (IsFieldColumn(column)) {
        // The columns stand in the order of the fields they were built from.
        const std::string& field = m_Fields.GetAt(std::size_t(column - m_FirstFieldColumn)).id;
        // Double entry hides a value until it has been typed again: m_Verified holds, for each
        // subject, the fields that CommitValue has accepted. A subject with no entry there has all
        // its values hidden.
        const auto verified = m_DoubleEntry ? m_Verified.find(subject) : m_Verified.end();
        const bool hidden =
            m_DoubleEntry && (verified == m_Verified.end() || !verified->second.count(field));
        static const Variant kHidden;
        FillFieldCell(column, hidden ? kHidden : subjects.GetSubjectValue(subject, field), cell);
    } else if (column == m_LabelColumn) {
        QFont font = m_Font;
        std::string text;
        // A related person shows the relationship to the shown folder, upright. Without a
        // relationship text the person's own label stands in, in italics to tell the two apart.
        // Others show their own label upright.
        const bool related = GetFolderStatus(subject) == StatusRelated;
        if (related)
            text = subjects.GetRelationship(subject, m_ShownFolder);
        if (text.empty()) {
            text = subjects.GetSubjectLabel(subject);
            font.setItalic(related);
        }
        CGridModel::PutCellText(cell, text.c_str());
        cell.m_Font = font;
    }
}

void CDetailsDataItemsPage::FillFieldCell(std::int32_t column, const Variant& value,
                                          CGridCell& cell) const
{
    if (cell.m_Kind == GCK_OWNERDRAW) {
        // The cell holds the graphic's name and shows its file.
        m_Grid->PutCellValue(cell, column, value);
        CGridModel::PutCellText(cell,
                                GraphicNameCellText(DetailCellText(value), m_GraphicPath).c_str());
    } else if (cell.m_Kind == GCK_TEXTVALUE && !value.IsEmpty()) {
        CGridModel::PutCellText(cell, DetailValueToText(value).c_str());
    } else {
        m_Grid->PutCellValue(cell, column, value);
    }
}

// Reads many cells of one column in a single walk over the job instead of one search per row. On
// false, texts is left alone and the cells have to be read one by one; on true it holds one text
// for each entry of rows, in the same order. Double entry is refused for field columns, because
// this path does not hide unverified values.
bool CDetailsDataItemsPage::ReadColumnTexts(const CGridModel& grid, std::int32_t column,
                                            const std::vector<std::int32_t>& rows,
                                            std::vector<std::string>& texts) const
{
    const bool folderColumn = column == m_FolderColumn;
    if (!m_Document || rows.empty() || !(folderColumn || (IsFieldColumn(column) && !m_DoubleEntry)))
        return false;
    const JobSubjects& subjects = m_Document->Subjects();
    // With 4000 people in the job, 500 rows are read in one walk (500 x 8 = 4000), while 499 are
    // refused.
    const CItemsList& list = subjects.GetSubjectsList();
    // A pass over the whole job pays when the rows are a good part of it;
    // a few rows are read one by one.
    if (rows.size() * 8 < std::size_t(list.GetCount()))
        return false;
    // The request's index of each place in the listing's list of subjects;
    // a row found in no pass below (a subject the job names otherwise, or
    // has no more) is read as its cell is.
    std::vector<std::int32_t> requestOf(m_RowSubjects.size(), -1);
    // Turns the request round, from place to index: if rows is {5, 2} and these rows hold the
    // values 7 and 3, then requestOf[7] is 0 and requestOf[3] is 1. Rows without a listed subject
    // are passed over.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Variant data = grid.GetRowData(rows[i]);
        if (data.vt() == VT_I4 && data.lVal() >= 0 &&
            std::size_t(data.lVal()) < m_RowSubjects.size())
            requestOf[std::size_t(data.lVal())] = std::int32_t(i);
    }
    // Built at the first search, so a walk in which each person is found by position never pays
    // for the hashing.
    std::optional<SubjectPlaces> places;
    auto placeOf = [&](std::string_view subject) {
        if (!places)
            places.emplace(m_RowSubjects);
        return places->Find(subject);
    };
    texts.assign(rows.size(), std::string());
    std::vector<bool> read(rows.size(), false);
    CGridCell cell;
    auto take = [&](std::int32_t place) -> std::int32_t {
        return place >= 0 ? requestOf[std::size_t(place)] : -1;
    };
    if (folderColumn) {
        // Each person's home folder, from the home links in one walk; each
        // folder's name made once. The links stand in identifier order,
        // which is most often the order of the job's list: each person is
        // looked for first just after the one before.
        std::unordered_map<std::string_view, std::string> names;
        // Moves on just when a person is found. With A, B, D listed and links for A, B, C, D, the
        // first two match in turn, C is searched for in vain and leaves next at 2, and D matches
        // there at once.
        std::size_t next = 0;
        for (const auto& [member, owner] : subjects.GetSubjectsHomeLinks().OwnerOf()) {
            const std::int32_t place =
                next < m_RowSubjects.size() && m_RowSubjects[next] == member.View()
                    ? std::int32_t(next)
                    : placeOf(member.View());
            if (place >= 0)
                next = std::size_t(place) + 1;
            const std::int32_t at = take(place);
            if (at < 0)
                continue;
            // made is true for a folder's first person, who pays for the name. If making it fails,
            // the entry is erased again, so that no empty name is handed to the folder's other
            // people; their rows are left to the last loop.
            auto [name, made] = names.try_emplace(owner.View());
            if (made) {
                try {
                    // The name goes through a cell, so that it ends up with the same text as a
                    // cell read singly.
                    grid.InitSourceCell(cell, rows[std::size_t(at)], column);
                    CGridModel::PutCellText(cell, subjects.GetFolderName(owner).c_str());
                    name->second = RestoreGridLineBreaks(cell.m_Text);
                } catch (const std::exception&) {
                    names.erase(name);
                    continue;
                }
            }
            texts[std::size_t(at)] = name->second;
            read[std::size_t(at)] = true;
        }
    } else {
        // Each person's value of the field, from the people's list in one
        // walk, which stands in the order of "All"'s list.
        const std::string& field = m_Fields.GetAt(std::size_t(column - m_FirstFieldColumn)).id;
        // Every row read here starts its cell alike (the column's template):
        // a text in a text-and-value cell is its text, as FillFieldCell puts
        // it, without a cell.
        grid.InitSourceCell(cell, rows.front(), column);
        const bool textCells = cell.m_Kind == GCK_TEXTVALUE;
        // k is the person's place in the job's list. In the listing of all people it is the place
        // in m_RowSubjects too, so the comparison settles it; in a folder most places differ and
        // the hash table answers.
        std::size_t k = 0;
        for (ListPosition pos = list.Begin(0); pos.valid; pos = list.Next(pos), ++k) {
            const SubjectRecord& record = list.GetAt(pos);
            const std::int32_t at = take(k < m_RowSubjects.size() && m_RowSubjects[k] == record.id
                                             ? std::int32_t(k)
                                             : placeOf(record.id));
            if (at < 0)
                continue;
            const Variant value = record.values.GetValue(field);
            if (textCells && !value.IsEmpty()) {
                texts[std::size_t(at)] = FieldCellText(value);
            } else {
                grid.InitSourceCell(cell, rows[std::size_t(at)], column);
                FillFieldCell(column, value, cell);
                texts[std::size_t(at)] = RestoreGridLineBreaks(cell.m_Text);
            }
            read[std::size_t(at)] = true;
        }
    }
    // Reads what the walks left over: people without a home folder, a folder whose name failed, a
    // subject's second row where it is listed twice, and rows with no subject. FillCell swallows
    // errors, so one bad row does not stop the rest.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (read[i])
            continue;
        grid.InitSourceCell(cell, rows[i], column);
        FillCell(grid, rows[i], column, cell);
        texts[i] = RestoreGridLineBreaks(cell.m_Text);
    }
    return true;
}

void CDetailsDataItemsPage::RefillCells(std::int32_t row, std::int32_t firstColumn,
                                        std::int32_t endColumn)
{
    CGridCtrl& grid = *m_Grid;
    // A row that is not held has no cells to refill; drawing it again reads the job. For a held
    // row the cells are filled here, since their old contents would otherwise be shown. endColumn
    // itself is not included.
    const std::string subject = grid.IsRowHeld(row) ? GetRowSubject(row) : std::string();
    for (std::int32_t column = firstColumn; column < endColumn; ++column) {
        if (!subject.empty())
            if (CGridCell* cell = grid.GetCellObject(row, column))
                FillSubjectCell(subject, row, column, *cell);
        if (grid.IsRedrawOn())
            grid.RedrawCell(row, column);
    }
}

// The order of the tests decides: home comes before member, and whoever is neither counts as
// related. That holds for people listed for the shown folder, not for any subject of the job.
// Outside Folder mode there is no status.
std::int32_t CDetailsDataItemsPage::GetFolderStatus(const std::string& subject) const
{
    if (m_Mode != Mode::Folder)
        return StatusNone;
    if (m_Document->Subjects().GetSubjectHomeFolder(subject) == m_ShownFolder)
        return StatusHome;
    return m_Document->Subjects().IsSubjectInFolder(subject, m_ShownFolder) ? StatusMember
                                                                            : StatusRelated;
}

void CDetailsDataItemsPage::RefreshFolderCell(std::int32_t row)
{
    RefillCells(row, m_FolderColumn, m_FolderColumn + 1);
}

std::string CDetailsDataItemsPage::ColumnField(std::int32_t column) const
{
    return DetailCellText(m_Grid->GetColumnData(column));
}

void CDetailsDataItemsPage::RefreshFieldCells(std::int32_t row)
{
    RefillCells(row, m_FirstFieldColumn, m_LabelColumn);
}

void CDetailsDataItemsPage::RefreshLabelCell(std::int32_t row)
{
    RefillCells(row, m_LabelColumn, m_LabelColumn + 1);
}

void CDetailsDataItemsPage::RefreshRetouchMark(std::int32_t row)
{
    RefillCells(row, 0, 1);
}

void CDetailsDataItemsPage::Renumber(std::int32_t from)
{
    CGridCtrl& grid = *m_Grid;
    const bool redraw = grid.SetRedraw(false);
    // A row that holds no cells shows its place as its number when drawn.
    const std::int32_t rows = grid.GetRowCount(false);
    // Rows above from keep their numbers, so a caller that deleted row 7 passes 7. max leaves the
    // heading out.
    for (std::int32_t row = std::max(from, 1); row < rows; ++row)
        if (grid.IsRowHeld(row))
            grid.SetItemValue(row, 0, Variant(std::int32_t(row)));
    AutoSizeNumberColumn();
    grid.SetRedraw(redraw, true);
}

// Sets each column from the folder to the label to its widest sampled cell plus 6 pixels and two
// margins: 80 pixels of content with a margin of 3 give 92. With widenOnly a column that is
// already 120 wide stays so, which keeps widths the user has dragged out.
void CDetailsDataItemsPage::SizeColumnsToContent(bool widenOnly)
{
    // The heading and the first rows decide: a large job is not measured
    // row by row.
    constexpr std::int32_t kSampleRows = 100;
    CGridCtrl& grid = *m_Grid;
    const std::int32_t rows = std::min(grid.GetRowCount(false), kSampleRows + 1);
    for (std::int32_t column = m_FolderColumn; column <= m_LabelColumn; ++column) {
        std::int32_t width = m_NumberWidth;
        for (std::int32_t row = 0; row < rows; ++row)
            width = std::max(width, std::int32_t(grid.GetCellExtent(row, column).cx));
        // Room for the ellipsis the grid draws in a full cell.
        width += 2 + 2 * grid.GetCellMargin() + 4;
        if (!widenOnly || width > grid.GetColumnWidth(column))
            grid.SetColumnWidth(column, width);
    }
}

void CDetailsDataItemsPage::AutoSizeNumberColumn()
{
    // Within a run the measuring is put off; the sort in EndItemRun leads back here through
    // Renumber.
    if (m_ItemRun.Hold())
        return;
    // The width the grid would find by measuring every row's number cell,
    // found without reading every row: the heading; the widest number of as
    // many digits as the last person's (its digits each as wide as the
    // widest digit), which every number is within; and the retouch mark
    // beside it where anyone listed has one.
    CGridCtrl& grid = *m_Grid;
    std::int32_t widest = grid.GetCellExtent(0, 0).cx;
    const std::int32_t last = grid.GetRowCount(false) - 1;
    if (last >= 1) {
        QFont font = grid.GetItemFont(last, 0);
        font.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(font);
        const QString number = QString::number(last);
        std::int32_t digit = 0;
        for (char c = '0'; c <= '9'; ++c)
            digit = std::max(digit, std::int32_t(metrics.horizontalAdvance(QLatin1Char(c))));
        // With 1200 people and a widest digit of 8 pixels this is at least 4 x 8 = 32, enough for
        // 888 or 1000 as well as for 1200 itself.
        const std::int32_t text = std::max(std::int32_t(metrics.horizontalAdvance(number)),
                                           digit * std::int32_t(number.size()));
        std::int32_t cx = std::max(grid.GetCheckBoxSize().cx, text) + 2 * grid.GetCellMargin();
        if (AnyListedRetouched())
            cx += grid.GetCellMargin() + m_StatusImages.at(kRetouchImage).width();
        widest = std::max(widest, cx);
    }
    grid.SetColumnWidth(0, std::max(m_NumberWidth, widest) + 2);
}

// Stops at the first mark. In a folder just the listed people count, as a mark on anyone else
// needs no room in this grid.
bool CDetailsDataItemsPage::AnyListedRetouched() const
{
    const JobSubjects& subjects = m_Document->Subjects();
    if (m_Mode == Mode::All) {
        // Every person is listed: the job's list is walked, not searched.
        const CItemsList& list = subjects.GetSubjectsList();
        for (ListPosition pos = list.Begin(0); pos.valid; pos = list.Next(pos))
            if (list.GetAt(pos).retouch)
                return true;
        return false;
    }
    for (std::int32_t row = 1; row < m_Grid->GetRowCount(false); ++row)
        if (subjects.GetSubjectRetouch(GetRowSubject(row)))
            return true;
    return false;
}

// Repeats the grid's current sort or, without one, sorts by folder, ascending, below the heading.
// GetSortSpec describes the same order to the job and must change with it. GN_SORTEND then
// renumbers the rows and discards the lookup.
void CDetailsDataItemsPage::ReSort()
{
    CGridCtrl& grid = *m_Grid;
    if (grid.GetSortColumn() >= 0)
        grid.SortByColumn(grid.GetSortColumn(), grid.GetSortAscending());
    else if (grid.GetColumnCount() > 1)
        grid.SortRows(m_FolderColumn, true, grid.GetFixedRowCount());
}

// To be called whenever rows are deleted, moved or replaced, since the lookup holds row numbers.
// The count starts again too, so the next few searches walk the rows.
void CDetailsDataItemsPage::DiscardLookup()
{
    m_Lookup.clear();
    m_LookupValid = false;
    m_SearchesSinceDiscard = 0;
}

std::int32_t CDetailsDataItemsPage::FindRow(const std::string& subject)
{
    if (!m_LookupValid && m_SearchesSinceDiscard < kSearchesBeforeLookup) {
        // The first searches since the rows moved (an edit that sorts them
        // again, a change from the job) walk the rows: making the lookup of
        // every row costs about a hundred walks, so it is made only when the
        // searches go on. The first row of the subject is the answer either
        // way.
        ++m_SearchesSinceDiscard;
        const std::int32_t rows = m_Grid->GetRowCount(false);
        const ObjectIDLess less;
        for (std::int32_t row = 1; row < rows; ++row) {
            const IdText* id = RowSubject(row);
            // Two ids count as equal when neither is less than the other, so the match follows
            // ObjectIDLess and not the bare text.
            if (id && !id->empty() && !less(*id, subject) && !less(subject, *id))
                return row;
        }
        return -1;
    }
    if (!m_LookupValid) {
        m_Lookup.clear();
        const std::int32_t rows = m_Grid->GetRowCount(false);
        for (std::int32_t row = 1; row < rows; ++row) {
            const std::string id = GetRowSubject(row);
            // emplace keeps the first row of a subject that is listed twice, as the walk above
            // does.
            if (!id.empty())
                m_Lookup.emplace(id, row);
        }
        m_LookupValid = true;
    }
    const auto it = m_Lookup.find(subject);
    return it == m_Lookup.end() ? -1 : it->second;
}

std::string CDetailsDataItemsPage::GetRowSubject(std::int32_t row) const
{
    if (row < 1 || row >= m_Grid->GetRowCount(true))
        return {};
    const IdText* subject = RowSubject(row);
    return subject ? std::string(subject->View()) : std::string();
}

// Null for the heading, for rows out of range and for rows that hold no index, such as a new
// append row. The pointer leads into m_RowSubjects, so it must not be kept across ListSubject or
// Fill, which can move the texts.
const IdText* CDetailsDataItemsPage::RowSubject(std::int32_t row) const
{
    if (row < 1 || row >= m_Grid->GetRowCount(true))
        return nullptr;
    const Variant data = m_Grid->GetRowData(row);
    if (data.vt() != VT_I4 || data.lVal() < 0 || std::size_t(data.lVal()) >= m_RowSubjects.size())
        return nullptr;
    return &m_RowSubjects[std::size_t(data.lVal())];
}

// Adds at the end, so the indexes that other rows hold stay right: after 5 entries the new one
// gets 5. Deleting a row leaves its entry behind unused, until Fill makes the list anew; taking it
// out would shift the later indexes.
Variant CDetailsDataItemsPage::ListSubject(std::string subject)
{
    m_RowSubjects.emplace_back(subject);
    return Variant(std::int32_t(m_RowSubjects.size() - 1));
}

std::int32_t CDetailsDataItemsPage::FindFieldColumn(const std::string& fieldId) const
{
    for (std::int32_t column = m_FirstFieldColumn; column < m_LabelColumn; ++column)
        if (ColumnField(column) == fieldId)
            return column;
    return -1;
}

std::vector<std::string> CDetailsDataItemsPage::GetSelectedSubjects() const
{
    std::vector<std::string> subjects;
    for (std::int32_t row : m_Grid->GetSelectedRows()) {
        std::string id = GetRowSubject(row);
        if (!id.empty())
            subjects.push_back(std::move(id));
    }
    return subjects;
}

// Puts the grid's order into the job's terms, so that PopulateField numbers people as the user
// sees them. The grid knows columns and field ids, the job's sort wants a kind and a field name.
// The number column says nothing about people and gives the default sort.
CItemsSort CDetailsDataItemsPage::GetSortSpec() const
{
    CItemsSort sort;
    const std::int32_t column = m_Grid->GetSortColumn();
    ItemsSortKey& key = sort.keys[0];
    if (column == m_FolderColumn) {
        key.kind = kSortByFolder;
    } else if (column < 0) {
        // Without a sort column the grid shows its rows by folder (ReSort),
        // and the numbering follows what it shows.
        if (m_Grid->GetColumnCount() > 1) {
            // Returns before the direction is read from the grid, as there is no sort column that
            // it could belong to.
            key.kind = kSortByFolder;
            return sort;
        }
        key.kind = kSortBySubject;
        key.fieldName = "{image:tag}";
    } else if (column == m_LabelColumn) {
        key.kind = kSortBySubject;
        key.fieldName = "{label}";
    } else if (IsFieldColumn(column)) {
        key.kind = kSortBySubject;
        const std::string field = ColumnField(column);
        key.fieldName = m_Fields.HasId(field) ? m_Fields.GetField(field).name : std::string();
    } else {
        return sort;
    }
    key.ascending = m_Grid->GetSortAscending();
    return sort;
}

// --- editing -----------------------------------------------------------------

void CDetailsDataItemsPage::CommitEdit(std::int32_t row, std::int32_t column)
{
    // Stores an edited cell in the job. An unmodified cell is passed over, so leaving the append
    // row untouched makes no subject. Columns other than the label go on to CommitValue, which
    // takes fields alone.
    CGridCtrl& grid = *m_Grid;
    if (row < 1 || !grid.GetModified(row, column))
        return;
    if (GetRowSubject(row).empty()) {
        // The append row: its first edit makes the subject.
        m_OwnChange = true;
        std::string subject;
        try {
            subject = m_Document->Subjects().NewSubject(
                m_Mode == Mode::Folder ? m_ShownFolder : std::string(), {}, DetailValues());
        } catch (...) {
            m_OwnChange = false;
            throw;
        }
        m_OwnChange = false;
        // The row gets its subject before anything is refreshed, because RefillCells and the code
        // below find the subject through this value. The lookup is corrected in place and not
        // discarded: no other row has moved.
        grid.SetRowData(row, ListSubject(subject));
        RefreshFolderCell(row);
        grid.SetItemValue(row, 0, Variant(row));
        AutoSizeNumberColumn();
        if (m_LookupValid)
            m_Lookup[subject] = row;
    }
    const std::string subject = GetRowSubject(row);
    if (column == m_LabelColumn) {
        // The label column edits two things, as it shows two: the relationship for a related
        // person, the subject's label otherwise. The refresh matters when a relationship is
        // emptied, since the cell then shows the person's own label.
        const std::string text = grid.GetItemText(row, column);
        if (GetFolderStatus(subject) == StatusRelated)
            m_Document->Subjects().SetRelationship(subject, m_ShownFolder, text);
        else
            m_Document->Subjects().SetSubjectLabel(subject, text);
        RefreshLabelCell(row);
    }
    CommitValue(row, column);
    // Cleared last, because CommitValue passes over a cell that is not marked as modified.
    grid.SetModified(false, row, column);
}

void CDetailsDataItemsPage::CommitValue(std::int32_t row, std::int32_t column)
{
    CGridCtrl& grid = *m_Grid;
    if (!IsFieldColumn(column) || !grid.GetModified(row, column))
        return;
    const std::string subject = GetRowSubject(row);
    if (subject.empty())
        return;
    const std::string field = ColumnField(column);
    Variant value = grid.GetItemValue(row, column);
    if (IsNoDetailValue(value))
        value = Variant();
    if (!m_DoubleEntry) {
        m_Document->Subjects().SetSubjectValue(subject, field, value);
        return;
    }
    // Old and new are compared as texts, so a value typed in the same written form counts as the
    // same, and an empty entry matches an empty value.
    const Variant old = m_Document->Subjects().GetSubjectValue(subject, field);
    const std::string oldText = DetailValueToText(old);
    const std::string newText = DetailValueToText(value);
    if (oldText != newText) {
        // With 12 stored and 13 typed, Yes stores 13 and No puts 12 back in the cell; both then
        // count as verified. Cancel, the default button, empties the cell and returns early, so
        // the value stays hidden and has to be typed again.
        const int answer = AfxMessageBox(FormatString(IDS_DOUBLE_ENTRY_REPLACE, {oldText, newText}),
                                         MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3);
        if (answer == IDYES) {
            m_Document->Subjects().SetSubjectValue(subject, field, value);
        } else if (answer == IDNO) {
            grid.SetItemValue(row, column, old);
            if (grid.GetItemKind(row, column) == GCK_TEXTVALUE && !old.IsEmpty())
                grid.SetItemText(row, column, oldText.c_str());
        } else {
            grid.SetItemValue(row, column, Variant());
            grid.SetItemText(row, column, nullptr);
            return;
        }
    }
    m_Verified[subject].insert(field);
}

void CDetailsDataItemsPage::EditGraphicCell(std::int32_t row, std::int32_t column)
{
    // Without the graphic dialog the cell is left alone.
    if (!m_GraphicEditor || GetRowSubject(row).empty())
        return;
    CGridCtrl& grid = *m_Grid;
    const std::string name = DetailCellText(grid.GetItemValue(row, column));
    const std::optional<std::string> chosen = RunGraphicEditor(m_GraphicEditor, name);
    if (!chosen)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (*chosen != name) {
        grid.SetItemValue(row, column, chosen->empty() ? Variant() : Variant(chosen->c_str()));
        // Marked by hand, since the change came from a dialog and CommitValue ignores cells
        // without the mark.
        grid.SetModified(true, row, column);
        CommitValue(row, column);
    }
    grid.SetItemText(row, column, GraphicNameCellText(*chosen, m_GraphicPath).c_str());
    grid.SetModified(false, row, column);
    grid.viewport()->update();
    QApplication::restoreOverrideCursor();
}

// --- commands ----------------------------------------------------------------

void CDetailsDataItemsPage::OnSelectAll()
{
    if (m_Mode != Mode::None)
        m_Grid->SelectAll(true);
}

void CDetailsDataItemsPage::OnDelete()
{
    // Takes the subjects out of the job in the list of all people, but just out of the shown
    // folder in Folder mode, where the people themselves stay. The rows go afterwards, in one step
    // for both cases.
    const std::vector<std::string> subjects = GetSelectedSubjects();
    if (subjects.empty())
        return;
    if (m_Mode == Mode::All) {
        if (AfxMessageBox(FormatString(IDS_CONFIRM_DELETE_SUBJECTS, {subjects.size()}), MB_YESNO) !=
            IDYES)
            return;
        // Keeps the RemoveItemEvent handler from deleting each row as its subject goes, which
        // would shift the selected rows that DeleteSelectedRows still needs.
        m_OwnChange = true;
        try {
            for (const auto& subject : subjects)
                m_Document->Subjects().RemoveSubject(subject);
        } catch (...) {
            // Some subjects may be gone by now while their rows are still there, so the list is
            // read again before the error goes on.
            m_OwnChange = false;
            Refresh();
            throw;
        }
        m_OwnChange = false;
    } else if (m_Mode == Mode::Folder) {
        if (AfxMessageBox(FormatString(IDS_CONFIRM_REMOVE_FROM_FOLDER, {subjects.size()}),
                          MB_YESNO) != IDYES)
            return;
        // Both calls are made for each person, as the selection can mix members with related
        // people.
        for (const auto& subject : subjects) {
            m_Document->Subjects().RemoveSubjectFromFolder(subject, m_ShownFolder);
            m_Document->Subjects().RemoveRelationship(subject, m_ShownFolder);
        }
    } else {
        return;
    }
    DeleteSelectedRows();
}

void CDetailsDataItemsPage::DeleteSelectedRows()
{
    CGridCtrl& grid = *m_Grid;
    const bool redraw = grid.SetRedraw(false);
    // Taken as a copy, since deleting rows can change the grid's own selection, and walked from
    // the end: with rows 2 and 5 chosen, 5 goes first and 2 keeps its number. Rows without a
    // subject stay. The job is not touched here.
    const std::set<std::int32_t> selected = grid.GetSelectedRows();
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (!GetRowSubject(*it).empty())
            grid.DeleteRow(*it);
    grid.ClearSelection();
    grid.SetRedraw(redraw, true);
    Renumber(1);
    DiscardLookup();
}

// Tells the user about pasted people whose Folder text names a folder they are not in. column is
// where the paste began, so the text stands at offset 1 - column in each line: first for a paste
// at column 1, second at column 0. A paste that begins further right has none, and nothing is
// reported.
void CDetailsDataItemsPage::ReportPastedFolders(std::int32_t column, const GridTextBlock& lines,
                                                const std::vector<std::int32_t>& rows)
{
    // A paste passes over the read-only Folder column and files no one.
    const std::int32_t field = m_FolderColumn - column;
    if (field < 0 || !m_Document)
        return;
    const JobSubjects& subjects = m_Document->Subjects();
    // Folders can share a name, so a person counts as filed when any folder of that name holds
    // them.
    std::multimap<std::string, std::string> folders; // by name
    const SharedStringVector all = subjects.GetAllFolders();
    for (std::size_t i = 0; i < all.GetCount(); ++i)
        folders.emplace(subjects.GetFolderName(all.GetAt(i)), all.GetAt(i));
    std::size_t people = 0;
    std::vector<std::pair<std::string, std::size_t>> places; // where they are, in order met
    for (std::size_t i = 0; i < lines.size() && i < rows.size(); ++i) {
        const std::vector<std::optional<std::string>>& fields = lines[i];
        if (std::size_t(field) >= fields.size() || !fields[std::size_t(field)])
            continue;
        const std::string named = TrimBlanks(*fields[std::size_t(field)]);
        const std::string subject = GetRowSubject(rows[i]);
        if (named.empty() || subject.empty())
            continue;
        const std::string home = subjects.GetSubjectHomeFolder(subject);
        const auto [first, last] = folders.equal_range(named);
        if (std::any_of(first, last, [&](const auto& folder) {
                return folder.second == home || subjects.IsSubjectInFolder(subject, folder.second);
            }))
            continue;
        ++people;
        const std::string place = home.empty() ? LoadString(IDS_PASTED_IN_NO_FOLDER)
                                               : "\"" + subjects.GetFolderName(home) + "\"";
        const auto met =
            std::ranges::find(places, place, &std::pair<std::string, std::size_t>::first);
        if (met == places.end())
            places.emplace_back(place, 1);
        else
            ++met->second;
    }
    if (people == 0)
        return;
    std::string where;
    // Numbers are added just when people are in several places, as in "Year 7" (2), no folder (1).
    for (const auto& [place, count] : places) {
        if (!where.empty())
            where += ", ";
        where += place;
        if (places.size() > 1)
            where += " (" + std::to_string(count) + ")";
    }
    AfxMessageBox(people == 1
                      ? FormatString(IDS_PASTED_PERSON_NOT_FILED, {where})
                      : FormatString(IDS_PASTED_PEOPLE_NOT_FILED, {std::int32_t(people), where}),
                  MB_OK | MB_ICONINFORMATION);
}

void CDetailsDataItemsPage::OnSetHomeFolder()
{
    if (m_Mode != Mode::Folder)
        return;
    for (const auto& subject : GetSelectedSubjects()) {
        // A related person first becomes a member: the relationship goes, the membership comes,
        // and then the folder can be made home.
        if (m_Document->Subjects().HasRelationship(subject, m_ShownFolder)) {
            m_Document->Subjects().RemoveRelationship(subject, m_ShownFolder);
            m_Document->Subjects().AddSubjectToFolder(subject, m_ShownFolder);
        }
        m_Document->Subjects().SetSubjectHomeFolder(subject, m_ShownFolder);
    }
}

void CDetailsDataItemsPage::OnDuplicate()
{
    // Each copy is a new subject with the home folder and values of its model. The AddItemEvent
    // handler appends the rows, so m_OwnChange must stay off here.
    const std::vector<std::string> subjects = GetSelectedSubjects();
    if (subjects.empty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CGridCtrl& grid = *m_Grid;
    const bool redraw = grid.SetRedraw(false);
    std::vector<std::string> made;
    try {
        for (const auto& subject : subjects)
            made.push_back(m_Document->Subjects().NewSubject(
                m_Document->Subjects().GetSubjectHomeFolder(subject), {},
                m_Document->Subjects().GetSubjectValues(subject)));
    } catch (...) {
        // Copies made before the error stay in the job; drawing and the cursor are restored before
        // it goes on.
        grid.SetRedraw(redraw, true);
        QApplication::restoreOverrideCursor();
        throw;
    }
    // Sorted first, since the copies stand at the end and would move after being selected. A copy
    // whose home is another folder has no row in this one, so FindRow can answer -1.
    ReSort();
    grid.ClearSelection();
    DiscardLookup();
    for (const auto& subject : made) {
        const std::int32_t row = FindRow(subject);
        if (row > 0)
            grid.SetRowSelected(row, true);
    }
    grid.SetRedraw(redraw, true);
    QApplication::restoreOverrideCursor();
}

void CDetailsDataItemsPage::OnDoubleEntry()
{
    CGridCtrl& grid = *m_Grid;
    // Turns the checking mode on or off. While it is on, there is no append row and no sorting by
    // the headings. The field cells are refilled to hide or show their values. m_Verified is kept,
    // so values checked earlier in the job still show when the mode is turned on again.
    m_DoubleEntry = !m_DoubleEntry;
    grid.EndEditing();
    const bool redraw = grid.SetRedraw(false);
    grid.SetAppendRow(!m_DoubleEntry && m_Mode != Mode::None);
    grid.SetSortOnHeadingClick(!m_DoubleEntry);
    if (m_DoubleEntry)
        grid.SetSortColumn(-1);
    const std::int32_t rows = grid.GetRowCount(false);
    for (std::int32_t row = 1; row < rows; ++row)
        RefreshFieldCells(row);
    grid.SetRedraw(redraw, true);
}

void CDetailsDataItemsPage::OnRetouch()
{
    // Each mark is turned round by itself, so a mixed selection stays mixed. The pictures follow
    // through ItemRetouchChangeEvent.
    for (const auto& subject : GetSelectedSubjects())
        m_Document->Subjects().SetSubjectRetouch(
            subject, !m_Document->Subjects().GetSubjectRetouch(subject));
}

// --- dragging ----------------------------------------------------------------

std::unique_ptr<QMimeData> CDetailsDataItemsPage::MakeDragData() const
{
    // The transfer names the folder the people are dragged from, or an empty text in the list of
    // all people. No subject, no drag.
    const std::vector<std::string> subjects = GetSelectedSubjects();
    if (subjects.empty())
        return nullptr;
    const auto block =
        WriteItemIdTransfer(m_Mode == Mode::Folder ? m_ShownFolder : std::string(), subjects);
    auto data = std::make_unique<QMimeData>();
    data->setData(kClipboardItemIds,
                  QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size())));
    return data;
}

void CDetailsDataItemsPage::AfterDrag(Qt::DropAction action)
{
    // A move takes people out of the shown folder, so their rows go. In the list of all people
    // they stay, because the subjects are still in the job.
    if (action == Qt::MoveAction && m_Mode == Mode::Folder)
        DeleteSelectedRows();
}

// --- events ------------------------------------------------------------------

void CDetailsDataItemsPage::ClearJob()
{
    // Undoes what belonged to the closing job, among it the verified values, whose ids mean
    // nothing in another job. Ending double entry here also means giving back the sorting by
    // headings that OnDoubleEntry took away.
    m_Mode = Mode::None;
    m_ShownFolder.clear();
    m_Grid->EndEditing();
    m_Grid->DeleteAllItems();
    m_RowSubjects.clear();
    m_DoubleEntry = false;
    m_Verified.clear();
    m_Grid->SetSortOnHeadingClick(true);
    m_Grid->SetSortColumn(-1);
    DiscardLookup();
}

std::int32_t CDetailsDataItemsPage::OnEvent(EventSource*, const Event& event)
{
    // A run is followed before anything else: when the refresh at its end
    // throws, the run is over all the same.
    if (m_ItemRun.Follow(event, [this] { EndItemRun(); })) {
        // Inside a run the grid does not draw, and its rows are refreshed
        // once at the end.
        if (m_ItemRun.IsInRun()) {
            m_Grid->SetRedraw(false);
            m_ItemRun.Hold();
        }
        return 0;
    }
    auto endEdit = [this](const Event&) {
        if (m_Grid->IsEditing())
            m_Grid->EndEditing();
    };
    auto rowOf = [this](const std::string& subject) { return FindRow(subject); };
    Dispatch<FileNewEvent, FileOpenEvent, FileClosingEvent, FileFreezeEvent, PrePrintEvent,
             AddItemEvent, ChangeItemEvent, RemoveItemEvent, ItemFolderEvent,
             ItemRetouchChangeEvent, DetailItemsFieldsChangedEvent, RemoveFolderEvent,
             BCDetailsEvent>(
        event, [this](const FileNewEvent&) { SetUpGridForJob(); },
        [this](const FileOpenEvent&) { SetUpGridForJob(); },
        [this](const FileClosingEvent&) { ClearJob(); }, endEdit, endEdit,
        [this](const AddItemEvent& e) {
            // CommitEdit sets m_OwnChange because the append row already is the new subject's row;
            // a second one must not be added.
            if (m_OwnChange || m_Mode == Mode::None)
                return;
            // A new subject appears in a folder's list when that folder is its home.
            if (m_Mode == Mode::Folder &&
                m_Document->Subjects().GetSubjectHomeFolder(e.m_Subject) != m_ShownFolder)
                return;
            InsertSubjectRow(e.m_Subject);
            if (m_ItemRun.IsInRun())
                m_RunAddedRows = true;
            const std::int32_t row = m_Grid->GetRowCount(false) - 1;
            AutoSizeNumberColumn();
            if (m_LookupValid)
                m_Lookup[e.m_Subject] = row;
        },
        [this, rowOf](const ChangeItemEvent& e) {
            // EndItemRun refreshes all rows once, so a run over thousands of people does not
            // search for each.
            if (m_ItemRun.IsInRun())
                return;
            const std::int32_t row = rowOf(e.m_Subject);
            if (row > 0) {
                RefreshFieldCells(row);
                m_Grid->RedrawRow(row);
            }
        },
        [this, rowOf](const RemoveItemEvent& e) {
            // OnDelete removes its rows itself. Other removals are followed even within a run,
            // because EndItemRun refreshes rows but takes none away.
            if (m_OwnChange)
                return;
            const std::int32_t row = rowOf(e.m_Subject);
            if (row > 0) {
                m_Grid->DeleteRow(row);
                Renumber(row);
                DiscardLookup();
            }
        },
        [this, rowOf](const ItemFolderEvent& e) {
            if (m_ItemRun.IsInRun())
                return;
            const std::int32_t row = rowOf(e.m_Subject);
            if (row > 0) {
                RefreshFolderCell(row);
                m_Grid->RedrawRow(row);
            }
        },
        [this, rowOf](const ItemRetouchChangeEvent& e) {
            const std::int32_t row = rowOf(e.m_Subject);
            if (row > 0) {
                RefreshRetouchMark(row);
                // The picture may widen the number column, which moves
                // every row.
                AutoSizeNumberColumn();
                m_Grid->viewport()->update();
            }
        },
        [this](const DetailItemsFieldsChangedEvent&) {
            BuildColumns();
            Refresh();
        },
        [this](const RemoveFolderEvent& e) {
            if (m_Mode == Mode::Folder && e.m_Folder == m_ShownFolder)
                ShowNothing();
        },
        [this](const BCDetailsEvent& e) {
            if (!m_ViewActive)
                return;
            // The scan sets its value in every chosen subject or in none:
            // one beep when its field is unknown or typing could not enter
            // its value there.
            const std::vector<std::string> subjects = GetSelectedSubjects();
            // An open edit is ended before the scan is stored, so that its text cannot be written
            // over the scanned value later.
            if (!subjects.empty())
                m_Grid->EndEditing();
            if (!m_Document->Subjects().SetSubjectsValueText(subjects, e.m_Text) && m_Beep)
                m_Beep();
        });
    return 0;
}

void CDetailsDataItemsPage::EndItemRun()
{
    // The grid draws again however the refresh ends.
    const struct Draw
    {
        CGridCtrl& grid;
        ~Draw() { grid.SetRedraw(true, true); }
    } draw{*m_Grid};
    // Read and cleared in one step before the refresh, so that an error below does not carry the
    // flag into the next run.
    const bool added = std::exchange(m_RunAddedRows, false);
    const std::int32_t rows = m_Grid->GetRowCount(false);
    for (std::int32_t row = 1; row < rows; ++row) {
        RefreshFolderCell(row);
        RefreshFieldCells(row);
    }
    // Sorting renumbers the rows and sizes the number column.
    ReSort();
    // Columns never measured before are set to their contents, as m_SizeColumns is still true and
    // widenOnly becomes false. Otherwise they are just widened for the longer texts that the new
    // rows may bring.
    if (added)
        SizeColumnsToContent(!std::exchange(m_SizeColumns, false));
}

LRESULT CDetailsDataItemsPage::OnGridNotify(const GridNotifyInfo& info)
{
    switch (info.code) {
    case GN_DELETEROW:
        DiscardLookup();
        break;
    case GN_BEGINCHANGE:
        // A graphic is chosen in a dialog and not typed, so the change is carried out here in
        // full.
        if (IsFieldColumn(info.column) && info.row >= 1 &&
            m_Grid->GetItemKind(info.row, info.column) == GCK_OWNERDRAW)
            EditGraphicCell(info.row, info.column);
        break;
    case GN_ENDCHANGE:
        CommitEdit(info.row, info.column);
        break;
    case GN_BEGINDRAG: {
        auto data = MakeDragData();
        if (!data)
            break;
        Qt::DropAction action = Qt::IgnoreAction;
        if (m_DragRunner) {
            action = m_DragRunner(std::move(data));
        } else {
            auto* drag = new QDrag(m_Grid.get());
            // The drag object takes over the data, hence release.
            drag->setMimeData(data.release());
            action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        }
        AfterDrag(action);
        break;
    }
    case GN_SORTEND:
        Renumber(1);
        DiscardLookup();
        // The rows a sort brings first may hold longer texts than those the
        // columns were sized for (unless they are about to be sized, now or
        // at the end of a run of changes).
        if (!m_SizeColumns && !m_ItemRun.IsInRun())
            SizeColumnsToContent(true);
        break;
    case GN_ROWCHANGED: {
        const auto& rows = m_Grid->GetSelectedRows();
        // Others are told of a selection just when it is a single subject; several rows, or the
        // append row, send nothing.
        if (rows.size() == 1) {
            const std::string subject = GetRowSubject(*rows.begin());
            if (!subject.empty())
                m_Document->FireDocumentEvent(ItemSelectEvent(0, subject));
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

void CDetailsDataItemsPage::resizeEvent(QResizeEvent*)
{
    m_Grid->setGeometry(rect());
}

bool CDetailsDataItemsPage::eventFilter(QObject* watched, QEvent* event)
{
    // Delete pressed in the grid removes people, but while a cell is being edited the key is left
    // to the edit. Returning true keeps the grid from acting on it as well.
    if (watched == m_Grid.get() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && !m_Grid->IsEditing()) {
        OnDelete();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- field commands ----------------------------------------------------------

void CDetailsDataItemsPage::OnPopulateField()
{
    if (!m_Document || !m_Document->IsOpen())
        return;
    CDetailsPopulateDlg dialog(*m_Document, this);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    // The time as seed makes runs differ; PopulateField itself takes the seed as an argument, so a
    // given seed can be repeated.
    PopulateField(GetPopulateSettings(), std::uint32_t(std::time(nullptr)));
}

void CDetailsDataItemsPage::PopulateField(const PopulateSettings& settings, std::uint32_t seed)
{
    const DetailField* field = m_Document->Subjects().GetSubjectFields().FindByName(settings.field);
    if (!field)
        return;
    const std::string fieldId = field->id;
    const std::int32_t type = field->type;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The numbering follows the grid's order. Every value is found before
    // any is stored: when the search fails, the job is left as it was.
    const SharedStringVector all = m_Document->Subjects().GetAllSubjects();
    // Covers the whole job, not just the people shown or selected. From here on subjects, current
    // and values share one index.
    const SharedStringVector ordered = m_Document->Subjects().SortSubjects(all, GetSortSpec());
    std::vector<std::string> subjects;
    std::vector<Variant> current;
    for (std::size_t i = 0; i < ordered.GetCount(); ++i) {
        subjects.push_back(ordered.GetAt(i));
        current.push_back(m_Document->Subjects().GetSubjectValue(subjects.back(), fieldId));
    }
    std::vector<std::optional<Variant>> values;
    const bool found =
        RunReportingErrors([&] { values = PopulateFieldValues(current, type, settings, seed); });
    if (found) {
        // The two events enclose the changes as one run, during which the grid does not draw. The
        // end event must follow even when storing fails half way, or drawing would stay off; that
        // is why errors are reported inside and do not leave this block.
        m_Document->FireDocumentEvent(ItemMultipleBeginEvent());
        RunReportingErrorsAndGoOn([&] {
            for (std::size_t i = 0; i < subjects.size(); ++i)
                if (values[i])
                    m_Document->Subjects().SetSubjectValue(subjects[i], fieldId, *values[i]);
        });
        m_Document->FireDocumentEvent(ItemMultipleEndEvent());
    }
    QApplication::restoreOverrideCursor();
}

void CDetailsDataItemsPage::OnChangeFieldCase()
{
    if (!m_Document || !m_Document->IsOpen())
        return;
    CDetailsChangeCaseDlg dialog(*m_Document, this);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    ChangeFieldCase(GetChangeCaseSettings());
}

void CDetailsDataItemsPage::ChangeFieldCase(const ChangeCaseSettings& settings)
{
    const DetailField* field = m_Document->Subjects().GetSubjectFields().FindByName(settings.field);
    if (!field)
        return;
    const std::string fieldId = field->id;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The list is fetched before the first change, so the loop does not depend on how the changes
    // affect the job's order.
    const SharedStringVector subjects =
        m_Document->Subjects().SortSubjects(m_Document->Subjects().GetAllSubjects(), CItemsSort());
    m_Document->FireDocumentEvent(ItemMultipleBeginEvent());
    RunReportingErrorsAndGoOn([&] {
        for (std::size_t i = 0; i < subjects.GetCount(); ++i) {
            const std::string& subject = subjects.GetAt(i);
            // No text back means nothing to store, so such a subject is not written and causes no
            // change event.
            const std::optional<std::string> text = ChangeDetailCase(
                m_Document->Subjects().GetSubjectValue(subject, fieldId), settings.form);
            if (text)
                m_Document->Subjects().SetSubjectValue(subject, fieldId, Variant(text->c_str()));
        }
    });
    m_Document->FireDocumentEvent(ItemMultipleEndEvent());
    QApplication::restoreOverrideCursor();
}

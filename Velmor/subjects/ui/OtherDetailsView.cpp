/*
 * Shows the details of the file or of one folder as rows of name and value, and writes edits back
 * to the document. m_Mode and m_Folder say whose values are shown, and m_Fields gives the field of
 * each row: row r is field r - 1. Fill builds the rows; an edit returns through CNotify to
 * OnGridNotify, which has StoreRow save it or EditGraphic ask for a graphic. Events from the
 * document and the application refill the grid, clear it or end an open edit.
 */
#include "Velmor/subjects/ui/OtherDetailsView.h"

#include "EventDispatch.h"
#include "Velmor/controls/GridClipboard.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/subjects/SubjectsResources.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "Velmor/subjects/ui/DetailCells.h"
#include "platform/ui/MenuResource.h"
#include "platform/ui/ui/QtMenus.h"

#include <QApplication>

#include <algorithm>

namespace {

constexpr COLORREF kNameBk = 0xE0E0E0;

// Cut, copy and paste of the values on a right click over the grid.
const ui::ContextMenuRegistration kContextMenu{IDR_OTHER_DETAILS_CONTEXT,
                                               {
                                                   ui::Item(ID_EDIT_CUT, "Cu&t\tCtrl+X"),
                                                   ui::Item(ID_EDIT_COPY, "&Copy\tCtrl+C"),
                                                   ui::Item(ID_EDIT_PASTE, "&Paste\tCtrl+V"),
                                               }};

} // namespace

// The grid's notifications come to the view through this sink.
class COtherDetailsView::CNotify : public IGridNotifySink
{
public:
    explicit CNotify(COtherDetailsView& view) : m_View(view) {}
    LRESULT OnGridNotify(const GridNotifyInfo& info) override
    {
        m_View.OnGridNotify(info.code, info.row, info.column);
        return 0;
    }

private:
    // The view owns this sink, so the reference holds as long as the sink does.
    COtherDetailsView& m_View;
};

COtherDetailsView::COtherDetailsView(CTheDocument* document, QWidget* parent)
    : QWidget(parent), m_Document(document), m_Notify(std::make_unique<CNotify>(*this))
{
    const QSize base = DialogBaseUnits(QApplication::font());
    m_Font = QApplication::font();
    // Reduces the font to 7.2 eighths of the base height: 16 gives 14.4, cut to 14. Qt wants a
    // pixel size above 0, hence the lower bound.
    m_Font.setPixelSize(std::max(1, int(base.height() * 7.2 / 8)));

    m_Grid = std::make_unique<CGridCtrl>(this);
    CGridCtrl& grid = *m_Grid;
    grid.SetDlgCtrlID(IDC_DETAILS_OTHER_GRID);
    grid.SetOwner(m_Notify.get());
    grid.setFont(m_Font);
    grid.SetEditable(true);
    grid.SetListMode(true);
    grid.SetSingleSelection(true);
    // StoreRow finds the field by row number, so the rows must not be sorted.
    grid.SetSortOnHeadingClick(false);
    grid.SetColumnResize(true);
    grid.SetTypingStartsEditing(true);
    grid.SetColumnCount(3);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    // Heights are in eighths and widths in quarters of the base units, as in dialog units. A base
    // height of 16 makes the heading row 18 pixels high.
    grid.SetRowHeight(0, int(base.height() * 9 / 8.0));
    grid.SetColumnWidth(0, int(base.width() * 7.5 / 4));
    grid.SetColumnWidth(1, int(base.width() * 32 / 4.0));
    const std::uint32_t headingFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    grid.SetItemText(0, 1, LoadString(IDS_HEADING_FIELD).c_str());
    grid.SetItemText(0, 2, LoadString(IDS_HEADING_VALUE).c_str());
    grid.SetItemFormat(0, 1, headingFormat);
    grid.SetItemFormat(0, 2, headingFormat);
    grid.AutoSizeColumn(2);
    grid.SetStretchColumn(2);
    grid.show();
    m_Clipboard = std::make_unique<CGridClipboard>(CGridClipboard::WhileFocused(grid));
    grid.SetContextMenuHandler([this](const QPoint& global) {
        ui::ShowContextMenu(IDR_OTHER_DETAILS_CONTEXT, ui::CommandRootOf(this, *m_Clipboard), this,
                            global);
    });

    if (m_Document)
        m_Document->Advise(this);
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Advise(this);
    // Events tell only of later changes, so a document that is already open has to be shown here.
    if (m_Document && m_Document->IsOpen())
        ShowFileDetails();
    else
        Clear();
}

// The order matters: first no more events, then no more grid notifications, and only then is the
// grid destroyed, so that nothing calls into a view that is being taken down.
COtherDetailsView::~COtherDetailsView()
{
    UnadviseAll();
    m_Grid->SetOwner(nullptr);
    m_Grid.reset();
}

ui::CCmdTarget& COtherDetailsView::GetCommands()
{
    return *m_Clipboard;
}

void COtherDetailsView::ShowFileDetails()
{
    m_Mode = Mode::File;
    m_Folder.clear();
    Fill(m_Document->Subjects().GetFileFields(), m_Document->Subjects().GetFileValues());
}

void COtherDetailsView::ShowFolderDetails(const std::string& folder)
{
    m_Mode = Mode::Folder;
    // On a Refresh, folder is m_Folder itself. Clearing m_Folder before this line would lose the
    // name.
    m_Folder = folder;
    Fill(m_Document->Subjects().GetFolderFields(), m_Document->Subjects().GetFolderValues(folder));
}

void COtherDetailsView::Clear()
{
    // Set before the edit is ended, so that a notification from EndEditing finds nothing to write
    // to and StoreRow returns.
    m_Mode = Mode::None;
    m_Folder.clear();
    m_Grid->EndEditing();
    m_Grid->DeleteNonFixedRows();
    m_Grid->setEnabled(false);
    m_Grid->viewport()->update();
}

// Reads fields and values from the document again for whatever is shown; with nothing shown it
// does nothing.
void COtherDetailsView::Refresh()
{
    if (m_Mode == Mode::File)
        ShowFileDetails();
    else if (m_Mode == Mode::Folder)
        ShowFolderDetails(m_Folder);
}

void COtherDetailsView::Fill(const DetailFieldTable& fields, const DetailValues& values)
{
    CGridCtrl& grid = *m_Grid;
    // The earlier redraw state is put back at the end, so a caller that has already turned drawing
    // off keeps it off.
    const bool redraw = grid.SetRedraw(false);
    grid.EndEditing();
    grid.DeleteNonFixedRows();
    m_Fields = fields;
    for (std::size_t i = 0; i < m_Fields.GetCount(); ++i) {
        const DetailField& field = m_Fields.GetAt(i);
        // Field i has to land on row i + 1, below the heading; StoreRow and the graphic check in
        // OnGridNotify count on it.
        const std::int32_t row = grid.InsertRow("");
        grid.SetItemReadOnly(row, 1, true);
        grid.SetItemNoHighlight(row, 1, true);
        grid.SetItemText(row, 1, field.name.c_str());
        grid.SetItemBkColour(row, 1, kNameBk);
        grid.SetItemKind(row, 2, DetailCellKind(field.type, false));
        // Values are found by field id, so the order of the fields does not matter to them.
        const Variant& value = values.GetValue(field.id);
        if (field.type == dftGraphic) {
            grid.SetItemBkColour(row, 2, kGraphicCellBk);
            grid.SetItemFgColour(row, 2, kGraphicCellText);
            // The value keeps the graphic's name, which EditGraphic reads back. The text set after
            // it is only what the cell displays.
            grid.SetItemValue(row, 2, value);
            grid.SetItemText(row, 2,
                             GraphicNameCellText(DetailCellText(value), m_GraphicPath).c_str());
        } else if (field.type == dftYesNo && value.IsEmpty()) {
            // The grid toggles no empty box: an unset yes/no value starts as
            // "no". The cell is not marked modified, so nothing is stored
            // until the user ticks it.
            grid.SetItemValue(row, 2, Variant::FromBool(false));
        } else {
            grid.SetItemValue(row, 2, value);
        }
    }
    grid.setEnabled(true);
    grid.SetRedraw(redraw, true);
    grid.viewport()->update();
}

void COtherDetailsView::StoreRow(std::int32_t row)
{
    // Refuses the heading row, rows past the table and a view that shows nothing.
    if (row < 1 || std::size_t(row) > m_Fields.GetCount() || m_Mode == Mode::None)
        return;
    // The document takes values as a whole set, so the present set is fetched, one field is
    // changed in it, and the set is written back.
    DetailValues values = m_Mode == Mode::File ? m_Document->Subjects().GetFileValues()
                                               : m_Document->Subjects().GetFolderValues(m_Folder);
    const DetailField& field = m_Fields.GetAt(std::size_t(row - 1));
    const Variant value = m_Grid->GetItemValue(row, 2);
    // A blank value removes the field's entry instead of storing an empty one.
    if (IsNoDetailValue(value))
        values.RemoveValue(field.id);
    else
        values.SetValue(field.id, value);
    if (m_Mode == Mode::File)
        m_Document->Subjects().SetFileValues(values);
    else
        m_Document->Subjects().SetFolderValues(m_Folder, values);
}

void COtherDetailsView::EditGraphic(std::int32_t row)
{
    const std::string name = DetailCellText(m_Grid->GetItemValue(row, 2));
    const std::optional<std::string> chosen = RunGraphicEditor(m_GraphicEditor, name);
    // No result means the choice was given up: cell and document stay as they are. An empty name
    // is different, as it clears the value.
    if (!chosen)
        return;
    // The same name again is not stored, so the document is not written to without need.
    if (*chosen != name) {
        m_Grid->SetItemValue(row, 2, chosen->empty() ? Variant() : Variant(chosen->c_str()));
        StoreRow(row);
    }
    m_Grid->SetItemText(row, 2, GraphicNameCellText(*chosen, m_GraphicPath).c_str());
    m_Grid->viewport()->update();
}

void COtherDetailsView::OnGridNotify(std::int32_t code, std::int32_t row, std::int32_t column)
{
    if (code == GN_BEGINCHANGE && column == 2 && row >= 1 &&
        std::size_t(row) <= m_Fields.GetCount() &&
        m_Fields.GetAt(std::size_t(row - 1)).type == dftGraphic) {
        // A graphic is chosen in its own editor, which opens when a change of the value cell
        // begins.
        EditGraphic(row);
    } else if (code == GN_ENDCHANGE && row >= 1 && m_Grid->GetModified(row, column)) {
        StoreRow(row);
        // Cleared after storing, so that ending a later edit without a change does not store the
        // value again.
        m_Grid->SetModified(false, row, column);
    }
}

std::int32_t COtherDetailsView::OnEvent(EventSource*, const Event& event)
{
    auto endEdit = [this](const Event&) {
        if (m_Grid->IsEditing())
            m_Grid->EndEditing();
    };
    // Handlers pair with the event types by position: the two endEdit arguments serve
    // FileFreezeEvent and PrePrintEvent. A new event type needs its handler at the same place in
    // the list.
    Dispatch<FileNewEvent, FileOpenEvent, FileClosingEvent, FileFreezeEvent, PrePrintEvent,
             DetailFieldsChangedEvent, RemoveFolderEvent, FolderMultipleEndEvent>(
        event, [this](const FileNewEvent&) { ShowFileDetails(); },
        [this](const FileOpenEvent&) { ShowFileDetails(); },
        [this](const FileClosingEvent&) { Clear(); }, endEdit, endEdit,
        [this](const DetailFieldsChangedEvent&) { Refresh(); },
        [this](const RemoveFolderEvent& e) {
            // Removing some other folder leaves the view alone.
            if (m_Mode == Mode::Folder && e.m_Folder == m_Folder)
                Clear();
        },
        [this](const FolderMultipleEndEvent&) { Refresh(); });
    return 0;
}

void COtherDetailsView::resizeEvent(QResizeEvent*)
{
    m_Grid->setGeometry(rect());
}

#include "Velmor/images/ui/ImagesView.h"

#include "ErrorReporters.h"
#include "EventDispatch.h"
#include "TypedText.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/controls/CellSizeCtrl.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImageViewEvents.h"
#include "Velmor/images/ImagesResources.h"
#include "Velmor/images/PrimatteState.h"
#include "Velmor/images/ui/ImagePrimatteDlg.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/MainFrame.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/subjects/ItemIdTransfer.h"
#include "platform/registry/Profile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MenuResource.h"
#include "platform/ui/ui/QtMenus.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QMetaObject>
#include <QThread>
#include <QToolBar>

#include <algorithm>
#include <climits>
#include <set>
#include <utility>
#include <vector>

namespace {

using ui::Item;
using ui::Popup;
using ui::Separator;

// The view's own commands, on a right click over the cells (outside the
// chroma-key tool, whose right click picks what the cells show): among
// them those that no menu of the mode lists.
const ui::ContextMenuRegistration kContextMenu{
    IDR_IMAGES_VIEW_CONTEXT,
    {
        Item(ID_EDIT_IMAGE, "&Edit image ...\tCtrl+E"),
        Item(ID_DUPLICATE_IMAGE, "D&uplicate image"),
        Separator(),
        Item(ID_INSERT_BLANK_IMAGES, "&Insert blank(s)\tIns"),
        Item(ID_ADD_BLANK_IMAGE, "Add &blank to end"),
        Separator(),
        Item(ID_IMAGES_ON, "Images o&n"),
        Item(ID_IMAGES_OFF, "Images o&ff"),
        Item(ID_TAG_IMAGES, "&Tag images"),
        Item(ID_UNTAG_IMAGES, "Untag ima&ges"),
        Separator(),
        Item(ID_REMOVE_IMAGES, "&Remove images"),
        Separator(),
        Popup("Image t&ool",
              {
                  Item(ID_TOOL_NONE, "&No image tool"),
                  Item(ID_TOOL_CROP_SCALE, "Crop && &scale"),
                  Item(ID_TOOL_CLONE, "&Clone"),
                  Item(ID_TOOL_CHROMA_KEY, "C&hroma key"),
              }),
        Item(ID_VIEW_FILENAMES, "Show file&names\tAlt+Shift+F"),
        Item(ID_VIEW_IMAGE_TAGGED, "Show image tagged &mark"),
        Separator(),
        Item(ID_EDIT_SELECT_ALL, "Select &all\tCtrl+A"),
    }};

// What the cells' own keys send (HandleCellKey, HandleShortcutKey,
// HandleBarKey).
const ui::CommandSendersRegistration kCellKeys{
    "the images view's cell keys",
    {ID_INSERT_BLANK_IMAGES, ID_REMOVE_IMAGES, ID_ROTATE_SLIGHTLY_LEFT, ID_ROTATE_SLIGHTLY_RIGHT,
     ID_ROTATE_LEFT, ID_ROTATE_RIGHT, ID_ROTATE_180, ID_EDIT_IMAGE, ID_IMAGES_OFF, ID_IMAGES_ON,
     ID_TAG_IMAGES, ID_UNTAG_IMAGES, ID_CROP_APPLY_TO_REST, ID_COLOR_APPLY_TO_REST,
     ID_ACTIVATE_IMAGE_WINDOW}};

std::string ToUpper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// Selects the image a scanned code or a switch names by its number: the text
// read whole as a whole number ("12", not "12abc"); false when it does not
// read or no image has the number.
bool SelectImageNumbered(JobImages& images, const std::string& text)
{
    const std::optional<std::int32_t> number = WholeNumberOfText(text, INT32_MIN, INT32_MAX);
    return number && images.SelectImageByNumber(*number);
}

} // namespace

// --- metrics

ImageCellMetrics ImageCellMetrics::FromBaseUnits(std::int32_t baseX, std::int32_t baseY)
{
    ImageCellMetrics m;
    m.baseX = baseX;
    m.baseY = baseY;
    m.cellMargin = std::int32_t(baseY * 3.5 / 8);
    m.captionHeight = std::int32_t(baseY * 12.0 / 8);
    m.numberBoxHeight = std::int32_t(baseY * 7.8 / 8);
    return m;
}

Rect ImageCellMetrics::GetThumbRect(const Rect& c) const
{
    return {c.left + cellMargin, c.top + cellMargin, c.right - cellMargin,
            c.bottom - captionHeight};
}

Rect ImageCellMetrics::GetCaptionRect(const Rect& c) const
{
    return {c.left + 1, c.bottom - captionHeight + 1, c.right - 1, c.bottom - 1};
}

void ImageCellColors::Load(const std::string& section)
{
    const auto read = [&](const char* name, COLORREF& color) {
        color = COLORREF(GetProfileInt(section.c_str(), name, INT(color)));
    };
    read("ColorVoid", voidColor);
    read("ColorSelected", selected);
    read("ColorBackground", background);
    read("ColorText", text);
}

// --- the cell control

class CImagesView::CListCtl : public COwnerCellCtl
{
public:
    // With its vertical scroll bar: the bar and the wheel scroll by rows.
    CListCtl(CImagesView* view, EventSource* source)
        : COwnerCellCtl(1, 1, OCS_LAZYDRAW | OCS_MULTISELECT | OCS_VSCROLL, view, view, 0, source),
          m_View(view)
    {
    }
    // The view frees every item before the control goes.
    ~CListCtl() override { RemoveAllCells(); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        COwnerCellCtl::paintEvent(event);
        m_View->PaintMarquee(this);
    }

public:
    void OnGotFocus(QWidget*) override { m_View->m_Corner->show(); }
    void OnLostFocus(QWidget*) override { m_View->m_Corner->hide(); }

private:
    CImagesView* m_View;
};

// --- construction

CImagesView::CImagesView(CTheDocument* document, bool dragEnabled, QWidget* parent)
    : QWidget(parent), CTheDocumentUser(document), m_DragEnabled(dragEnabled)
{
    const QSize units = DialogBaseUnits(SplashDialogFont());
    m_Metrics = ImageCellMetrics::FromBaseUnits(units.width(), units.height());
    const auto makeFont = [&](double eighths) {
        QFont font = QApplication::font();
        font.setPixelSize(std::max(1, int(units.height() * eighths / 8)));
        font.setWeight(QFont::Normal);
        font.setItalic(false);
        return font;
    };
    m_NumberFont = makeFont(7.2);
    m_CaptionFont = makeFont(7.0);
    m_TagFont = makeFont(7.0);
    m_UseChromaKey = CAppOptions::Instance().m_ImagesCorrectUseChromaKey;
    m_RightClickViews.fill(PrimatteView);

    m_Beep = [] {
        QThread::msleep(200);
        QApplication::beep();
    };
    m_RunCommand = [](UINT id) {
        CVelmorEXE* app = CVelmorEXE::Instance();
        if (CMainFrame_Group* frame = app ? app->GetMainFrame() : nullptr)
            QMetaObject::invokeMethod(
                frame, [frame, id] { ExecuteCommandReportingErrors(*frame, id); },
                Qt::QueuedConnection);
    };

    CVelmorEXE* app = CVelmorEXE::Instance();
    if (app)
        app->Advise(this);
    m_List = new CListCtl(this, app);
    m_List->setParent(this);
    m_List->setEnabled(false);
    m_List->installEventFilter(this);
    m_ToolBar = new QToolBar(this);
    m_Corner = new QWidget(this);
    m_Corner->setAutoFillBackground(true);
    m_Corner->setPalette(QPalette(Qt::black));
    m_Corner->hide();
    m_Arrange.Load(GetListStateSection(), "Cell");
    m_Colors.Load(GetListStateSection());

    MapImageCommands();
    MapChromaKeyCommands();
    MapArrangeCommands();
    m_PrimatteBar = new CImagePrimatteDlg(document, this, this);
    m_PrimatteBar->hide();

    SetThumbnailReader([document](const std::string& id) {
        return document->Images().ReadImageBitmap(id, false);
    });
}

void CImagesView::SetThumbnailReader(ThumbnailLoader::Reader read)
{
    m_Loader.reset();
    m_Loader = std::make_unique<ThumbnailLoader>(
        [drafts = m_Drafts, read = std::move(read)](const std::string& id) {
            return drafts->Read(id, read);
        },
        [this] { WakeForThumbnails(); });
}

CImagesView::~CImagesView()
{
    m_Loader.reset();
    m_Arrange.Save(GetListStateSection(), "Cell");
    delete m_List;
    m_List = nullptr;
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Unadvise(this);
}

std::string CImagesView::GetListStateSection()
{
    return "Settings\\ImageList";
}

// --- what derived views decide

void CImagesView::SetActive(bool active)
{
    m_Active = active;
    if (active && m_RefillPending) {
        m_RefillPending = false;
        FillCells();
    }
}

bool CImagesView::IsImageInView(const std::string&)
{
    return true;
}

std::string CImagesView::GetDragSourceId()
{
    return {};
}

bool CImagesView::RemoveImagesFromView(const SharedStringVector&)
{
    return false;
}

void CImagesView::RemoveSelectedImages()
{
    if (Doc().IsReadOnly())
        return;
    const std::vector<std::string> ids = GetSelectedIds();
    if (ids.empty() || RemoveImagesFromView(SharedStringVector(ids)))
        return;
    if (AfxMessageBox(IDS_CONFIRM_DELETE_IMAGES, MB_YESNO) != IDYES)
        return;
    RunReportingErrorsAndGoOn([&] { Doc().Images().RemoveImages(ids); });
    FireSelectionChange();
}

std::string CImagesView::GetCellCaptionText(const std::string&)
{
    return {};
}

int CImagesView::CompareImageOrder(const std::string& a, const std::string& b)
{
    return GetImageOrderKey(a) <= GetImageOrderKey(b) ? -1 : 1;
}

std::int64_t CImagesView::GetImageOrderKey(const std::string& id)
{
    return Doc().Images().GetImageNumber(id);
}

void CImagesView::OnFileOpen()
{
    RunReportingErrorsAndGoOn([&] { FillCells(); });
    m_List->setEnabled(true);
}

void CImagesView::OnFileClose()
{
    EndToolPress();
    m_Loader->Cancel();
    m_Thumbnails.clear();
    m_Drafts->Clear();
    m_ThumbnailBytes = 0;
    m_List->setEnabled(false);
    m_List->RemoveAllCells();
    m_CellUids.clear();
    m_KeyViews.clear();
    m_PendingAdds.clear();
}

void CImagesView::FillCells()
{
    if (!m_Active) {
        m_RefillPending = true;
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool redraw = m_List->SetRedraw(false);
    RunReportingErrorsAndGoOn([&] {
        const SharedStringVector ids = GetImageIds();
        const std::set<std::string> shown(ids->begin(), ids->end());
        for (std::int32_t i = 0; i < m_List->GetCellCount();) {
            const std::string id = GetCellImageId(i);
            if (!shown.contains(id))
                RemoveImageCell(id);
            else
                ++i;
        }
        // The new cells go in in the view's order, so that each one's sorted
        // place is after every cell there: none moves the cells after it.
        // Into an empty view they go in sorted; cells that stayed may have
        // changed places, and are sorted again with them.
        // Each image's key is read once, not once per comparison.
        const bool stayed = m_List->GetCellCount() > 0;
        std::vector<std::pair<std::int64_t, const std::string*>> missing;
        for (const std::string& id : shown)
            if (!HasImageCell(id))
                missing.emplace_back(GetImageOrderKey(id), &id);
        std::stable_sort(missing.begin(), missing.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // Into an empty view the sorted cells go in at the end, in the place
        // a sorted insert would give each.
        for (const auto& entry : missing)
            if (stayed)
                AddImageCell(*entry.second);
            else
                AppendImageCell(*entry.second);
        if (stayed)
            SortCells();
    });
    m_List->SetRedraw(redraw);
    UpdateCellLayout();
    QApplication::restoreOverrideCursor();
}

// --- cells

std::string CImagesView::GetCellImageId(std::int32_t index) const
{
    const auto* id =
        static_cast<const std::string*>(m_List->GetCellItem(OwnerCellRef::Index(index)));
    return id ? *id : std::string();
}

std::uint32_t CImagesView::AddImageCell(const std::string& id)
{
    return PlaceImageCell(id, false);
}

std::uint32_t CImagesView::AppendImageCell(const std::string& id)
{
    return PlaceImageCell(id, true);
}

std::uint32_t CImagesView::PlaceImageCell(const std::string& id, bool atEnd)
{
    if (const auto it = m_CellUids.find(id); it != m_CellUids.end())
        return it->second;
    auto item = std::make_unique<std::string>(id);
    const OwnerCellPos pos =
        atEnd ? m_List->InsertCellAt(OwnerCellRef::Index(m_List->GetCellCount()), item.get())
              : m_List->InsertSorted(item.get());
    // A cell that could not be made (the failure is told) keeps its item
    // here and leaves no entry behind.
    if (pos.uid == 0)
        return 0;
    item.release();
    m_CellUids[id] = pos.uid;
    return pos.uid;
}

bool CImagesView::RemoveImageCell(const std::string& id)
{
    const auto it = m_CellUids.find(id);
    if (it == m_CellUids.end())
        return false;
    const std::uint32_t uid = it->second;
    m_CellUids.erase(it);
    m_KeyViews.erase(id);
    m_List->RemoveCell(OwnerCellRef::Uid(uid));
    return true;
}

bool CImagesView::HasImageCell(const std::string& id) const
{
    return m_CellUids.contains(id);
}

std::uint32_t CImagesView::GetImageCellUid(const std::string& id) const
{
    const auto it = m_CellUids.find(id);
    return it == m_CellUids.end() ? 0 : it->second;
}

void CImagesView::RedrawImageCell(const std::string& id)
{
    if (const std::uint32_t uid = GetImageCellUid(id))
        m_List->InvalidateCell(OwnerCellRef::Uid(uid));
}

void CImagesView::OnCellRemoved(COwnerCellCtl*, void* item)
{
    delete static_cast<std::string*>(item);
}

int CImagesView::OnCompareCells(COwnerCellCtl*, std::int32_t, void* firstItem, std::int32_t,
                                void* secondItem)
{
    return CompareImageOrder(*static_cast<const std::string*>(firstItem),
                             *static_cast<const std::string*>(secondItem));
}

void CImagesView::SortCells()
{
    m_List->SortCells();
}

// --- selection

void CImagesView::SelectCellOnly(std::int32_t index)
{
    m_List->SelectOnly(OwnerCellRef::Index(index), true);
    m_List->EnsureVisible(OwnerCellRef::Index(index));
}

void CImagesView::SelectImage(const std::string& id)
{
    if (const std::uint32_t uid = GetImageCellUid(id))
        SelectCellOnly(m_List->ResolveCell(OwnerCellRef::Uid(uid)));
}

void CImagesView::SelectImages(const SharedStringVector& ids)
{
    if (ids.GetCount() == 1) {
        SelectImage(ids.GetAt(0));
        return;
    }
    m_NotifySelection = false;
    for (std::int32_t i = 0; i < m_List->GetCellCount(); ++i)
        m_List->SetSelected(OwnerCellRef::Index(i), false);
    for (const std::string& id : *ids)
        if (const std::uint32_t uid = GetImageCellUid(id))
            m_List->SetSelected(OwnerCellRef::Uid(uid), true);
    m_NotifySelection = true;
    FireSelectionChange();
}

void CImagesView::SelectAllCells(bool select)
{
    m_NotifySelection = false;
    for (std::int32_t i = 0; i < m_List->GetCellCount(); ++i)
        m_List->SetSelected(OwnerCellRef::Index(i), select);
    m_NotifySelection = true;
    FireSelectionChange();
}

std::vector<std::string> CImagesView::GetSelectedIds() const
{
    std::vector<std::string> ids;
    for (OwnerCellPos pos = m_List->GetFirstSelected(); pos.index != -1;
         pos = m_List->FindSelectedFrom(OwnerCellRef::Index(pos.index + 1)))
        ids.push_back(GetCellImageId(pos.index));
    return ids;
}

void CImagesView::FireSelectionChange()
{
    Doc().FireDocumentEvent(ImageSelectionChangeEvent());
}

void CImagesView::OnSelectionChanged(COwnerCellCtl*, std::int32_t index)
{
    if (m_NotifySelection)
        FireSelectionChange();
    StoreBaseValues(index);
}

void CImagesView::OnImageAdded(const std::string& id, bool select)
{
    if (!IsImageInView(id))
        return;
    if (m_ListPressed) {
        m_PendingAdds.push_back(id);
        m_PendingSelectLast = select;
        return;
    }
    RunReportingErrorsAndGoOn([&] {
        const std::uint32_t uid = AddImageCell(id);
        SortCells();
        if (select)
            SelectCellOnly(m_List->ResolveCell(OwnerCellRef::Uid(uid)));
    });
}

void CImagesView::FlushPendingAdds()
{
    const std::vector<std::string> pending = std::exchange(m_PendingAdds, {});
    for (std::size_t i = 0; i < pending.size(); ++i)
        OnImageAdded(pending[i], i + 1 == pending.size() && m_PendingSelectLast);
    m_PendingSelectLast = false;
}

void CImagesView::OnCellLButtonDown(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                                    std::uint32_t flags, int x, int y)
{
    m_List->setFocus();
    m_DragIndex = -1;
    if ((m_PressModifiers & Qt::AltModifier) && m_Tool != ToolChromaKey) {
        SetTool(ToolChromaKey);
        m_ClickHandled = index >= 0;
        return;
    }
    if (index < 0)
        return;
    m_ListPressed = true;
    COwnerCellCtlOwner::OnCellLButtonDown(control, index, cell, flags, x, y);
    Doc().FireDocumentEvent(ImageClickEvent(GetCellImageId(index)));
    ToolLButtonDown(index, cell, flags, QPoint(x, y));
    if (m_DragEnabled && (m_Tool == ToolNone || m_Tool == ToolClone)) {
        m_DragIndex = index;
        m_DragCell = cell;
        m_DragStart = QPoint(x, y);
    }
}

void CImagesView::OnCellClick(COwnerCellCtl* control, std::uint32_t flags, std::int32_t index)
{
    if (std::exchange(m_ClickHandled, false))
        return;
    const bool selected = m_List->GetSelectionOrder(OwnerCellRef::Index(index)) != 0;
    if (m_Tool == ToolChromaKey && selected)
        return;
    // A press on a selected cell may drag the whole selection: the click
    // takes effect at the release, when no drag began.
    if (m_DragIndex == index && m_Tool == ToolNone && selected) {
        m_DeferredClick = true;
        m_DeferredFlags = flags;
        m_DeferredIndex = index;
        return;
    }
    m_DeferredClick = false;
    COwnerCellCtlOwner::OnCellClick(control, flags, index);
}

void CImagesView::OnCellMouseMove(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                                  std::uint32_t flags, int x, int y)
{
    COwnerCellCtlOwner::OnCellMouseMove(control, index, cell, flags, x, y);
    if (ToolMouseMove(index, cell, flags, QPoint(x, y)))
        return;
    if (m_DragIndex < 0 || !(flags & OMK_LBUTTON))
        return;
    // A flick that leaves the pressed cell before the drag distance is
    // covered drags nothing.
    const bool inside = x >= m_DragCell.left && x < m_DragCell.right && y >= m_DragCell.top &&
                        y < m_DragCell.bottom;
    if (inside &&
        (QPoint(x, y) - m_DragStart).manhattanLength() < QApplication::startDragDistance())
        return;
    m_DragIndex = -1;
    if (!inside)
        return;
    m_DeferredClick = false;
    DragSelectedImages();
}

std::vector<std::string> CImagesView::GetSelectedIdsInSelectionOrder() const
{
    std::vector<std::pair<std::int32_t, std::string>> selected;
    for (OwnerCellPos pos = m_List->GetFirstSelected(); pos.index != -1;
         pos = m_List->FindSelectedFrom(OwnerCellRef::Index(pos.index + 1)))
        selected.emplace_back(m_List->GetSelectionOrder(OwnerCellRef::Index(pos.index)),
                              GetCellImageId(pos.index));
    std::ranges::sort(selected);
    std::vector<std::string> ids;
    for (auto& entry : selected)
        ids.push_back(std::move(entry.second));
    return ids;
}

std::unique_ptr<QMimeData> CImagesView::MakeDragData()
{
    const std::vector<std::string> ids = GetSelectedIdsInSelectionOrder();
    if (ids.empty())
        return nullptr;
    const std::vector<std::uint8_t> block = WriteItemIdTransfer(GetDragSourceId(), ids);
    auto data = std::make_unique<QMimeData>();
    data->setData(kClipboardImageIds,
                  QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size())));
    return data;
}

void CImagesView::OnDragDropped()
{
    for (const std::string& id : GetSelectedIds())
        if (!IsImageInView(id))
            RemoveImageCell(id);
}

void CImagesView::DragSelectedImages()
{
    std::unique_ptr<QMimeData> data = MakeDragData();
    if (!data)
        return;
    OnBeginDragImages();
    auto* drag = new QDrag(m_List);
    drag->setMimeData(data.release());
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction);
    // The release ended the drag, not the press: images added meanwhile
    // get their cells now.
    m_ListPressed = false;
    FlushPendingAdds();
    OnEndDragImages();
    if (done != Qt::IgnoreAction)
        OnDragDropped();
}

void CImagesView::OnCellLButtonUp(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                                  std::uint32_t flags, int x, int y)
{
    COwnerCellCtlOwner::OnCellLButtonUp(control, index, cell, flags, x, y);
    ToolLButtonUp(index, cell, QPoint(x, y));
    m_ListPressed = false;
    m_DragIndex = -1;
    FlushPendingAdds();
    if (std::exchange(m_DeferredClick, false) && index == m_DeferredIndex && index >= 0 &&
        index < m_List->GetCellCount())
        COwnerCellCtlOwner::OnCellClick(control, m_DeferredFlags, index);
}

void CImagesView::OnCellLButtonDblClk(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                                      std::uint32_t flags, int x, int y)
{
    COwnerCellCtlOwner::OnCellLButtonDblClk(control, index, cell, flags, x, y);
    if (index < 0 || ToolLButtonDblClk(index, cell, QPoint(x, y)))
        return;
    if (flags & OMK_CONTROL)
        SelectCellOnly(index);
    Doc().FireDocumentEvent(ImageDblClickEvent(GetCellImageId(index)));
}

void CImagesView::OnCellMouseWheel(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                                   std::uint32_t flags, int delta, int x, int y)
{
    // The crop and chroma-key tools take the wheel for their own steps; the
    // clone tool ignores it.
    if (!ToolMouseWheel(delta) && m_Tool == ToolNone)
        COwnerCellCtlOwner::OnCellMouseWheel(control, index, cell, flags, delta, x, y);
}

bool CImagesView::HandleCellKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (QWidget::mouseGrabber() == m_List || m_ListPressed)
        return false;
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    const bool shift = (modifiers & Qt::ShiftModifier) != 0;
    if (ctrl) {
        if (shift && (key == Qt::Key_Left || key == Qt::Key_Right)) {
            RunCommand(key == Qt::Key_Left ? ID_ROTATE_SLIGHTLY_LEFT : ID_ROTATE_SLIGHTLY_RIGHT);
            return true;
        }
        // With Ctrl the page and arrow keys step the crop and scale of the
        // selected images, not the selection.
        return CropCtrlKey(key);
    }
    if (key == Qt::Key_Insert) {
        if (IsWritable() && !Doc().HasIndexedImages() && HasSelection())
            RunCommand(ID_INSERT_BLANK_IMAGES);
        return true;
    }
    if (key == Qt::Key_Delete) {
        if (IsWritable() && HasSelection())
            RunCommand(ID_REMOVE_IMAGES);
        return true;
    }
    return false;
}

// --- requests

void CImagesView::AnswerSelectionRequest(const ImageSelectionRequestEvent& request) const
{
    request.m_Answered = 1;
    std::vector<std::pair<std::int32_t, std::string>> selected;
    for (OwnerCellPos pos = m_List->GetFirstSelected(); pos.index != -1;
         pos = m_List->FindSelectedFrom(OwnerCellRef::Index(pos.index + 1)))
        selected.emplace_back(m_List->GetSelectionOrder(OwnerCellRef::Index(pos.index)),
                              GetCellImageId(pos.index));
    std::ranges::sort(selected);
    request.m_Kind = selected.empty()       ? ImageSelectionRequestEvent::KindNone
                     : selected.size() == 1 ? ImageSelectionRequestEvent::KindOne
                                            : ImageSelectionRequestEvent::KindSeveral;
    if (selected.size() == 1)
        request.m_Id = selected.front().second;
    if (selected.size() > 1) {
        std::vector<std::string> ids;
        for (const auto& entry : selected)
            ids.push_back(entry.second);
        request.m_Ids = SharedStringVector(std::move(ids));
    }
}

void CImagesView::AnswerSetRequest(const ImageSetRequestEvent& request) const
{
    request.m_Answered = 1;
    std::vector<std::string> ids;
    const std::int32_t count = m_List->GetCellCount();
    const std::int32_t first = m_List->GetFirstSelected().index;
    switch (request.m_Scope) {
    case ImageSetRequestEvent::ScopeAll:
        for (std::int32_t i = 0; i < count; ++i)
            ids.push_back(GetCellImageId(i));
        break;
    case ImageSetRequestEvent::ScopeFromFirstSelected:
        if (first != -1)
            for (std::int32_t i = first; i < count; ++i)
                ids.push_back(GetCellImageId(i));
        break;
    case ImageSetRequestEvent::ScopeSelected:
        ids = GetSelectedIds();
        break;
    case ImageSetRequestEvent::ScopeAfterFirstSelected:
        if (first != -1 && first + 1 < count)
            ids.push_back(GetCellImageId(first + 1));
        break;
    default:
        break;
    }
    request.m_Ids = SharedStringVector(std::move(ids));
}

// --- events

std::int32_t CImagesView::OnEvent(EventSource*, const Event& event)
{
    const auto redraw = [this](const ImageEvent& e) {
        DropThumbnail(e.m_Id);
        // A load under way makes the picture as it was: load it anew.
        if (m_Loader->IsPending(e.m_Id))
            RequestThumbnail(e.m_Id, m_RequestSize);
        RedrawImageCell(e.m_Id);
    };
    if (OnChromaKeyEvent(event))
        return 0;
    Dispatch<FileNewEvent, FileOpenEvent, FileClosingEvent, FileCloseEvent, FileSavingEvent,
             FileSavingAsEvent, ImageAddedEvent, ImageRemovedEvent, ImageReplacedEvent,
             ImageChangedEvent, ImageStatusEvent, ImageCropScaleChangeEvent,
             ImageColorCorrectChangeEvent, ImageChromaKeyChangeEvent, ImageRotationChangeEvent,
             AspectRatiosChangeEvent, PrimatteViewChange, ImageSelectionRequestEvent,
             ImageSetRequestEvent, ImageSelectEvent, PrimaryImageIsFirstChangeEvent, MessageEvent,
             CmdLineParamEvent, BCImageEvent, OptionsChange, IdleTimeEvent>(
        event, [this](const FileNewEvent&) { OnFileOpen(); },
        [this](const FileOpenEvent&) { OnFileOpen(); },
        // No picture is read while the job's file is closed or written.
        [this](const FileClosingEvent&) { m_Loader->Cancel(); },
        [this](const FileCloseEvent&) { OnFileClose(); },
        [this](const FileSavingEvent&) { m_Loader->Suspend(); },
        [this](const FileSavingAsEvent&) { m_Loader->Suspend(); },
        [this](const ImageAddedEvent& e) { OnImageAdded(e.m_Id, e.m_Follow != 0); },
        [this](const ImageRemovedEvent& e) {
            DropThumbnail(e.m_Id, true);
            RemoveImageCell(e.m_Id);
        },
        [&](const ImageReplacedEvent& e) { redraw(e); },
        [&](const ImageChangedEvent& e) { redraw(e); },
        // The status shows in the caption and the tagged mark.
        [this](const ImageStatusEvent& e) { RedrawImageCell(e.m_Id); },
        [this](const ImageCropScaleChangeEvent& e) { RedrawImageCell(e.m_Id); },
        [this](const ImageColorCorrectChangeEvent& e) { ReloadThumbnail(e.m_Id); },
        [&](const ImageChromaKeyChangeEvent& e) { redraw(e); },
        [&](const ImageRotationChangeEvent& e) { redraw(e); },
        [this](const AspectRatiosChangeEvent&) { m_List->Invalidate(); },
        [this](const PrimatteViewChange&) { m_List->Invalidate(); },
        [this](const ImageSelectionRequestEvent& e) { AnswerSelectionRequest(e); },
        [this](const ImageSetRequestEvent& e) { AnswerSetRequest(e); },
        [this](const ImageSelectEvent& e) {
            if (e.m_Kind == ImageSelectEvent::One)
                SelectImage(e.m_Id);
            else if (e.m_Kind == ImageSelectEvent::Several)
                SelectImages(e.m_Ids);
        },
        [this](const PrimaryImageIsFirstChangeEvent&) { FillCells(); },
        [this](const MessageEvent& e) {
            if (HandleBarKey(e.m_Key, e.m_Modifiers))
                e.m_Handled = 1;
        },
        [this](const CmdLineParamEvent& e) { OnCmdLineParam(e.m_Param); },
        [this](const BCImageEvent& e) { OnBarcodeImage(e.m_Text); },
        [this](const OptionsChange&) {
            const bool use = CAppOptions::Instance().m_ImagesCorrectUseChromaKey;
            if (use == m_UseChromaKey)
                return;
            m_UseChromaKey = use;
            if (!use && m_Tool == ToolChromaKey)
                SetTool(ToolNone);
        },
        // A save is over by the next idle time, whether it succeeded or not.
        [this](const IdleTimeEvent&) {
            m_Loader->Resume();
            UpdateViewToolBar();
        });
    return 0;
}

// --- command-line switches and barcodes

void CImagesView::OnCmdLineParam(const std::string& text)
{
    if (text.size() < 3)
        return;
    const std::string head = ToUpper(text.substr(0, 3));
    const std::string rest = text.substr(3);
    if (head == "FIN")
        SelectImageNumbered(Doc().Images(), rest);
    else if (head == "FIT")
        Doc().Images().SelectImagesByFileName(rest);
}

void CImagesView::OnBarcodeImage(const std::string& text)
{
    bool found = false;
    if (!text.empty()) {
        const std::string rest = text.substr(1);
        switch (text[0]) {
        case '/':
            found = Doc().Images().SelectImagesByFileName(rest) > 0 ||
                    SelectImageNumbered(Doc().Images(), rest);
            break;
        case 'F':
        case 'f':
        case 'T':
        case 't':
            found = Doc().Images().SelectImagesByFileName(rest) > 0;
            break;
        case 'N':
        case 'n':
            found = SelectImageNumbered(Doc().Images(), rest);
            break;
        default:
            break;
        }
    }
    if (!found)
        Beep();
}

void CImagesView::Beep()
{
    if (m_Beep)
        m_Beep();
}

void CImagesView::RunCommand(UINT id)
{
    if (m_RunCommand)
        m_RunCommand(id);
}

void CImagesView::ColorStep(std::int32_t what, std::int32_t step)
{
    Doc().FireDocumentEvent(ImageDoColorCorrectEvent(what, step));
}

// --- keys

bool CImagesView::HandleShortcutKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad's keys (its slash and point among them) are none of the
    // table's.
    if (!CAppOptions::Instance().m_ImagesCorrectUseDevice ||
        (modifiers & (Qt::ControlModifier | Qt::KeypadModifier)))
        return false;
    const bool shift = (modifiers & Qt::ShiftModifier) != 0;
    const std::int32_t count = m_List->GetCellCount();
    const std::int32_t first = m_List->GetFirstSelected().index;
    // Without Shift the letters step a colour; with Shift they move and
    // scale the crop.
    struct ColorKey
    {
        int key;
        std::int32_t what;
        std::int32_t step;
    };
    static constexpr ColorKey kColorKeys[] = {{Qt::Key_R, 1, +1}, {Qt::Key_I, 1, -1},
                                              {Qt::Key_G, 2, +1}, {Qt::Key_J, 2, -1},
                                              {Qt::Key_B, 3, +1}, {Qt::Key_K, 3, -1}};
    for (const ColorKey& c : kColorKeys)
        if (c.key == key) {
            if (!shift)
                ColorStep(c.what, c.step);
            else
                CropLetterKey(key);
            return true;
        }
    switch (key) {
    case Qt::Key_A:
        RunCommand(shift ? ID_CROP_APPLY_TO_REST : ID_COLOR_APPLY_TO_REST);
        return true;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        ColorStep(shift ? 5 : 4, +1);
        return true;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        ColorStep(shift ? 5 : 4, -1);
        return true;
    case Qt::Key_U:
        RunCommand(ID_ROTATE_LEFT);
        return true;
    case Qt::Key_W:
        RunCommand(ID_ROTATE_RIGHT);
        return true;
    case Qt::Key_V:
        RunCommand(ID_ROTATE_180);
        return true;
    case Qt::Key_O:
        if (!Doc().IsReadOnly() && !CAppOptions::Instance().m_EditImageEXE.empty() &&
            m_List->GetSelectedCount() == 1)
            RunCommand(ID_EDIT_IMAGE);
        return true;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        RunCommand(shift ? ID_UNTAG_IMAGES : ID_IMAGES_OFF);
        return true;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        RunCommand(shift ? ID_TAG_IMAGES : ID_IMAGES_ON);
        return true;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        if (shift) {
            if (m_List->HasLaterPage())
                m_List->PageDown();
        } else if (first == -1 && count > 0) {
            SelectCellOnly(0);
        } else if (first != -1 && first + 1 < count) {
            SelectCellOnly(first + 1);
        }
        return true;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        if (shift) {
            if (m_List->HasEarlierPage())
                m_List->PageUp();
        } else if (first == -1 && count > 0) {
            SelectCellOnly(count - 1);
        } else if (first > 0) {
            SelectCellOnly(first - 1);
        }
        return true;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        if (m_Tool == ToolNone)
            SetTool(ToolCropScale);
        else if (m_Tool == ToolCropScale)
            SetTool(ToolNone);
        return true;
    case Qt::Key_C:
    case Qt::Key_E:
    case Qt::Key_F:
    case Qt::Key_L:
    case Qt::Key_S:
        return true;
    default:
        return false;
    }
}

bool CImagesView::HandleBarKey(int key, Qt::KeyboardModifiers modifiers)
{
    static constexpr int kDirectionKeys[] = {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End,
                                             Qt::Key_Home,   Qt::Key_Left,     Qt::Key_Up,
                                             Qt::Key_Right,  Qt::Key_Down};
    if (CAppOptions::Instance().m_ImagesCorrectDirectionKeys &&
        std::ranges::find(kDirectionKeys, key) != std::end(kDirectionKeys)) {
        RunCommand(ID_ACTIVATE_IMAGE_WINDOW);
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(m_List, &press);
        return true;
    }
    return HandleShortcutKey(key, modifiers);
}

bool CImagesView::eventFilter(QObject* watched, QEvent* event)
{
    // The cell callbacks' key flags carry no Alt.
    if (watched == m_List &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        m_PressModifiers = static_cast<QMouseEvent*>(event)->modifiers();
    if (watched == m_List && event->type() == QEvent::MouseMove)
        m_MoveModifiers = static_cast<QMouseEvent*>(event)->modifiers();
    if (watched == m_List && event->type() == QEvent::ContextMenu && m_Tool != ToolChromaKey) {
        // The right button has selected the cell under it already.
        m_List->setFocus(Qt::PopupFocusReason);
        ShowContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (watched == m_List && event->type() == QEvent::KeyRelease &&
        !static_cast<QKeyEvent*>(event)->isAutoRepeat())
        ToolKeyUp(static_cast<QKeyEvent*>(event)->key());
    if (watched == m_List && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (ToolKeyDown(key->key(), key->modifiers(), key->isAutoRepeat()))
            return true;
        const CAppOptions& options = CAppOptions::Instance();
        if (options.m_ImagesCorrectUseKbd && (key->modifiers() & Qt::KeypadModifier)) {
            static constexpr int kPadKeys[] = {
                Qt::Key_0,     Qt::Key_1,        Qt::Key_2,     Qt::Key_3,    Qt::Key_4,
                Qt::Key_5,     Qt::Key_6,        Qt::Key_7,     Qt::Key_8,    Qt::Key_9,
                Qt::Key_Slash, Qt::Key_Asterisk, Qt::Key_Minus, Qt::Key_Plus, Qt::Key_Period};
            const auto* pad = std::ranges::find(kPadKeys, key->key());
            if (pad != std::end(kPadKeys)) {
                const std::int32_t binding = options.m_KeyBindings[std::size_t(pad - kPadKeys)];
                if (binding >= 1 && binding <= 12) {
                    ColorStep((binding + 1) / 2, binding % 2 ? +1 : -1);
                    return true;
                }
            }
        }
        if (HandleCellKey(key->key(), key->modifiers()) ||
            HandleShortcutKey(key->key(), key->modifiers()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CImagesView::ShowContextMenu(const QPoint& global)
{
    ui::ShowContextMenu(IDR_IMAGES_VIEW_CONTEXT, ui::CommandRootOf(this, *this), this, global);
}

void CImagesView::keyPressEvent(QKeyEvent* event)
{
    if (!HandleShortcutKey(event->key(), event->modifiers()))
        QWidget::keyPressEvent(event);
}

// --- tools and layout

void CImagesView::SetTool(std::int32_t tool)
{
    if (tool == m_Tool)
        return;
    if (tool == ToolChromaKey && !m_UseChromaKey)
        return;
    EndToolPress();
    m_Tool = tool;
    RecalcLayout();
    m_List->Invalidate();
}

void CImagesView::SetPrimatteView(std::int32_t view)
{
    if (view < 0 || view >= kChromaKeyViewCount)
        return;
    if (view != PrimatteView) {
        m_RightClickViews[std::size_t(view)] = PrimatteView;
        PrimatteView = ChromaKeyView(view);
        FirePrimatteEvent(PrimatteViewChange());
    }
    if (m_Tool != ToolChromaKey)
        SetTool(ToolChromaKey);
}

void CImagesView::RecalcLayout()
{
    LayoutChildren(width(), height());
    UpdateCellLayout();
}

void CImagesView::resizeEvent(QResizeEvent*)
{
    RecalcLayout();
}

void CImagesView::LayoutChildren(int cx, int cy)
{
    if (!m_ToolBar || !m_List || !m_Corner)
        return;
    const int barHeight = m_ToolBar->sizeHint().height();
    m_ToolBar->setGeometry(0, cy - barHeight, cx, barHeight);
    // The chroma-key tool's bar across the top, with the tool only.
    int top = 0;
    if (m_PrimatteBar) {
        m_PrimatteBar->setVisible(m_Tool == ToolChromaKey);
        if (m_Tool == ToolChromaKey) {
            top = m_PrimatteBar->sizeHint().height();
            m_PrimatteBar->setGeometry(0, 0, cx, top);
        }
    }
    m_List->setGeometry(0, top, cx, std::max(0, cy - barHeight - top));
    m_Corner->setGeometry(cx - 16, cy - 16, 11, 11);
    m_Corner->raise();
}

void CImagesView::UpdateCellLayout()
{
    if (!m_List)
        return;
    if (m_Tool == ToolClone) {
        m_List->SetLayout(1, 1);
        return;
    }
    // The counts are held to what fits on the screen, not in the view: a
    // view laid out while small must not cut the grid the user chose.
    const QRect client = m_List->contentsRect();
    const Size most = CCellSizeCtrl().GetMaximum();
    const Size counts = m_Arrange.GetCellCounts(client.width(), client.height(), most.cx, most.cy);
    m_List->SetLayout(counts.cx, counts.cy);
}

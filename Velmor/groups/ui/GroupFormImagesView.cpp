/*
 * Shows the selected groups in a cell control and paints a cell when the control asks: the
 * composed page with its design name, or else the group's photo. SetGroups stores the selection
 * and builds the cells in the same order, so a cell's index is the group's position in
 * m_Groups.ids; painting and RedrawGroup both rely on that. The cells hold no data of their own,
 * so painting looks up the group again by its id. Application events clear the cells, repaint one
 * group or ask for a delayed repaint of the control.
 */
#include "Velmor/groups/ui/GroupFormImagesView.h"

#include "EventDispatch.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/groups/ui/GroupPhoto.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/render/GroupPage.h"
#include "Velmor/render/IcmTransform.h"
#include "Velmor/render/Render.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/document/JobSubjects.h"

#include <QApplication>
#include <QPainter>

#include <memory>

using mzrImage::IBitmap;

namespace {

constexpr COLORREF kFace = 0xC0C0C0;
constexpr COLORREF kLight = 0xFFFFFF;
constexpr COLORREF kShadow = 0x404040;
// A burst of design changes repaints once.
constexpr std::uint32_t kDesignsRedrawDelay = 250;

// A COLORREF keeps red in its low byte, the reverse of QRgb, so the channels are taken out one by
// one: 0x0000FF becomes red, not blue.
QColor ColorOf(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QRect ToQRect(const Rect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

} // namespace

Rect CGroupFormImagesView::Metrics::PageRect(const Rect& cell) const
{
    // With a margin of 10 and a caption of 20, the cell {0, 0, 200, 150} gives the page {10, 10,
    // 190, 130} and the caption {1, 131, 199, 149}. The caption height also serves as the page's
    // bottom margin.
    return {cell.left + margin, cell.top + margin, cell.right - margin, cell.bottom - caption};
}

Rect CGroupFormImagesView::Metrics::CaptionRect(const Rect& cell) const
{
    return {cell.left + 1, cell.bottom - caption + 1, cell.right - 1, cell.bottom - 1};
}

CGroupFormImagesView::CGroupFormImagesView(CTheDocument* document, QWidget* parent)
    : QWidget(parent), CTheDocumentUser(document)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    const int baseY = DialogBaseUnits(QApplication::font()).height();
    // The products are formed before the integer divisions. A base height of 16 gives a margin of
    // 10, a caption of 20 and a font of 14 pixels; the lower limit of 1 is there because Qt
    // refuses a pixel size of zero.
    m_Metrics.margin = baseY * 5 / 8;
    m_Metrics.caption = baseY * 10 / 8;
    m_CaptionFont = QFont(QString::fromUtf8(GetUIFontFace()));
    m_CaptionFont.setPixelSize(std::max(1, 7 * baseY / 8));
    m_CaptionFont.setWeight(QFont::Normal);

    CVelmorEXE* app = CVelmorEXE::Instance();
    m_Cells = new CGroupsCtl(1, 1, OCS_VSCROLL, this, this, -1, app);
    setFocusProxy(m_Cells);
    if (app)
        app->Advise(this);
}

CGroupFormImagesView::~CGroupFormImagesView()
{
    // Unsubscribing comes first because OnEvent uses m_Cells. The control is then deleted here,
    // while this object is still its whole owner; left to ~QWidget, it would outlive the
    // COwnerCellCtlOwner base it was given.
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Unadvise(this);
    delete m_Cells;
    m_Cells = nullptr;
}

void CGroupFormImagesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_Cells->setGeometry(rect());
}

void CGroupFormImagesView::SetGroups(const GroupSelection& groups)
{
    // The ids are replaced before the cells, so a cell painted from now on finds its group in the
    // new selection. Redrawing is held off while the cells are rebuilt.
    m_Groups = groups;
    m_Cells->SetRedraw(false);
    m_Cells->RemoveAllCells();
    for (std::size_t i = 0; i < m_Groups.ids.GetCount(); ++i)
        m_Cells->InsertCellAt(OwnerCellRef::Index(std::int32_t(i)), nullptr);
    m_Cells->SetRedraw(true);
}

void CGroupFormImagesView::ClearGroups()
{
    m_Groups.ids = SharedStringVector();
    m_Cells->RemoveAllCells();
}

void CGroupFormImagesView::RedrawGroup(const std::string& group)
{
    // The search runs to the end, so an id that stands in the selection twice has both its cells
    // repainted; a group that is not selected changes nothing.
    const std::vector<std::string>& ids = *m_Groups.ids;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == group)
            m_Cells->InvalidateCell(OwnerCellRef::Index(std::int32_t(i)));
}

void CGroupFormImagesView::OnCellLButtonDown(COwnerCellCtl* control, std::int32_t index,
                                             const Rect& cell, std::uint32_t flags, int x, int y)
{
    COwnerCellCtlOwner::OnCellLButtonDown(control, index, cell, flags, x, y);
    m_Cells->setFocus(Qt::MouseFocusReason);
}

bool CGroupFormImagesView::OnDrawCell(COwnerCellCtl*, QPainter* painter, std::int32_t index,
                                      const Rect& cell, const Rect&, std::int32_t)
{
    if (cell.IsRectEmpty())
        return true;
    QImage off(cell.Width(), cell.Height(), QImage::Format_RGB32);
    {
        // This painter lives in a block of its own so that it has finished with the image before
        // the image is drawn below. The translation lets the drawing code keep the control's
        // coordinates.
        QPainter dc(&off);
        dc.translate(-cell.left, -cell.top);
        dc.fillRect(ToQRect(cell), ColorOf(kFace));
        DrawGroupEdge(&dc, cell, kLight, kShadow);
        if (index >= 0) {
            try {
                if (std::size_t(index) >= m_Groups.ids.GetCount())
                    return false;
                DrawGroup(&dc, m_Groups.ids.GetAt(std::size_t(index)), cell);
            } catch (...) {
                // A group gone from the job or a page the engine cannot
                // compose leaves the cell as it was.
                return false;
            }
        }
    }
    painter->drawImage(cell.left, cell.top, off);
    return true;
}

void CGroupFormImagesView::DrawGroup(QPainter* dc, const std::string& group, const Rect& cell)
{
    CTheDocument& doc = *GetDocument();
    const Rect area = m_Metrics.PageRect(cell);
    const auto page = std::make_unique<CGroupPage>(&doc, group);
    std::string caption = doc.Subjects().GetGroupFolderPath(group);
    // The design name joins the caption just for a page with content. In the other cases the
    // caption is the folder path alone, and it is drawn even when there is no photo to show.
    if (page->HasContent()) {
        if (!area.IsRectEmpty())
            DrawPagePreview(dc, area, *page, mzrImage::FrameSize(mzrImage::UnitRelative, 1.0, 1.0),
                            0, false, false, nullptr);
        caption += " - " + page->GetDesignName();
    } else if (!page->GetPrimaryImage().empty() &&
               doc.Images().ImageExists(page->GetPrimaryImage())) {
        DrawPrimaryPhoto(dc, page->GetPrimaryImage(), area);
    }
    dc->setFont(m_CaptionFont);
    dc->setPen(Qt::black);
    dc->setBackgroundMode(Qt::TransparentMode);
    dc->drawText(ToQRect(m_Metrics.CaptionRect(cell)), Qt::AlignCenter | Qt::TextSingleLine,
                 QString::fromStdString(caption));
}

void CGroupFormImagesView::DrawPrimaryPhoto(QPainter* dc, const std::string& image,
                                            const Rect& area)
{
    DrawGroupPhoto(dc, *GetDocument(), image, area);
}

std::int32_t CGroupFormImagesView::OnEvent(EventSource*, const Event& event)
{
    Dispatch<FileCloseEvent, GroupChangedEvent, DesignsChange>(
        event, [this](const FileCloseEvent&) { ClearGroups(); },
        [this](const GroupChangedEvent& e) { RedrawGroup(e.m_Group); },
        [this](const DesignsChange&) { m_Cells->InvalidateAfter(kDesignsRedrawDelay); });
    return 0;
}

/*
 * Keeps the image ids of one group and an index into them, and paints the image at that index
 * above the group's folder path. SelectGroup reads the ids and sets the index; the two commands
 * then move the index by one, and the next paint looks the image up through ShownImage. Job events
 * end in the same state: some clear the pane, one reloads the group, and the others just ask for a
 * repaint of the image on show.
 */
#include "Velmor/groups/ui/GroupNamesImageView.h"

#include "EventDispatch.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/groups/ui/GroupPhoto.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/document/JobSubjects.h"

#include <QApplication>
#include <QPainter>

namespace {

constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kShadow = RGB(64, 64, 64);

} // namespace

CGroupNamesImageView::CGroupNamesImageView(CTheDocument* document, QWidget* parent)
    : QWidget(parent), CTheDocumentUser(document)
{
    // paintEvent copies an image of the widget's full size, so Qt need not erase the background
    // first. A paint that left pixels uncovered would show stale contents there.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Sizes scale with the dialog font's base height. At a height of 16 the margin is 3 * 16 / 8 =
    // 6, the caption strip 20, and the font int(14.4) = 14 pixels. The lower bound of 1 is there
    // because Qt refuses a pixel size of zero.
    const int baseY = DialogBaseUnits(QApplication::font()).height();
    m_Margin = 3 * baseY / 8;
    m_Caption = 10 * baseY / 8;
    m_Font = QFont(QString::fromUtf8(GetUIFontFace()));
    m_Font.setPixelSize(std::max(1, int(7.2 * baseY / 8)));
    m_Font.setWeight(QFont::Normal);
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Advise(this);

    OnCommand(ID_NAMES_NEXT_GROUP_IMAGE, [this] {
        // Without images the index is -1 and 0 < 0 fails, so nothing happens; with three images
        // the index stops at 2.
        if (m_Index + 1 < std::int32_t(m_Images.size())) {
            ++m_Index;
            update();
        }
    });
    OnUpdateCommand(ID_NAMES_NEXT_GROUP_IMAGE, [this](ui::CCmdUI& ui) {
        ui.Enable(!m_Images.empty() && m_Index + 1 < std::int32_t(m_Images.size()));
    });
    OnCommand(ID_NAMES_PREVIOUS_GROUP_IMAGE, [this] {
        if (m_Index >= 1) {
            --m_Index;
            update();
        }
    });
    OnUpdateCommand(ID_NAMES_PREVIOUS_GROUP_IMAGE,
                    [this](ui::CCmdUI& ui) { ui.Enable(!m_Images.empty() && m_Index >= 1); });
}

CGroupNamesImageView::~CGroupNamesImageView()
{
    // Undoes the constructor's Advise, so the application object is not left with a pointer to a
    // destroyed view.
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Unadvise(this);
}

void CGroupNamesImageView::SelectGroup(const std::string& group, std::int32_t index)
{
    // group may be m_Group itself, as when a GroupChangedEvent reloads the pane; the assignment
    // then changes nothing and group stays readable below.
    m_Group = group;
    m_Images.clear();
    m_Index = -1;
    if (!group.empty()) {
        const SharedStringVector ids = GetDocument()->GetGroup(group).images.GetImageIds();
        for (std::size_t i = 0; i < ids.GetCount(); ++i)
            m_Images.push_back(ids.GetAt(i));
        // Of three images, index 7 shows the last (2) and -1 the first (0). A group without images
        // keeps -1, for which ShownImage gives an empty id.
        if (!m_Images.empty())
            m_Index = index < 0 ? 0 : std::min(index, std::int32_t(m_Images.size()) - 1);
    }
    update();
}

std::string CGroupNamesImageView::ShownImage() const
{
    return m_Index >= 0 && std::size_t(m_Index) < m_Images.size() ? m_Images[std::size_t(m_Index)]
                                                                  : std::string();
}

Rect CGroupNamesImageView::PhotoArea(const Rect& client) const
{
    // With margin 6 and caption 20, a client of 200 by 150 gives a photo area of 6, 6, 194, 130,
    // and CaptionRect gives 1, 131, 199, 149 beneath it.
    return {client.left + m_Margin, client.top + m_Margin, client.right - m_Margin,
            client.bottom - m_Caption};
}

Rect CGroupNamesImageView::CaptionRect(const Rect& client) const
{
    return {client.left + 1, client.bottom - m_Caption + 1, client.right - 1, client.bottom - 1};
}

void CGroupNamesImageView::paintEvent(QPaintEvent*)
{
    const Rect client{0, 0, width(), height()};
    // At least one pixel each way: a QImage of zero size is null and cannot be painted on. The
    // inner block ends its painter before the image is copied to the widget.
    QImage off(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    {
        QPainter dc(&off);
        dc.fillRect(off.rect(), QColor(GetRValue(kFace), GetGValue(kFace), GetBValue(kFace)));
        DrawGroupEdge(&dc, client, kLight, kShadow);
        try {
            DrawGroupPhoto(&dc, *GetDocument(), ShownImage(), PhotoArea(client));
        } catch (const std::exception&) {
            // An image the engine cannot read leaves the pane empty; the
            // images mode reports it where the image is edited.
        }
        if (!m_Group.empty()) {
            const Rect caption = CaptionRect(client);
            dc.setFont(m_Font);
            dc.setPen(Qt::black);
            dc.setBackgroundMode(Qt::TransparentMode);
            dc.drawText(
                QRect(caption.left, caption.top, caption.Width(), caption.Height()),
                Qt::AlignCenter | Qt::TextSingleLine,
                QString::fromStdString(GetDocument()->Subjects().GetGroupFolderPath(m_Group)));
        }
    }
    QPainter painter(this);
    painter.drawImage(0, 0, off);
}

std::int32_t CGroupNamesImageView::OnEvent(EventSource*, const Event& event)
{
    Dispatch<FileNewEvent, FileOpenEvent, FileCloseEvent, RemoveGroupEvent, GroupChangedEvent,
             ImageChangedEvent, ImageReplacedEvent, ImageRemovedEvent>(
        event, [this](const FileNewEvent&) { Clear(); }, [this](const FileOpenEvent&) { Clear(); },
        [this](const FileCloseEvent&) { Clear(); },
        [this](const RemoveGroupEvent& e) {
            if (e.m_Group == m_Group)
                Clear();
        },
        [this](const GroupChangedEvent& e) {
            if (e.m_Group == m_Group)
                SelectGroup(m_Group, -1);
        },
        [this](const ImageChangedEvent& e) {
            // An empty pane has an empty shown id, so an event with an empty id must not count as
            // a match.
            if (!e.m_Id.empty() && e.m_Id == ShownImage())
                update();
        },
        [this](const ImageReplacedEvent& e) {
            if (!e.m_Id.empty() && e.m_Id == ShownImage())
                update();
        },
        [this](const ImageRemovedEvent& e) {
            if (!e.m_Id.empty() && e.m_Id == ShownImage())
                Clear();
        });
    return 0;
}

/*
 * Lets the user pick one of the job's groups while looking through its images. Choosing a group in
 * the list reaches OnGroupSelected, which copies the group's image ids and makes one cell for
 * each, so a cell's index is also the image's index in m_GroupImages. OnDrawCell paints from that
 * copy. OK needs a group, while a double-click on an image records its index first and then
 * accepts the dialog.
 */
#include "Velmor/groups/ui/GroupImageSelectDlg.h"

#include "Velmor/document/TheDocument.h"
#include "Velmor/groups/ui/GroupPhoto.h"
#include "Velmor/shell/ui/SplashWnd.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr COLORREF kFace = 0xC0C0C0;
constexpr COLORREF kLight = 0xFFFFFF;
constexpr COLORREF kShadow = 0x404040;

} // namespace

CGroupImageSelectDlg::CGroupImageSelectDlg(CTheDocument* document, const std::string& initialGroup,
                                           QWidget* parent)
    : QDialog(parent), m_Document(document)
{
    setWindowTitle(QStringLiteral("Select Group"));
    auto* layout = new QGridLayout(this);
    auto* listLabel = new QLabel(QStringLiteral("&List"), this);
    m_List = new CGroupsListCtl(this, false, this);
    listLabel->setBuddy(m_List);
    auto* imageLabel = new QLabel(QStringLiteral("&Image"), this);
    m_Images = new CImagesCtl(1, 1, OCS_HIDENOSCROLL, this, this, IDC_IMAGE);
    imageLabel->setBuddy(m_Images);
    m_Images->setMinimumSize(240, 180);
    m_List->setMinimumSize(200, 180);
    layout->addWidget(listLabel, 0, 0);
    layout->addWidget(m_List, 1, 0);
    layout->addWidget(imageLabel, 0, 1);
    layout->addWidget(m_Images, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_Ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons, 2, 0, 1, 2);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The list is filled after the image control and the OK button exist, because OnGroupSelected
    // uses both. An initial group that the list cannot select is passed over, and UpdateButtons
    // then sets the controls from whatever group is held.
    m_List->Fill(*m_Document);
    if (!initialGroup.empty() && m_List->SelectGroup(initialGroup))
        OnGroupSelected(initialGroup);
    UpdateButtons();
}

void CGroupImageSelectDlg::UpdateButtons()
{
    m_Images->setEnabled(!m_GroupImages.empty());
    m_Ok->setEnabled(!m_Group.empty());
}

void CGroupImageSelectDlg::OnGroupSelected(const std::string& group)
{
    // An empty id is a valid call: it leaves no images and no cells, and UpdateButtons then
    // disables OK. A group without images disables the image control but can still be chosen.
    m_Group = group;
    m_GroupImages.clear();
    if (!group.empty()) {
        const SharedStringVector ids = m_Document->GetGroup(group).images.GetImageIds();
        for (std::size_t i = 0; i < ids.GetCount(); ++i)
            m_GroupImages.push_back(ids.GetAt(i));
    }
    m_Images->SetRedraw(false);
    m_Images->RemoveAllCells();
    for (std::size_t i = 0; i < m_GroupImages.size(); ++i)
        m_Images->InsertCellAt(OwnerCellRef::Index(std::int32_t(i)), nullptr);
    m_Images->SetRedraw(true);
    UpdateButtons();
}

void CGroupImageSelectDlg::accept()
{
    // The list's double-click comes here directly, past the disabled OK button, so the check for a
    // group is needed here too.
    if (m_Group.empty())
        return;
    QDialog::accept();
}

bool CGroupImageSelectDlg::OnDrawCell(COwnerCellCtl*, QPainter* painter, std::int32_t index,
                                      const Rect& cell, const Rect&, std::int32_t)
{
    if (cell.IsRectEmpty())
        return true;
    QImage off(cell.Width(), cell.Height(), QImage::Format_RGB32);
    {
        QPainter dc(&off);
        dc.translate(-cell.left, -cell.top);
        dc.fillRect(QRect(cell.left, cell.top, cell.Width(), cell.Height()),
                    QColor(GetRValue(kFace), GetGValue(kFace), GetBValue(kFace)));
        DrawGroupEdge(&dc, cell, kLight, kShadow);
        // An index of -1 or one past the images draws the bare frame and still counts as painted.
        if (index >= 0 && std::size_t(index) < m_GroupImages.size()) {
            const QSize base = DialogBaseUnits(QApplication::font());
            // The inset follows the dialog font: a base unit of 8 by 16 gives 5 * 8 / 4 = 10
            // pixels at the sides and 5 * 16 / 8 = 10 at the top and bottom.
            const int dx = 5 * base.width() / 4, dy = 5 * base.height() / 8;
            const Rect inner{cell.left + dx, cell.top + dy, cell.right - dx, cell.bottom - dy};
            try {
                DrawGroupPhoto(&dc, *m_Document, m_GroupImages[std::size_t(index)], inner);
            } catch (const std::exception&) {
                // An image the engine cannot read shows as an empty cell.
            }
        }
    }
    painter->drawImage(cell.left, cell.top, off);
    return true;
}

void CGroupImageSelectDlg::OnCellLButtonDown(COwnerCellCtl* control, std::int32_t index,
                                             const Rect& cell, std::uint32_t flags, int x, int y)
{
    COwnerCellCtlOwner::OnCellLButtonDown(control, index, cell, flags, x, y);
    m_Images->setFocus(Qt::MouseFocusReason);
}

void CGroupImageSelectDlg::OnCellLButtonDblClk(COwnerCellCtl*, std::int32_t, const Rect&,
                                               std::uint32_t, int, int)
{
    // Without images there is no index to record, so the dialog stays open. With images m_Group
    // cannot be empty, so accept() goes through. The index comes from the first visible cell,
    // which in a grid of one by one is the cell on view.
    if (m_GroupImages.empty())
        return;
    m_Image = m_Images->GetFirstVisible();
    accept();
}

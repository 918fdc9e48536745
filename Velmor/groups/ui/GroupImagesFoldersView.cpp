/*
 * Adds group marks and image drops to the folder tree. A mark is the item's check indicator,
 * always set from the document and never toggled by itself; the event filter turns a click on it
 * or the space bar into SwitchGroup, which adds or removes the folder's group. A drop first takes
 * the images out of the group they came from and then puts them into the target folder's group,
 * making that group if needed. Whatever the filter and the event handler do not keep for
 * themselves goes on to the base class.
 */
#include "Velmor/groups/ui/GroupImagesFoldersView.h"

#include "ErrorReporters.h"
#include "EventDispatch.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/subjects/ItemIdTransfer.h"
#include "Velmor/subjects/SubjectsResources.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "Velmor/document/JobSubjects.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <exception>

// While the base constructor runs, virtual calls do not reach this class, so OnFolderItemInserted
// has no part in that first filling. With an open job the tree is therefore filled a second time.
CGroupImagesFoldersView::CGroupImagesFoldersView(CTheDocument* document,
                                                 CGroupImagesFoldersViewOwner* owner,
                                                 QWidget* parent)
    : CDetailsFoldersView(document, owner,
                          FoldersTreeStyle{.unallocated = true,
                                           .expandFolders = false,
                                           .expandForeignAdd = false,
                                           .controlId = IDC_DETAILS_FOLDER_TREE},
                          parent)
{
    // The base filled the tree before the marks could be set.
    if (document && document->IsOpen())
        Fill();
}

// --- group marks -------------------------------------------------------------

void CGroupImagesFoldersView::OnFolderItemInserted(QTreeWidgetItem* item, const std::string& folder)
{
    // The check indicator is the mark; the tree does not toggle it itself.
    item->setData(0, Qt::CheckStateRole,
                  GetDocument()->Subjects().FolderHasGroup(folder) ? Qt::Checked : Qt::Unchecked);
}

bool CGroupImagesFoldersView::HasGroupMark(const QTreeWidgetItem* item)
{
    // An item that was never given a check state yields 0, which is Qt::Unchecked, so it counts as
    // unmarked, as does a null item.
    return item && item->data(0, Qt::CheckStateRole).toInt() == Qt::Checked;
}

void CGroupImagesFoldersView::UpdateGroupMark(const std::string& folder)
{
    // The mark is read from the document again, not flipped, so it does no harm when SwitchGroup
    // and an AddGroupEvent both ask for the same folder.
    if (folder.empty())
        return;
    if (QTreeWidgetItem* item = FindItem(folder)) {
        SetUpdating(true);
        OnFolderItemInserted(item, folder);
        SetUpdating(false);
    }
}

QRect CGroupImagesFoldersView::GroupMarkRect(const QTreeWidgetItem* item) const
{
    // Asks the style where it would put the check indicator of this item, in viewport coordinates
    // like those of the mouse events. Items that stand for no folder get an empty rectangle, which
    // contains no point, so IsOnGroupMark is false for them.
    std::string folder;
    if (!GetItemFolder(item, folder) || folder.empty())
        return {};
    QTreeWidget& tree = const_cast<CGroupImagesFoldersView*>(this)->GetTree();
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    option.rect = tree.visualItemRect(item);
    // The option has to describe the item as it is painted, with indicator and icon, for the style
    // to lay it out alike. The icon size is invalid until someone sets one, hence the 16 by 16 in
    // its place.
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = tree.iconSize().isValid() ? tree.iconSize() : QSize(16, 16);
    return tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree);
}

bool CGroupImagesFoldersView::IsOnGroupMark(const QTreeWidgetItem* item, QPoint point) const
{
    return GroupMarkRect(item).contains(point);
}

std::string CGroupImagesFoldersView::GroupMarkTip(const std::string& folder)
{
    CTheDocument& doc = *GetDocument();
    // The tip tells what a click would do now. The text about names appears under the same
    // condition that makes SwitchGroup ask before removing.
    if (!doc.Subjects().FolderHasGroup(folder))
        return LoadString(IDS_GROUP_MARK_MAKE_TIP);
    const std::string group = doc.Subjects().GetFolderGroup(folder);
    return LoadString(doc.GetGroup(group).names.GetRowCount() > 0 ? IDS_GROUP_MARK_REMOVE_NAMES_TIP
                                                                  : IDS_GROUP_MARK_REMOVE_TIP);
}

void CGroupImagesFoldersView::SwitchGroup(const std::string& folder)
{
    if (folder.empty())
        return;
    CTheDocument& doc = *GetDocument();
    // What the document holds decides between adding and removing, not the mark on show. A group
    // without name rows goes without a question; one with names is removed only after a Yes.
    if (doc.Subjects().FolderHasGroup(folder)) {
        const std::string group = doc.Subjects().GetFolderGroup(folder);
        if (doc.GetGroup(group).names.GetRowCount() > 0) {
            QTreeWidgetItem* item = FindItem(folder);
            if (item && GetTree().currentItem() != item)
                GetTree().setCurrentItem(item);
            // The message box takes the focus, so it is given back before the answer is looked at,
            // for Yes and No alike.
            QWidget* focus = QApplication::focusWidget();
            const int answer = AfxMessageBox(IDS_CONFIRM_DELETE_GROUP, MB_YESNO);
            if (focus)
                focus->setFocus();
            if (answer != IDYES)
                return;
        }
        doc.RemoveGroup(group);
    } else {
        doc.AddGroup(folder, GetGroupCopiesDefaults(), GroupImages());
    }
    // This class's own event handling updates the mark on AddGroupEvent alone; this call covers
    // the removal as well.
    UpdateGroupMark(folder);
    // A selected folder's new group is shown at once.
    if (QTreeWidgetItem* item = FindItem(folder); item && item->isSelected())
        OnSelectionChanged();
}

bool CGroupImagesFoldersView::eventFilter(QObject* watched, QEvent* event)
{
    // Key presses arrive at the tree itself, mouse and tooltip events at its viewport, so the two
    // are told apart by the watched object.
    QTreeWidget& tree = GetTree();
    std::string folder;
    if (watched == &tree && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // The current item can be unselected, and then the key switches nothing. The space bar is
        // consumed in either case, so the tree does not act on it.
        if (GetItemFolder(tree.currentItem(), folder) && !folder.empty() &&
            tree.currentItem()->isSelected())
            SwitchGroup(folder);
        return true;
    }
    if (watched == tree.viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            QTreeWidgetItem* item = tree.itemAt(at);
            // Every new press starts afresh, so a press on the mark whose release never arrived
            // does not swallow later events.
            m_MarkPressed = false;
            // A click on the mark switches the group; it neither selects nor
            // starts a folder drag. The second press of a double-click
            // switches nothing more.
            if (mouse->button() == Qt::LeftButton && IsOnGroupMark(item, at) &&
                GetItemFolder(item, folder)) {
                // Set before SwitchGroup, which may open a message box and let other events in. A
                // double-click arrives as press, release, double-click, release: the first press
                // switches the group, and the third event sets the flag again just so that the
                // last release is swallowed too.
                m_MarkPressed = true;
                if (event->type() == QEvent::MouseButtonPress)
                    SwitchGroup(folder);
                return true;
            }
            break;
        }
        // The moves and the release of a press on the mark are the mark's
        // too: the tree would take them for a drag selection or a click on
        // the item it last saw pressed.
        case QEvent::MouseMove:
            // Moves without the left button pass through, so hovering works as usual even if the
            // flag is still set.
            if (m_MarkPressed && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton))
                return true;
            break;
        case QEvent::MouseButtonRelease:
            if (m_MarkPressed && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                m_MarkPressed = false;
                return true;
            }
            break;
        case QEvent::ToolTip: {
            auto* help = static_cast<QHelpEvent*>(event);
            QTreeWidgetItem* item = tree.itemAt(help->pos());
            const QRect mark = GroupMarkRect(item);
            if (mark.contains(help->pos()) && GetItemFolder(item, folder)) {
                // Given the mark's rectangle, Qt hides the tip as soon as the mouse leaves the
                // mark.
                QToolTip::showText(help->globalPos(), QString::fromStdString(GroupMarkTip(folder)),
                                   tree.viewport(), mark);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return CDetailsFoldersView::eventFilter(watched, event);
}

// --- image drops -------------------------------------------------------------

bool CGroupImagesFoldersView::DropImages(const QByteArray& block, const QTreeWidgetItem* target)
{
    // Works in two steps, removal from the source group and then addition to the target, each
    // stored by its own call to the document. The result is false only after an exception; a drop
    // that changes nothing still returns true.
    CTheDocument& doc = *GetDocument();
    // Only a folder item is a target: "All", "Unallocated", "Folders" and
    // empty space only take the images out of the group they come from.
    std::string targetFolder;
    if (!GetItemFolder(target, targetFolder))
        targetFolder.clear();
    try {
        const ItemIdTransfer dropped =
            ReadItemIdTransfer(block.constData(), std::size_t(block.size()));
        if (!dropped.source.empty()) {
            // Images dropped on the folder of their own group stay as they are. Without this test
            // they would be taken out and put back at the front, without the rest of their
            // entries.
            if (doc.Subjects().GetGroupFolder(dropped.source) == targetFolder)
                return true;
            // The edits go to a local GroupImages, and the document learns of them through
            // SetGroupImages. Each id is searched for anew, since an erase invalidates iterators,
            // and one matching entry is removed per id; ids no longer in the group are passed
            // over, and if none matched the document is not called.
            GroupImages images = doc.GetGroup(dropped.source).images;
            bool removed = false;
            for (const std::string& id : dropped.ids) {
                std::vector<GroupImageEntry>& entries = images.MakeUnique();
                const auto it = std::ranges::find_if(
                    entries, [&](const GroupImageEntry& entry) { return entry.image == id; });
                if (it != entries.end()) {
                    entries.erase(it);
                    removed = true;
                }
            }
            if (removed)
                doc.SetGroupImages(dropped.source, images);
        }
        if (targetFolder.empty())
            return true;
        // New entries carry the image id alone; what the source group kept in the other two fields
        // does not come along. They are added ahead of the present ones: c and d dropped on a
        // group holding a and b are added in the order c, d, a, b.
        GroupImages images;
        for (const std::string& id : dropped.ids)
            images.Add(GroupImageEntry{CObjectID(id), {}, {}});
        if (doc.Subjects().FolderHasGroup(targetFolder)) {
            const std::string group = doc.Subjects().GetFolderGroup(targetFolder);
            for (const GroupImageEntry& entry : doc.GetGroup(group).images.GetEntries())
                images.Add(entry);
            doc.SetGroupImages(group, images);
        } else {
            doc.AddGroup(targetFolder, GetGroupCopiesDefaults(), images);
        }
    } catch (...) {
        // The drop ends here; what it changed before stays.
        ReportException(std::current_exception());
        return false;
    }
    return true;
}

DROPEFFECT CGroupImagesFoldersView::OnDragOver(QObject*, const QMimeData* data, DWORD, Point point)
{
    // The ids name pictures of this program's job: those another program
    // (another copy of this one) drags name its own job's.
    if (!data || !data->hasFormat(kClipboardImageIds) || !IsDragFromThisProgram()) {
        SetDropHighlight(nullptr);
        return DROPEFFECT_NONE;
    }
    // Over empty space there is no item, so the highlight goes away, yet the move is still
    // offered: such a drop takes the images out of their group.
    QTreeWidgetItem* item = GetTree().itemAt(QPoint(point.x, point.y));
    // Over "All" the images would land in no group: "Unallocated" shows it.
    SetDropHighlight(item && item == GetAllItem() ? GetUnallocatedItem() : item);
    return DROPEFFECT_MOVE;
}

bool CGroupImagesFoldersView::OnDrop(QObject*, const QMimeData* data, DROPEFFECT, Point point)
{
    // The highlight is cleared before any test, so a refused drop leaves none behind. A drop on
    // "All" passes that item itself, which DropImages treats as no folder, in line with the
    // highlight shown on "Unallocated".
    SetDropHighlight(nullptr);
    if (!data || !data->hasFormat(kClipboardImageIds) || !IsDragFromThisProgram())
        return false;
    return DropImages(data->data(kClipboardImageIds), GetTree().itemAt(QPoint(point.x, point.y)));
}

// --- events ------------------------------------------------------------------

std::int32_t CGroupImagesFoldersView::OnEvent(EventSource* source, const Event& event)
{
    // DropImages does not touch the marks; when it makes a group, the new mark comes from this
    // event. The base class sees the event too, and its result is the one returned.
    Dispatch<AddGroupEvent>(event, [this](const AddGroupEvent& e) { UpdateGroupMark(e.m_Folder); });
    return CDetailsFoldersView::OnEvent(source, event);
}

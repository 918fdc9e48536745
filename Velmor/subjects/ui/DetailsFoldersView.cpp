/*
 * Shows the document's folders as a tree below fixed top rows and tells the owner which row is
 * chosen. Two maps tie folder ids to tree items and must change together with the tree. Edits go
 * to the document first: a command, label edit or folder drag calls Subjects(), and the tree
 * follows when the resulting event reaches OnEvent. Three flags keep the tree's own signals from
 * being taken for the user's: m_Updating for text the code sets, m_Clearing while items go or the
 * selection is emptied, and m_NewFolder while a new folder is being made.
 */
#include "Velmor/subjects/ui/DetailsFoldersView.h"

#include "Archive.h"
#include "ErrorReporters.h"
#include "EventDispatch.h"
#include "TypedText.h"
#include "Velmor/controls/EditorKeys.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/subjects/ItemIdTransfer.h"
#include "Velmor/subjects/SubjectsResources.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "TextCollate.h"
#include "platform/ui/MessageBox.h"
#include "Velmor/document/JobSubjects.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

namespace {

// The tree's pictures, 16 x 15: 0 unused, 1 "Folders", 2 a folder, 4 "All",
// 5 an open (selected) folder.
QIcon TreeIcon(int index)
{
    // An index without a drawing below leaves the pixmap transparent, so the row still keeps the
    // icon's width.
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(64, 64, 64));
    switch (index) {
    case 1:
        p.setBrush(QColor(230, 190, 90));
        p.drawRect(1, 4, 13, 9);
        p.drawRect(3, 2, 13, 9);
        break;
    case 2:
    case 5:
        p.setBrush(index == 5 ? QColor(255, 230, 140) : QColor(230, 190, 90));
        p.drawRect(1, 3, 5, 2);
        p.drawRect(1, 4, 14, 9);
        break;
    case 4:
        p.setBrush(QColor(120, 160, 220));
        p.drawEllipse(2, 1, 11, 12);
        break;
    default:
        break;
    }
    return QIcon(pixmap);
}

constexpr int kFolderRole = Qt::UserRole + 1;

QPoint ToQPoint(Point point)
{
    return QPoint(point.x, point.y);
}

} // namespace

CDetailsFoldersView::CDetailsFoldersView(CTheDocument* document, CDetailsFoldersViewOwner* owner,
                                         QWidget* parent)
    : CDetailsFoldersView(document, owner, FoldersTreeStyle{.controlId = IDC_DETAILS_FOLDER_TREE},
                          parent)
{
}

CDetailsFoldersView::CDetailsFoldersView(CTheDocument* document, CDetailsFoldersViewOwner* owner,
                                         const FoldersTreeStyle& style, QWidget* parent)
    : QWidget(parent), CTheDocumentUser(document), m_Owner(owner), m_Style(style)
{
    // The signals are connected before the first Fill, so Fill and Clear have to mute the handlers
    // themselves. With no open document the tree stays empty until FileNewEvent or FileOpenEvent
    // fills it.
    m_Tree = new QTreeWidget(this);
    m_Tree->setObjectName(QString::number(style.controlId));
    m_Tree->setHeaderHidden(true);
    m_Tree->setColumnCount(1);
    m_Tree->setRootIsDecorated(true);
    m_Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_Tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // A folder's name, while edited, takes its keys before the mode's.
    ClaimItemEditorKeys(*m_Tree);
    // Qt's own drag and drop is off because the view does both kinds itself: folders are dragged
    // by eventFilter with a mouse grab, and subjects arrive through OnDragOver and OnDrop.
    m_Tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_Tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_Tree->viewport()->installEventFilter(this);
    m_Tree->installEventFilter(this);
    Register(m_Tree->viewport());

    QObject::connect(m_Tree, &QTreeWidget::itemSelectionChanged, this,
                     [this] { OnSelectionChanged(); });
    QObject::connect(m_Tree, &QTreeWidget::itemChanged, this,
                     [this](QTreeWidgetItem* item, int) { OnItemRenamed(item); });
    QObject::connect(m_Tree->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
                     [this] { OnEditorClosed(); });

    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Advise(this);
    BuildCommandMap();
    if (document && document->IsOpen())
        Fill();
}

CDetailsFoldersView::~CDetailsFoldersView()
{
    // The tree is a child widget and is destroyed by the base class, after this body and after
    // this class's members. Events and filters are therefore cut here, and a null owner makes
    // OnSelectionChanged return at once.
    UnadviseAll();
    m_Tree->viewport()->removeEventFilter(this);
    m_Tree->removeEventFilter(this);
    m_Owner = nullptr;
}

void CDetailsFoldersView::BuildCommandMap()
{
    OnCommand(ID_FOLDER_NEW, [this] { OnNewFolder(); });
    OnUpdateCommand(ID_FOLDER_NEW, [this](ui::CCmdUI& ui) { ui.Enable(GetDocument()->IsOpen()); });
    OnCommand(ID_RENAME, [this] { OnRename(); });
    // The "Folders" root is in the map under the empty id, so finding an id is not enough: an
    // empty one means the root, which can be neither renamed nor deleted.
    OnUpdateCommand(ID_RENAME, [this](ui::CCmdUI& ui) {
        std::string folder;
        ui.Enable(GetItemFolder(m_Tree->currentItem(), folder) && !folder.empty());
    });
    // The command acts only while the tree itself has the focus. While a name is being edited the
    // focus is in the editor, and Delete must not remove the folder then.
    OnCommand(ID_DELETE, [this] {
        if (m_Tree->hasFocus())
            OnDeleteFolder();
    });
    OnUpdateCommand(ID_DELETE, [this](ui::CCmdUI& ui) {
        std::string folder;
        ui.Enable(m_Tree->hasFocus() && GetItemFolder(m_Tree->currentItem(), folder) &&
                  !folder.empty());
    });
}

// --- items -------------------------------------------------------------------

bool CDetailsFoldersView::GetItemFolder(const QTreeWidgetItem* item, std::string& folder) const
{
    // Fails for null and for the rows that stand for no folder, "All" and the unallocated row, and
    // then leaves the output untouched. The "Folders" root succeeds with an empty id, so callers
    // that need a real folder also test for empty.
    const auto it = m_ItemFolders.find(item);
    if (!item || it == m_ItemFolders.end())
        return false;
    folder = it->second;
    return true;
}

QTreeWidgetItem* CDetailsFoldersView::FindItem(const std::string& folder) const
{
    const auto it = m_Items.find(folder);
    return it == m_Items.end() ? nullptr : it->second;
}

bool CDetailsFoldersView::IsAllSelected() const
{
    // Current and selected can differ: the start of a folder drag clears the selection but leaves
    // the current item, so both are tested.
    return m_All && m_Tree->currentItem() == m_All && m_All->isSelected();
}

void CDetailsFoldersView::SelectAll()
{
    if (m_All)
        m_Tree->setCurrentItem(m_All);
}

void CDetailsFoldersView::SelectFolder(const std::string& folder)
{
    // A folder without an item changes nothing. Otherwise the new selection runs through
    // OnSelectionChanged, so the owner is told just as after a click, unless a flag mutes it.
    if (QTreeWidgetItem* item = FindItem(folder))
        m_Tree->setCurrentItem(item);
}

QTreeWidgetItem* CDetailsFoldersView::InsertFolderItem(const std::string& folder,
                                                       QTreeWidgetItem* parent)
{
    const QString name = QString::fromStdString(GetDocument()->Subjects().GetFolderName(folder));
    // Alphabetical among its siblings, in the user's order without case:
    // before the first that sorts after it. Siblings in order are searched
    // by halves; a rename may have left them out of order, and then they are
    // searched one by one.
    const auto after = [&](int i) { return CollateNoCase(parent->child(i)->text(0), name) > 0; };
    // The result is the index of the first sibling that sorts after the name, or the child count
    // if there is none. With Alpha, Beta, Delta and a new "beta", the search tries 1 (not after,
    // index 2), then 2 (after, end 2), and inserts at 2: equal names go behind those already
    // there.
    int index = 0;
    // Halving relies on the siblings being sorted. Once a parent is in m_UnorderedParents it stays
    // there until its item is forgotten or the tree is cleared, so code that changes an item's
    // text in place must add the parent to the set.
    if (m_UnorderedParents.count(parent) != 0) {
        while (index < parent->childCount() && !after(index))
            ++index;
    } else {
        for (int end = parent->childCount(); index < end;) {
            const int middle = index + (end - index) / 2;
            if (after(middle))
                end = middle;
            else
                index = middle + 1;
        }
    }
    auto* item = new QTreeWidgetItem();
    // The flag stays up until after OnFolderItemInserted, so whatever that hook changes on the
    // item is not taken for a rename by the user.
    m_Updating = true;
    item->setText(0, name);
    item->setData(0, kFolderRole, QString::fromStdString(folder));
    item->setIcon(0, TreeIcon(2));
    // A mark a derived tree shows is its own to switch: the tree never
    // toggles a check state by itself.
    item->setFlags((item->flags() | Qt::ItemIsEditable) & ~Qt::ItemIsUserCheckable);
    parent->insertChild(index, item);
    // Both maps are filled before the hook runs, so the item can already be looked up in either
    // direction from there.
    m_Items[folder] = item;
    m_ItemFolders[item] = folder;
    OnFolderItemInserted(item, folder);
    m_Updating = false;
    return item;
}

void CDetailsFoldersView::AddChildren(const std::string& folder, QTreeWidgetItem* parentItem)
{
    // Inserts depth first. Each child is registered by InsertFolderItem before its own children
    // are read, so a link back to a folder already shown ends the recursion instead of looping.
    const SharedStringVector children = GetDocument()->Subjects().GetChildFolders(folder);
    for (std::size_t i = 0; i < children.GetCount(); ++i) {
        const std::string& child = children.GetAt(i);
        // A damaged tree that links a folder twice shows it once.
        if (FindItem(child))
            continue;
        AddChildren(child, InsertFolderItem(child, parentItem));
    }
}

void CDetailsFoldersView::ForgetItems(QTreeWidgetItem* item)
{
    // Must run before an item is deleted, because deleting a tree item deletes its children too.
    // The whole branch leaves the maps here, and the pointers kept for reselecting, highlighting
    // and dragging are dropped if they point into it; otherwise they would dangle.
    for (int i = 0; i < item->childCount(); ++i)
        ForgetItems(item->child(i));
    const auto it = m_ItemFolders.find(item);
    if (it != m_ItemFolders.end()) {
        // The id is read from the second map's entry, so that entry has to be erased last.
        m_Items.erase(it->second);
        m_ItemFolders.erase(it);
    }
    m_UnorderedParents.erase(item);
    if (m_Reselect == item)
        m_Reselect = nullptr;
    if (m_DropHighlight == item)
        m_DropHighlight = nullptr;
    if (m_DragItem == item) {
        m_DragItem = nullptr;
        m_Dragging = false;
    }
}

void CDetailsFoldersView::Fill()
{
    // Rebuilds from nothing: the fixed rows first, then the folders below the root. It ends with
    // no row selected and without telling the owner.
    Clear();
    m_Tree->setUpdatesEnabled(false);
    m_Updating = true;
    m_All =
        new QTreeWidgetItem(m_Tree, QStringList(QString::fromStdString(LoadString(IDS_TREE_ALL))));
    m_All->setIcon(0, TreeIcon(4));
    // The row exists only if the style asks for it. Otherwise m_Unallocated stays null, and code
    // comparing against it must not let a null item match.
    if (m_Style.unallocated) {
        m_Unallocated = new QTreeWidgetItem(
            m_Tree, QStringList(QString::fromStdString(LoadString(IDS_TREE_UNALLOCATED))));
        m_Unallocated->setIcon(0, TreeIcon(4));
    }
    m_Folders = new QTreeWidgetItem(
        m_Tree, QStringList(QString::fromStdString(LoadString(IDS_TREE_FOLDERS))));
    m_Folders->setIcon(0, TreeIcon(1));
    m_Updating = false;
    // The root is registered under the empty id before the children are added. A folder whose
    // parent id is empty then finds this item like any other parent.
    m_Items[""] = m_Folders;
    m_ItemFolders[m_Folders] = "";
    AddChildren("", m_Folders);
    m_Folders->setExpanded(m_Style.expandFolders);
    m_Tree->setUpdatesEnabled(true);
    // Muted, because leaving nothing selected is part of the filling and not a choice by the user.
    m_Clearing = true;
    m_Tree->clearSelection();
    m_Tree->setCurrentItem(nullptr);
    m_Clearing = false;
}

void CDetailsFoldersView::Clear()
{
    // The maps and kept pointers are emptied before the tree deletes its items, and the flag mutes
    // the selection changes that the deletion can cause.
    m_Clearing = true;
    m_Items.clear();
    m_ItemFolders.clear();
    m_UnorderedParents.clear();
    m_All = m_Folders = m_Unallocated = m_Reselect = m_DropHighlight = m_DragItem = nullptr;
    m_Dragging = false;
    m_Tree->setUpdatesEnabled(false);
    m_Tree->clear();
    m_Tree->setUpdatesEnabled(true);
    m_Clearing = false;
}

// --- selection and label edits ----------------------------------------------

void CDetailsFoldersView::OnSelectionChanged()
{
    // While a new folder is being made its item becomes current just to be named, so the owner is
    // not told yet; OnEditorClosed settles what is shown afterwards.
    if (!m_Owner || m_NewFolder || m_Clearing)
        return;
    const QList<QTreeWidgetItem*> selected = m_Tree->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* item = selected.front();
    std::string folder;
    // The fixed rows are compared before the map is asked. The root is in the map too, and would
    // otherwise be reported as a folder with an empty id.
    if (item == m_All)
        m_Owner->OnShowAllSubjects();
    else if (item && item == m_Unallocated)
        m_Owner->OnShowUnallocatedSubjects();
    else if (item == m_Folders)
        m_Owner->OnShowFoldersRoot();
    else if (GetItemFolder(item, folder))
        m_Owner->OnShowFolder(folder);
}

void CDetailsFoldersView::OnItemRenamed(QTreeWidgetItem* item)
{
    if (m_Updating || m_Clearing)
        return;
    // Edited in place, the item keeps its place whatever its text.
    if (item->parent())
        m_UnorderedParents.insert(item->parent());
    std::string folder;
    if (!GetItemFolder(item, folder) || folder.empty())
        return;
    // The folder takes the name as typing enters it; the item shows what it took.
    const std::string name = TextAsTyped(item->text(0).toStdString(), false);
    // A changed name goes to the document, and the RenameFolderEvent handler then writes the
    // stored name back to the item. If the name comes out the same but the typed text differs, the
    // item's text is put right here, under m_Updating so that this does not count as another edit.
    if (name != GetDocument()->Subjects().GetFolderName(folder)) {
        GetDocument()->Subjects().RenameFolder(folder, name);
    } else if (item->text(0).toStdString() != name) {
        m_Updating = true;
        item->setText(0, QString::fromStdString(name));
        m_Updating = false;
    }
}

void CDetailsFoldersView::OnEditorClosed()
{
    // Runs after any label edit, so the flag is taken and reset in one step. If a row was current
    // before the new folder was made, the selection returns to it; if none was, the new folder
    // stays chosen and the owner is told now, since that was muted earlier.
    const bool named = std::exchange(m_NamingNewFolder, false);
    if (QTreeWidgetItem* item = m_Reselect) {
        m_Reselect = nullptr;
        m_Tree->setCurrentItem(item);
    } else if (named) {
        // Nothing was chosen before the new folder, which stays chosen: the
        // panes show it as they show any folder chosen in the tree.
        OnSelectionChanged();
    }
}

// --- commands ----------------------------------------------------------------

void CDetailsFoldersView::OnNewFolder()
{
    CTheDocument* document = GetDocument();
    if (!document->IsOpen())
        return;
    QTreeWidgetItem* current = m_Tree->currentItem();
    std::string parent;
    // On a row without a folder, or with no current row, the new folder goes to the top level.
    if (!GetItemFolder(current, parent))
        parent.clear();
    // These are set before NewFolder because its AddFolderEvent is handled during the call:
    // m_NewFolder makes that handler select the item and open its name for editing.
    // m_NamingNewFolder lasts longer, until the editor closes.
    m_Reselect = current;
    m_NamingNewFolder = true;
    m_NewFolder = true;
    try {
        document->Subjects().NewFolder(parent, {}, DetailValues());
    } catch (...) {
        m_NewFolder = false;
        m_NamingNewFolder = false;
        throw;
    }
    m_NewFolder = false;
}

void CDetailsFoldersView::OnRename()
{
    std::string folder;
    QTreeWidgetItem* item = m_Tree->currentItem();
    if (GetItemFolder(item, folder) && !folder.empty())
        m_Tree->editItem(item, 0);
}

void CDetailsFoldersView::OnDeleteFolder()
{
    std::string folder;
    if (!GetItemFolder(m_Tree->currentItem(), folder) || folder.empty())
        return;
    if (AfxMessageBox(IDS_CONFIRM_DELETE_FOLDER, MB_YESNO) != IDYES)
        return;
    // The selection is emptied before the folder goes, muted so the owner gets no call for it. The
    // id was copied beforehand, so it does not depend on the current item.
    m_Clearing = true;
    m_Tree->clearSelection();
    m_Tree->setCurrentItem(nullptr);
    m_Clearing = false;
    GetDocument()->Subjects().RemoveFolder(folder);
}

// --- folder drags --------------------------------------------------------------

void CDetailsFoldersView::DropFolder(const std::string& folder, const QTreeWidgetItem* target)
{
    CTheDocument* document = GetDocument();
    std::string parent;
    if (!GetItemFolder(target, parent))
        parent.clear(); // "All" or empty space: the top level
    // Dropping a folder on itself or on the parent it already has does nothing, without a beep.
    // The beep is for a real move that CanMoveFolder refuses.
    if (parent != document->Subjects().GetParentFolder(folder) && parent != folder) {
        if (document->Subjects().CanMoveFolder(folder, parent))
            document->Subjects().MoveFolder(folder, parent);
        else
            QApplication::beep();
    }
    // The item is looked up again by id, because a move deletes the old item and builds a new one.
    if (QTreeWidgetItem* item = FindItem(folder))
        m_Tree->setCurrentItem(item);
    m_Tree->setFocus();
}

void CDetailsFoldersView::SetDropHighlight(QTreeWidgetItem* item)
{
    // At most one item is highlighted: the former one gets its plain background back before the
    // new one is coloured. Null just removes the highlight.
    if (m_DropHighlight == item)
        return;
    if (m_DropHighlight)
        m_DropHighlight->setBackground(0, QBrush());
    m_DropHighlight = item;
    if (item)
        item->setBackground(0, m_Tree->palette().highlight().color().lighter(150));
}

QTreeWidgetItem* CDetailsFoldersView::FolderItemAt(Point point) const
{
    QTreeWidgetItem* item = m_Tree->itemAt(ToQPoint(point));
    std::string folder;
    return GetItemFolder(item, folder) ? item : nullptr;
}

void CDetailsFoldersView::EndFolderDrag(bool drop, Point point)
{
    // The drag state is copied and cleared first, so the view is already out of the drag when the
    // drop changes the document and the tree. The mouse is released on each path, even if there
    // turns out to be nothing to drop.
    QTreeWidgetItem* dragged = m_DragItem;
    const bool dragging = m_Dragging;
    m_DragItem = nullptr;
    m_Dragging = false;
    SetDropHighlight(nullptr);
    m_Tree->viewport()->releaseMouse();
    m_Tree->viewport()->unsetCursor();
    if (!dragging || !dragged)
        return;
    std::string folder;
    if (!GetItemFolder(dragged, folder))
        return;
    // FolderItemAt gives null over "All" or empty space, which DropFolder takes as the top level.
    // A cancelled drag selects the dragged folder again, since the start of the drag cleared the
    // selection.
    if (drop)
        DropFolder(folder, FolderItemAt(point));
    else
        m_Tree->setCurrentItem(dragged);
}

bool CDetailsFoldersView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_Tree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && m_Dragging) {
            EndFolderDrag(false, {});
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            OnDeleteFolder();
            return true;
        }
        return false;
    }
    if (watched != m_Tree->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        std::string folder;
        QTreeWidgetItem* item = m_Tree->itemAt(mouse->position().toPoint());
        // A press only notes a possible drag. The event is passed on, so the tree still selects
        // and expands as usual; the root has an empty id and cannot be dragged.
        if (mouse->button() == Qt::LeftButton && GetItemFolder(item, folder) && !folder.empty()) {
            m_DragItem = item;
            m_DragStart = mouse->position().toPoint();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // The drag begins once the pointer has moved Qt's start distance, counted as horizontal
        // plus vertical movement, so a slightly shaky click stays a click.
        if (m_DragItem && !m_Dragging && (mouse->buttons() & Qt::LeftButton) &&
            (at - m_DragStart).manhattanLength() >= QApplication::startDragDistance()) {
            m_Dragging = true;
            m_Tree->clearSelection();
            // With the mouse grabbed, moves and the release arrive here even outside the tree. The
            // focus is set so that Escape reaches the key branch above.
            m_Tree->viewport()->grabMouse(Qt::DragMoveCursor);
            m_Tree->setFocus();
        }
        if (!m_Dragging)
            return false;
        SetDropHighlight(FolderItemAt(Point{at.x(), at.y()}));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_Dragging) {
            m_DragItem = nullptr;
            return false;
        }
        const QPoint at = mouse->position().toPoint();
        EndFolderDrag(true, Point{at.x(), at.y()});
        return true;
    }
    default:
        return false;
    }
}

// --- subject drops -----------------------------------------------------------

bool CDetailsFoldersView::DropSubjects(const QByteArray& block, DROPEFFECT effect,
                                       const QTreeWidgetItem* target)
{
    CTheDocument* document = GetDocument();
    // No item, "All" and "Folders" mean no target folder.
    std::string targetFolder;
    // A row that is neither "All" nor "Folders" and has no folder, such as the unallocated one,
    // refuses the drop before anything is read.
    if (target && target != m_All && target != m_Folders && !GetItemFolder(target, targetFolder))
        return false;
    const bool hasTarget = !targetFolder.empty();
    std::string source;
    bool sameFolder = false;
    try {
        ReadItemIdTransfer(
            block.constData(), std::size_t(block.size()),
            [&](const std::string& from) {
                source = from;
                // Two empty ids also count as the same folder: subjects with no source folder,
                // dropped where there is no target, are refused.
                sameFolder = from == targetFolder;
                return !sameFolder;
            },
            [&](const std::string& subject) {
                // The home folder as it was before this drop changed anything.
                const std::string home = document->Subjects().GetSubjectHomeFolder(subject);
                // Link is tested first, then copy, then move, and one branch runs per subject.
                // Link without a target removes all the subject's relationships; copy without a
                // target does nothing.
                if (effect & DROPEFFECT_LINK) {
                    if (!hasTarget)
                        document->Subjects().RemoveAllRelationships(subject);
                    else if (home != targetFolder)
                        document->Subjects().AddRelationship(subject, targetFolder);
                } else if (effect & DROPEFFECT_COPY) {
                    if (hasTarget)
                        document->Subjects().AddSubjectToFolder(subject, targetFolder);
                } else if (effect & DROPEFFECT_MOVE) {
                    // The subject joins the target before it leaves the source. Moving from A to B
                    // with home A ends in B with home B; with home C it ends in B and the home
                    // stays C. Without a target it just leaves A, and a home of A becomes empty.
                    if (hasTarget)
                        document->Subjects().AddSubjectToFolder(subject, targetFolder);
                    if (!source.empty()) {
                        document->Subjects().RemoveSubjectFromFolder(subject, source);
                        document->Subjects().RemoveRelationship(subject, source);
                    }
                    if (home == source)
                        document->Subjects().SetSubjectHomeFolder(subject, targetFolder);
                }
            });
    } catch (...) {
        // The drop ends here; what was done for the subjects before stays.
        ReportException(std::current_exception());
    }
    SetDropHighlight(nullptr);
    return !sameFolder;
}

DROPEFFECT CDetailsFoldersView::OnDragEnter(QObject* window, const QMimeData* data, DWORD keyState,
                                            Point point)
{
    return OnDragOver(window, data, keyState, point);
}

void CDetailsFoldersView::OnDragLeave(QObject*)
{
    SetDropHighlight(nullptr);
}

DROPEFFECT CDetailsFoldersView::OnDragOver(QObject*, const QMimeData* data, DWORD keyState,
                                           Point point)
{
    // The ids name subjects of this program's job: those another program
    // (another copy of this one) drags name its own job's.
    if (!data || !data->hasFormat(kClipboardItemIds) || !IsDragFromThisProgram()) {
        SetDropHighlight(nullptr);
        return DROPEFFECT_NONE;
    }
    QTreeWidgetItem* item = m_Tree->itemAt(ToQPoint(point));
    // "All" and "Folders" accept the drop but are not highlighted, as they stand for no target
    // folder.
    SetDropHighlight(item == m_All || item == m_Folders ? nullptr : item);
    // Both keys together are tested before Ctrl alone, or a link would be taken for a copy. Shift
    // alone, like no key, means move.
    if ((keyState & MK_CONTROL) && (keyState & MK_SHIFT))
        return DROPEFFECT_LINK;
    if (keyState & MK_CONTROL)
        return DROPEFFECT_COPY;
    return DROPEFFECT_MOVE;
}

DROPEFFECT CDetailsFoldersView::OnDragScroll(QObject*, DWORD, Point)
{
    return DROPEFFECT_NONE;
}

bool CDetailsFoldersView::OnDrop(QObject*, const QMimeData* data, DROPEFFECT effect, Point point)
{
    if (!data || !data->hasFormat(kClipboardItemIds) || !IsDragFromThisProgram()) {
        SetDropHighlight(nullptr);
        return false;
    }
    const bool done =
        DropSubjects(data->data(kClipboardItemIds), effect, m_Tree->itemAt(ToQPoint(point)));
    SetDropHighlight(nullptr);
    return done;
}

// --- events ------------------------------------------------------------------

std::int32_t CDetailsFoldersView::OnEvent(EventSource*, const Event& event)
{
    CTheDocument* document = GetDocument();
    Dispatch<FileNewEvent, FileOpenEvent, FileCloseEvent, AddFolderEvent, RenameFolderEvent,
             RemoveFolderEvent, MoveFolderEvent>(
        event, [this](const FileNewEvent&) { Fill(); }, [this](const FileOpenEvent&) { Fill(); },
        [this](const FileCloseEvent&) { Clear(); },
        [this, document](const AddFolderEvent& e) {
            QTreeWidgetItem* parent = FindItem(document->Subjects().GetParentFolder(e.m_Folder));
            // A parent that has no item puts the folder below the root. If there is no root
            // either, the tree has not been filled and the event is ignored.
            if (!parent)
                parent = m_Folders;
            if (!parent || FindItem(e.m_Folder))
                return;
            QTreeWidgetItem* item = InsertFolderItem(e.m_Folder, parent);
            if (m_NewFolder) {
                parent->setExpanded(true);
                m_Tree->setCurrentItem(item);
                m_Tree->editItem(item, 0);
            } else if (m_Style.expandForeignAdd) {
                parent->setExpanded(true);
            }
        },
        [this, document](const RenameFolderEvent& e) {
            if (QTreeWidgetItem* item = FindItem(e.m_Folder)) {
                // The item keeps its place under its new name.
                if (item->parent())
                    m_UnorderedParents.insert(item->parent());
                m_Updating = true;
                item->setText(
                    0, QString::fromStdString(document->Subjects().GetFolderName(e.m_Folder)));
                m_Updating = false;
            }
        },
        [this](const RemoveFolderEvent& e) {
            QTreeWidgetItem* item = FindItem(e.m_Folder);
            if (!item || item == m_Folders)
                return;
            // The tree would move its selection to a neighbour: nothing is
            // selected instead, and the panes follow the removal themselves.
            m_Clearing = true;
            QTreeWidgetItem* current = m_Tree->currentItem();
            // The current item may lie anywhere below the removed one, so its ancestors are
            // checked up to the top. A selection outside the branch is kept.
            for (QTreeWidgetItem* up = current; up; up = up->parent())
                if (up == item) {
                    m_Tree->clearSelection();
                    m_Tree->setCurrentItem(nullptr);
                    break;
                }
            // Forgetting comes before the delete, while the children can still be walked.
            ForgetItems(item);
            delete item;
            m_Clearing = false;
        },
        [this](const MoveFolderEvent& e) {
            if (e.m_FormerParent == e.m_NewParent)
                return;
            QTreeWidgetItem* item = FindItem(e.m_Folder);
            QTreeWidgetItem* parent = FindItem(e.m_NewParent);
            if (!item || !parent || item == m_Folders)
                return;
            m_Tree->setUpdatesEnabled(false);
            // Read before the item is deleted, because the tree picks another current item
            // afterwards.
            const bool wasCurrent = m_Tree->currentItem() == item;
            ForgetItems(item);
            m_Clearing = true;
            delete item;
            m_Clearing = false;
            // The branch is built anew from the document instead of being moved, which also sorts
            // the folder in among its new siblings. The old items had to leave the maps first, or
            // AddChildren would skip the subfolders as already shown.
            AddChildren(e.m_Folder, InsertFolderItem(e.m_Folder, parent));
            m_Tree->setUpdatesEnabled(true);
            // m_Clearing is down again here, so the owner is told of the selection.
            if (wasCurrent)
                SelectFolder(e.m_Folder);
        });
    return 0;
}

void CDetailsFoldersView::resizeEvent(QResizeEvent*)
{
    // No layout is used; the tree is stretched over the whole view by hand at each resize.
    m_Tree->setGeometry(rect());
}

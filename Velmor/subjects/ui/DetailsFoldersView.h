#pragma once
// The folder tree of the details mode: "All", then "Folders" with the job's
// folders below it. Its selection tells the owner (the frame) what the other
// panes show. Folders are created, renamed, deleted and moved (by dragging
// them in the tree) here, and subjects dragged from the subjects page are
// dropped onto folders to file, move or relate them.
#include "DragDropTarget.h"
#include "ObjectID.h"
#include "Velmor/document/TheDocument.h"
#include "platform/ui/CommandTarget.h"

#include <QWidget>

#include <map>
#include <set>
#include <string>

class QTreeWidget;
class QTreeWidgetItem;

// What the folder tree reports when its selection changes.
class CDetailsFoldersViewOwner
{
public:
    virtual void OnShowAllSubjects() = 0;
    // Never called by the details tree, which has no such item.
    virtual void OnShowUnallocatedSubjects() = 0;
    virtual void OnShowFoldersRoot() = 0;
    virtual void OnShowFolder(const std::string& folder) = 0;

protected:
    ~CDetailsFoldersViewOwner() = default;
};

// How a tree differs from the details mode's own: the images mode's tree
// has an "Unallocated" item, keeps "Folders" closed after a fill and opens
// no parent for a folder created elsewhere.
struct FoldersTreeStyle
{
    bool unallocated = false;
    bool expandFolders = true;
    bool expandForeignAdd = true;
    int controlId = 0;
};

class CDetailsFoldersView : public QWidget,
                            public ui::CCmdTarget,
                            public CDragDropTarget,
                            public CTheDocumentUser
{
public:
    CDetailsFoldersView(CTheDocument* document, CDetailsFoldersViewOwner* owner,
                        QWidget* parent = nullptr);
    CDetailsFoldersView(CTheDocument* document, CDetailsFoldersViewOwner* owner,
                        const FoldersTreeStyle& style, QWidget* parent = nullptr);
    ~CDetailsFoldersView() override;

    QTreeWidget& GetTree() { return *m_Tree; }
    bool IsAllSelected() const;
    void SelectAll();
    void SelectFolder(const std::string& folder);
    // The item of a folder ("" for "Folders"), null without one.
    QTreeWidgetItem* FindItem(const std::string& folder) const;
    QTreeWidgetItem* GetAllItem() const { return m_All; }
    QTreeWidgetItem* GetFoldersItem() const { return m_Folders; }
    // Null in a tree without that item.
    QTreeWidgetItem* GetUnallocatedItem() const { return m_Unallocated; }
    // The folder of an item: "" for "Folders"; false for "All" and unknown items.
    bool GetItemFolder(const QTreeWidgetItem* item, std::string& folder) const;

    // Commands.
    void OnNewFolder();
    void OnRename();
    void OnDeleteFolder();

    // Moving a dragged folder onto the item (null: the top level).
    void DropFolder(const std::string& folder, const QTreeWidgetItem* target);
    // The subjects of a transfer block dropped onto the item with the effect;
    // false when refused.
    bool DropSubjects(const QByteArray& block, DROPEFFECT effect, const QTreeWidgetItem* target);

    // CDragDropTarget
    bool OnDrop(QObject* window, const QMimeData* data, DROPEFFECT effect, Point point) override;
    DROPEFFECT OnDragEnter(QObject* window, const QMimeData* data, DWORD keyState,
                           Point point) override;
    void OnDragLeave(QObject* window) override;
    DROPEFFECT OnDragOver(QObject* window, const QMimeData* data, DWORD keyState,
                          Point point) override;
    DROPEFFECT OnDragScroll(QObject* window, DWORD keyState, Point point) override;

    std::int32_t OnEvent(EventSource* source, const Event& event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Called for each folder item as it enters the tree.
    virtual void OnFolderItemInserted(QTreeWidgetItem*, const std::string&) {}
    void Fill();
    void SetDropHighlight(QTreeWidgetItem* item);
    void SetUpdating(bool updating) { m_Updating = updating; }
    // Tells the owner what the selected item shows.
    void OnSelectionChanged();

private:
    void BuildCommandMap();
    void Clear();
    QTreeWidgetItem* InsertFolderItem(const std::string& folder, QTreeWidgetItem* parent);
    void AddChildren(const std::string& folder, QTreeWidgetItem* parentItem);
    void ForgetItems(QTreeWidgetItem* item);
    void OnItemRenamed(QTreeWidgetItem* item);
    void OnEditorClosed();
    QTreeWidgetItem* FolderItemAt(Point point) const;
    void EndFolderDrag(bool drop, Point point);

    CDetailsFoldersViewOwner* m_Owner;
    FoldersTreeStyle m_Style;
    QTreeWidget* m_Tree = nullptr;
    bool m_NewFolder = false;
    bool m_Clearing = false;
    bool m_Updating = false;
    QTreeWidgetItem* m_Reselect = nullptr;
    // A new folder's name is being edited: when the edit ends, the panes follow the tree.
    bool m_NamingNewFolder = false;
    QTreeWidgetItem* m_All = nullptr;
    QTreeWidgetItem* m_Folders = nullptr;
    QTreeWidgetItem* m_Unallocated = nullptr;
    QTreeWidgetItem* m_DropHighlight = nullptr;
    // A folder drag: the item pressed, where, and whether it is dragging.
    QTreeWidgetItem* m_DragItem = nullptr;
    QPoint m_DragStart;
    bool m_Dragging = false;
    std::map<std::string, QTreeWidgetItem*, ObjectIDLess> m_Items;
    std::map<const QTreeWidgetItem*, std::string> m_ItemFolders;
    // The items whose children a rename may have left out of alphabetical
    // order; the children of any other item are in order.
    std::set<const QTreeWidgetItem*> m_UnorderedParents;
};

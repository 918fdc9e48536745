#pragma once
// The images mode's folder tree: "All", "Unallocated", then "Folders" with the
// job's folders below it, each folder marked when it has a group photo.
// Selecting an item tells the owner which images to show (all, those in no
// group, none for "Folders", a folder's group). A click on a folder's mark or
// Space creates or deletes the folder's group, and the mark's tip says which
// a click does; images dropped onto a folder go to the front of its group
// (made when missing), and images dragged out of a group leave it. Folders
// are created, renamed, deleted and moved as in the details mode's tree.
#include "Velmor/subjects/ui/DetailsFoldersView.h"

#include <QByteArray>
#include <QRect>

#include <string>

// Its owner hears of the choices as the details tree's owner does:
// OnShowAllSubjects for "All", OnShowUnallocatedSubjects for "Unallocated",
// OnShowFoldersRoot for "Folders" and OnShowFolder for a folder.
using CGroupImagesFoldersViewOwner = CDetailsFoldersViewOwner;

class CGroupImagesFoldersView : public CDetailsFoldersView
{
public:
    CGroupImagesFoldersView(CTheDocument* document, CGroupImagesFoldersViewOwner* owner,
                            QWidget* parent = nullptr);

    // Whether the item's mark shows a group (exactly one for its folder).
    static bool HasGroupMark(const QTreeWidgetItem* item);
    // Whether the point (tree viewport coordinates) is on the item's mark.
    bool IsOnGroupMark(const QTreeWidgetItem* item, QPoint point) const;
    // What a click on the folder's mark does, as its tip says it.
    std::string GroupMarkTip(const std::string& folder);
    // Deletes the folder's only group (asking first when it has names), or
    // makes one for it.
    void SwitchGroup(const std::string& folder);
    // The images of a transfer block dropped onto the item (null: empty
    // space); see the class comment. A failure ends the drop there, is
    // reported, and keeps what was changed before it; false then.
    bool DropImages(const QByteArray& block, const QTreeWidgetItem* target);

    bool OnDrop(QObject* window, const QMimeData* data, DROPEFFECT effect, Point point) override;
    DROPEFFECT OnDragOver(QObject* window, const QMimeData* data, DWORD keyState,
                          Point point) override;

    std::int32_t OnEvent(EventSource* source, const Event& event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnFolderItemInserted(QTreeWidgetItem* item, const std::string& folder) override;

private:
    void UpdateGroupMark(const std::string& folder);
    // The item's mark in tree viewport coordinates; empty for an item
    // without one.
    QRect GroupMarkRect(const QTreeWidgetItem* item) const;

    // The last left press on the viewport was on a mark.
    bool m_MarkPressed = false;
};

// The folder tree of the job through the document: each change announced
// after it is made.
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/JobSubjects.h"

#include "Velmor/document/TheDocument.h"

#include "Velmor/subjects/NewObjectId.h"

#include "TypedText.h"

// Keeps the job's folders as records plus separate link tables for the tree, images, subjects,
// groups and relationships. A change first updates these tables, then marks the document modified,
// then fires its own event, so a listener reads the finished state. Changes to the tree or to a
// name also fire the general FolderEvent. An empty id means the top level when given as a parent
// and "none" when returned by a lookup.
std::string JobSubjects::AddFolder(const FolderRecord& record, const std::string& parent)
{
    m_Folders.AddFolder(record);
    m_FolderTree.Link(record.id, parent);
    m_Document.SetModifiedFlag();
    m_Document.FireDocumentEvent(AddFolderEvent(record.id));
    m_Document.FireDocumentEvent(FolderEvent());
    return record.id;
}

std::string JobSubjects::NewFolder(const std::string& parent, const std::string& name,
                                   const DetailValues& values)
{
    FolderRecord record;
    record.id = NewObjectIdString();
    record.name = TextAsTyped(name, false);
    record.values = values;
    return AddFolder(record, parent);
}

// The folder's sub-folders stay, with their subjects and groups: they move up
// to the folder's parent (the top level for a top-level folder) before it goes.
void JobSubjects::RemoveFolder(const std::string& folder)
{
    // Looked up first, because the link that leads to the group is cleared further down.
    const std::string group = GetFolderGroup(folder);
    if (!group.empty())
        m_Document.RemoveGroup(group);
    const std::string parent = GetParentFolder(folder);
    // The ids are copied out because each MoveFolder call below relinks the tree they were read
    // from.
    std::vector<std::string> children;
    if (const SharedStringVector members = GetChildFolders(folder); members.GetCount())
        children = *members;
    for (const std::string& child : children)
        MoveFolder(child, parent);
    // The folder is unlinked both as a member of its parent and as an owner. The children already
    // hang on the new parent, so neither call detaches them.
    m_FolderTree.UnlinkMember(folder);
    m_FolderTree.UnlinkOwner(folder);
    m_Folders.RemoveFolder(folder);
    m_ImagesFolder.UnlinkOwner(folder);
    m_FolderImage.UnlinkFirst(folder);
    m_SubjectsFolders.UnlinkAllOfFirst(folder);
    m_SubjectsHome.UnlinkOwner(folder);
    m_Relationships.RemoveAllOfFirst(folder);
    m_FolderGroups.UnlinkOwner(folder);
    m_Composites.UnlinkOwner(folder);
    m_Document.SetModifiedFlag();
    // Each moved child has announced itself by now: two sub-folders give two MoveFolderEvents,
    // each with a FolderEvent, before this one.
    m_Document.FireDocumentEvent(RemoveFolderEvent(folder));
    m_Document.FireDocumentEvent(FolderEvent());
}

void JobSubjects::RenameFolder(const std::string& folder, const std::string& name)
{
    m_Folders.SetName(folder, TextAsTyped(name, false));
    // The folder table carries its own modified mark, set in addition to the document's.
    m_Folders.SetModified();
    m_Document.SetModifiedFlag();
    m_Document.FireDocumentEvent(RenameFolderEvent(folder));
    m_Document.FireDocumentEvent(FolderEvent());
}

void JobSubjects::SetFolderValues(const std::string& folder, const DetailValues& values)
{
    // Replaces the whole set of values; fields absent from the new set are not carried over.
    m_Folders.GetFolder(folder).values = values;
    m_Folders.SetModified();
    m_Document.SetModifiedFlag();
    m_Document.FireDocumentEvent(FolderChangedEvent(folder));
}

void JobSubjects::MoveFolder(const std::string& folder, const std::string& parent)
{
    // Read before Link replaces it, since the event reports both the old and the new parent.
    const std::string former = GetParentFolder(folder);
    if (former == parent)
        return;
    m_FolderTree.Link(folder, parent);
    m_Document.SetModifiedFlag();
    m_Document.FireDocumentEvent(MoveFolderEvent(folder, former, parent));
    m_Document.FireDocumentEvent(FolderEvent());
}

bool JobSubjects::CanMoveFolder(const std::string& folder, const std::string& parent) const
{
    if (parent == folder)
        return false;
    // Bounded by the number of folders, so a damaged tree with a cycle ends.
    std::size_t steps = static_cast<std::size_t>(m_Folders.GetCount()) + 1;
    // Climbs from the target to the top level. With A holding B and B holding C, moving A under C
    // visits C, B, then A, and is refused.
    for (std::string up = parent; !up.empty() && steps > 0; up = GetParentFolder(up), --steps) {
        if (up == folder)
            return false;
    }
    // Moving to the present parent is refused too, as it would change nothing.
    return GetParentFolder(folder) != parent;
}

SharedStringVector JobSubjects::GetAllFolders() const
{
    std::vector<std::string> ids;
    for (ListPosition pos = m_Folders.Begin(0); pos.valid; pos = m_Folders.Next(pos))
        ids.push_back(m_Folders.GetAt(pos).id);
    return SharedStringVector(std::move(ids));
}

SharedStringVector JobSubjects::GetChildFolders(const std::string& folder) const
{
    return m_FolderTree.GetMembers(folder);
}

Variant JobSubjects::GetFolderValue(const std::string& folder, const std::string& field) const
{
    return m_Folders.GetFolder(folder).values.GetValue(field);
}

std::string JobSubjects::GetGroupFolder(const std::string& group) const
{
    std::string folder = m_FolderGroups.GetOwner(group);
    // A link to a folder that no longer exists counts as no folder.
    return FolderExists(folder) ? folder : std::string();
}

std::string JobSubjects::GetFolderGroup(const std::string& folder) const
{
    const SharedStringVector groups = m_FolderGroups.GetMembers(folder);
    // Only a single linked group counts; none or several give an empty id.
    return groups.GetCount() == 1 ? groups.GetAt(0) : std::string();
}

std::string JobSubjects::GetGroupFolderName(const std::string& group) const
{
    const std::string folder = GetGroupFolder(group);
    return folder.empty() ? std::string() : GetFolderName(folder);
}

std::string JobSubjects::GetGroupFolderPath(const std::string& group) const
{
    std::string path;
    // Bounded by the number of folders, so a damaged tree with a cycle ends.
    std::size_t steps = static_cast<std::size_t>(m_Folders.GetCount());
    for (std::string folder = GetGroupFolder(group); !folder.empty() && steps > 0;
         folder = GetParentFolder(folder), --steps) {
        const std::string name = FolderExists(folder) ? GetFolderName(folder) : std::string();
        // Built from the innermost folder outwards, so each parent goes in front: "Inner" inside
        // "Outer" gives "Outer, Inner".
        path = path.empty() ? name : name + ", " + path;
    }
    return path;
}

// The folder tree of the job through the document: each change announced
// after it is made.
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"

#include "Velmor/subjects/NewObjectId.h"

std::string CTheDocument::AddFolder(const FolderRecord& record, const std::string& parent)
{
    m_Folders.AddFolder(record);
    m_FolderTree.Link(record.id, parent);
    m_Modified = true;
    Fire(AddFolderEvent(record.id));
    Fire(FolderEvent());
    return record.id;
}

std::string CTheDocument::NewFolder(const std::string& parent, const std::string& name,
                                    const DetailValues& values)
{
    FolderRecord record;
    record.id = NewObjectIdString();
    record.name = name;
    record.values = values;
    return AddFolder(record, parent);
}

// The folder's sub-folders stay, with their subjects and groups: they move up
// to the folder's parent (the top level for a top-level folder) before it goes.
void CTheDocument::RemoveFolder(const std::string& folder)
{
    const std::string group = GetFolderGroup(folder);
    if (!group.empty())
        RemoveGroup(group);
    const std::string parent = GetParentFolder(folder);
    std::vector<std::string> children;
    if (const SharedStringVector members = GetChildFolders(folder); members.GetCount())
        children = *members;
    for (const std::string& child : children)
        MoveFolder(child, parent);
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
    m_Modified = true;
    Fire(RemoveFolderEvent(folder));
    Fire(FolderEvent());
}

void CTheDocument::RenameFolder(const std::string& folder, const std::string& name)
{
    m_Folders.SetName(folder, name);
    m_Folders.SetModified();
    m_Modified = true;
    Fire(RenameFolderEvent(folder));
    Fire(FolderEvent());
}

void CTheDocument::SetFolderValues(const std::string& folder, const DetailValues& values)
{
    m_Folders.GetFolder(folder).values = values;
    m_Folders.SetModified();
    m_Modified = true;
    Fire(FolderChangedEvent(folder));
}

void CTheDocument::MoveFolder(const std::string& folder, const std::string& parent)
{
    const std::string former = GetParentFolder(folder);
    if (former == parent)
        return;
    m_FolderTree.Link(folder, parent);
    m_Modified = true;
    Fire(MoveFolderEvent(folder, former, parent));
    Fire(FolderEvent());
}

bool CTheDocument::CanMoveFolder(const std::string& folder, const std::string& parent) const
{
    if (parent == folder)
        return false;
    // Bounded by the number of folders, so a damaged tree with a cycle ends.
    std::size_t steps = static_cast<std::size_t>(m_Folders.GetCount()) + 1;
    for (std::string up = parent; !up.empty() && steps > 0; up = GetParentFolder(up), --steps) {
        if (up == folder)
            return false;
    }
    return GetParentFolder(folder) != parent;
}

SharedStringVector CTheDocument::GetAllFolders() const
{
    std::vector<std::string> ids;
    for (ListPosition pos = m_Folders.Begin(0); pos.valid; pos = m_Folders.Next(pos))
        ids.push_back(m_Folders.GetAt(pos).id);
    return SharedStringVector(std::move(ids));
}

SharedStringVector CTheDocument::GetChildFolders(const std::string& folder) const
{
    return m_FolderTree.GetMembers(folder);
}

const Variant& CTheDocument::GetFolderValue(const std::string& folder,
                                            const std::string& field) const
{
    return m_Folders.GetFolder(folder).values.GetValue(field);
}

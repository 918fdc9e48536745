// The groups of the job through the document: adding, changing and removing
// them, the folders they belong to and the number of prints they take.
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"

#include "Velmor/subjects/DetailTokens.h"
#include "Velmor/subjects/NewObjectId.h"

// Edits the document's group records and their links to folders, marks the document modified and
// fires events about it. A new group is stored empty and linked to its folder before its add event
// fires; its copies and images follow through the ordinary setters, so they are announced as
// changes to a group already added. The setters store the new value first and fire afterwards, so
// a listener that looks the group up finds the new state.
std::string CTheDocument::AddGroup(const std::string& folder, const GroupCopies& copies,
                                   const GroupImages& images)
{
    const std::string id = NewObjectIdString();
    m_Groups.SetGroup(id, Group());
    Subjects().m_FolderGroups.UnlinkOwner(folder);
    Subjects().m_FolderGroups.Link(id, folder);
    Fire(AddGroupEvent(id, folder));
    SetGroupCopies(id, copies);
    SetGroupImages(id, images);
    m_Modified = true;
    return id;
}

void CTheDocument::RemoveGroup(const std::string& group)
{
    m_Groups.GetGroup(group); // unknown groups fail before the link goes
    Subjects().m_FolderGroups.UnlinkMember(group);
    m_Groups.RemoveGroup(group);
    // By now the record and its folder link are both gone, so a listener can use the id but can't
    // look the group up.
    Fire(RemoveGroupEvent(group));
    m_Modified = true;
}

void CTheDocument::SetGroupImages(const std::string& group, const GroupImages& images)
{
    Group changed = m_Groups.GetGroup(group);
    changed.images = images;
    m_Groups.SetGroup(group, changed);
    m_Modified = true;
    Fire(GroupChangedEvent(group));
    Fire(GroupImagesChangedEvent(
        group, SharedContainer<std::vector<GroupImageEntry>>(images.GetEntries())));
}

void CTheDocument::SetGroupNames(const std::string& group, const GroupNames& names)
{
    // An unknown group fails here, before the document is marked modified or an event fires.
    m_Groups.GetGroup(group).names = names;
    m_Modified = true;
    Fire(GroupChangedEvent(group));
}

void CTheDocument::SetGroupCopies(const std::string& group, const GroupCopies& copies)
{
    m_Groups.GetGroup(group).copies = copies;
    m_Modified = true;
    Fire(GroupChangedEvent(group));
}

void CTheDocument::SetGroupDesign(const std::string& group, const std::string& design)
{
    m_Groups.GetGroup(group).design = design;
    m_Modified = true;
    Fire(GroupChangedEvent(group));
}

void CTheDocument::RemoveImageFromGroups(const std::string& image)
{
    const SharedStringVector groups = GetGroupsWithImage(image);
    for (std::size_t i = 0; i < groups.GetCount(); ++i) {
        const std::string& group = groups.GetAt(i);
        // Works on a copy with entries of its own; the stored group changes only through
        // SetGroupImages, which also fires the events.
        GroupImages images = m_Groups.GetGroup(group).images;
        std::vector<GroupImageEntry>& entries = images.MakeUnique();
        // Drops repeated entries too: A, B, A without A leaves B.
        std::erase_if(entries, [&](const GroupImageEntry& e) { return e.image.Text() == image; });
        SetGroupImages(group, images);
    }
}

// The document's groups in the job file: "#Group" with its "@List" stream,
// and the conversion of jobs written before groups had folders of their own.
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"

#include "ArchiveStreamWriter.h"
#include "ArchiveValues.h"
#include "Velmor/subjects/NewObjectId.h"
#include "Velmor/subjects/SubjectsErrors.h"
#include "TextNoCase.h"

namespace {

constexpr const char* kGroupsStorage = "#Group";
constexpr const char* kGroupsListStream = "@List";
constexpr std::uint16_t kGroupsVersion = 0x0110;

} // namespace

// A list of a later major version fails the open instead of being passed
// over: the next save would write an empty list over the job's groups.
void CTheDocument::LoadGroups()
{
    if (!StorageExists(m_RootStorage.get(), kGroupsStorage))
        return;
    std::uint16_t version = 0;
    {
        ComPtr<IStorage> groups = OpenChildStorage(nullptr, kGroupsStorage, false);
        if (!StreamExists(groups.get(), kGroupsListStream))
            return;
        mzr::TArchiveStreamReader ar(OpenChildStream(groups.get(), kGroupsListStream, false).get(),
                                     m_ReadBudget);
        version = ReadVersionWord(ar, "DocumentGroups", 0);
        m_Groups.Read(ar);
    }
    if (version < kGroupsVersion)
        ConvertOldGroups();
}

// Jobs before 0x0110 kept several groups in one folder and named the groups
// themselves: each group of such a folder gets a folder of its own beside it,
// and a group's name moves to its folder. A link to a group the list does not
// hold fails the open with the groups list's E_INVALIDARG.
void CTheDocument::ConvertOldGroups()
{
    const SharedStringVector owners = Subjects().m_FolderGroups.GetOwners();
    for (std::size_t i = 0; i < owners.GetCount(); ++i) {
        const std::string folder = owners.GetAt(i);
        const SharedStringVector members = Subjects().m_FolderGroups.GetMembers(folder);
        if (members.GetCount() >= 2) {
            const std::string parent =
                folder.empty() ? std::string() : Subjects().GetParentFolder(folder);
            DetailValues values;
            if (!folder.empty() && Subjects().m_Folders.HasFolder(folder))
                values = Subjects().m_Folders.GetFolder(folder).values;
            for (std::size_t k = 0; k < members.GetCount(); ++k) {
                const std::string& group = members.GetAt(k);
                FolderRecord record;
                record.id = NewObjectIdString();
                record.name = m_Groups.GetGroup(group).name;
                record.values = values;
                Subjects().m_Folders.AddFolder(record);
                Subjects().m_FolderTree.Link(record.id, parent);
                Subjects().m_FolderGroups.Link(group, record.id);
            }
        } else if (members.GetCount() == 1) {
            const std::string& name = m_Groups.GetGroup(members.GetAt(0)).name;
            if (!name.empty() && !EqualNoCase(name, "Group") &&
                Subjects().m_Folders.HasFolder(folder))
                Subjects().m_Folders.SetName(folder, name);
        }
    }
    const SharedStringVector ids = m_Groups.GetIds();
    for (std::size_t i = 0; i < ids.GetCount(); ++i) {
        Group group = m_Groups.GetGroup(ids.GetAt(i));
        group.name.clear();
        m_Groups.SetGroup(ids.GetAt(i), group);
    }
}

void CTheDocument::SaveGroups()
{
    ComPtr<IStorage> groups = OpenChildStorage(nullptr, kGroupsStorage, true);
    mzr::TArchiveStreamWriter ar(OpenChildStream(groups.get(), kGroupsListStream, true).get());
    ar.Seek(0, 0);
    WriteArchiveWord(ar, kGroupsVersion);
    m_Groups.Write(ar);
    ar.TruncateAtPosition();
}

void CTheDocument::ClearGroups()
{
    m_Groups.Clear();
}

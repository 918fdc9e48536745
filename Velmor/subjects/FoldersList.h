#pragma once
// The folders (classes, teams, other groupings) of the open job: stored
// order, lookup by identifier, and a name index in byte order. Which folder
// is inside which is kept in the folder tree's link table.
#include "Velmor/subjects/DetailsValues.h"
#include "Velmor/subjects/RecordList.h"

#include <optional>
#include <string>

struct FolderRecord
{
    std::string id;
    std::string name;
    DetailValues values; // values of the job's folder fields
    DetailsData details; // the folder's own extra fields
};

// Every folder is in the name index, under its name as it is.
struct FolderNameKey
{
    std::optional<std::string> operator()(const FolderRecord& r) const { return r.name; }
};

class CFoldersList : public RecordList<FolderRecord, FolderNameKey>
{
public:
    CFoldersList() : RecordList("FoldersList") {}

    // Unknown identifiers raise E_INVALIDARG.
    FolderRecord& GetFolder(const std::string& id) const { return Get(id, 151); }
    bool HasFolder(const std::string& id) const { return Find(id) != nullptr; }
    // Appends a copy and marks the list modified; an identifier already
    // listed raises E_INVALIDARG.
    void AddFolder(const FolderRecord& record)
    {
        Append(record);
        m_Modified = true;
    }
    void AddFolder(FolderRecord&& record)
    {
        Append(std::move(record));
        m_Modified = true;
    }
    void SetName(const std::string& id, const std::string& name)
    {
        Rekey(id, 151, [&](FolderRecord& r) { r.name = name; });
    }
    void RemoveFolder(const std::string& id) { Remove(id, 220); }

    void Swap(CFoldersList& other) noexcept
    {
        SwapRecords(other);
        std::swap(m_Modified, other.m_Modified);
    }
    bool IsModified() const { return m_Modified; }
    void SetModified(bool modified = true) { m_Modified = modified; }

private:
    bool m_Modified = false;
};

void WriteFolderRecord(mzr::Archive& ar, const FolderRecord& record);
void ReadFolderRecord(mzr::Archive& ar, FolderRecord& record);
void WriteFoldersList(mzr::Archive& ar, const CFoldersList& list);
// Empties the list, then adds each stored record; records read before a
// failure stay.
void ReadFoldersList(mzr::Archive& ar, CFoldersList& list);

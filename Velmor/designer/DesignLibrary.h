#pragma once
// The program-wide catalogue of group templates (template files of the group
// kind found in the template folders). Group pages take their page design
// from it by name: whether a name is known, a private copy of the design's
// composite, the design's cut marks; the group-page template dialog walks it
// in description order or folder by folder. The folder scan
// (DesignLibraryScan.h) fills it and keeps it current.
//
// An entry knows its file and the strings of the file's header; the template
// is opened on first use, shared by the later uses and dropped when the entry
// changes or goes. Names, descriptions and folders are ordered and compared
// without regard to case (the program's one case folding). UI thread only.
#include "Velmor/designer/Design.h"

#include <list>
#include <map>
#include <set>
#include <string>
#include <string_view>

// Orders texts by their case-folded forms.
struct DesignLibraryLess
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// One reference on a shared design (null allowed).
class DesignReference
{
public:
    DesignReference() = default;
    explicit DesignReference(CDesign* design);
    DesignReference(const DesignReference& other) : DesignReference(other.m_Design) {}
    DesignReference& operator=(DesignReference other) noexcept;
    ~DesignReference();

    CDesign* get() const { return m_Design; }
    explicit operator bool() const { return m_Design != nullptr; }
    CDesign* operator->() const { return m_Design; }

private:
    CDesign* m_Design = nullptr;
};

struct DesignLibraryEntry
{
    DesignReference m_Template; // null until the first use that needs it
    std::string m_Name;         // the file title; the library's key
    std::string m_Description;  // the header's, or the name when that is empty
    std::string m_Path;
    std::string m_Folder; // sub-folders below the scanned root, joined with "/"
    std::string m_Key;
    std::string m_PriceCode;
    std::string m_SizeCode;
};

// A position in one of the walks. It stays usable only while the library is
// not changed.
struct DesignCursor
{
    using List = std::list<DesignLibraryEntry>;
    using Index = std::multimap<std::string, DesignLibraryEntry*, DesignLibraryLess>;

    bool valid = false;
    std::int32_t order = 0;  // 0 list order, 1 description order, 2 one folder
    List::iterator entry;    // order 0
    Index::iterator indexed; // orders 1 and 2
    std::string folder;      // order 2

    // The valid flag; when the source is valid also its order and position.
    void Assign(const DesignCursor& other);
    // E_HANDLE ("Designs", 102) when not valid, E_UNEXPECTED (112) for an
    // unknown order.
    DesignLibraryEntry& GetEntry() const;
    const std::string& GetName() const { return GetEntry().m_Name; }
};

class DesignLibrary
{
public:
    // 0 list order, 1 description order; E_INVALIDARG ("Designs", 243) for
    // any other. Valid when the library is not empty.
    DesignCursor Begin(std::int32_t order);
    // The entries whose folder is the given one ("" for files directly in a
    // root).
    DesignCursor BeginInFolder(const std::string& folder);
    // The position after the given one; E_INVALIDARG (271) for an unknown
    // order. A folder walk ends at an entry of another folder.
    DesignCursor Next(const DesignCursor& cursor);
    // The first folder after the given one; "" when none. Starting from ""
    // and feeding each result back gives every non-empty folder once.
    std::string GetNextFolder(const std::string& folder) const;

    bool HasDesign(const std::string& name) const;
    // E_INVALIDARG (383) for an unknown name.
    const std::string& GetDescription(const std::string& name) const;
    // A copy of the design's composite that the caller owns: of version 1
    // (horizontal) or 2 when the design has two orientation versions.
    // E_INVALIDARG (307) for an unknown name, E_POINTER ("SmartPtr", 132)
    // when the template cannot be opened, E_FAIL (328) without a composite;
    // the engine's errors pass as they are.
    CompositePtr GetDesignObject(const std::string& name, bool horizontal, bool editable);
    // The design's cut marks. E_INVALIDARG (419) for an unknown name,
    // E_POINTER (SmartPtr, 132) when the template cannot be opened. Valid
    // until the entry changes: callers copy them at once.
    const CutMarks& GetCutMarks(const std::string& name);

    // For the scan. A new name is appended; a known name from another path
    // changes nothing (the first file met keeps the name); the same path
    // takes the new strings, moves to the end of its new description and
    // drops its opened template.
    void AddOrUpdate(const std::string& name, const std::string& path, const std::string& folder,
                     const std::string& description, const std::string& key,
                     const std::string& priceCode, const std::string& sizeCode);
    // Takes the entry out; its folder stays in the folder set until Clear.
    void Remove(const DesignLibraryEntry& entry);
    void Clear();

    bool IsEmpty() const { return m_Entries.empty(); }
    std::size_t GetCount() const { return m_Entries.size(); }
    const std::list<DesignLibraryEntry>& GetEntries() const { return m_Entries; }

private:
    DesignLibraryEntry* Find(const std::string& name, int line) const;
    // A reference on the entry's template, opening it first when needed;
    // null when the file cannot be opened.
    static DesignReference Open(DesignLibraryEntry& entry);
    static void Unindex(DesignCursor::Index& index, const std::string& key,
                        const DesignLibraryEntry* entry);

    std::list<DesignLibraryEntry> m_Entries;
    std::map<std::string, DesignLibraryEntry*, DesignLibraryLess> m_Names;
    DesignCursor::Index m_Descriptions;
    DesignCursor::Index m_Folders;
    std::set<std::string, DesignLibraryLess> m_FolderSet;
};

// The one library of the program.
DesignLibrary& GetDesignLibrary();

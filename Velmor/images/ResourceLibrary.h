#pragma once
// The job's three picture libraries (backgrounds, masks and graphics): their
// entries keyed by identifier in identifier order, the stored record of a
// list, and the content identifier under which backgrounds and masks are
// kept. The job file's storages of the libraries are the document's.
#include "EventSource.h"
#include "ObjectID.h"
#include "engine/Bitmap.h"

#include <cstdint>
#include <map>
#include <string>

namespace mzr {
class Archive;
}

// One item of a library. Backgrounds and masks: the name of the file the
// picture came from; graphics: the graphic's file reference (a full path, a
// bare file name, or empty when the picture lives only in the job). text and
// value are carried and stored as they are.
struct ResourceEntry
{
    std::string name;
    std::string text;
    std::int32_t value = 0;

    friend bool operator==(const ResourceEntry&, const ResourceEntry&) = default;
};

// A library's list. The three lists differ only in the module and the lines
// their errors name.
class ResourceList
{
public:
    using Entries = std::map<std::string, ResourceEntry, ObjectIDLess>;

    // Inserts the entry or overwrites the one already under id.
    void Set(const std::string& id, const ResourceEntry& entry) { m_Entries[id] = entry; }
    // An identifier that is not listed throws CMyException E_INVALIDARG.
    void Remove(const std::string& id);
    bool Contains(const std::string& id) const { return m_Entries.contains(id); }
    void Clear() { m_Entries.clear(); }
    // Exchanges the entries of two lists of the same library.
    void SwapEntries(ResourceList& other) noexcept { m_Entries.swap(other.m_Entries); }
    bool IsEmpty() const { return m_Entries.empty(); }
    std::int32_t GetCount() const { return std::int32_t(m_Entries.size()); }
    const Entries& GetEntries() const { return m_Entries; }

    // Stored record: version 0x0100, count, then per entry the identifier
    // (ObjectID form) and the entry (0x0100, name, text, value, reserved 0).
    void Write(mzr::Archive& ar) const;
    // Empties the list first; an unknown major version throws BadSchema, a
    // short record EndOfFile. Entries read before a failure stay.
    void Read(mzr::Archive& ar);

protected:
    struct Sites
    {
        const char* module;
        int listLine;
        int entryLine;
        int removeLine;
    };
    explicit ResourceList(const Sites& sites) : m_Sites(sites) {}

    Sites m_Sites;
    Entries m_Entries;
};

class CBackgrounds : public ResourceList
{
public:
    CBackgrounds();
};

class CMasks : public ResourceList
{
public:
    CMasks();
};

class CGraphics : public ResourceList
{
public:
    CGraphics();
    // The stored entry; an identifier that is not listed throws E_INVALIDARG.
    const ResourceEntry& Get(const std::string& id) const;
};

void WriteBackgroundsList(mzr::Archive& ar, const CBackgrounds& list);
void WriteMasksList(mzr::Archive& ar, const CMasks& list);
void WriteGraphicsList(mzr::Archive& ar, const CGraphics& list);
void ReadBackgroundsList(mzr::Archive& ar, CBackgrounds& list);
void ReadMasksList(mzr::Archive& ar, CMasks& list);
void ReadGraphicsList(mzr::Archive& ar, CGraphics& list);

// The MD5 digest of the bitmap's stream form, read as a GUID and written as
// an object identifier: equal pictures get equal identifiers. Empty for no
// bitmap; engine failures pass on.
std::string MakeBitmapContentId(mzrImage::IBitmap* bitmap);

// The library of LibraryItemUnreadableEvent for a job graphic's file.
inline constexpr const char* kGraphicFilesLibrary = "Graphic files";

// A library item of the job file could not be read: fired once, when the
// picture is first asked for (it is then remembered as none). library is
// "Backgrounds", "Masks" or "Graphics"; the item stays in the job file.
// For a job graphic that a page asks for and does not get, fired each time:
// "Graphics" when the job's own item gives none, kGraphicFilesLibrary with
// the file as id when its file is not found (reason "missing") or cannot be
// read.
class LibraryItemUnreadableEvent : public Event
{
public:
    LibraryItemUnreadableEvent(std::string library, std::string id, std::string reason)
        : m_Library(std::move(library)), m_Id(std::move(id)), m_Reason(std::move(reason))
    {
    }
    std::string m_Library;
    std::string m_Id;
    std::string m_Reason;
};

#pragma once
// Named look-up tables: an entry wraps one engine look-up-table object with a
// name and a description, a list keeps entries in order, and both have a
// stored form that embeds the object's own persisted bytes. The engine object
// is held through its interface and made through the class registry, so that
// the list needs nothing of the engine but its interface declarations.
#include "platform/com/Unknown.h"

#include <cstdint>
#include <string>
#include <vector>

class Variant;
namespace mzr {
class Archive;
}
namespace mzrImage {
struct ILut;
}

class LutEntry
{
public:
    LutEntry();
    // Copies share the LUT object: one more reference, not a new table.
    LutEntry(const LutEntry& other);
    LutEntry& operator=(const LutEntry& other);
    ~LutEntry();

    std::string m_Name; // identifier by which settings choose the entry
    std::string m_Text; // description

    bool GetMode() const { return m_Mode; }
    // false: LUT kind 1 (import), true: kind 2 (export, printing). Sets the
    // kind of an existing object too, which every copy shares.
    void SetMode(bool mode);

    // Without a LUT object the entry is empty and applies nothing.
    bool IsEmpty() const;
    // The entry's object, made on first use with the kind of the mode.
    // Throws ComError when the engine's class cannot be made.
    ComPtr<mzrImage::ILut> GetLutObject();
    // Replaces the object (the table an editor now holds); null empties the entry.
    void SetLutObject(ComPtr<mzrImage::ILut> lut);

    // The table's VARIANT form; VT_EMPTY for an empty entry.
    void GetTableVariant(Variant& out) const;
    // Applies the table to an engine image that takes tables; other objects
    // and empty entries are left alone. A failing call throws ComError.
    void ApplyToEngineObject(IUnknown* object) const;

    // Persisted bytes of an object of a class this program does not know,
    // read from a stored entry: kept only to be written back unchanged.
    const std::vector<std::uint8_t>& GetForeignObjectBytes() const { return m_Foreign; }

private:
    friend mzr::Archive& WriteLutEntry(mzr::Archive& ar, const LutEntry& entry);
    friend mzr::Archive& ReadLutEntry(mzr::Archive& ar, LutEntry& entry);

    bool m_Mode = false;
    ComPtr<mzrImage::ILut> m_Lut;
    std::vector<std::uint8_t> m_Foreign;
};

// u16 0x0100, name, text, the byte 42, u32 n and n bytes of the object's
// persisted form (class id, then its data); n is 0 for an empty entry or an
// object that cannot be saved.
mzr::Archive& WriteLutEntry(mzr::Archive& ar, const LutEntry& entry);
// Reads into a fresh entry. BadSchema for another major version or marker,
// EndOfFile for a short record, Unknown when the engine's table object
// cannot be rebuilt from its bytes. Bytes of another class are kept, never
// used to make an object. The mode is not stored: read entries have false.
mzr::Archive& ReadLutEntry(mzr::Archive& ar, LutEntry& entry);

// An ordered list of entries. Every live list belongs to one set of the
// process, so that ReleaseGlobalLuts can release every engine object.
class CLutList
{
public:
    CLutList();
    CLutList(const CLutList& other);
    CLutList& operator=(const CLutList& other);
    ~CLutList();

    void Add(const LutEntry& entry);
    void RemoveAll();
    std::int32_t GetCount() const { return std::int32_t(m_Entries.size()); }
    // A copy of the entry; the caller keeps the index below the count.
    LutEntry GetAt(std::int32_t index) const;
    // A copy of the first entry of that name (case matters), else an empty entry.
    LutEntry FindByName(const std::string& name) const;

    // The list as the binary value of that name in the section "LUTs". A
    // missing or unreadable value leaves what the reader left; saving keeps
    // the old value when the list cannot be written and then returns false
    // (the settings store has logged why). Neither throws.
    void LoadFromProfile(const char* valueName);
    [[nodiscard]] bool SaveToProfile(const char* valueName) const;

private:
    friend mzr::Archive& ReadLutList(mzr::Archive& ar, CLutList& list);
    std::vector<LutEntry> m_Entries;
};

// u16 0x0100, u32 count, the entries.
mzr::Archive& WriteLutList(mzr::Archive& ar, const CLutList& list);
// Checks the version (the list is unchanged on failure), empties the list and
// reads the entries; an entry that fails to read is dropped and reading goes
// on from where the archive stands.
mzr::Archive& ReadLutList(mzr::Archive& ar, CLutList& list);

// Empties every live list (at exit, while engine objects can still be released).
void ReleaseGlobalLuts();

// The LUT choice box of a set-up dialog: item 0 (with the given text) stands
// for no table, item k for entry k - 1 (its text).
std::vector<std::string> LutChoiceTexts(const CLutList& list, const std::string& noTableText);
// The item of the entry of exactly that name; 0 when none bears it.
std::int32_t LutChoiceItem(const CLutList& list, const std::string& name);
// The name an item chooses: empty for item 0 (or an item out of range).
std::string LutChoiceName(const CLutList& list, std::int32_t item);

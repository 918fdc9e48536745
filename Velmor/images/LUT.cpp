/*
 * Keeps named look-up tables around shared engine objects and moves them between memory, archives
 * and the profile. A list is stored as a version, a count and its entries, and each entry embeds
 * its object's persisted bytes, from which reading rebuilds the object. Every list enters itself
 * in a process-wide set when constructed and leaves it when destroyed, which lets
 * ReleaseGlobalLuts reach them all. The choice functions at the end translate between entry names
 * and the items of a selection box.
 */
#include "Velmor/images/LUT.h"

#include "Archive.h"
#include "ArchiveValues.h"
#include "Velmor/images/PassVariantToEngineObject.h"
#include "engine/Lut.h"
#include "engine/PersistStream.h"
#include "platform/com/Variant.h"

#include <algorithm>
#include <mutex>
#include <set>

using mzrImage::ILut;

namespace {

constexpr std::uint8_t kEntryMarker = 42;
constexpr const char* kProfileSection = "LUTs";

[[noreturn]] void ThrowBadSchema(int line)
{
    ThrowBadSchemaAt("LUT", line);
}

std::int32_t KindOfMode(bool mode)
{
    return mode ? ILut::KindExport : ILut::KindImport;
}

// The object's persisted form (class id, then its data); empty when it
// cannot be saved.
std::vector<std::uint8_t> PersistedBytes(ILut* lut)
{
    try {
        ComPtr<IUnknown> unknown(lut);
        const auto persist = unknown.query<mzrImage::IPersistStream>();
        const ComPtr<IStream> stream = CreateMemoryStream();
        if (!persist || !stream || FAILED(mzrImage::OleSaveToStream(persist.get(), stream.get())))
            return {};
        return MemoryStreamBytes(stream.get());
    } catch (const std::exception&) {
        // A COM error of the object's own saving: the entry is stored without
        // data, as it is when the object cannot save itself at all.
        return {};
    }
}

// The mutex guards membership of the set, not the contents of the lists in it.
struct ListSet
{
    std::mutex mutex;
    std::set<CLutList*> lists;
};

ListSet& LiveLists()
{
    // Made by the first Join, thus before that list's constructor ends. A list with static
    // lifetime is therefore destroyed before the set, and its Leave still finds it.
    static ListSet set;
    return set;
}

void Join(CLutList* list)
{
    ListSet& set = LiveLists();
    std::lock_guard lock(set.mutex);
    set.lists.insert(list);
}

void Leave(CLutList* list)
{
    ListSet& set = LiveLists();
    std::lock_guard lock(set.mutex);
    set.lists.erase(list);
}

} // namespace

LutEntry::LutEntry() = default;
LutEntry::LutEntry(const LutEntry& other) = default;
LutEntry& LutEntry::operator=(const LutEntry& other) = default;
LutEntry::~LutEntry() = default;

void LutEntry::SetMode(bool mode)
{
    m_Mode = mode;
    if (m_Lut)
        CheckHr(m_Lut->SetKind(KindOfMode(mode)), ILut::iid);
}

bool LutEntry::IsEmpty() const
{
    return !m_Lut;
}

ComPtr<ILut> LutEntry::GetLutObject()
{
    if (!m_Lut) {
        ComPtr<ILut> lut = mzrImage::CreateObject<ILut>(mzrImage::CLSID_Lut);
        if (!lut)
            throw ComError(E_POINTER, ILut::iid);
        // The kind is set before the object is stored in the entry, so a failure here throws and
        // leaves the entry empty.
        CheckHr(lut->SetKind(KindOfMode(m_Mode)), ILut::iid);
        m_Lut = std::move(lut);
        // The entry now has an object of its own, which replaces any bytes carried along from
        // another class.
        m_Foreign.clear();
    }
    return m_Lut;
}

void LutEntry::SetLutObject(ComPtr<ILut> lut)
{
    m_Lut = std::move(lut);
    // Cleared for a null object too; otherwise an emptied entry would still write the old foreign
    // bytes.
    m_Foreign.clear();
}

void LutEntry::GetTableVariant(Variant& out) const
{
    out = Variant();
    if (m_Lut)
        m_Lut->GetTable(&out);
}

// The result of PassVariantToEngineObject is dropped on purpose of leaving objects without the
// table interface alone; its ComError still reaches the caller.
void LutEntry::ApplyToEngineObject(IUnknown* object) const
{
    if (!m_Lut || !object)
        return;
    Variant table;
    GetTableVariant(table);
    PassVariantToEngineObject(table, object);
}

mzr::Archive& WriteLutEntry(mzr::Archive& ar, const LutEntry& entry)
{
    WriteArchiveWord(ar, 0x0100);
    WriteArchiveString(ar, entry.m_Name);
    WriteArchiveString(ar, entry.m_Text);
    ar.WriteValue(kEntryMarker);
    // An object is saved afresh on each write; the foreign bytes are used only when there is none,
    // so an entry of an unknown class comes out as it was read.
    const std::vector<std::uint8_t> bytes =
        entry.m_Lut ? PersistedBytes(entry.m_Lut.get()) : entry.m_Foreign;
    ar.WriteValue(std::uint32_t(bytes.size()));
    if (!bytes.empty())
        ar.Write(bytes.data(), std::uint32_t(bytes.size()));
    return ar;
}

mzr::Archive& ReadLutEntry(mzr::Archive& ar, LutEntry& entry)
{
    if (MajorVersion(ar.ReadArchiveWord()) != 1)
        ThrowBadSchema(228);
    // Everything is read into a local entry and assigned at the end, so an exception on the way
    // leaves the caller's entry as it was.
    LutEntry read;
    ReadArchiveString(ar, read.m_Name);
    ReadArchiveString(ar, read.m_Text);
    if (ar.ReadByte() != kEntryMarker)
        ThrowBadSchema(236);
    const std::uint32_t count = ar.ReadValue<std::uint32_t>();
    // Read in pieces: a damaged count cannot take more memory than the data holds.
    std::vector<std::uint8_t> bytes = ReadArchiveBytes(ar, count);
    if (!bytes.empty()) {
        // The class id takes the first 16 bytes; with fewer there is nothing to compare.
        if (bytes.size() < 16)
            throw mzr::TArchiveException(mzr::TArchiveException::Unknown);
        if (GUID::FromBytes(bytes.data()) != mzrImage::CLSID_Lut) {
            // Another program's table class: carried along, never instantiated.
            read.m_Foreign = std::move(bytes);
        } else {
            // The bytes go in whole, class id included, since that is the form PersistedBytes
            // stores.
            const ComPtr<IStream> stream = CreateMemoryStream(std::move(bytes));
            ComPtr<ILut> lut;
            if (!stream ||
                FAILED(mzrImage::OleLoadFromStream(stream.get(), mzrImage::CLSID_Lut, ILut::iid,
                                                   reinterpret_cast<void**>(lut.put()))))
                throw mzr::TArchiveException(mzr::TArchiveException::Unknown);
            read.m_Lut = std::move(lut);
        }
    }
    entry = read;
    return ar;
}

CLutList::CLutList()
{
    Join(this);
}

CLutList::CLutList(const CLutList& other) : m_Entries(other.m_Entries)
{
    // Membership goes by address, so a copy must enter itself; the entries it copies share their
    // objects with the other list.
    Join(this);
}

CLutList& CLutList::operator=(const CLutList& other)
{
    // No Join here: both lists entered the set when they were constructed, and only the entries
    // change.
    m_Entries = other.m_Entries;
    return *this;
}

CLutList::~CLutList()
{
    Leave(this);
}

void CLutList::Add(const LutEntry& entry)
{
    m_Entries.push_back(entry);
}

void CLutList::RemoveAll()
{
    m_Entries.clear();
}

LutEntry CLutList::GetAt(std::int32_t index) const
{
    // An index outside the list throws std::out_of_range; a negative one turns into a huge
    // unsigned number and fails the same check.
    return m_Entries.at(std::size_t(index));
}

LutEntry CLutList::FindByName(const std::string& name) const
{
    const auto it = std::find_if(m_Entries.begin(), m_Entries.end(),
                                 [&](const LutEntry& e) { return e.m_Name == name; });
    return it == m_Entries.end() ? LutEntry() : *it;
}

void CLutList::LoadFromProfile(const char* valueName)
{
    // ReadLutList empties the list only after its version check, so a record of another major
    // version leaves the present entries in place.
    mzr::LoadProfileRecord(kProfileSection, valueName,
                           [&](mzr::Archive& ar) { ReadLutList(ar, *this); });
}

bool CLutList::SaveToProfile(const char* valueName) const
{
    return mzr::SaveProfileRecord(kProfileSection, valueName,
                                  [&](mzr::Archive& ar) { WriteLutList(ar, *this); });
}

mzr::Archive& WriteLutList(mzr::Archive& ar, const CLutList& list)
{
    WriteArchiveWord(ar, 0x0100);
    const std::int32_t count = list.GetCount();
    ar.WriteValue(std::uint32_t(count));
    for (std::int32_t i = 0; i < count; ++i)
        WriteLutEntry(ar, list.GetAt(i));
    return ar;
}

mzr::Archive& ReadLutList(mzr::Archive& ar, CLutList& list)
{
    if (MajorVersion(ar.ReadArchiveWord()) != 1)
        ThrowBadSchema(330);
    // Entries read from here on replace the old ones, even if the count or a later entry turns out
    // to be unreadable.
    list.RemoveAll();
    const std::uint32_t count = ar.ReadValue<std::uint32_t>();
    for (std::uint32_t i = 0; i < count; ++i) {
        // A fresh entry for each round, so nothing of a failed one carries over.
        LutEntry entry;
        try {
            ReadLutEntry(ar, entry);
        } catch (const mzr::TArchiveException& e) {
            // At the end of the data every further entry would fail the same
            // way: stop rather than count through a damaged count.
            if (e.GetKind() == mzr::TArchiveException::EndOfFile)
                break;
            // When only the table's data was bad, its bytes have already been taken from the
            // archive, so the next round starts at the following entry.
            continue;
        } catch (const std::exception&) {
            // An entry whose object cannot be made or read (a COM error, no
            // memory) is left out; the entries after it still load.
            continue;
        }
        list.m_Entries.push_back(entry);
    }
    return ar;
}

// The lists stay in the set and can be filled again. RemoveAll does not touch the set, so calling
// it under the mutex neither locks twice nor disturbs the loop. An object that an entry outside
// the lists still shares lives on until that entry lets go.
void ReleaseGlobalLuts()
{
    ListSet& set = LiveLists();
    std::lock_guard lock(set.mutex);
    for (CLutList* list : set.lists)
        list->RemoveAll();
}

std::vector<std::string> LutChoiceTexts(const CLutList& list, const std::string& noTableText)
{
    // The text for no table comes first and shifts the entries by one: two entries give three
    // texts, and item 2 is the entry at index 1.
    std::vector<std::string> texts{noTableText};
    for (std::int32_t i = 0; i < list.GetCount(); ++i)
        texts.push_back(list.GetAt(i).m_Text);
    return texts;
}

// The first match wins, as in FindByName. If the entries at 0 and 2 bear the same name, choosing
// item 3 and looking its name up again gives item 1.
std::int32_t LutChoiceItem(const CLutList& list, const std::string& name)
{
    for (std::int32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i).m_Name == name)
            return i + 1;
    return 0;
}

std::string LutChoiceName(const CLutList& list, std::int32_t item)
{
    // With two entries, items 1 and 2 name the entries at 0 and 1; item 3 or -1, such as a box
    // without a selection, gives the empty name.
    if (item < 1 || item > list.GetCount())
        return {};
    return list.GetAt(item - 1).m_Name;
}

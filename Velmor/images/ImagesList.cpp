/*
 * Keeps image records sorted by number and finds them through four indexes. The slots own the
 * records; the number and identifier indexes point at slots, while the file-name and tag indexes
 * hold identifiers. Add fills all four and RemoveSlot empties them before the slot goes, so every
 * change to the records has to pass through these two, or through Clear and Swap, which treat the
 * body as a whole. The archive functions write the records in list order and rebuild list and
 * indexes through Add.
 */
#include "Velmor/images/ImagesList.h"

#include "Archive.h"
#include "ArchiveValues.h"
#include "IdText.h"
#include "Velmor/subjects/SubjectsErrors.h"
#include "TextNoCase.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

constexpr const char* kSource = "ImagesList";

[[noreturn]] void ThrowSubscript()
{
    throw std::out_of_range("invalid vector<T> subscript");
}

} // namespace

// A record with the keys it is indexed under, so that a record changed in
// place before it is written back still leaves the indexes cleanly.
struct ImagesList::Slot
{
    ImageRecord record;
    // The keys as they were at Add. GetAt and the Find methods hand out the record itself, so its
    // own number or names may since differ from these.
    std::int32_t number = 0;
    std::string id;
    std::string nameKey;     // case-folded
    std::string tagKey;      // case-folded
    std::uint64_t order = 0; // when it was added
};

struct ImagesList::Body
{
    // Ascending by the slot's number. The slots are held by pointer, so they stay at their address
    // when the vector grows or shifts, which the two maps below rely on.
    std::vector<std::unique_ptr<Slot>> records;
    std::map<std::int32_t, Slot*> byNumber;
    std::map<std::string, Slot*, ObjectIDLess> byId;
    // Folded key -> identifier; equal keys keep insertion order.
    std::multimap<std::string, std::string> byFileName;
    std::multimap<std::string, std::string> byTag;
    // Counts every Add and is not lowered by a removal, so a later record has the higher order.
    std::uint64_t added = 0;
};

namespace {

// After the slot that a number or identifier entry named is gone, the entry
// goes to the earliest added of the slots left with that key, if any.
template <class Map, class Key, class SameKey>
void Unindex(Map& map, const Key& key, const ImagesList::Slot* gone,
             const std::vector<std::unique_ptr<ImagesList::Slot>>& records, SameKey sameKey)
{
    // An entry that leads to another slot is left alone. If A and then B were added with number 5,
    // removing B changes nothing here, while removing A makes the entry lead to B.
    auto it = map.find(key);
    if (it == map.end() || it->second != gone)
        return;
    map.erase(it);
    const ImagesList::Slot* first = nullptr;
    for (const auto& slot : records)
        if (slot.get() != gone && sameKey(*slot) && (!first || slot->order < first->order))
            first = slot.get();
    if (first)
        map.emplace(key, const_cast<ImagesList::Slot*>(first));
}

void EraseKey(std::multimap<std::string, std::string>& map, const std::string& key,
              const std::string& id)
{
    // Takes out a single entry, so that another record with the same key and identifier keeps its
    // own.
    auto [begin, end] = map.equal_range(key);
    for (auto it = begin; it != end; ++it)
        if (it->second == id) {
            map.erase(it);
            return;
        }
}

std::vector<std::string> IdsUnder(const std::multimap<std::string, std::string>& map,
                                  const std::string& key)
{
    std::vector<std::string> ids;
    auto [begin, end] = map.equal_range(key);
    for (auto it = begin; it != end; ++it)
        ids.push_back(it->second);
    return ids;
}

} // namespace

ImagesList::ImagesList() = default;
ImagesList::~ImagesList() = default;

ImagesList::Body& ImagesList::GetBody() const
{
    // The body is made on first use, also from const methods, hence the mutable member. Callers
    // hold the lock, as two threads could otherwise both make one.
    if (!m_Body)
        m_Body = std::make_unique<Body>();
    return *m_Body;
}

std::int32_t ImagesList::GetCount() const
{
    auto guard = m_Lock.LockInfinite();
    return m_Body ? std::int32_t(m_Body->records.size()) : 0;
}

ImageRecord& ImagesList::GetAt(std::uint32_t index) const
{
    auto guard = m_Lock.LockInfinite();
    const Body& body = GetBody();
    if (index >= body.records.size())
        ThrowSubscript();
    return body.records[index]->record;
}

ImageRecord& ImagesList::FindByNumber(std::int32_t number) const
{
    auto guard = m_Lock.LockInfinite();
    const Body& body = GetBody();
    auto it = body.byNumber.find(number);
    if (it == body.byNumber.end())
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 52);
    return it->second->record;
}

ImageRecord& ImagesList::FindById(const std::string& id) const
{
    auto guard = m_Lock.LockInfinite();
    const Body& body = GetBody();
    auto it = body.byId.find(id);
    if (it == body.byId.end())
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 64);
    return it->second->record;
}

SharedStringVector ImagesList::FindByFileName(const std::string& text) const
{
    auto guard = m_Lock.LockInfinite();
    const Body& body = GetBody();
    // Folded the same way as the stored keys in Add; the look-up is an exact match on folded text.
    const std::string key = FoldCase(text);
    std::vector<std::string> ids = IdsUnder(body.byFileName, key);
    if (ids.empty())
        ids = IdsUnder(body.byTag, key);
    return SharedStringVector(std::move(ids));
}

bool ImagesList::HasNumber(std::int32_t number) const
{
    auto guard = m_Lock.LockInfinite();
    return GetBody().byNumber.count(number) != 0;
}

bool ImagesList::HasId(const std::string& id) const
{
    auto guard = m_Lock.LockInfinite();
    return GetBody().byId.count(id) != 0;
}

bool ImagesList::HasFileName(const std::string& text) const
{
    auto guard = m_Lock.LockInfinite();
    const Body& body = GetBody();
    const std::string key = FoldCase(text);
    return body.byFileName.count(key) != 0 || body.byTag.count(key) != 0;
}

void ImagesList::Add(const ImageRecord& record)
{
    auto guard = m_Lock.LockInfinite();
    // The copy and its keys are complete before the list is touched, so running out of memory here
    // leaves the list as it was.
    std::unique_ptr<Slot> slot;
    try {
        slot = std::make_unique<Slot>();
        slot->record = record;
        slot->number = record.number;
        slot->id = record.id;
        slot->nameKey = FoldCase(record.GetFileNameKey());
        slot->tagKey = FoldCase(record.GetFileTitleKey());
    } catch (const std::bad_alloc&) {
        THROW_MY_EXCEPTION_AT(E_OUTOFMEMORY, kSource, 164);
    }
    Body& body = GetBody();
    slot->order = body.added++;
    // The first position whose number is not smaller: with 1, 3, 3 in the list, a new 3 goes to
    // index 1, ahead of the older ones.
    auto at = std::partition_point(body.records.begin(), body.records.end(),
                                   [&](const auto& s) { return s->number < slot->number; });
    Slot* s = body.records.insert(at, std::move(slot))->get();
    // For a number or identifier already present, emplace does nothing, so the entry stays with
    // the record added first. The two multimaps below take every record.
    body.byNumber.emplace(s->number, s);
    body.byId.emplace(s->id, s);
    body.byFileName.emplace(s->nameKey, s->id);
    body.byTag.emplace(s->tagKey, s->id);
}

void ImagesList::SetAt(std::uint32_t index, const ImageRecord& record)
{
    auto guard = m_Lock.LockInfinite();
    // The record may be the one at index itself: copy it before it goes.
    const ImageRecord copy = record;
    // An index out of range throws here, before anything is added. The replacement counts as newly
    // added, so where it shares a number the look-up may pass to an older record.
    RemoveAt(index);
    Add(copy);
}

void ImagesList::RemoveAt(std::uint32_t index)
{
    auto guard = m_Lock.LockInfinite();
    if (index >= GetBody().records.size())
        ThrowSubscript();
    RemoveSlot(index);
}

void ImagesList::RemoveSlot(std::size_t position)
{
    Body& body = *m_Body;
    // The slot must live until the erase at the end, as its stored keys are read for all four
    // indexes. Those keys are used rather than the record's, which may have been changed in place.
    const Slot* gone = body.records[position].get();
    Unindex(body.byNumber, gone->number, gone, body.records,
            [&](const Slot& s) { return s.number == gone->number; });
    Unindex(body.byId, gone->id, gone, body.records,
            [&](const Slot& s) { return s.id == gone->id; });
    EraseKey(body.byFileName, gone->nameKey, gone->id);
    EraseKey(body.byTag, gone->tagKey, gone->id);
    body.records.erase(body.records.begin() + std::ptrdiff_t(position));
}

void ImagesList::RemoveByNumber(const ImageRecord& record)
{
    auto guard = m_Lock.LockInfinite();
    const Body& body = GetBody();
    // The numbers need not match: with 1, 3, 5 in the list, a record numbered 4 removes the 5.
    // When all numbers are smaller, the position is past the end and RemoveAt throws.
    auto at = std::partition_point(body.records.begin(), body.records.end(),
                                   [&](const auto& s) { return s->number < record.number; });
    RemoveAt(std::uint32_t(at - body.records.begin()));
}

void ImagesList::Remove(const std::string& id)
{
    auto guard = m_Lock.LockInfinite();
    Body& body = GetBody();
    auto it = body.byId.find(id);
    if (it == body.byId.end())
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 261);
    // The record with that identifier itself, also where another shares its number.
    const Slot* target = it->second;
    // Searched by address, since neither number nor identifier need be unique.
    auto at = std::find_if(body.records.begin(), body.records.end(),
                           [&](const auto& s) { return s.get() == target; });
    RemoveSlot(std::size_t(at - body.records.begin()));
}

void ImagesList::Clear()
{
    auto guard = m_Lock.LockInfinite();
    // Frees the records and indexes together, so references handed out earlier are no longer
    // valid. The next use starts with a new body and its order count at 0.
    m_Body.reset();
}

void ImagesList::Swap(ImagesList& other)
{
    auto guard = m_Lock.LockInfinite();
    auto otherGuard = other.m_Lock.LockInfinite();
    // Just the bodies change hands: records are not copied, and references to them stay valid but
    // now belong to the other list. Each lock stays with its list.
    m_Body.swap(other.m_Body);
}

void WriteImagesList(mzr::Archive& ar, const ImagesList& list, bool withText)
{
    auto guard = list.m_Lock.LockInfinite();
    // ReadImagesList takes these fields in the same order and widths, so both must change
    // together.
    WriteArchiveWord(ar, 0x0100);
    ar.WriteValue(std::uint32_t(0));
    ar.WriteValue(std::uint32_t(0));
    const auto& records = list.GetBody().records;
    ar.WriteValue(std::uint32_t(records.size()));
    for (const auto& slot : records)
        WriteImageRecord(ar, slot->record, withText);
}

void ReadImagesList(mzr::Archive& ar, ImagesList& list, bool withText)
{
    // Held from the version check to the last Add, so another thread calling the list's methods
    // does not meet it half filled.
    auto guard = list.m_Lock.LockInfinite();
    ReadVersionWord(ar, kSource, 449);
    list.Clear();
    ar.ReadValue<std::uint32_t>();
    ar.ReadValue<std::uint32_t>();
    // The records' field identifiers share their texts.
    const IdTextPool pool;
    // A count of 0x80000000 or more reads as negative: no records.
    const std::int32_t count = ar.ReadInt32();
    for (std::int32_t i = 0; i < count; ++i) {
        ImageRecord record;
        ReadImageRecord(ar, record, withText);
        list.Add(record);
    }
}

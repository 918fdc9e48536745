/*
 * Keeps an ordered list of detail field definitions that tables share until one of them writes.
 * The body's records own the fields, while its three indexes hold plain pointers into those
 * records, so each change must keep list and indexes in step. Lookups read through Body, and Add
 * and RemoveAt go through MakeUnique first. The archive functions store only the records in list
 * order; reading passes each one through Add, which rebuilds the indexes.
 */
#include "Velmor/subjects/DetailsFields.h"

#include "ArchiveValues.h"
#include "ObjectID.h"
#include "Velmor/subjects/SubjectsErrors.h"
#include "TextNoCase.h"

#include <new>
#include <stdexcept>
#include <unordered_map>

namespace {

constexpr const char* kSource = "DetailsFields";

// Erases key's entry only when it is record's own: a table read from a damaged
// job may hold two fields of one identifier, and the index keeps the first.
template <class Map, class Key>
void EraseEntryOf(Map& map, const Key& key, const DetailField* record)
{
    auto it = map.find(key);
    // With fields A and B both under identifier "7", the index points at A. Removing B finds A's
    // entry, sees another record and leaves it, so A can still be looked up.
    if (it != map.end() && it->second == record)
        map.erase(it);
}

[[noreturn]] void ThrowSubscript()
{
    throw std::out_of_range("invalid vector<T> subscript");
}

} // namespace

bool DetailField::IsEqual(const DetailField& other) const
{
    // Names are compared with their case here, unlike in the lookups: "Grade" and "grade" share
    // one index key but make two fields unequal.
    return id == other.id && name == other.name && type == other.type &&
           extraText1 == other.extraText1 && extraText2 == other.extraText2 &&
           special == other.special;
}

DetailFieldTableBody::DetailFieldTableBody(const DetailFieldTableBody& other)
{
    try {
        // Maps each source record to its copy. The indexes are translated through it rather than
        // rebuilt from the records, so an identifier held by two fields leads to the copy of the
        // same one as before.
        std::unordered_map<const DetailField*, DetailField*> copies;
        records.reserve(other.records.size());
        for (const auto& record : other.records) {
            records.push_back(std::make_unique<DetailField>(*record));
            copies[record.get()] = records.back().get();
        }
        for (const auto& [key, record] : other.byId)
            byId.emplace(key, copies.at(record));
        for (const auto& [key, record] : other.byName)
            byName.emplace(key, copies.at(record));
        for (const auto& [key, record] : other.bySpecial)
            bySpecial.emplace(key, copies.at(record));
    } catch (const std::bad_alloc&) {
        THROW_MY_EXCEPTION_AT(E_OUTOFMEMORY, kSource, 247);
    }
}

const DetailFieldTableBody& DetailFieldTable::Body() const
{
    // The reference returned may point at this shared empty body or at one that a later write
    // replaces, so fetch it again after a change.
    static const DetailFieldTableBody none;
    const DetailFieldTableBody* body = m_Body.Peek();
    return body ? *body : none;
}

const DetailField& DetailFieldTable::GetAt(std::size_t index) const
{
    const auto& records = Body().records;
    if (index >= records.size())
        ThrowSubscript();
    return *records[index];
}

const DetailField& DetailFieldTable::GetField(const std::string& id) const
{
    const auto& index = Body().byId;
    auto it = index.find(id);
    if (it == index.end())
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 40);
    return *it->second;
}

const std::string& DetailFieldTable::GetIdByName(const std::string& name) const
{
    if (const DetailField* field = FindByName(name))
        return field->id;
    THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 52);
}

const std::string& DetailFieldTable::GetIdBySpecial(std::int32_t kind) const
{
    if (const DetailField* field = FindBySpecial(kind))
        return field->id;
    THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 62);
}

bool DetailFieldTable::HasId(const std::string& id) const
{
    return Body().byId.count(id) != 0;
}

bool DetailFieldTable::HasName(const std::string& name) const
{
    return FindByName(name) != nullptr;
}

bool DetailFieldTable::HasSpecial(std::int32_t kind) const
{
    return FindBySpecial(kind) != nullptr;
}

const DetailField* DetailFieldTable::FindByName(const std::string& name) const
{
    const auto& index = Body().byName;
    auto it = index.find(FoldCase(name));
    return it == index.end() ? nullptr : it->second;
}

const DetailField* DetailFieldTable::FindBySpecial(std::int32_t kind) const
{
    // Add leaves kind 0 out of the index, so a table may hold many ordinary fields and none of
    // them is found by kind.
    if (kind == dskNone)
        return nullptr;
    const auto& index = Body().bySpecial;
    auto it = index.find(kind);
    return it == index.end() ? nullptr : it->second;
}

void DetailFieldTable::Add(const DetailField& field)
{
    std::string key = FoldCase(field.name);
    // Both checks read through Body, so a refused field neither creates a body nor copies a shared
    // one.
    if (Body().byName.count(key))
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 92);
    if (field.special != dskNone && Body().bySpecial.count(field.special))
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 94);
    std::unique_ptr<DetailField> copy;
    try {
        // Copied before the body is touched: running out of memory here leaves the table as it
        // was, and field may itself be a record of this table.
        copy = std::make_unique<DetailField>(field);
    } catch (const std::bad_alloc&) {
        THROW_MY_EXCEPTION_AT(E_OUTOFMEMORY, kSource, 98);
    }
    DetailFieldTableBody& body = MakeUnique();
    // Taken before the move empties copy; the record stays at this address however the vector
    // grows, which keeps the index pointers valid.
    DetailField* record = copy.get();
    body.records.push_back(std::move(copy));
    // When the identifier is already present, emplace keeps the earlier entry; the new field is
    // then reached by position, name or kind.
    body.byId.emplace(record->id, record);
    body.byName.emplace(std::move(key), record);
    if (record->special != dskNone)
        body.bySpecial.emplace(record->special, record);
}

void DetailFieldTable::RemoveAt(std::size_t index)
{
    // Must come before record is taken, since unsharing gives this table new records at other
    // addresses.
    DetailFieldTableBody& body = MakeUnique();
    if (index >= body.records.size())
        ThrowSubscript();
    const DetailField* record = body.records[index].get();
    // The index entries go first because their keys are read from the record, which the erase from
    // the list destroys.
    EraseEntryOf(body.byId, record->id, record);
    EraseEntryOf(body.byName, FoldCase(record->name), record);
    if (record->special != dskNone)
        EraseEntryOf(body.bySpecial, record->special, record);
    body.records.erase(body.records.begin() + std::ptrdiff_t(index));
}

void DetailFieldTable::Remove(const DetailField& field)
{
    const auto& records = Body().records;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].get() == &field) {
            // Passes the position, not the pointer, because RemoveAt may switch to a copied body.
            // The loop ends here since records may no longer be this table's list.
            RemoveAt(i);
            return;
        }
}

void DetailFieldTable::RemoveAll()
{
    m_Body = SharedContainer<DetailFieldTableBody>();
}

bool DetailFieldTable::IsEqual(const DetailFieldTable& other) const
{
    if (GetCount() != other.GetCount())
        return false;
    // Order counts: the same fields in another sequence make the tables unequal.
    for (std::size_t i = 0; i < GetCount(); ++i)
        if (!GetAt(i).IsEqual(other.GetAt(i)))
            return false;
    return true;
}

bool DetailFieldTable::EachFieldHasItsOwnId() const
{
    // The index holds one entry per distinct identifier: fields with "a", "b" and "b" give 2
    // entries against 3 records, so the answer is false. An empty table gives true.
    return Body().byId.size() == GetCount() && !HasId(std::string());
}

void DetailFieldTable::MergeFrom(const DetailFieldTable& other)
{
    // other may share this table's body: walk a handle of its own.
    const DetailFieldTable source = other;
    for (std::size_t i = 0; i < source.GetCount(); ++i) {
        const DetailField& field = source.GetAt(i);
        auto byId = Body().byId.find(field.id);
        if (byId != Body().byId.end())
            Remove(*byId->second);
        // Looked up only after the removal by identifier, as one record may match both ways. With
        // (1, Grade) and (2, Room) here, merging (1, Room) removes both and leaves a single Room
        // at the end.
        if (const DetailField* named = FindByName(field.name))
            Remove(*named);
        Add(field);
    }
}

DetailFieldTableBody& DetailFieldTable::MakeUnique()
{
    return m_Body.MakeUnique();
}

void WriteDetailField(mzr::Archive& ar, const DetailField& field)
{
    // ReadDetailField takes the values back in exactly this order, so a change to one function
    // needs the same change in the other.
    WriteArchiveWord(ar, 0x0100);
    WriteObjectID(ar, field.id);
    WriteArchiveString(ar, field.name);
    ar.WriteValue(field.type);
    WriteArchiveString(ar, field.extraText1);
    WriteArchiveString(ar, field.extraText2);
    ar.WriteValue(field.special);
}

void ReadDetailField(mzr::Archive& ar, DetailField& field)
{
    ReadVersionWord(ar, kSource, 315);
    field.id = ReadObjectID(ar);
    field.name = ReadArchiveString(ar);
    field.type = ar.ReadInt32();
    field.extraText1 = ReadArchiveString(ar);
    field.extraText2 = ReadArchiveString(ar);
    field.special = ar.ReadInt32();
}

void WriteDetailFieldTable(mzr::Archive& ar, const DetailFieldTable& table)
{
    WriteArchiveWord(ar, 0x0100);
    ar.WriteValue(std::uint32_t(table.GetCount()));
    for (std::size_t i = 0; i < table.GetCount(); ++i)
        WriteDetailField(ar, table.GetAt(i));
}

void ReadDetailFieldTable(mzr::Archive& ar, DetailFieldTable& table)
{
    ReadVersionWord(ar, kSource, 336);
    table.RemoveAll();
    // Written unsigned but read through the signed call; the cast restores the same 32 bits.
    const auto count = std::uint32_t(ar.ReadInt32());
    // Each record is read from the data before anything is kept: a damaged
    // count runs into the end of the data, not into memory.
    for (std::uint32_t i = 0; i < count; ++i) {
        ar.ChargeRead(sizeof(DetailField));
        DetailField field;
        ReadDetailField(ar, field);
        table.Add(field);
    }
}

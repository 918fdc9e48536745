/*
 * Packs VARIANT values into 16-byte cells, keeps them sorted by identifier in a shared vector, and
 * moves both to and from an archive. A value's form decides what its bytes mean, so m_Form is
 * looked at before m_Bits is used. Copies share a text block through a count inside it, while a
 * boxed Variant is cloned. Map reads go through GetMap; edits of entries go through MakeUnique,
 * which separates this handle from others first. Entries are written in key order, which lets
 * reading append them without a search.
 */
#include "Velmor/subjects/DetailsValues.h"

#include "ArchiveValues.h"
#include "ArchiveVariant.h"
#include "Velmor/subjects/SubjectsErrors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Held in place: no payload, or a number's bytes.
bool IsInlineVarType(VARTYPE vt)
{
    // A DECIMAL takes 16 bytes and would not fit the eight of m_Bits, so it is boxed although it
    // is a number type.
    return vt == VT_EMPTY || vt == VT_NULL || (vt != VT_DECIMAL && IsNumberVarType(vt));
}

// A stored VARIANT read as a StoredValue; a text goes from the file's bytes
// to its block without a Variant between.
StoredValue ReadStoredValue(mzr::Archive& ar)
{
    const VARTYPE vt = ar.ReadArchiveWord();
    if (vt == VT_BSTR) {
        const auto length = std::uint32_t(ar.ReadInt32());
        if (length == 0)
            return StoredValue::FromTextBytes(nullptr, 0);
        // Most values are short: their bytes go through the stack.
        if (std::uint8_t shortText[512]; length <= sizeof shortText) {
            ar.ChargeRead(length);
            ar.ReadExactly(shortText, length);
            return StoredValue::FromTextBytes(shortText, length);
        }
        const auto bytes = ReadArchiveBytes(ar, length);
        return StoredValue::FromTextBytes(bytes.data(), bytes.size());
    }
    Variant value;
    ReadVariantPayload(ar, vt, value);
    return StoredValue(value);
}

} // namespace

// One allocation holds the eight-byte header and the text bytes right after it. The count starts
// at one on behalf of the caller, whose StoredValue takes the pointer; malloc here pairs with free
// in Release.
StoredValue::TextBlock* StoredValue::MakeBlock(std::size_t length)
{
    if (length > 0xFFFFFFFFu)
        throw std::bad_alloc();
    void* memory = std::malloc(sizeof(TextBlock) + length);
    if (!memory)
        throw std::bad_alloc();
    return new (memory) TextBlock{1, std::uint32_t(length)};
}

// Picks the smallest form that keeps the bytes exactly. 41 00 42 00 has zero high bytes and two
// units, so it becomes Short; 28 such bytes are 14 units and still fit, 30 are 15 and need a
// Narrow block. 41 00 42 has an odd count and stays Wide with its three bytes.
StoredValue StoredValue::FromTextBytes(const std::uint8_t* bytes, std::size_t count)
{
    StoredValue value;
    value.m_vt = VT_BSTR;
    if (count == 0) {
        value.m_Form = Form::NullText;
        return value;
    }
    bool narrow = count % 2 == 0;
    for (std::size_t i = 1; narrow && i < count; i += 2)
        narrow = bytes[i] == 0;
    if (narrow && count / 2 <= kShortUnits) {
        std::uint8_t units[kShortUnits];
        for (std::size_t i = 0; i < count / 2; ++i)
            units[i] = bytes[2 * i];
        // This writes unit bytes over the VT_BSTR set above; vt() reports a text by the form
        // instead.
        value.SetShort(units, count / 2);
        return value;
    }
    TextBlock* block = MakeBlock(narrow ? count / 2 : count);
    if (narrow) {
        for (std::size_t i = 0; i < count / 2; ++i)
            block->Bytes()[i] = bytes[2 * i];
    } else {
        std::memcpy(block->Bytes(), bytes, count);
    }
    value.m_Form = narrow ? Form::Narrow : Form::Wide;
    value.m_Bits = reinterpret_cast<std::uintptr_t>(block);
    return value;
}

// Unlike FromTextBytes, this keeps a null text and an empty one apart: the first is NullText, the
// second Narrow with m_Bits zero. The difference ends in an archive, where a length of zero reads
// back as NullText.
StoredValue::StoredValue(const Variant& value) : m_vt(value.vt())
{
    if (IsInlineVarType(m_vt)) {
        if (m_vt != VT_EMPTY && m_vt != VT_NULL)
            std::memcpy(&m_Bits, value.RawNumber(), VarTypeElementSize(m_vt));
        return;
    }
    if (m_vt == VT_BSTR) {
        const Bstr& text = value.bstrVal();
        if (text.IsNull()) {
            m_Form = Form::NullText;
            return;
        }
        const std::u16string& units = text.Text();
        // An odd byte length means a last byte that whole units cannot hold, so such a text goes
        // on to the byte-for-byte Wide form.
        const bool narrow =
            text.ByteLength() % 2 == 0 &&
            std::all_of(units.begin(), units.end(), [](char16_t c) { return c < 0x100; });
        if (narrow) {
            // An empty text is a Narrow one without a block.
            if (!units.empty() && units.size() <= kShortUnits) {
                std::uint8_t bytes[kShortUnits];
                for (std::size_t i = 0; i < units.size(); ++i)
                    bytes[i] = std::uint8_t(units[i]);
                SetShort(bytes, units.size());
                return;
            }
            if (!units.empty()) {
                TextBlock* block = MakeBlock(units.size());
                for (std::size_t i = 0; i < units.size(); ++i)
                    block->Bytes()[i] = std::uint8_t(units[i]);
                m_Bits = reinterpret_cast<std::uintptr_t>(block);
            }
            m_Form = Form::Narrow;
            return;
        }
        const std::vector<std::uint8_t> bytes = text.ToBytes();
        TextBlock* block = MakeBlock(bytes.size());
        std::memcpy(block->Bytes(), bytes.data(), bytes.size());
        m_Bits = reinterpret_cast<std::uintptr_t>(block);
        m_Form = Form::Wide;
        return;
    }
    m_Bits = reinterpret_cast<std::uintptr_t>(new Variant(value));
    m_Form = Form::Boxed;
}

StoredValue::StoredValue(const StoredValue& other)
    : m_vt(other.m_vt), m_Form(other.m_Form), m_Length(other.m_Length), m_Bits(other.m_Bits)
{
    std::memcpy(m_Middle, other.m_Middle, sizeof m_Middle);
    // A Short text has unit bytes in m_Bits, not a pointer, so the form must be tested before
    // Boxed or Block is used. The count is a plain integer: values sharing a block must not be
    // copied or destroyed on several threads at once.
    if (m_Form == Form::Boxed)
        m_Bits = reinterpret_cast<std::uintptr_t>(new Variant(*other.Boxed()));
    else if ((m_Form == Form::Narrow || m_Form == Form::Wide) && m_Bits)
        ++Block()->count;
}

// Spreads the units over three members, as 2, 4 and 8 bytes: of "Anna", "An" lands in m_vt, "na"
// and two zeros in m_Middle, and m_Bits is zero. The count must not exceed 14, which both callers
// check first; more would overrun the local array.
void StoredValue::SetShort(const std::uint8_t* units, std::size_t count) noexcept
{
    std::uint8_t all[kShortUnits] = {};
    std::memcpy(all, units, count);
    m_Form = Form::Short;
    m_Length = std::uint8_t(count);
    std::memcpy(&m_vt, all, sizeof m_vt);
    std::memcpy(m_Middle, all + sizeof m_vt, sizeof m_Middle);
    std::memcpy(&m_Bits, all + sizeof m_vt + sizeof m_Middle, sizeof m_Bits);
}

// The units pointer leads either into the caller's shortUnits, filled from the three members, or
// into the block, so it holds only while both that array and this value live. An empty Narrow text
// has no block and gives null with a count of zero.
std::size_t StoredValue::NarrowUnits(std::uint8_t (&shortUnits)[kShortUnits],
                                     const std::uint8_t*& units) const
{
    static_assert(sizeof m_vt + sizeof m_Middle + sizeof m_Bits == kShortUnits);
    if (m_Form == Form::Short) {
        std::memcpy(shortUnits, &m_vt, sizeof m_vt);
        std::memcpy(shortUnits + sizeof m_vt, m_Middle, sizeof m_Middle);
        std::memcpy(shortUnits + sizeof m_vt + sizeof m_Middle, &m_Bits, sizeof m_Bits);
        units = shortUnits;
        return m_Length;
    }
    const TextBlock* block = Block();
    units = block ? block->Bytes() : nullptr;
    return block ? block->length : 0;
}

// Leaves the members as they were, so it suits the destructor alone. Assignment gets here through
// its by-value parameter, which takes the old content in the swap.
void StoredValue::Release() noexcept
{
    if (m_Form == Form::Boxed)
        delete Boxed();
    else if ((m_Form == Form::Narrow || m_Form == Form::Wide) && m_Bits && --Block()->count == 0)
        std::free(Block());
}

Variant StoredValue::ToVariant() const
{
    switch (m_Form) {
    case Form::Inline:
        if (m_vt == VT_EMPTY)
            return Variant();
        if (m_vt == VT_NULL)
            return Variant::Null();
        return Variant::FromRawNumber(m_vt, &m_Bits);
    case Form::NullText:
        return Variant::FromBstr(Bstr());
    case Form::Narrow:
    case Form::Short: {
        std::uint8_t shortUnits[kShortUnits];
        const std::uint8_t* bytes = nullptr;
        std::u16string units(NarrowUnits(shortUnits, bytes), u'\0');
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = char16_t(bytes[i]);
        return Variant::FromBstr(Bstr(std::move(units)));
    }
    case Form::Wide:
        return Variant::FromBstr(Bstr::FromBytes(Block()->Bytes(), Block()->length));
    case Form::Boxed:
        return *Boxed();
    }
    return Variant();
}

bool StoredValue::AppendNarrowText(std::string& out) const
{
    if (m_Form == Form::NullText)
        return true;
    if (m_Form != Form::Narrow && m_Form != Form::Short)
        return false;
    std::uint8_t shortUnits[kShortUnits];
    const std::uint8_t* units = nullptr;
    const std::size_t count = NarrowUnits(shortUnits, units);
    // Each unit is below 0x100: one UTF-8 byte below 0x80, else two.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t unit = units[i];
        if (unit < 0x80) {
            out += char(unit);
        } else {
            // 0xE9 gives 0xC3, from 0xC0 and the top two bits, then 0xA9, from 0x80 and the low
            // six.
            out += char(0xC0 | (unit >> 6));
            out += char(0x80 | (unit & 0x3F));
        }
    }
    return true;
}

void StoredValue::Write(mzr::Archive& ar) const
{
    if (m_Form != Form::Narrow && m_Form != Form::Wide && m_Form != Form::Short) {
        WriteVariant(ar, ToVariant());
        return;
    }
    // As WriteVariant writes a text: its type, its byte count, its bytes.
    ar.WriteValue(std::uint16_t(VT_BSTR));
    if (m_Form == Form::Wide) {
        const TextBlock* block = Block();
        ar.WriteValue(std::uint32_t(block->length));
        if (block->length)
            ar.Write(block->Bytes(), block->length);
        return;
    }
    std::uint8_t shortUnits[kShortUnits];
    const std::uint8_t* units = nullptr;
    const std::size_t length = NarrowUnits(shortUnits, units);
    // The byte count is twice the units and has to fit in 32 bits: 0x7FFFFFFF units make
    // 0xFFFFFFFE bytes.
    if (length > 0x7FFFFFFFu)
        throw mzr::TArchiveException(mzr::TArchiveException::Unknown);
    ar.WriteValue(std::uint32_t(length * 2));
    // Widens through the stack 256 units at a time, so 600 units go out as pieces of 512, 512 and
    // 176 bytes.
    std::uint8_t wide[512];
    for (std::size_t at = 0; at < length;) {
        const std::size_t piece = std::min<std::size_t>(length - at, sizeof wide / 2);
        for (std::size_t i = 0; i < piece; ++i) {
            wide[2 * i] = units[at + i];
            wide[2 * i + 1] = 0;
        }
        ar.Write(wide, std::uint32_t(piece * 2));
        at += piece;
    }
}

// The binary search depends on the order that both SetValue overloads keep. The result may be
// another key's entry or the end, so callers compare the key as well.
DetailValues::Map::const_iterator DetailValues::LowerBound(const Map& map, std::string_view key)
{
    return std::lower_bound(map.begin(), map.end(), key, [](const auto& entry, std::string_view k) {
        return ObjectIDLess()(entry.first, k);
    });
}

const DetailValues::Map& DetailValues::GetMap() const
{
    static const Map none;
    const Map* map = m_Body.Peek();
    return map ? *map : none;
}

Variant DetailValues::GetValue(const std::string& key) const
{
    const Map& map = GetMap();
    auto it = LowerBound(map, key);
    return it != map.end() && it->first == key ? it->second.ToVariant() : Variant();
}

const StoredValue* DetailValues::FindStored(std::string_view key) const
{
    const Map& map = GetMap();
    auto it = LowerBound(map, key);
    return it != map.end() && it->first == key ? &it->second : nullptr;
}

void DetailValues::SetValue(const std::string& key, const Variant& value)
{
    // MakeUnique comes before the search, since it may give this handle a new vector, and an
    // iterator into the old one would be useless.
    Map& map = m_Body.MakeUnique();
    auto it = map.begin() + (LowerBound(map, key) - map.cbegin());
    if (it == map.end() || it->first != key)
        map.emplace(it, IdText(key), StoredValue(value));
    else if (value.IsEmpty())
        map.erase(it);
    else
        it->second = StoredValue(value);
}

void DetailValues::SetValue(IdText key, StoredValue&& value)
{
    Map& map = m_Body.MakeUnique();
    // Emptiness is tested first because back() needs an entry. An equal or smaller key fails the
    // test and takes the search below, so unsorted or repeated input still leaves the map ordered
    // and each key once.
    if (map.empty() || ObjectIDLess()(map.back().first, key)) {
        map.emplace_back(std::move(key), std::move(value));
        return;
    }
    auto it = map.begin() + (LowerBound(map, key) - map.cbegin());
    if (it == map.end() || it->first != key)
        map.emplace(it, std::move(key), std::move(value));
    else if (value.IsEmpty())
        map.erase(it);
    else
        it->second = std::move(value);
}

bool DetailValues::HasValue(const std::string& key) const
{
    const Map& map = GetMap();
    auto it = LowerBound(map, key);
    return it != map.end() && it->first == key;
}

bool DetailValues::IsEmpty() const
{
    return GetMap().empty();
}

void DetailValues::RemoveValue(const std::string& key)
{
    // Checking first keeps a shared body shared when there is nothing to remove.
    if (HasValue(key)) {
        Map& map = m_Body.MakeUnique();
        map.erase(map.begin() + (LowerBound(map, key) - map.cbegin()));
    }
}

void DetailValues::RemoveAll()
{
    m_Body = SharedContainer<Map>();
}

void DetailValues::MergeFrom(const DetailValues& other)
{
    // The extra handle keeps the source entries alive and unchanged during the loop. Without it,
    // merging an object into itself would alter the vector being walked.
    const DetailValues source = other;
    for (const auto& [key, value] : source.GetMap())
        SetValue(IdText(key), StoredValue(value));
}

void DetailsData::MergeFrom(const DetailsData& other)
{
    fields.MergeFrom(other.fields);
    values.MergeFrom(other.values);
}

void WriteDetailValues(mzr::Archive& ar, const DetailValues& values)
{
    WriteArchiveWord(ar, 0x0100);
    const auto& map = values.GetMap();
    ar.WriteValue(std::uint32_t(map.size()));
    for (const auto& [key, value] : map) {
        WriteObjectID(ar, key);
        value.Write(ar);
    }
}

void ReadDetailValues(mzr::Archive& ar, DetailValues& values)
{
    ReadVersionWord(ar, "DetailsValues", 108);
    values.RemoveAll();
    // A count of 0x80000000 or more reads as negative: no entries.
    const std::int32_t count = ar.ReadInt32();
    const IdTextPool pool;
    // The count is only trusted as far as the entries are there.
    if (count > 0)
        values.Reserve(std::min<std::size_t>(std::size_t(count), 64));
    for (std::int32_t i = 0; i < count; ++i) {
        ar.ChargeRead(sizeof(DetailValues::Map::value_type));
        // The key is read in a statement of its own: inside the call below, the compiler could
        // evaluate ReadStoredValue first and read the archive out of order.
        IdText key = ReadSharedObjectID(ar);
        values.SetValue(std::move(key), ReadStoredValue(ar));
    }
}

void WriteDetailsData(mzr::Archive& ar, const DetailsData& data)
{
    WriteArchiveWord(ar, 0x0100);
    WriteDetailFieldTable(ar, data.fields);
    WriteDetailValues(ar, data.values);
}

void ReadDetailsData(mzr::Archive& ar, DetailsData& data)
{
    ReadVersionWord(ar, "Details", 57);
    ReadDetailFieldTable(ar, data.fields);
    ReadDetailValues(ar, data.values);
}

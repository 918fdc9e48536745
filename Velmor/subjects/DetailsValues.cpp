#include "Velmor/subjects/DetailsValues.h"

#include "ArchiveValues.h"
#include "ArchiveVariant.h"
#include "Velmor/subjects/SubjectsErrors.h"

#include <algorithm>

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

const Variant& DetailValues::GetValue(const std::string& key) const
{
    static const Variant empty;
    const Map& map = GetMap();
    auto it = LowerBound(map, key);
    return it != map.end() && it->first == key ? it->second : empty;
}

void DetailValues::SetValue(const std::string& key, const Variant& value)
{
    Map& map = m_Body.MakeUnique();
    auto it = map.begin() + (LowerBound(map, key) - map.cbegin());
    if (it == map.end() || it->first != key)
        map.emplace(it, IdText(key), value);
    else if (value.IsEmpty())
        map.erase(it);
    else
        it->second = value;
}

void DetailValues::SetValue(IdText key, Variant&& value)
{
    Map& map = m_Body.MakeUnique();
    if (map.empty() || ObjectIDLess()(map.back().first, key))
        map.emplace_back(std::move(key), std::move(value));
    else
        SetValue(std::string(key), value);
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
    const DetailValues source = other;
    for (const auto& [key, value] : source.GetMap())
        SetValue(key, value);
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
        WriteVariant(ar, value);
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
        IdText key = IdText::Shared(ReadObjectID(ar));
        Variant value;
        ReadVariant(ar, value);
        values.SetValue(std::move(key), std::move(value));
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

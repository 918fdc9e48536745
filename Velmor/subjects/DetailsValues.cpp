#include "Velmor/subjects/DetailsValues.h"

#include "ArchiveValues.h"
#include "ArchiveVariant.h"
#include "Velmor/subjects/SubjectsErrors.h"

const Variant& DetailValues::GetValue(const std::string& key) const
{
    static const Variant empty;
    const Map& map = *m_Body;
    auto it = map.find(key);
    return it == map.end() ? empty : it->second;
}

void DetailValues::SetValue(const std::string& key, const Variant& value)
{
    Map& map = m_Body.MakeUnique();
    auto it = map.find(key);
    if (it == map.end())
        map.emplace(key, value);
    else if (value.IsEmpty())
        map.erase(it);
    else
        it->second = value;
}

void DetailValues::SetValue(std::string&& key, Variant&& value)
{
    Map& map = m_Body.MakeUnique();
    if (map.empty() || ObjectIDLess()(map.rbegin()->first, key))
        map.emplace_hint(map.end(), std::move(key), std::move(value));
    else
        SetValue(key, value);
}

bool DetailValues::HasValue(const std::string& key) const
{
    return m_Body->count(key) != 0;
}

bool DetailValues::IsEmpty() const
{
    return m_Body->empty();
}

void DetailValues::RemoveValue(const std::string& key)
{
    if (HasValue(key))
        m_Body.MakeUnique().erase(key);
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
    for (std::int32_t i = 0; i < count; ++i) {
        ar.ChargeRead(sizeof(DetailValues::Map::value_type));
        std::string key = ReadObjectID(ar);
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

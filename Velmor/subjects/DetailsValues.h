#pragma once
// The detail values of one object (the job file, a folder, a subject, an
// image): a copy-on-write map from field identifier, in identifier order, to
// a VARIANT held compactly; and a field table travelling with its values.
#include "IdText.h"
#include "ObjectID.h"
#include "SharedContainer.h"
#include "Velmor/subjects/DetailsFields.h"
#include "platform/com/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One detail value as a job holds it: 16 bytes rather than a Variant's 96,
// since a job holds a few in every subject. Empty, null and number values
// are held in place; a text whose every unit is below 0x100 is held one byte
// a unit, in place up to 14 units (most names and codes), else in one block
// shared by the copies; any other text is a block of its UTF-16LE bytes as
// stored (an odd byte length kept); any other value (a decimal, an array, an
// object, a reference) is a Variant of its own. ToVariant gives back the
// value that was put in, text for text.
class StoredValue
{
public:
    StoredValue() noexcept = default; // VT_EMPTY
    explicit StoredValue(const Variant& value);
    StoredValue(const StoredValue& other);
    StoredValue(StoredValue&& other) noexcept { Swap(other); }
    StoredValue& operator=(StoredValue other) noexcept
    {
        Swap(other);
        return *this;
    }
    ~StoredValue() { Release(); }

    // A VT_BSTR of the UTF-16LE bytes as a stored job holds them (count 0:
    // the null string, as reading a stored value gives it).
    static StoredValue FromTextBytes(const std::uint8_t* bytes, std::size_t count);

    VARTYPE vt() const noexcept { return m_Form == Form::Short ? VARTYPE(VT_BSTR) : m_vt; }
    bool IsEmpty() const noexcept { return vt() == VT_EMPTY; }
    Variant ToVariant() const;
    // A text held one byte a unit (or the null text) added to out in UTF-8,
    // as ToVariant's text would give it, without the UTF-16 copy between;
    // false, out untouched, for any other value.
    bool AppendNarrowText(std::string& out) const;
    // The stored form of the value, as WriteVariant writes ToVariant().
    void Write(mzr::Archive& ar) const;

private:
    enum class Form : std::uint8_t
    {
        Inline, // VT_EMPTY, VT_NULL and the number types but VT_DECIMAL
        NullText,
        Narrow, // a text, one byte a unit
        Wide,   // a text, its UTF-16LE bytes
        Boxed,  // any other value: a Variant of its own
        Short,  // a text of 1 to kShortUnits units, one byte a unit, in place
    };
    // A Short text's units fill every byte but m_Form and m_Length.
    static constexpr std::size_t kShortUnits = 14;
    struct TextBlock
    {
        std::uint32_t count;
        std::uint32_t length; // bytes
        std::uint8_t* Bytes() noexcept { return reinterpret_cast<std::uint8_t*>(this + 1); }
        const std::uint8_t* Bytes() const noexcept
        {
            return reinterpret_cast<const std::uint8_t*>(this + 1);
        }
    };
    static TextBlock* MakeBlock(std::size_t length);
    TextBlock* Block() const noexcept { return reinterpret_cast<TextBlock*>(m_Bits); }
    Variant* Boxed() const noexcept { return reinterpret_cast<Variant*>(m_Bits); }
    // The units of a narrow text (Short or Narrow) and their count.
    std::size_t NarrowUnits(std::uint8_t (&shortUnits)[kShortUnits],
                            const std::uint8_t*& units) const;
    void SetShort(const std::uint8_t* units, std::size_t count) noexcept;
    void Release() noexcept;
    void Swap(StoredValue& other) noexcept
    {
        std::swap(m_vt, other.m_vt);
        std::swap(m_Form, other.m_Form);
        std::swap(m_Length, other.m_Length);
        std::swap(m_Middle, other.m_Middle);
        std::swap(m_Bits, other.m_Bits);
    }

    // A Short text's units lie in m_vt (2), m_Middle (4) and m_Bits (8).
    VARTYPE m_vt = VT_EMPTY;
    Form m_Form = Form::Inline;
    std::uint8_t m_Length = 0; // a Short text's units
    std::uint8_t m_Middle[4] = {};
    // The number's little-endian bytes, the text's block (null for an empty
    // text) or the boxed Variant, by Form.
    std::uintptr_t m_Bits = 0;
};
static_assert(sizeof(StoredValue) == 16);

class DetailValues
{
public:
    // The entries in identifier order, each identifier once: an object has
    // few values, held in one block; the identifiers share their text with
    // the other objects' (see IdText).
    using Map = std::vector<std::pair<IdText, StoredValue>>;

    // The stored value, or VT_EMPTY when the key has none.
    Variant GetValue(const std::string& key) const;
    // The stored value as held; null when the key has none.
    const StoredValue* FindStored(std::string_view key) const;
    // With an entry: VT_EMPTY removes it, anything else replaces it. Without
    // one: an entry holding a copy is inserted, also for VT_EMPTY.
    void SetValue(const std::string& key, const Variant& value);
    // SetValue taking over the key and the value: a key after every present
    // one (values read in key order) goes to the end without a search or a
    // copy.
    void SetValue(IdText key, StoredValue&& value);
    bool HasValue(const std::string& key) const;
    bool IsEmpty() const;
    void RemoveValue(const std::string& key);
    // Releases the body; the values read as empty.
    void RemoveAll();
    // Room for count entries.
    void Reserve(std::size_t count) { m_Body.MakeUnique().reserve(count); }
    // SetValue for each entry of other, in key order.
    void MergeFrom(const DetailValues& other);

    // The entries; a handle never written reads as one shared empty map
    // without a body of its own being made.
    const Map& GetMap() const;
    bool SharesBodyWith(const DetailValues& other) const
    {
        return m_Body.SharesBodyWith(other.m_Body);
    }

private:
    // The first entry whose key is not before key.
    static Map::const_iterator LowerBound(const Map& map, std::string_view key);

    SharedContainer<Map> m_Body;
};

struct DetailsData
{
    DetailFieldTable fields;
    DetailValues values;

    // Fields merged first, then values; on an empty pair this is a copy.
    void MergeFrom(const DetailsData& other);

    // The token's raw value or its text (see DetailTokens.h): false when the
    // token names nothing (out untouched); true when it names a field without
    // a value (out untouched) or with one (out set).
    bool LookupTokenValue(const std::string& token, bool namesOnly, Variant& out) const;
    bool LookupTokenText(const std::string& token, bool namesOnly, Variant& out) const;
};

void WriteDetailValues(mzr::Archive& ar, const DetailValues& values);
// Empties values, then sets each stored entry; entries read before a failure stay.
void ReadDetailValues(mzr::Archive& ar, DetailValues& values);
void WriteDetailsData(mzr::Archive& ar, const DetailsData& data);
void ReadDetailsData(mzr::Archive& ar, DetailsData& data);

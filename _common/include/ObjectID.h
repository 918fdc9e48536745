#pragma once
// The text identifier of the job's objects (folders, subjects, groups, images,
// detail fields, ...) and the one order in which identifiers are kept.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

class IdText;
namespace mzr {
class Archive;
}

class CObjectID
{
public:
    CObjectID() = default;
    CObjectID(std::string text) : m_Text(std::move(text)) {}
    CObjectID(const char* text) : m_Text(text ? text : "") {}

    const std::string& Text() const { return m_Text; }
    operator const std::string&() const { return m_Text; }
    bool IsEmpty() const { return m_Text.empty(); }

    // Equality is byte for byte.
    friend bool operator==(const CObjectID&, const CObjectID&) = default;
    // By leading decimal number first, then by bytes: "9" < "10", "2A" <
    // "10A", "02" < "2", "" < "A" < "B", "-1X" before unsigned texts.
    friend bool operator<(const CObjectID& a, const CObjectID& b)
    {
        return Less(a.m_Text, b.m_Text);
    }

    static bool Less(std::string_view a, std::string_view b);

    // The leading number of a text as the C run time's atoi reads it: blanks
    // skipped, an optional sign, the decimal digits; 0 when there are none.
    // Longer digit runs wrap around modulo 2^32, so that identifiers made of
    // 25 digits and letters keep the order the stored jobs were written in.
    static std::int32_t LeadingNumber(std::string_view text);

private:
    std::string m_Text;
};

// The identifier order for containers keyed by plain strings.
struct ObjectIDLess
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return CObjectID::Less(a, b); }
};

// Stored form: version word 0x0100, then the text as a stored string. The
// reader accepts major version 1 and throws the archive exception kind 7
// (BadSchema) for any other.
void WriteObjectID(mzr::Archive& ar, const std::string& id);
void WriteObjectID(mzr::Archive& ar, const IdText& id);
std::string ReadObjectID(mzr::Archive& ar);
// ReadObjectID as IdText::Shared gives it (one block a text in an open pool),
// without a std::string made on the way.
IdText ReadSharedObjectID(mzr::Archive& ar);

#pragma once
// The platform's counted UTF-16 string. A null string (no string at all) and an
// empty string are different values: stored forms and callers tell them apart.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Bstr
{
public:
    // The null string.
    Bstr() = default;
    // A string (never null, also when the text is empty).
    explicit Bstr(std::u16string text) : m_Text(std::move(text)), m_Null(false) {}
    explicit Bstr(std::u16string_view text) : Bstr(std::u16string(text)) {}
    explicit Bstr(const char16_t* text) : Bstr(std::u16string(text)) {}

    // From UTF-8; malformed sequences become U+FFFD.
    static Bstr FromUtf8(std::string_view utf8);
    // From little-endian UTF-16 bytes. An odd last byte becomes a code unit of
    // its own (high byte zero), and the string keeps the odd byte length, so
    // that no byte is lost and none is added when it is stored again.
    static Bstr FromBytes(const std::uint8_t* bytes, std::size_t count);

    bool IsNull() const { return m_Null; }
    // Code units; 0 for the null string.
    std::size_t Length() const { return m_Text.size(); }
    std::size_t ByteLength() const { return m_Text.size() * 2 - (m_OddByteLength ? 1 : 0); }
    bool IsEmpty() const { return m_Text.empty(); }
    // The text; empty for the null string.
    const std::u16string& Text() const { return m_Text; }
    // UTF-8; unpaired surrogates become U+FFFD.
    std::string ToUtf8() const;
    // The code units as little-endian bytes, ByteLength of them.
    std::vector<std::uint8_t> ToBytes() const;

    // Equal texts; a null string equals an empty one, as the platform compares them.
    friend bool operator==(const Bstr& a, const Bstr& b) { return a.m_Text == b.m_Text; }

private:
    std::u16string m_Text;
    bool m_Null = true;
    // Made from an odd number of bytes: the last unit's high byte is not part
    // of the string.
    bool m_OddByteLength = false;
};

// UTF-8 <-> UTF-16 for the platform layer's text.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

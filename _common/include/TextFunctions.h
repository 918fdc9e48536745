#pragma once
// Small free functions on texts: trimming, splitting fields, strict number
// reading, and the conversions between the text forms the program meets
// (UTF-8 in memory, Windows-1252 in files written by the Windows program,
// UTF-16 in colour profiles).
#include <cstdint>
#include <string>
#include <string_view>

// The text without leading and trailing blanks (the character 32 only; tabs stay).
std::string TrimBlanks(std::string_view text);

// The part from start up to end (end not included; both clamped into the text,
// end not below start), blank-trimmed.
std::string MidTrimmed(std::string_view text, int start, int end);

// Cuts the first field off line and returns it; line keeps the rest. A field
// that begins with a double quote runs to the quote that is followed by the
// separator (or to the last quote), with doubled quotes inside it made single.
// The separator is one character, in UTF-8 when it is not ASCII; an empty one
// makes the whole line the field.
std::string SplitField(std::string& line, std::string_view separator);
inline std::string SplitField(std::string& line, char separator)
{
    return SplitField(line, std::string_view(&separator, 1));
}

// A strict number reader: digits, signs and an exponent, with '.' or the
// locale's decimal separator. Anything else in the text, or a text the
// conversion cannot use to its end, gives 0.
double TextToDouble(const char* text);

// Numbers in stored and fixed forms, which have a point whatever the locale
// (the program's C library locale follows the user's, so printf and strtod
// cannot be used for them).
// strtod as in the C locale.
double StrtodC(const char* text, char** end);
// The value with a point and exactly decimals decimals, as "%.*f" writes it
// in the C locale.
std::string FixedPointText(double value, int decimals);

// Wide text from count UTF-16 code units: a leading 0xFEFF is dropped; a
// leading 0xFFFE is dropped and the rest byte-swapped; without a mark the
// units are taken as big-endian and swapped.
std::u16string Utf16BytesToWide(const char16_t* units, std::size_t count);

// Code pages understood by WideToMultiByte.
constexpr std::uint32_t CP_ACP = 0; // the program's own narrow form: UTF-8
constexpr std::uint32_t CP_WINDOWS_1252 = 1252;
constexpr std::uint32_t CP_UTF8 = 65001;

// Wide text (count units, or up to a zero when count is -1) to a narrow
// string in the code page. Characters the code page lacks become
// defaultChar ("?" when null) and set *usedDefault. An empty input empties
// out and succeeds; an unknown code page fails.
bool WideToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* wide, int count,
                     const char* defaultChar, std::string& out, bool* usedDefault);

// --- narrow text forms ----------------------------------------------------

// Checks UTF-8 a byte at a time, for texts read in pieces: well-formed means
// no overlong forms, no surrogates, nothing above U+10FFFF.
class Utf8Validator
{
public:
    // False from the first byte that cannot belong to well-formed UTF-8 on.
    bool Feed(unsigned char c);
    // All bytes fed so far are well-formed and no character is left open.
    bool Complete() const { return m_Ok && m_Need == 0; }

private:
    int m_Need = 0;
    unsigned char m_Low = 0x80;
    unsigned char m_High = 0xBF;
    bool m_Ok = true;
};

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Where the character of the index starts in UTF-8 text (every byte that is
// not a continuation byte starts one); the text's size when it has no more.
std::size_t Utf8CharOffset(std::string_view text, std::size_t index);

// The character a Windows-1252 byte stands for.
char32_t Windows1252ToCodePoint(unsigned char c);

// Appends the UTF-8 form of a code point (U+FFFD for a surrogate or a value
// above U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// Windows-1252 bytes as UTF-8. The five bytes the code page leaves undefined
// become the control characters of the same number, as Windows maps them.
std::string Windows1252ToUtf8(std::string_view bytes);

// Narrow text from outside (stored strings, text files of the Windows
// program): valid UTF-8 as it is, anything else decoded as Windows-1252.
std::string DecodeNarrowText(std::string_view bytes);

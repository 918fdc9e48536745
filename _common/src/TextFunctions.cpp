/*
 * Converts text to and from numbers, cuts lines into fields and translates between UTF-16, UTF-8
 * and Windows-1252. Number parsing runs in the C locale, so the process locale cannot change its
 * result. The encoding functions meet at Unicode code points: one table serves both directions of
 * Windows-1252, and AppendUtf8 does the encoding to UTF-8. Utf8Validator takes one byte at a time
 * and keeps its state between calls, so a text can be checked in pieces.
 */
#include "TextFunctions.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// Unicode values of the bytes 0x80..0x9F; the other bytes are their own values.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Windows-1252 byte of a character, or -1 when the code page lacks it.
int CodePointToWindows1252(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return int(cp);
    // The index in the table is the distance from 0x80: U+20AC is entry 0 and gives byte 0x80,
    // U+0192 is entry 3 and gives 0x83.
    for (std::size_t i = 0; i < kWindows1252High.size(); ++i)
        if (kWindows1252High[i] == cp)
            return int(0x80 + i);
    return -1;
}

bool IsAllowedNumberChar(char c)
{
    // strchr also finds the terminating zero, so c must not be zero; TextToDouble passes
    // characters from before the terminator.
    return (c >= '0' && c <= '9') || std::strchr("+-dDeE", c) != nullptr;
}

} // namespace

double StrtodC(const char* text, char** end)
{
    // Created at the first call and kept for the life of the process, so later calls don't pay for
    // it.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text, end, cLocale);
}

std::string FixedPointText(double value, int decimals)
{
    // Room for the largest double in full (309 digits) with the decimals.
    char text[400];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // A sign, 309 digits and the point leave room for 89 decimals at the largest magnitude. A
    // result that does not fit gives an empty string, not a cut number.
    if (result.ec != std::errc())
        return {};
    return std::string(text, result.ptr);
}

std::string TrimBlanks(std::string_view text)
{
    // Only the space character counts as a blank here; tabs and line breaks stay.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string MidTrimmed(std::string_view text, int start, int end)
{
    const int length = int(text.size());
    // start is clamped first because it is the lower bound for end, so an end before start gives
    // an empty string. For "ab cd" with 2 and 9, end becomes 5 and the result is "cd".
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    return TrimBlanks(text.substr(std::size_t(start), std::size_t(end - start)));
}

std::string SplitField(std::string& line, std::string_view separator)
{
    // Takes the first field off line and leaves the rest for the next call. Both the field and the
    // separator after it are removed, so a caller can repeat until line is empty.
    if (line.empty())
        return {};
    std::string field;
    if (separator.empty()) {
        field = std::move(line);
        // A moved-from string has no specified content, so it is emptied explicitly.
        line.clear();
        return field;
    }
    if (line[0] == '"') {
        // A quoted field ends at a quote directly followed by the separator, so separators inside
        // it survive: "a,b",c gives a,b and leaves c.
        const std::string closing = '"' + std::string(separator);
        const auto p = line.find(closing, 1);
        if (p != std::string::npos) {
            field = line.substr(1, p - 1);
            line.erase(0, p + closing.size());
        } else {
            // No separator follows, so this is the last field and it ends at the last quote. When
            // that is the opening quote itself, everything after it is taken.
            const auto last = line.rfind('"');
            field = last == 0 ? line.substr(1) : line.substr(1, last - 1);
            line.clear();
        }
        // Each doubled quote becomes one. Stepping past the one kept stops it from pairing with
        // the next: four quotes in a row become two.
        for (std::size_t i = 0; (i = field.find("\"\"", i)) != std::string::npos; ++i)
            field.erase(i, 1);
        return field;
    }
    const auto p = line.find(separator);
    if (p == std::string::npos) {
        field = std::move(line);
        line.clear();
    } else {
        field = line.substr(0, p);
        line.erase(0, p + separator.size());
    }
    return field;
}

double TextToDouble(const char* text)
{
    // The whole text must be a number, apart from leading white space; anything else gives 0,
    // which callers cannot tell from a real zero. Trailing blanks count as anything else.
    if (!text)
        return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    const std::string_view rest(text);
    if (rest.empty() || rest.size() > 128)
        return 0;

    const std::string localePoint = QLocale().decimalPoint().toStdString();
    std::size_t n = 0;
    while (n < rest.size() && IsAllowedNumberChar(rest[n]))
        ++n;
    std::string number(rest.substr(0, n));
    std::size_t pointLength = 0;
    // A plain point is accepted under every locale, and the locale's own point as well. It is
    // rewritten to '.' because StrtodC knows no other: with a decimal comma, 3,5 becomes 3.5.
    if (n < rest.size() && rest[n] == '.')
        pointLength = 1;
    else if (!localePoint.empty() && rest.substr(n).starts_with(localePoint))
        pointLength = localePoint.size();
    if (pointLength) {
        number += '.';
        n += pointLength;
        while (n < rest.size() && IsAllowedNumberChar(rest[n]))
            number += rest[n++];
    }
    // Something was left over, such as a letter or the second point of 1.2.3.
    if (n != rest.size())
        return 0;

    // strtod sets errno on a range error but does not clear it, so an old value would reject a
    // good number. The end check refuses what the character filter lets through, such as 1e or
    // --1.
    errno = 0;
    char* end = nullptr;
    const double value = StrtodC(number.c_str(), &end);
    if (errno != 0 || end != number.c_str() + number.size())
        return 0;
    return value;
}

std::u16string Utf16BytesToWide(const char16_t* units, std::size_t count)
{
    if (!units || count == 0)
        return {};
    auto swap = [](char16_t u) { return char16_t((u >> 8) | (u << 8)); };
    std::u16string out;
    // The mark reads as 0xFEFF when the units are already in the machine's order, so they are
    // copied. Read as 0xFFFE, or with no mark at all, each unit has its bytes swapped: 0x4100
    // becomes 0x0041. The mark is not part of the result.
    if (units[0] == 0xFEFF)
        return std::u16string(units + 1, count - 1);
    const std::size_t first = units[0] == 0xFFFE ? 1 : 0;
    out.reserve(count - first);
    for (std::size_t i = first; i < count; ++i)
        out += swap(units[i]);
    return out;
}

bool WideToMultiByte(std::uint32_t codePage, std::uint32_t /*flags*/, const char16_t* wide,
                     int count, const char* defaultChar, std::string& out, bool* usedDefault)
{
    if (usedDefault)
        *usedDefault = false;
    // An unsupported code page returns before out is touched. Of the accepted ones, only
    // CP_WINDOWS_1252 gives single bytes; the other two give UTF-8.
    if (codePage != CP_ACP && codePage != CP_UTF8 && codePage != CP_WINDOWS_1252)
        return false;
    out.clear();
    if (!wide)
        return count == 0 || count == -1;
    // A negative count means the text ends at its first zero unit, which is not copied to out.
    const std::size_t length =
        count < 0 ? std::char_traits<char16_t>::length(wide) : std::size_t(count);
    const std::string substitute = defaultChar ? defaultChar : "?";
    for (std::size_t i = 0; i < length; ++i) {
        char32_t cp = wide[i];
        bool unpaired = false;
        // i + 1 < length keeps the look-ahead inside the given count, so a high surrogate in last
        // place counts as unpaired.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            unpaired = true;
        }
        if (codePage == CP_WINDOWS_1252) {
            const int b = unpaired ? -1 : CodePointToWindows1252(cp);
            if (b >= 0) {
                out += char(b);
                continue;
            }
        } else if (!unpaired) {
            AppendUtf8(out, cp);
            continue;
        }
        // Reached by an unpaired surrogate in either encoding, and by a character that
        // Windows-1252 lacks.
        out += substitute;
        if (usedDefault)
            *usedDefault = true;
    }
    return true;
}

bool Utf8Validator::Feed(unsigned char c)
{
    // True means no error so far, not that a character is finished. A failure is final: all later
    // bytes are refused too.
    if (!m_Ok)
        return false;
    if (m_Need > 0) {
        // m_Low and m_High bound the next byte only. Some lead bytes narrow them, so they return
        // to 80..BF once that byte has passed: E0 A0 80 is accepted, E0 80 fails at its second
        // byte.
        if (c < m_Low || c > m_High)
            return m_Ok = false;
        m_Low = 0x80;
        m_High = 0xBF;
        --m_Need;
        return true;
    }
    if (c < 0x80)
        return true;
    // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
    if (c >= 0xC2 && c <= 0xDF) {
        m_Need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        m_Need = 2;
        if (c == 0xE0)
            m_Low = 0xA0; // no overlong forms
        else if (c == 0xED)
            m_High = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        m_Need = 3;
        if (c == 0xF0)
            m_Low = 0x90;
        else if (c == 0xF4)
            m_High = 0x8F; // nothing above U+10FFFF
    } else {
        m_Ok = false;
    }
    return m_Ok;
}

bool IsValidUtf8(std::string_view bytes)
{
    // ASCII leaves the validator as it starts: a leading run of it is passed
    // over eight bytes at a time.
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        // The mask picks the top bit of each of the eight bytes, so the test does not depend on
        // byte order.
        if (word & 0x8080808080808080u)
            break;
    }
    // Covers a tail shorter than eight bytes and the ASCII in front of the first high byte of the
    // word that stopped the loop.
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    Utf8Validator validator;
    for (const char c : bytes.substr(i))
        if (!validator.Feed(static_cast<unsigned char>(c)))
            return false;
    return validator.Complete();
}

std::size_t Utf8CharOffset(std::string_view text, std::size_t index)
{
    // Only bytes that start a character lower index. In the bytes 61 C3 A9 62, index 2 gives
    // offset 3; an index past the last character gives the size.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && index-- == 0)
            return i;
    return text.size();
}

char32_t Windows1252ToCodePoint(unsigned char c)
{
    return c >= 0x80 && c <= 0x9F ? kWindows1252High[c - 0x80] : c;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    // Surrogates and values beyond Unicode have no UTF-8 form; replacing them keeps the output
    // well formed.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC splits into 2, 02 and 2C, giving E2 82 AC.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string Windows1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes)
        AppendUtf8(out, Windows1252ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string DecodeNarrowText(std::string_view bytes)
{
    // The choice is made for the text as a whole: E9 61 is not UTF-8, so every byte is read as
    // Windows-1252 and the result is C3 A9 61.
    return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

#include "TypedText.h"

#include "TextFunctions.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>

namespace {

// The text with its control characters left out: a line break (CR, LF, CR LF,
// the line and paragraph separators, and the stored line break when
// storedBreaks) becomes lineBreak, a TAB becomes tab, and every other control
// character of either set goes.
std::string WithoutControls(std::string_view text, std::string_view lineBreak, char tab,
                            bool storedBreaks)
{
    std::string typed;
    typed.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::string_view rest = text.substr(i);
        if (byte == '\r' || byte == '\n') {
            if (byte == '\r' && rest.starts_with("\r\n"))
                ++i;
            typed += lineBreak;
        } else if (byte == '\t') {
            typed += tab;
        } else if (byte < 0x20 || byte == 0x7F) {
            continue;
        } else if (storedBreaks && rest.starts_with(kStoredLineBreak)) {
            typed += lineBreak;
            i += kStoredLineBreak.size() - 1;
        } else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
            // The line and paragraph separators.
            typed += lineBreak;
            i += 2;
        } else if (byte == 0xC2 && rest.size() > 1 && static_cast<unsigned char>(rest[1]) >= 0x80 &&
                   static_cast<unsigned char>(rest[1]) <= 0x9F) {
            // A control character of the second set (U+0080 to U+009F).
            ++i;
        } else {
            typed += char(byte);
        }
    }
    return typed;
}

} // namespace

std::string TextAsTyped(std::string_view text, bool lineBreaks)
{
    return WithoutControls(text, lineBreaks ? "\r" : " ", ' ', true);
}

std::string MultiLineTextAsTyped(std::string_view text)
{
    return WithoutControls(text, "\n", '\t', false);
}

bool ReadsWholeAsTypedNumber(std::string_view text, TypedNumber kind)
{
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    bool digits = false;
    bool point = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && kind == TypedNumber::Real && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

namespace {

// The length of the white space that begins text (a blank of one to three
// bytes of UTF-8), 0 when it does not begin with one.
std::size_t LeadingBlank(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte == ' ' || (byte >= '\t' && byte <= '\r'))
        return 1;
    // U+0085 and U+00A0.
    if (text.starts_with("\xC2\x85") || text.starts_with("\xC2\xA0"))
        return 2;
    // U+1680.
    if (text.starts_with("\xE1\x9A\x80"))
        return 3;
    // U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F.
    if (text.size() >= 3 && byte == 0xE2) {
        const auto second = static_cast<unsigned char>(text[1]);
        const auto third = static_cast<unsigned char>(text[2]);
        if (second == 0x80 && (third <= 0x8A || third == 0xA8 || third == 0xA9 || third == 0xAF))
            return 3;
        if (second == 0x81 && third == 0x9F)
            return 3;
    }
    // U+3000.
    if (text.starts_with("\xE3\x80\x80"))
        return 3;
    return 0;
}

// The length of the white space that ends text, 0 when it does not end with one.
std::size_t TrailingBlank(std::string_view text)
{
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length)
        if (LeadingBlank(text.substr(text.size() - length)) == length)
            return length;
    return 0;
}

} // namespace

std::string_view TrimTypedBlanks(std::string_view text)
{
    while (const std::size_t blank = LeadingBlank(text))
        text.remove_prefix(blank);
    while (const std::size_t blank = TrailingBlank(text))
        text.remove_suffix(blank);
    return text;
}

std::optional<std::int32_t> WholeNumberOfText(std::string_view text, std::int32_t minimum,
                                              std::int32_t maximum)
{
    text = TrimTypedBlanks(text);
    if (!ReadsWholeAsTypedNumber(text, TypedNumber::Integer))
        return std::nullopt;
    const bool negative = text.front() == '-';
    if (text.front() == '+' || text.front() == '-')
        text.remove_prefix(1);
    // Digits beyond what 64 bits hold are beyond any range of 32.
    std::int64_t magnitude = 0;
    for (const char digit : text) {
        magnitude = magnitude * 10 + (digit - '0');
        if (magnitude > std::int64_t(1) << 40)
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < minimum || value > maximum)
        return std::nullopt;
    return std::int32_t(value);
}

std::int32_t TypedIntegerValue(const char* text)
{
    const long long number = std::strtoll(text, nullptr, 10);
    return std::int32_t(std::clamp<long long>(number, INT32_MIN, INT32_MAX));
}

double TypedRealValue(const char* text)
{
    return StrtodC(text, nullptr);
}

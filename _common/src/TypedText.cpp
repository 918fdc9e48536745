#include "TypedText.h"

#include "TextFunctions.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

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

std::string_view TrimTypedBlanks(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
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

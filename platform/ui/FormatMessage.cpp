/*
 * Fills percent inserts in a text from typed arguments. FormatString scans the format once from
 * left to right, copying plain characters and handling each escape, word choice or insert where it
 * stands. A conversion between exclamation marks goes through ParseConversion; the argument's type
 * then picks FormatNumber or FormatText, and both end in Pad. Argument text goes straight to the
 * output and is not scanned again, so a percent sign in it stays literal. Widths count UTF-8 code
 * points, not bytes.
 */
#include "platform/ui/FormatMessage.h"

#include "platform/ui/StringTable.h"

#include <QString>

#include <cctype>
#include <charconv>
#include <optional>

namespace {

// A conversion between exclamation marks, taken apart.
struct Conversion
{
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    std::size_t width = 0;
    std::optional<std::size_t> precision;
    bool wide = false; // a 64-bit size was given
    // The default serves an insert without a conversion: a text as it is, a number as its decimal
    // digits.
    char type = 's';
};

// Widths beyond this are not texts anybody wants; refusing them keeps a bad
// text from asking for gigabytes.
constexpr std::size_t kMaxWidth = 1024;

// Reads flags, width, precision, size and type in that order; gives nothing when a number is
// refused or when the type letter is unknown or not the last character. "-08.3I64d" gives left and
// zero, width 8, precision 3, wide and type d.
std::optional<Conversion> ParseConversion(std::string_view spec)
{
    Conversion c;
    std::size_t i = 0;
    for (; i < spec.size(); ++i) {
        const char f = spec[i];
        if (f == '-')
            c.left = true;
        else if (f == '+')
            c.plus = true;
        else if (f == ' ')
            c.space = true;
        else if (f == '#')
            c.alternate = true;
        else if (f == '0')
            c.zero = true;
        else
            break;
    }
    // Reads digits at i and moves i past them. No digits count as 0, so the width may be left out
    // and a bare point means precision 0. A number that overflows or exceeds kMaxWidth fails the
    // whole conversion.
    auto number = [&](std::size_t& out) {
        const auto [end, ec] = std::from_chars(spec.data() + i, spec.data() + spec.size(), out);
        if (ec != std::errc() && end == spec.data() + i)
            out = 0; // no digits
        else if (ec != std::errc() || out > kMaxWidth)
            return false;
        i = std::size_t(end - spec.data());
        return true;
    };
    if (!number(c.width))
        return std::nullopt;
    if (i < spec.size() && spec[i] == '.') {
        ++i;
        std::size_t p = 0;
        if (!number(p))
            return std::nullopt;
        c.precision = p;
    }
    // The first match is taken, so ll must stand before l and hh before h; otherwise the second
    // letter would be left over and the conversion refused.
    const std::string_view sizes[] = {"I64", "I32", "ll", "hh", "h", "l", "j", "z", "t", "L", "w"};
    for (const auto size : sizes) {
        if (spec.substr(i).starts_with(size)) {
            c.wide = size == "I64" || size == "ll" || size == "j" || size == "L";
            i += size.size();
            break;
        }
    }
    // The length test comes first, so spec[i] is read only when exactly one character remains.
    if (i + 1 != spec.size() ||
        std::string_view("diuxXocsS").find(spec[i]) == std::string_view::npos)
        return std::nullopt;
    c.type = spec[i];
    return c;
}

// Counts every byte except UTF-8 continuation bytes (10xxxxxx), so the two bytes C3 A9 count as
// one.
std::size_t CodePoints(std::string_view s)
{
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The first n code points of s.
std::string_view FirstCodePoints(std::string_view s, std::size_t n)
{
    std::size_t i = 0;
    // Stops at the first byte of code point n + 1, so a character is never cut in half: for C3 A9
    // 61 and n = 1 the loop ends at 61 and two bytes are returned.
    for (; i < s.size(); ++i)
        if (((unsigned char)s[i] & 0xC0) != 0x80 && n-- == 0)
            break;
    return s.substr(0, i);
}

std::string Utf8(std::uint32_t cp)
{
    // Surrogates and values above 0x10FFFF are not characters and become the replacement character
    // U+FFFD.
    const char32_t c = cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp;
    return QString::fromUcs4(&c, 1).toStdString();
}

// body is what follows the sign or prefix; zero padding goes between them.
std::string Pad(const Conversion& c, std::string lead, std::string body, bool zeroAllowed)
{
    const std::size_t length = CodePoints(lead) + CodePoints(body);
    if (length >= c.width)
        return lead + body;
    const std::size_t fill = c.width - length;
    // Left alignment wins over zero padding. With width 6, lead "-" and body "42" the fill is 3:
    // "-42   " when left, "-00042" with zeros, "   -42" otherwise.
    if (c.left)
        return lead + body + std::string(fill, ' ');
    if (c.zero && zeroAllowed)
        return lead + std::string(fill, '0') + body;
    return std::string(fill, ' ') + lead + body;
}

std::string FormatNumber(const Conversion& c, std::int64_t v)
{
    if (c.type == 'c')
        return Pad(c, "", Utf8(std::uint32_t(v)), false);
    if (c.type == 's' || c.type == 'S') {
        std::string text = std::to_string(v);
        if (c.precision)
            text = std::string(FirstCodePoints(text, *c.precision));
        return Pad(c, "", text, false);
    }
    std::string lead;
    std::uint64_t magnitude;
    int base = 10;
    if (c.type == 'd' || c.type == 'i') {
        // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose positive
        // counterpart does not fit a signed one.
        magnitude = v < 0 ? 0 - std::uint64_t(v) : std::uint64_t(v);
        lead = v < 0 ? "-" : c.plus ? "+" : c.space ? " " : "";
    } else {
        // Without a 64-bit size, -1 in hexadecimal is ffffffff; with one it is sixteen f's. A
        // value outside the 32-bit range, such as 5000000000, keeps all its bits either way.
        const bool fits32 = v >= INT32_MIN && v <= std::int64_t(UINT32_MAX);
        magnitude = !c.wide && fits32 ? std::uint32_t(v) : std::uint64_t(v);
        base = c.type == 'u' ? 10 : c.type == 'o' ? 8 : 16;
    }
    // Octal is the longest case at 22 digits for 64 bits, so to_chars cannot run out of room.
    char digits[72];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude, base);
    std::string body(digits, end);
    if (c.type == 'X')
        for (char& ch : body)
            ch = char(std::toupper((unsigned char)ch));
    // For numbers the precision is the least count of digits; zero with precision 0 has no digits
    // at all.
    if (c.precision) {
        if (*c.precision == 0 && magnitude == 0)
            body.clear();
        else if (body.size() < *c.precision)
            body.insert(0, *c.precision - body.size(), '0');
    }
    // A magnitude other than 0 also means that body is not empty, which front() relies on. Octal
    // gets its 0 only when the precision has not already put one in front.
    if (c.alternate && magnitude != 0) {
        if (c.type == 'x' || c.type == 'X')
            lead += c.type == 'x' ? "0x" : "0X";
        else if (c.type == 'o' && body.front() != '0')
            body.insert(0, 1, '0');
    }
    // A precision switches zero padding off: 5 with !08.3d! becomes five spaces and 005.
    return Pad(c, lead, body, !c.precision);
}

// The precision shortens only s and S, but the width applies to every type: a text given to !8d!
// is still padded to 8.
std::string FormatText(const Conversion& c, std::string_view text)
{
    if (c.precision && (c.type == 's' || c.type == 'S'))
        text = FirstCodePoints(text, *c.precision);
    return Pad(c, "", std::string(text), false);
}

} // namespace

std::string FormatString(std::string_view format, std::span<const FormatArg> args)
{
    std::string out;
    out.reserve(format.size());
    std::size_t i = 0;
    while (i < format.size()) {
        const char ch = format[i];
        // A percent sign at the very end has nothing to introduce and is kept.
        if (ch != '%' || i + 1 == format.size()) {
            out += ch;
            ++i;
            continue;
        }
        const char next = format[i + 1];
        switch (next) {
        case '0':
            return out;
        case 'n':
            out += '\n';
            i += 2;
            continue;
        case 'r':
            out += '\r';
            i += 2;
            continue;
        case 't':
            out += '\t';
            i += 2;
            continue;
        case '%':
        case ' ':
        case '.':
        case '!':
            out += next;
            i += 2;
            continue;
        default:
            break;
        }
        if (next < '1' || next > '9') {
            out += ch; // not an insert: kept as written
            ++i;
            continue;
        }
        // %N or %NN, then an optional !conversion!
        std::size_t end = i + 2;
        // At most two digits are taken, so %123 is argument 12 followed by a plain 3. The first
        // digit is not 0, so index is at least 1 and index - 1 cannot wrap.
        std::size_t index = std::size_t(next - '0');
        if (end < format.size() && format[end] >= '0' && format[end] <= '9')
            index = index * 10 + std::size_t(format[end++] - '0');
        // %N{one|other}: the words that agree with the number.
        if (end < format.size() && format[end] == '{') {
            const std::size_t bar = format.find('|', end + 1);
            const std::size_t close =
                bar == std::string_view::npos ? bar : format.find('}', bar + 1);
            // Without a bar and a closing brace after it, or with a closing brace before the bar,
            // this is no word choice: the insert is filled and the brace follows as plain text.
            if (close != std::string_view::npos &&
                format.substr(end + 1, bar - end - 1).find('}') == std::string_view::npos) {
                if (index > args.size()) {
                    out.append(format.substr(i, close + 1 - i));
                } else {
                    const auto* number = std::get_if<std::int64_t>(&args[index - 1]);
                    // The chosen words are copied as written; inserts inside them are not filled.
                    out.append(number && *number == 1 ? format.substr(end + 1, bar - end - 1)
                                                      : format.substr(bar + 1, close - bar - 1));
                }
                i = close + 1;
                continue;
            }
        }
        std::optional<Conversion> conversion = Conversion{};
        // An opening "!" without its closing one is plain text after the insert.
        if (const std::size_t close = end < format.size() && format[end] == '!'
                                          ? format.find('!', end + 1)
                                          : std::string_view::npos;
            close != std::string_view::npos) {
            conversion = ParseConversion(format.substr(end + 1, close - end - 1));
            end = close + 1;
        }
        if (!conversion || index > args.size()) {
            out.append(format.substr(i, end - i));
        } else {
            const FormatArg& arg = args[index - 1];
            if (const auto* number = std::get_if<std::int64_t>(&arg))
                out += FormatNumber(*conversion, *number);
            else
                out += FormatText(*conversion, std::get<std::string>(arg));
        }
        i = end;
    }
    return out;
}

std::string FormatString(UINT textId, std::initializer_list<FormatArg> args)
{
    return FormatString(LoadString(textId), args);
}

// The settings file
// =================
//
// A UTF-8 text file, one item per line:
//
//   # Clasmont settings (HKEY_CURRENT_USER\Software\Harrowick\Clasmont)
//   [Settings]
//   "UseMetricUnits" = dword:1
//   "LastFolder" = string:"/home/studio/Jobs \"2024\""
//   [Print/BmpDump]
//   [Window State]
//   "Placement" = binary:2c0000000000000001000000
//
// - Lines starting with "#" or ";" are comments; blank lines are ignored.
// - "[path]" starts a key: the key names below the application key, joined by
//   "/". Every key is written, also those without values, so that empty keys
//   survive; "[]" holds the values of the application key itself.
// - A value line is the quoted value name (the empty name is the key's default
//   value), "=", and the value as kind:data:
//     dword:<decimal 0..4294967295>
//     string:"<text>"            REG_SZ
//     expand-string:"<text>"     REG_EXPAND_SZ
//     binary:<hex bytes>         REG_BINARY (may be empty)
//     type-<N>:<hex bytes>       any other registry type N
// - In quoted text and key names, \\ \" \n \r \t stand for themselves, \xHH for
//   any byte; the writer escapes every control byte and every byte that is not
//   part of valid UTF-8, and "/" and "]" in key names, so each value round-trips
//   byte for byte.
//
// - A line "#@added-from "<side file>" <n>" (at the top, after the heading)
//   notes a record that a side file added by number (SettingsSideFiles.cpp);
//   to a reader that does not know it, it is a comment.
//
// Reading keeps every line it understands. A line it does not understand (and
// the values under a key line it does not understand) is skipped and reported;
// the file is then copied to "<file>.damaged-<date>-<time>" before anything is
// written over it, so nothing the user had is thrown away.
#include "platform/registry/SettingsText.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace registry {

namespace settings_text {

// --- names ------------------------------------------------------------------

bool IsAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x80; });
}

// The form in which names are compared and ordered: full case folding.
std::string FoldName(std::string_view s)
{
    if (IsAscii(s)) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return out;
    }
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toCaseFolded().toStdString();
}

// --- escaping ---------------------------------------------------------------

namespace {

// Length of the valid UTF-8 sequence at s[i] (0 when the byte starts none).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return (unsigned char)s[k]; };
    const unsigned char b = byte(i);
    std::size_t len;
    std::uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return len;
}

} // namespace

// Escapes text for a quoted string or a key name; extra lists further ASCII
// characters to write as \xHH.
std::string Escape(std::string_view s, std::string_view extra)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() + 2);
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        if (c >= 0x80) {
            if (const std::size_t len = Utf8SequenceLength(s, i)) {
                out.append(s.substr(i, len));
                i += len;
                continue;
            }
        }
        ++i;
        switch (c) {
        case '\\':
            out += "\\\\";
            continue;
        case '"':
            out += "\\\"";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (c < 0x20 || c >= 0x7F || extra.find(char(c)) != std::string_view::npos) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string ToHex(std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::optional<std::string> FromHex(std::string_view text)
{
    if (text.size() % 2)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += char(hi * 16 + lo);
    }
    return out;
}

// "[a/b/c]" as its key names; nothing when the line is not a sound key line.
std::optional<std::vector<std::string>> ParseKeyLine(std::string_view line)
{
    LineReader r(line);
    if (!r.Take('['))
        return std::nullopt;
    std::vector<std::string> names;
    for (;;) {
        auto name = r.Escaped("/]");
        if (!name)
            return std::nullopt;
        if (!name->empty())
            names.push_back(std::move(*name));
        if (r.Take(']'))
            break;
        r.Take('/');
    }
    if (!r.AtEnd())
        return std::nullopt;
    return names;
}

// Parses the data of a value after "kind:".
std::optional<Value> ParseValueData(std::string_view kind, LineReader& r)
{
    Value v;
    if (kind == "dword") {
        const std::string_view digits = r.Word();
        std::uint32_t n = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;
        v = Value::Dword(n);
    } else if (kind == "string" || kind == "expand-string") {
        auto text = r.Quoted();
        if (!text)
            return std::nullopt;
        v = Value::String(std::move(*text), kind == "string" ? REG_SZ : REG_EXPAND_SZ);
    } else {
        DWORD type = REG_BINARY;
        if (kind != "binary") {
            if (!kind.starts_with("type-"))
                return std::nullopt;
            const std::string_view n = kind.substr(5);
            const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), type);
            if (n.empty() || ec != std::errc() || end != n.data() + n.size())
                return std::nullopt;
        }
        auto bytes = FromHex(r.Word());
        if (!bytes)
            return std::nullopt;
        v.type = type;
        v.data = std::move(*bytes);
        if (type == REG_DWORD && v.data.size() != 4)
            return std::nullopt;
    }
    if (!r.AtEnd())
        return std::nullopt;
    return v;
}

// "name" = kind:data
std::optional<std::pair<std::string, Value>> ParseValueLine(std::string_view line)
{
    LineReader r(line);
    auto name = r.Quoted();
    if (!name)
        return std::nullopt;
    r.SkipBlanks();
    if (!r.Take('='))
        return std::nullopt;
    r.SkipBlanks();
    const std::string_view kind = r.UpTo(':');
    if (!r.Take(':'))
        return std::nullopt;
    auto value = ParseValueData(kind, r);
    if (!value)
        return std::nullopt;
    return std::make_pair(std::move(*name), std::move(*value));
}

std::string FormatValue(const Value& v)
{
    switch (v.type) {
    case REG_DWORD:
        return "dword:" + std::to_string(v.AsDword());
    case REG_SZ:
        return "string:\"" + Escape(v.data) + "\"";
    case REG_EXPAND_SZ:
        return "expand-string:\"" + Escape(v.data) + "\"";
    case REG_BINARY:
        return "binary:" + ToHex(v.data);
    default:
        return "type-" + std::to_string(v.type) + ":" + ToHex(v.data);
    }
}

namespace {
constexpr std::string_view kAddedFrom = "#@added-from ";
}

std::optional<std::pair<std::string, std::uint32_t>> ParseAddedFromLine(std::string_view line)
{
    if (!line.starts_with(kAddedFrom))
        return std::nullopt;
    LineReader r(line.substr(kAddedFrom.size()));
    r.SkipBlanks();
    auto side = r.Quoted();
    r.SkipBlanks();
    const std::string_view digits = r.Word();
    std::uint32_t intent = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), intent);
    if (!side || side->empty() || digits.empty() || ec != std::errc() ||
        end != digits.data() + digits.size() || !r.AtEnd())
        return std::nullopt;
    return std::make_pair(std::move(*side), intent);
}

std::string FormatAddedFromLine(std::string_view sideFile, std::uint32_t intent)
{
    return std::string(kAddedFrom) + "\"" + Escape(sideFile) + "\" " + std::to_string(intent) +
           "\n";
}

} // namespace settings_text

using namespace settings_text;

// --- Value ------------------------------------------------------------------

Value Value::Dword(DWORD v)
{
    Value out;
    out.type = REG_DWORD;
    for (int i = 0; i < 4; ++i)
        out.data += char((v >> (8 * i)) & 0xFF);
    return out;
}

Value Value::String(std::string text, DWORD type)
{
    Value out;
    out.type = type;
    out.data = std::move(text);
    return out;
}

Value Value::Binary(const void* bytes, std::size_t size)
{
    Value out;
    out.type = REG_BINARY;
    if (size)
        out.data.assign(static_cast<const char*>(bytes), size);
    return out;
}

DWORD Value::AsDword() const
{
    DWORD v = 0;
    for (std::size_t i = 0; i < 4 && i < data.size(); ++i)
        v |= DWORD((unsigned char)data[i]) << (8 * i);
    return v;
}

// --- names and paths --------------------------------------------------------

std::vector<std::string> SplitKeyPath(std::string_view path)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (i > start)
                names.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return names;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() == b.size() && IsAscii(a) && IsAscii(b)) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z')
                x = char(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z')
                y = char(y - 'A' + 'a');
            if (x != y)
                return false;
        }
        return true;
    }
    return FoldName(a) == FoldName(b);
}

} // namespace registry

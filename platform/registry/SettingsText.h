#pragma once
// The text form of the settings file and of its side files: names compared
// without case, escaping, and the reading and writing of one line. Only the
// settings store's own files use it.
#include "platform/registry/SettingsStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace registry::settings_text {

bool IsAscii(std::string_view s);
// The form in which names are compared and ordered: full case folding.
std::string FoldName(std::string_view s);
// Escapes text for a quoted string or a key name; extra lists further ASCII
// characters to write as \xHH.
std::string Escape(std::string_view s, std::string_view extra = {});
int HexDigit(char c);
std::string ToHex(std::string_view bytes);
std::optional<std::string> FromHex(std::string_view text);

// A cursor over one line with the small steps the grammar needs.
class LineReader
{
public:
    explicit LineReader(std::string_view line) : m_Line(line) {}

    void SkipBlanks()
    {
        while (m_Pos < m_Line.size() && (m_Line[m_Pos] == ' ' || m_Line[m_Pos] == '\t'))
            ++m_Pos;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return m_Pos == m_Line.size();
    }
    bool Take(char c)
    {
        if (m_Pos < m_Line.size() && m_Line[m_Pos] == c) {
            ++m_Pos;
            return true;
        }
        return false;
    }
    // Reads escaped text up to one of the stop characters (not consumed);
    // nothing on a bad escape or when no stop character follows.
    std::optional<std::string> Escaped(std::string_view stops)
    {
        std::string out;
        while (m_Pos < m_Line.size()) {
            const char c = m_Line[m_Pos];
            if (stops.find(c) != std::string_view::npos)
                return out;
            ++m_Pos;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_Pos >= m_Line.size())
                return std::nullopt;
            const char e = m_Line[m_Pos++];
            switch (e) {
            case '\\':
            case '"':
            case '/':
            case ']':
                out += e;
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                if (m_Pos + 2 > m_Line.size())
                    return std::nullopt;
                const int hi = HexDigit(m_Line[m_Pos]), lo = HexDigit(m_Line[m_Pos + 1]);
                if (hi < 0 || lo < 0)
                    return std::nullopt;
                out += char(hi * 16 + lo);
                m_Pos += 2;
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
    std::optional<std::string> Quoted()
    {
        if (!Take('"'))
            return std::nullopt;
        auto text = Escaped("\"");
        if (!text || !Take('"'))
            return std::nullopt;
        return text;
    }
    // Characters up to the next blank or the end.
    std::string_view Word()
    {
        const std::size_t start = m_Pos;
        while (m_Pos < m_Line.size() && m_Line[m_Pos] != ' ' && m_Line[m_Pos] != '\t')
            ++m_Pos;
        return m_Line.substr(start, m_Pos - start);
    }
    std::string_view UpTo(char c)
    {
        const std::size_t start = m_Pos;
        while (m_Pos < m_Line.size() && m_Line[m_Pos] != c)
            ++m_Pos;
        return m_Line.substr(start, m_Pos - start);
    }

private:
    std::string_view m_Line;
    std::size_t m_Pos = 0;
};

// "[a/b/c]" as its key names; nothing when the line is not a sound key line.
std::optional<std::vector<std::string>> ParseKeyLine(std::string_view line);
// Parses the data of a value after "kind:".
std::optional<Value> ParseValueData(std::string_view kind, LineReader& r);
// "name" = kind:data
std::optional<std::pair<std::string, Value>> ParseValueLine(std::string_view line);
std::string FormatValue(const Value& v);
// #@added-from "<side file>" <intent>: a record added by number from a side
// file (a comment to a reader that does not know it).
std::optional<std::pair<std::string, std::uint32_t>> ParseAddedFromLine(std::string_view line);
std::string FormatAddedFromLine(std::string_view sideFile, std::uint32_t intent);

} // namespace registry::settings_text

/*
 * Holds PDF values in memory and writes them as PDF syntax. A value's kind picks the field that
 * counts, and the Write methods of PdfValue and PdfDictionary call each other down through nested
 * data. The indent they pass along decides between one entry per line and everything on one line.
 * Names are checked when written, not when made, so a bad one throws after earlier parts may
 * already be in the output.
 */
#include "PdfValue.h"

#include "MyException.h"

#include <cstring>

namespace {

void WriteLineIndent(PdfOutput& out, int tabs)
{
    out << "\r\n";
    for (int i = 0; i < tabs; ++i)
        out << '\t';
}

// A slash and the name, with every byte that would end or change the name as
// "#" and two hexadecimal digits: bytes outside 0x21..0x7E, the delimiters
// and "#" itself. A zero byte cannot be written in a name at all.
void WriteName(PdfOutput& out, const std::string& name)
{
    // Tested before the slash goes out, so a refused name leaves no part of itself behind.
    if (name.find('\0') != std::string::npos)
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, "PdfValue", 22);
    static constexpr char kHex[] = "0123456789ABCDEF";
    out << '/';
    for (const char c : name) {
        // As an unsigned byte, a character above 0x7F compares as large, not negative, and its
        // upper half is a valid index into kHex. The name "A B#" comes out as /A#20B#23.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x21 || b > 0x7E || std::strchr("#()<>[]{}/%", c) != nullptr)
            out << '#' << kHex[b >> 4] << kHex[b & 15];
        else
            out << c;
    }
}

} // namespace

// --- PdfDictionary ----------------------------------------------------------

PdfDictionary::PdfDictionary(const std::string& type)
{
    // An empty type leaves the Type entry out altogether.
    if (!type.empty())
        Set("Type", PdfValue::MakeName(type));
}

PdfDictionary::~PdfDictionary() = default;
// The index holds positions, not pointers, so a copied dictionary's index fits its own entries.
PdfDictionary::PdfDictionary(const PdfDictionary&) = default;
PdfDictionary::PdfDictionary(PdfDictionary&&) noexcept = default;
PdfDictionary& PdfDictionary::operator=(const PdfDictionary&) = default;
PdfDictionary& PdfDictionary::operator=(PdfDictionary&&) noexcept = default;

PdfValue& PdfDictionary::At(const std::string& key)
{
    // The current size is the position a new entry will get. For a known key try_emplace changes
    // nothing, so the entry keeps its place and the key is never written twice.
    const auto [it, added] = m_Index.try_emplace(key, m_Entries.size());
    if (added)
        m_Entries.push_back({key, PdfValue()});
    return m_Entries[it->second].value;
}

// Replaces the value of a key already present, and returns the dictionary so that calls can be
// chained.
PdfDictionary& PdfDictionary::Set(const std::string& key, const PdfValue& value)
{
    At(key) = value;
    return *this;
}

std::size_t PdfDictionary::Size() const
{
    return m_Entries.size();
}

void PdfDictionary::Write(PdfOutput& out, int indent) const
{
    out << "<<";
    for (const PdfDictEntry& e : m_Entries) {
        if (indent > 0)
            WriteLineIndent(out, indent);
        else
            out << ' ';
        WriteName(out, e.key);
        out << ' ';
        // Nested dictionaries go one tab deeper. At indent 1 the entries have one tab and the
        // closing brackets none; a dictionary inside has its entries at two tabs and closes at
        // one. Indent 0 is passed on as 0, which keeps everything below on one line too.
        e.value.Write(out, indent > 0 ? indent + 1 : 0);
    }
    if (indent > 0)
        WriteLineIndent(out, indent - 1);
    else
        out << ' ';
    out << ">>";
}

// --- PdfValue ---------------------------------------------------------------

PdfValue PdfValue::MakeString(std::string text)
{
    PdfValue v;
    v.m_Kind = String;
    v.m_Text = std::move(text);
    return v;
}

PdfValue PdfValue::MakeHexString(std::vector<std::uint8_t> bytes)
{
    PdfValue v;
    v.m_Kind = HexString;
    v.m_Bytes = std::move(bytes);
    return v;
}

PdfValue PdfValue::MakeName(std::string name)
{
    PdfValue v;
    v.m_Kind = Name;
    v.m_Name = std::move(name);
    return v;
}

PdfValue PdfValue::MakeReference(std::uint32_t object)
{
    PdfValue v;
    v.m_Kind = Reference;
    v.m_Object = object;
    return v;
}

void PdfValue::Write(PdfOutput& out, int indent) const
{
    switch (m_Kind) {
    case Null:
        break;
    case Bool:
        out << (m_Bool ? "true" : "false");
        break;
    case Integer:
        out << m_Integer;
        break;
    case Real:
        // The output's number format decides the text: a real 612 is "612.0" in the file but "612"
        // in a content stream.
        out << m_Real;
        break;
    case String:
        // Parentheses are escaped too, so that an unbalanced one (a file
        // name can hold it) cannot end the string early; a carriage return
        // would read back as a line feed.
        out << '(';
        // Other bytes, line feeds included, go out unchanged.
        for (char c : m_Text) {
            if (c == '\r') {
                out << "\\r";
                continue;
            }
            if (c == '\\' || c == '(' || c == ')')
                out << '\\';
            out << c;
        }
        out << ')';
        break;
    case HexString: {
        static constexpr char kHex[] = "0123456789abcdef";
        out << '<';
        // Two digits for each byte, leading zero included, so byte 10 is "0a" and no bytes at all
        // give "<>".
        for (std::uint8_t b : m_Bytes)
            out << kHex[b >> 4] << kHex[b & 15];
        out << '>';
        break;
    }
    case Array:
        out << '[';
        for (const PdfValue& v : m_Array) {
            out << ' ';
            // Indent 0 keeps dictionaries inside an array on one line, whatever the indent around
            // it. An empty array is written "[ ]".
            v.Write(out, 0);
        }
        out << " ]";
        break;
    case Dictionary:
        m_Dictionary.Write(out, indent);
        break;
    case Name:
        WriteName(out, m_Name);
        break;
    case Reference:
        // The generation number is fixed at 0, so object 12 is written "12 0 R".
        out << m_Object << " 0 R";
        break;
    }
}

std::vector<PdfValue> PdfReals(std::initializer_list<double> values)
{
    return std::vector<PdfValue>(values.begin(), values.end());
}

std::vector<PdfValue> PdfNames(std::initializer_list<const char*> names)
{
    std::vector<PdfValue> out;
    // Names are passed without their slash: WriteName adds it, and one already in the text would
    // be written as #2F.
    for (const char* n : names)
        out.push_back(PdfValue::MakeName(n));
    return out;
}

#include "ObjectID.h"

#include "ArchiveValues.h"
#include "IdText.h"

#include <cstring>

bool CObjectID::Less(std::string_view a, std::string_view b)
{
    // Texts that start with neither a blank, a sign nor a digit both have the
    // leading number 0: their bytes decide.
    const auto plain = [](std::string_view t) {
        if (t.empty())
            return true;
        const char c = t.front();
        return !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != ' ' &&
               !(c >= '\t' && c <= '\r');
    };
    if (plain(a) && plain(b))
        return a.compare(b) < 0;
    const std::int32_t na = LeadingNumber(a);
    const std::int32_t nb = LeadingNumber(b);
    if (na != nb)
        return na < nb;
    // Byte order as unsigned bytes; a proper prefix comes first.
    return a.compare(b) < 0;
}

std::int32_t CObjectID::LeadingNumber(std::string_view text)
{
    std::size_t i = 0;
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + std::uint32_t(text[i] - '0');
    if (negative)
        value = 0u - value;
    return std::int32_t(value);
}

namespace {

void WriteObjectIDText(mzr::Archive& ar, std::string_view id)
{
    WriteArchiveWord(ar, 0x0100);
    WriteArchiveString(ar, id);
}

} // namespace

void WriteObjectID(mzr::Archive& ar, const std::string& id)
{
    WriteObjectIDText(ar, id);
}

void WriteObjectID(mzr::Archive& ar, const IdText& id)
{
    WriteObjectIDText(ar, id);
}

namespace {

void ReadObjectIDVersion(mzr::Archive& ar)
{
    // Stored jobs name this reader "ObjectID", line 74, in their error text.
    if (MajorVersion(ar.ReadArchiveWord()) != 1)
        ThrowBadSchemaAt("ObjectID", 74);
}

} // namespace

std::string ReadObjectID(mzr::Archive& ar)
{
    ReadObjectIDVersion(ar);
    return ReadArchiveString(ar);
}

IdText ReadSharedObjectID(mzr::Archive& ar)
{
    ReadObjectIDVersion(ar);
    ShortTextBuffer buffer;
    std::string spare;
    return IdText::Shared(ReadArchiveString(ar, buffer, spare));
}

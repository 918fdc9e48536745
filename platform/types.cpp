/*
 * Turns result codes into their symbolic names, converts GUIDs to and from text, bytes and Qt's
 * QUuid, and does the longer rectangle operations. All text parsing of GUIDs goes through
 * FromString; MakeGuid adds only the abort on failure. New and name-based identifiers are made by
 * QUuid and copied back field by field. Nothing here keeps state that changes between calls, so
 * the functions can be called in any order.
 */
#include "platform/types.h"

#include "platform/LittleEndian.h"

#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct NamedCode
{
    HRESULT hr;
    const char* name;
};

// The # operator takes the argument as it is spelled, so a code and its name cannot differ:
// CODE(E_FAIL) gives {E_FAIL, "E_FAIL"}.
#define CODE(x)                                                                                    \
    {                                                                                              \
        x, #x                                                                                      \
    }
// A constant declared in types.h gets a name only through an entry here. Success codes such as
// S_FALSE may stand here too, since the lookup compares the whole value.
constexpr NamedCode kNames[] = {
    CODE(S_OK),
    CODE(S_FALSE),
    CODE(E_NOTIMPL),
    CODE(E_NOINTERFACE),
    CODE(E_POINTER),
    CODE(E_ABORT),
    CODE(E_FAIL),
    CODE(E_UNEXPECTED),
    CODE(E_ACCESSDENIED),
    CODE(E_HANDLE),
    CODE(E_OUTOFMEMORY),
    CODE(E_INVALIDARG),
    CODE(DISP_E_UNKNOWNINTERFACE),
    CODE(DISP_E_MEMBERNOTFOUND),
    CODE(DISP_E_PARAMNOTFOUND),
    CODE(DISP_E_TYPEMISMATCH),
    CODE(DISP_E_UNKNOWNNAME),
    CODE(DISP_E_NONAMEDARGS),
    CODE(DISP_E_BADVARTYPE),
    CODE(DISP_E_EXCEPTION),
    CODE(DISP_E_OVERFLOW),
    CODE(DISP_E_BADINDEX),
    CODE(DISP_E_UNKNOWNLCID),
    CODE(DISP_E_ARRAYISLOCKED),
    CODE(DISP_E_BADPARAMCOUNT),
    CODE(DISP_E_PARAMNOTOPTIONAL),
    CODE(DISP_E_BADCALLEE),
    CODE(DISP_E_NOTACOLLECTION),
    CODE(DISP_E_DIVBYZERO),
    CODE(STG_E_INVALIDFUNCTION),
    CODE(STG_E_FILENOTFOUND),
    CODE(STG_E_PATHNOTFOUND),
    CODE(STG_E_TOOMANYOPENFILES),
    CODE(STG_E_ACCESSDENIED),
    CODE(STG_E_INVALIDHANDLE),
    CODE(STG_E_INSUFFICIENTMEMORY),
    CODE(STG_E_INVALIDPOINTER),
    CODE(STG_E_NOMOREFILES),
    CODE(STG_E_DISKISWRITEPROTECTED),
    CODE(STG_E_SEEKERROR),
    CODE(STG_E_WRITEFAULT),
    CODE(STG_E_READFAULT),
    CODE(STG_E_SHAREVIOLATION),
    CODE(STG_E_LOCKVIOLATION),
    CODE(STG_E_FILEALREADYEXISTS),
    CODE(STG_E_INVALIDPARAMETER),
    CODE(STG_E_MEDIUMFULL),
    CODE(STG_E_PROPSETMISMATCHED),
    CODE(STG_E_ABNORMALAPIEXIT),
    CODE(STG_E_INVALIDHEADER),
    CODE(STG_E_INVALIDNAME),
    CODE(STG_E_UNKNOWN),
    CODE(STG_E_UNIMPLEMENTEDFUNCTION),
    CODE(STG_E_INVALIDFLAG),
    CODE(STG_E_INUSE),
    CODE(STG_E_NOTCURRENT),
    CODE(STG_E_REVERTED),
    CODE(STG_E_CANTSAVE),
    CODE(STG_E_OLDFORMAT),
    CODE(STG_E_OLDDLL),
    CODE(STG_E_SHAREREQUIRED),
    CODE(STG_E_NOTFILEBASEDSTORAGE),
    CODE(STG_E_EXTANTMARSHALLINGS),
    CODE(STG_E_DOCFILECORRUPT),
    CODE(STG_E_BADBASEADDRESS),
    CODE(STG_E_INCOMPLETE),
    CODE(STG_E_TERMINATED),
    CODE(STG_S_CONVERTED),
    CODE(CLASS_E_NOAGGREGATION),
    CODE(CLASS_E_CLASSNOTAVAILABLE),
    CODE(REGDB_E_CLASSNOTREG),
    CODE(CO_E_NOTINITIALIZED),
    CODE(CO_E_CLASSSTRING),
    CODE(E_CANNOT_CREATE_FILE),
    CODE(E_CANNOT_OPEN_FILE),
    CODE(E_FILE_INVALID),
    CODE(E_CANNOT_CREATE_BITMAP),
    CODE(E_CANNOT_FIND_IMAGE_FILE),
    CODE(E_CANNOT_OPEN_IMAGE_FILE),
};
#undef CODE

} // namespace

// Linear search of kNames. The pointer returned is to a string literal, so it stays valid and must
// not be freed.
const char* HResultName(HRESULT hr)
{
    for (const auto& c : kNames)
        if (c.hr == hr)
            return c.name;
    return nullptr;
}

// --- GUID -----------------------------------------------------------------

std::string GUID::ToString() const
{
    // The text is 38 characters, 32 digits with 4 hyphens and 2 braces, so 39 bytes with the
    // terminator.
    char buf[40];
    // The fourth group is the first two bytes of Data4 and the last group the other six, printed
    // in stored order.
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned(Data1), unsigned(Data2), unsigned(Data3), Data4[0], Data4[1], Data4[2],
                  Data4[3], Data4[4], Data4[5], Data4[6], Data4[7]);
    return buf;
}

std::optional<GUID> GUID::FromString(const std::string& text)
{
    std::string t = text;
    // Braces are taken off only as a pair: text with just one of them keeps 37 characters and
    // fails the length test below.
    if (t.size() == 38 && t.front() == '{' && t.back() == '}')
        t = t.substr(1, 36);
    // The length is tested first, which keeps the four hyphen positions within the string.
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-')
        return std::nullopt;
    std::string hex;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            continue;
        // strtoul would accept blanks, a sign or "0x", so each character must be proved a hex
        // digit before it gets that far.
        if (!std::isxdigit(static_cast<unsigned char>(t[i])))
            return std::nullopt;
        hex += t[i];
    }
    // Positions count digits in hex, where the hyphens are gone: 32 in all. A field has at most 8
    // digits, so its value fits 32 bits.
    auto field = [&](std::size_t pos, std::size_t len) {
        return std::uint32_t(std::strtoul(hex.substr(pos, len).c_str(), nullptr, 16));
    };
    GUID g;
    g.Data1 = field(0, 8);
    g.Data2 = std::uint16_t(field(8, 4));
    g.Data3 = std::uint16_t(field(12, 4));
    // Data4 starts at digit 16, two digits a byte: i = 7 reads digits 30 and 31.
    for (int i = 0; i < 8; ++i)
        g.Data4[std::size_t(i)] = std::uint8_t(field(16 + std::size_t(i) * 2, 2));
    return g;
}

namespace {

GUID FromQUuid(const QUuid& u)
{
    GUID g;
    g.Data1 = u.data1;
    g.Data2 = u.data2;
    g.Data3 = u.data3;
    std::copy(std::begin(u.data4), std::end(u.data4), g.Data4.begin());
    return g;
}

} // namespace

GUID GUID::Create()
{
    return FromQUuid(QUuid::createUuid());
}

// The identifier depends on the exact bytes of name, so a change of case or encoding gives another
// one.
GUID GUID::FromName(const GUID& space, const std::string& name)
{
    const QUuid s(space.Data1, space.Data2, space.Data3, space.Data4[0], space.Data4[1],
                  space.Data4[2], space.Data4[3], space.Data4[4], space.Data4[5], space.Data4[6],
                  space.Data4[7]);
    return FromQUuid(QUuid::createUuidV5(s, QByteArray::fromStdString(name)));
}

// Only the three integer fields are reordered; Data4 is copied as it stands. A Data1 of 305D0C51
// becomes the bytes 51 0C 5D 30.
std::array<std::uint8_t, 16> GUID::ToBytes() const
{
    std::array<std::uint8_t, 16> b{};
    storage::Put32(&b[0], Data1);
    storage::Put16(&b[4], Data2);
    storage::Put16(&b[6], Data3);
    std::copy(Data4.begin(), Data4.end(), b.begin() + 8);
    return b;
}

// Inverse of ToBytes. b must point to at least 16 readable bytes, as no length is passed to check.
GUID GUID::FromBytes(const std::uint8_t* b)
{
    GUID g;
    g.Data1 = storage::Get32(b);
    g.Data2 = storage::Get16(b + 4);
    g.Data3 = storage::Get16(b + 6);
    std::copy(b + 8, b + 16, g.Data4.begin());
    return g;
}

GUID MakeGuid(const char* text)
{
    auto g = GUID::FromString(text);
    if (!g) {
        std::fprintf(stderr, "bad GUID literal %s\n", text);
        std::abort();
    }
    return *g;
}

// --- Rect -----------------------------------------------------------------

void Rect::NormalizeRect()
{
    // Each axis is put in order by itself: (10, 0, 4, 5) becomes (4, 0, 10, 5).
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}

bool Rect::IntersectRect(const Rect& a, const Rect& b)
{
    // Built in a local first, so a or b may be this same rectangle. (0, 0, 10, 10) with (5, 5, 20,
    // 20) gives (5, 5, 10, 10); with (10, 0, 20, 10), which only touches it, the width is 0 and
    // the result is empty.
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (a.IsRectEmpty() || b.IsRectEmpty() || r.IsRectEmpty()) {
        SetRectEmpty();
        return false;
    }
    *this = r;
    return true;
}

bool Rect::UnionRect(const Rect& a, const Rect& b)
{
    if (a.IsRectEmpty() && b.IsRectEmpty()) {
        SetRectEmpty();
        return false;
    }
    // An empty rectangle must stay out of the min and max below: (0, 0, 0, 0) with (5, 5, 8, 8)
    // would otherwise stretch the result to (0, 0, 8, 8).
    if (a.IsRectEmpty()) {
        *this = b;
        return true;
    }
    if (b.IsRectEmpty()) {
        *this = a;
        return true;
    }
    *this = Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
    return true;
}

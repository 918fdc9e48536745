#pragma once
// Basic types of the platform the system was written for: fixed-width integers,
// result codes, GUIDs, colours and rectangles with the platform's semantics.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using HRESULT = std::int32_t;
using COLORREF = std::uint32_t;
using LCID = std::uint32_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// --- result codes ---------------------------------------------------------

constexpr HRESULT MakeHResult(std::uint32_t value)
{
    return static_cast<HRESULT>(value);
}
constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}
constexpr std::uint32_t HRESULT_FACILITY(HRESULT hr)
{
    return (std::uint32_t(hr) >> 16) & 0x1FFF;
}
constexpr std::uint32_t HRESULT_CODE(HRESULT hr)
{
    return std::uint32_t(hr) & 0xFFFF;
}
constexpr HRESULT MAKE_HRESULT(std::uint32_t sev, std::uint32_t fac, std::uint32_t code)
{
    return static_cast<HRESULT>((sev << 31) | (fac << 16) | code);
}

constexpr std::uint32_t FACILITY_NULL = 0;
constexpr std::uint32_t FACILITY_DISPATCH = 2;
constexpr std::uint32_t FACILITY_STORAGE = 3;
constexpr std::uint32_t FACILITY_ITF = 4;
constexpr std::uint32_t FACILITY_WIN32 = 7;
constexpr std::uint32_t FACILITY_WINDOWS = 8;

// Win32 error numbers turned into results. On this platform the error numbers
// are errno values (see HResultFromErrno); the Win32 numbers the system names
// explicitly keep their own values.
constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t x)
{
    return HRESULT(x) <= 0 ? HRESULT(x) : MAKE_HRESULT(1, FACILITY_WIN32, x & 0xFFFF);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;

constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
constexpr HRESULT E_HANDLE = MakeHResult(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000B);
constexpr HRESULT DISP_E_UNKNOWNLCID = MakeHResult(0x8002000C);
constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHResult(0x8002000D);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHResult(0x8002000F);
constexpr HRESULT DISP_E_BADCALLEE = MakeHResult(0x80020010);
constexpr HRESULT DISP_E_NOTACOLLECTION = MakeHResult(0x80020011);
constexpr HRESULT DISP_E_DIVBYZERO = MakeHResult(0x80020012);

constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHResult(0x80030001);
constexpr HRESULT STG_E_FILENOTFOUND = MakeHResult(0x80030002);
constexpr HRESULT STG_E_PATHNOTFOUND = MakeHResult(0x80030003);
constexpr HRESULT STG_E_TOOMANYOPENFILES = MakeHResult(0x80030004);
constexpr HRESULT STG_E_ACCESSDENIED = MakeHResult(0x80030005);
constexpr HRESULT STG_E_INVALIDHANDLE = MakeHResult(0x80030006);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = MakeHResult(0x80030008);
constexpr HRESULT STG_E_INVALIDPOINTER = MakeHResult(0x80030009);
constexpr HRESULT STG_E_NOMOREFILES = MakeHResult(0x80030012);
constexpr HRESULT STG_E_DISKISWRITEPROTECTED = MakeHResult(0x80030013);
constexpr HRESULT STG_E_SEEKERROR = MakeHResult(0x80030019);
constexpr HRESULT STG_E_WRITEFAULT = MakeHResult(0x8003001D);
constexpr HRESULT STG_E_READFAULT = MakeHResult(0x8003001E);
constexpr HRESULT STG_E_SHAREVIOLATION = MakeHResult(0x80030020);
constexpr HRESULT STG_E_LOCKVIOLATION = MakeHResult(0x80030021);
constexpr HRESULT STG_E_FILEALREADYEXISTS = MakeHResult(0x80030050);
constexpr HRESULT STG_E_INVALIDPARAMETER = MakeHResult(0x80030057);
constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070);
constexpr HRESULT STG_E_PROPSETMISMATCHED = MakeHResult(0x800300F0);
constexpr HRESULT STG_E_ABNORMALAPIEXIT = MakeHResult(0x800300FA);
constexpr HRESULT STG_E_INVALIDHEADER = MakeHResult(0x800300FB);
constexpr HRESULT STG_E_INVALIDNAME = MakeHResult(0x800300FC);
constexpr HRESULT STG_E_UNKNOWN = MakeHResult(0x800300FD);
constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = MakeHResult(0x800300FE);
constexpr HRESULT STG_E_INVALIDFLAG = MakeHResult(0x800300FF);
constexpr HRESULT STG_E_INUSE = MakeHResult(0x80030100);
constexpr HRESULT STG_E_NOTCURRENT = MakeHResult(0x80030101);
constexpr HRESULT STG_E_REVERTED = MakeHResult(0x80030102);
constexpr HRESULT STG_E_CANTSAVE = MakeHResult(0x80030103);
constexpr HRESULT STG_E_OLDFORMAT = MakeHResult(0x80030104);
constexpr HRESULT STG_E_OLDDLL = MakeHResult(0x80030105);
constexpr HRESULT STG_E_SHAREREQUIRED = MakeHResult(0x80030106);
constexpr HRESULT STG_E_NOTFILEBASEDSTORAGE = MakeHResult(0x80030107);
constexpr HRESULT STG_E_EXTANTMARSHALLINGS = MakeHResult(0x80030108);
constexpr HRESULT STG_E_DOCFILECORRUPT = MakeHResult(0x80030109);
constexpr HRESULT STG_E_BADBASEADDRESS = MakeHResult(0x80030110);
constexpr HRESULT STG_E_INCOMPLETE = MakeHResult(0x80030201);
constexpr HRESULT STG_E_TERMINATED = MakeHResult(0x80030202);
constexpr HRESULT STG_S_CONVERTED = MakeHResult(0x00030200);

constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0);
constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);

// The program's own codes (facility 8).
constexpr HRESULT E_CANNOT_CREATE_FILE = MakeHResult(0x80080200);
constexpr HRESULT E_CANNOT_OPEN_FILE = MakeHResult(0x80080201);
constexpr HRESULT E_CANNOT_SAVE_FILE = MakeHResult(0x80080202);
constexpr HRESULT E_FILE_INVALID = MakeHResult(0x80080203);
constexpr HRESULT E_CANNOT_CREATE_BITMAP = MakeHResult(0x80080205);
constexpr HRESULT E_CANNOT_FIND_IMAGE_FILE = MakeHResult(0x80080210);
constexpr HRESULT E_CANNOT_OPEN_IMAGE_FILE = MakeHResult(0x80080211);

// Win32 error numbers that the registry functions return, with their Windows
// values: callers test for them by number (2 for a missing value, 259 at the end
// of an enumeration). Failures of the file system below come as errno values.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_BADKEY = 1010;
constexpr LONG ERROR_CANTWRITE = 1013;
constexpr LONG ERROR_KEY_DELETED = 1018;
constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;
constexpr LONG ERROR_INVALID_DATATYPE = 1804;
// The spooler's numbers.
constexpr LONG ERROR_INVALID_PRINTER_NAME = 1801;
constexpr LONG ERROR_PRINTER_DELETED = 1905;
constexpr LONG ERROR_INVALID_PRINTER_STATE = 1906;
// Colour management's numbers.
constexpr LONG ERROR_ICM_NOT_ENABLED = 2018;
constexpr LONG ERROR_INVALID_PROFILE = 2301;
constexpr LONG ERROR_PROFILE_NOT_FOUND = 2306;
constexpr LONG ERROR_INVALID_COLORSPACE = 2307;

// Symbolic name of a code ("E_INVALIDARG", "STG_E_FILENOTFOUND", ...), or
// nullptr for a code without one.
const char* HResultName(HRESULT hr);

// The system's message text for a code, as the platform would give it, with no
// trailing line end; nothing when the system has no text for the code. Codes
// of facility Win32 made from errno values take their text from strerror.
std::optional<std::string> SystemMessageText(HRESULT hr);

// An errno value as a result code of facility Win32 (the stand-in for
// HRESULT_FROM_WIN32(GetLastError())). errno 0 gives E_FAIL. An errno value
// whose number is a Win32 code of another meaning (EIO is 5, ERROR_ACCESS_DENIED)
// becomes 0xE000 + errno instead, so that its text stays the C library's.
HRESULT HResultFromErrno(int err);

// --- GUID -----------------------------------------------------------------

// 16 bytes as they lie in memory: Data1..3 little-endian on disk.
struct GUID
{
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    friend bool operator==(const GUID&, const GUID&) = default;
    friend auto operator<=>(const GUID&, const GUID&) = default;

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
    std::string ToString() const;
    // Accepts the text form with or without braces, any case; nothing on error.
    static std::optional<GUID> FromString(const std::string& text);
    // A new random identifier (version 4).
    static GUID Create();
    // The name-based identifier (version 5) of name in the space given: the
    // same for the same two, from run to run.
    static GUID FromName(const GUID& space, const std::string& name);
    // The 16 bytes in the platform's memory order (little-endian fields).
    std::array<std::uint8_t, 16> ToBytes() const;
    static GUID FromBytes(const std::uint8_t* bytes);
    bool IsNull() const { return *this == GUID{}; }
};
using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
constexpr GUID GUID_NULL{};

// A GUID written in code: MakeGuid("305D0C51-...") at start-up; aborts on a bad literal.
GUID MakeGuid(const char* text);

// --- colours --------------------------------------------------------------

constexpr COLORREF RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr std::uint8_t GetRValue(COLORREF c)
{
    return std::uint8_t(c & 0xFF);
}
constexpr std::uint8_t GetGValue(COLORREF c)
{
    return std::uint8_t((c >> 8) & 0xFF);
}
constexpr std::uint8_t GetBValue(COLORREF c)
{
    return std::uint8_t((c >> 16) & 0xFF);
}

// --- geometry: rectangles exclude right and bottom -------------------------

struct Point
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size
{
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    friend bool operator==(const Rect&, const Rect&) = default;

    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    Size GetSize() const { return {Width(), Height()}; }
    Point TopLeft() const { return {left, top}; }
    Point BottomRight() const { return {right, bottom}; }
    Point CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool PtInRect(Point p) const
    {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    void SetRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void OffsetRect(std::int32_t dx, std::int32_t dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void InflateRect(std::int32_t dx, std::int32_t dy)
    {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    void DeflateRect(std::int32_t dx, std::int32_t dy) { InflateRect(-dx, -dy); }
    void NormalizeRect();
    // Intersection; empty rectangles give the null rectangle and false.
    bool IntersectRect(const Rect& a, const Rect& b);
    // Union; empty inputs are ignored.
    bool UnionRect(const Rect& a, const Rect& b);
};

/*
 * Keeps named properties as registry values behind IPropertyBag. Open must succeed before Write or
 * Read can work: Write turns a variant into a DWORD or a string, and Read converts the stored
 * value to the type the caller asks for. The wide helpers take names and strings in UTF-16 and
 * pass them on as UTF-8, so they also convert string sizes. The last Release deletes the object,
 * whose destructor closes the key.
 */
#include "PropertyBagReg.h"

#include "platform/com/VariantChangeType.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWriteRights = 0x20006;
constexpr DWORD kAccessMask = 0x2001F;
constexpr DWORD kLastRegistryType = 10;

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::string NameToUtf8(const char16_t* name)
{
    return name ? Utf16ToUtf8(name) : std::string();
}

// The UTF-16 code units of little-endian bytes.
std::u16string UnitsOf(const BYTE* data, DWORD size)
{
    // An odd last byte is dropped, which keeps the pair reads below inside the data.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    return units;
}

std::vector<BYTE> BytesOf(std::u16string_view units)
{
    std::vector<BYTE> bytes(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = BYTE(units[i]);
        bytes[2 * i + 1] = BYTE(units[i] >> 8);
    }
    return bytes;
}

bool IsSignedType(VARTYPE vt)
{
    return vt == VT_I2 || vt == VT_I4 || vt == VT_I1 || vt == VT_I8 || vt == VT_INT;
}

} // namespace

LSTATUS RegSetValueWide(HKEY key, const char16_t* name, DWORD reserved, DWORD type,
                        const BYTE* data, DWORD size)
{
    if (type > kLastRegistryType)
        return ERROR_INVALID_DATATYPE;
    const std::string narrowName = NameToUtf8(name);
    if (!IsStringType(type) || !data)
        return RegSetValueEx(key, narrowName.c_str(), reserved, type, data, size);
    // Sizes differ on the two sides: "AB" is 4 bytes as UTF-16 and 2 as stored.
    const std::string text = Utf16ToUtf8(UnitsOf(data, size));
    return RegSetValueEx(key, narrowName.c_str(), reserved, type,
                         reinterpret_cast<const BYTE*>(text.data()), DWORD(text.size()));
}

LSTATUS RegQueryValueWide(HKEY key, const char16_t* name, DWORD* reserved, DWORD* type, BYTE* data,
                          DWORD* size)
{
    const std::string narrowName = NameToUtf8(name);
    DWORD storedType = 0, storedSize = 0;
    // The first query fetches only type and size, because a string has to be read whole and
    // converted before its UTF-16 size is known.
    LSTATUS result =
        RegQueryValueEx(key, narrowName.c_str(), reserved, &storedType, nullptr, &storedSize);
    if (result != ERROR_SUCCESS)
        return result;
    if (type)
        *type = storedType;
    if (!IsStringType(storedType))
        return data || size
                   ? RegQueryValueEx(key, narrowName.c_str(), reserved, nullptr, data, size)
                   : ERROR_SUCCESS;

    std::vector<BYTE> narrow(storedSize);
    result =
        RegQueryValueEx(key, narrowName.c_str(), reserved, nullptr, narrow.data(), &storedSize);
    if (result != ERROR_SUCCESS)
        return result;
    const std::vector<BYTE> wide = BytesOf(
        Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(narrow.data()), storedSize)));
    if (!size)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    // The needed size is reported even when the buffer is too small; nothing is copied then, and
    // Read uses that size to grow its buffer.
    const DWORD available = *size;
    *size = DWORD(wide.size());
    if (!data)
        return ERROR_SUCCESS;
    if (available < wide.size())
        return ERROR_MORE_DATA;
    std::memcpy(data, wide.data(), wide.size());
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueWide(HKEY key, const char16_t* name)
{
    return RegDeleteValue(key, NameToUtf8(name).c_str());
}

LSTATUS DeleteRegistryTree(HKEY parent, const char* subkey)
{
    HKEY key = nullptr;
    LSTATUS result = RegOpenKeyEx(parent, subkey, 0, KEY_ALL_ACCESS, &key);
    if (result != ERROR_SUCCESS)
        return result;
    // Index 0 is asked for each time because deleting a subkey moves the others down. Running out
    // of subkeys is the normal end; any other error stops with part of the tree already deleted.
    for (;;) {
        char name[261];
        DWORD length = sizeof name;
        result = RegEnumKeyEx(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_SUCCESS)
            result = DeleteRegistryTree(key, name);
        if (result != ERROR_SUCCESS)
            break;
    }
    // Closed on both paths, before the key itself is deleted through its parent.
    RegCloseKey(key);
    if (result != ERROR_NO_MORE_ITEMS)
        return result;
    return RegDeleteKey(parent, subkey);
}

namespace mzr {

PropertyBagReg::~PropertyBagReg()
{
    if (m_Key)
        RegCloseKey(m_Key);
}

HRESULT PropertyBagReg::Open(HKEY parent, const char* subkey, DWORD access)
{
    // An open bag cannot be pointed at another key. A failed Open leaves m_Key null, so it may be
    // tried again.
    if (m_Key)
        return E_UNEXPECTED;
    const DWORD masked = access & kAccessMask;
    HKEY key = nullptr;
    // Any one bit of kWriteRights is enough to create a missing key; without one the key must
    // exist already.
    const LSTATUS result = (access & kWriteRights)
                               ? RegCreateKeyEx(parent, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                masked, nullptr, &key, nullptr)
                               : RegOpenKeyEx(parent, subkey, 0, masked, &key);
    if (result != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(DWORD(result));
    m_Key = key;
    return S_OK;
}

HRESULT PropertyBagReg::QueryInterface(const IID& riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid != IPropertyBag::iid && riid != IUnknown::iid) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IPropertyBag*>(this);
    AddRef();
    return S_OK;
}

ULONG PropertyBagReg::AddRef()
{
    return ++m_Refs;
}

ULONG PropertyBagReg::Release()
{
    // The count is copied because m_Refs no longer exists after the delete.
    const ULONG n = --m_Refs;
    if (n == 0)
        delete this;
    return n;
}

HRESULT PropertyBagReg::Write(const char16_t* name, Variant* value)
{
    if (!m_Key)
        return E_FAIL;
    if (!value)
        return E_POINTER;
    auto dword = [&](DWORD number) {
        return RegSetValueWide(m_Key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                               sizeof number);
    };
    auto text = [&](std::u16string_view units) {
        std::vector<BYTE> bytes = BytesOf(units);
        // Adds the UTF-16 terminator that Read takes off again.
        bytes.insert(bytes.end(), {0, 0});
        return RegSetValueWide(m_Key, name, 0, REG_SZ, bytes.data(), DWORD(bytes.size()));
    };

    LSTATUS result;
    switch (value->vt()) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_VOID:
        // Writing an empty variant removes the value, and one that is already missing counts as
        // success.
        result = RegDeleteValueWide(m_Key, name);
        if (result == ERROR_FILE_NOT_FOUND)
            result = ERROR_SUCCESS;
        break;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT: {
        const std::int32_t number = value->vt() == VT_I1   ? value->cVal()
                                    : value->vt() == VT_I2 ? value->iVal()
                                                           : value->lVal();
        // A DWORD has no sign, so -5 is stored as the string "-5"; Read leaves turning it back
        // into a number to VariantChangeType.
        if (number >= 0) {
            result = dword(DWORD(number));
        } else {
            const std::string digits = std::to_string(number);
            result = text(std::u16string(digits.begin(), digits.end()));
        }
        break;
    }
    case VT_UI1:
        result = dword(value->bVal());
        break;
    case VT_UI2:
        result = dword(value->uiVal());
        break;
    case VT_UI4:
    case VT_UINT:
        result = dword(value->ulVal());
        break;
    case VT_BOOL:
        result = dword(value->boolVal() != 0 ? 1 : 0);
        break;
    case VT_BSTR:
        result = text(value->bstrVal().Text());
        break;
    default:
        // Other types are refused before anything is written, so a value already stored under the
        // name stays.
        return E_FAIL;
    }
    return result == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(DWORD(result));
}

HRESULT PropertyBagReg::Read(const char16_t* name, Variant* value, IErrorLog*)
{
    if (!value)
        return E_POINTER;
    // The incoming variant's type is the request, so it must be taken before any Clear.
    const VARTYPE asked = value->vt();
    if (!m_Key) {
        value->Clear();
        return E_INVALIDARG;
    }

    std::vector<BYTE> data(64);
    DWORD type = 0;
    DWORD size = DWORD(data.size());
    LSTATUS result = RegQueryValueWide(m_Key, name, nullptr, &type, data.data(), &size);
    // Another writer may enlarge the value between calls, so the size is asked for again, but at
    // most eight times. The initial 64 bytes hold 31 UTF-16 units and a terminator.
    for (int tries = 0; result == ERROR_MORE_DATA && tries < 8; ++tries) {
        data.resize(size);
        result = RegQueryValueWide(m_Key, name, nullptr, &type, data.data(), &size);
    }
    if (result != ERROR_SUCCESS) {
        value->Clear();
        // A missing value gives the same code as a bag that was never opened.
        return result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND
                   ? E_INVALIDARG
                   : HRESULT_FROM_WIN32(DWORD(result));
    }
    if (type > kLastRegistryType) {
        value->Clear();
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATATYPE);
    }

    Variant stored;
    if (type == REG_SZ) {
        // Leaves out the terminator: "AB" is stored as 6 bytes, and 6 / 2 - 1 gives 2 units. Sizes
        // below 2 give an empty text instead of wrapping.
        const DWORD units = size >= 2 ? size / 2 - 1 : 0;
        stored = Variant::FromBstr(Bstr(UnitsOf(data.data(), units * 2)));
    } else if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD number;
        std::memcpy(&number, data.data(), sizeof number);
        // The same bits read by the sign asked for: 0xFFFFFFFF is -1 for a signed type and
        // 4294967295 otherwise, also when no type was asked for.
        stored =
            IsSignedType(asked) ? Variant::FromI4(std::int32_t(number)) : Variant::FromUI4(number);
    } else {
        value->Clear();
        return type == REG_NONE ? E_INVALIDARG : E_FAIL;
    }

    // VT_EMPTY means the caller takes the value in its stored type.
    if (asked == VT_EMPTY) {
        *value = std::move(stored);
        return S_OK;
    }
    const HRESULT hr = VariantChangeType(*value, stored, 0, asked);
    if (FAILED(hr))
        value->Clear();
    return hr;
}

} // namespace mzr

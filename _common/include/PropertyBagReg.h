#pragma once
// A property bag whose properties are the values of one registry key, for the
// components that keep their settings through a property bag; and the
// registry access it uses.
#include "PropertyBag.h"
#include "platform/registry/Registry.h"

#include <atomic>

namespace mzr {

// Numbers are stored as REG_DWORD (a negative signed number as REG_SZ with its
// decimal text, which reads back through the asked type), booleans as 1 or 0,
// strings as REG_SZ; other types are refused with E_FAIL.
//
// The count starts at 1, so the bag may live on the stack of its user, who
// destroys it after the component has finished with it; Release of the last
// reference of a bag made with new deletes it.
class PropertyBagReg : public IPropertyBag
{
public:
    PropertyBagReg() = default;
    ~PropertyBagReg() override;
    PropertyBagReg(const PropertyBagReg&) = delete;
    PropertyBagReg& operator=(const PropertyBagReg&) = delete;

    // Opens parent\subkey; access asking for any writing right (a bit of
    // 0x20006) creates the key when missing. E_UNEXPECTED when a key is
    // already open; registry errors as HRESULT_FROM_WIN32.
    HRESULT Open(HKEY parent, const char* subkey, DWORD access);

    HRESULT QueryInterface(const IID& riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // Without an open key, or for a missing value, E_INVALIDARG; a failed
    // read leaves value empty.
    HRESULT Read(const char16_t* name, Variant* value, IErrorLog* errorLog) override;
    // Without an open key E_FAIL.
    HRESULT Write(const char16_t* name, Variant* value) override;

private:
    std::atomic<ULONG> m_Refs{1};
    HKEY m_Key = nullptr;
};

} // namespace mzr

// The registry functions with UTF-16 value names, and UTF-16 data for the
// string types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ); otherwise as the
// registry functions. A type above 10 is refused with ERROR_INVALID_DATATYPE.
LSTATUS RegSetValueWide(HKEY key, const char16_t* name, DWORD reserved, DWORD type,
                        const BYTE* data, DWORD size);
// Sizes in bytes; a buffer smaller than the value gives ERROR_MORE_DATA and
// the size needed.
LSTATUS RegQueryValueWide(HKEY key, const char16_t* name, DWORD* reserved, DWORD* type, BYTE* data,
                          DWORD* size);
LSTATUS RegDeleteValueWide(HKEY key, const char16_t* name);

// Deletes parent\subkey with everything below it; the first error other than
// "no more items" stops the walk and is returned.
LSTATUS DeleteRegistryTree(HKEY parent, const char* subkey);

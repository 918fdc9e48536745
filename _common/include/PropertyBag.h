#pragma once
// The property-bag interface through which outside components (the print
// output plug-ins) load and save their own settings as named values.
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

// Where a component may report load errors; the program passes none.
struct IErrorLog;

struct IPropertyBag : IUnknown
{
    static constexpr IID iid = Guid("55272A00-42CB-11CE-8135-00AA004BB851");

    // value's type on entry is the type the caller wants (VT_EMPTY: whatever
    // is stored).
    virtual HRESULT Read(const char16_t* name, Variant* value, IErrorLog* errorLog) = 0;
    virtual HRESULT Write(const char16_t* name, Variant* value) = 0;
};

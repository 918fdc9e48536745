#pragma once
// The interface through which an engine image takes correction and look-up
// tables (the VARIANT form of LutTable).
#include "engine/EngineObject.h"
#include "platform/com/Variant.h"

namespace mzrImage {

struct IImageCorrection : IUnknown
{
    static constexpr IID iid = Guid("916CFD00-2A0A-11D3-BD11-00608C84C060");

    enum Method
    {
        MethodApplyTable = 3,
    };

    // Passes the image's pixels through the table. An empty VARIANT leaves
    // the image as it is; a value of another form fails with
    // DISP_E_TYPEMISMATCH or DISP_E_BADINDEX.
    virtual HRESULT ApplyTable(const Variant& table) = 0;
};

} // namespace mzrImage

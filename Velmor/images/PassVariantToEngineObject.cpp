/*
 * Passes a table to an engine object that offers the correction interface. The empty value is
 * tested first, so it counts as success even with a null object.
 */
#include "Velmor/images/PassVariantToEngineObject.h"

#include "engine/ImageCorrection.h"

bool PassVariantToEngineObject(const Variant& value, IUnknown* object)
{
    if (value.IsEmpty())
        return true;
    if (!object)
        return false;
    const auto correction = ComPtr<IUnknown>(object).query<mzrImage::IImageCorrection>();
    if (!correction)
        return false;
    CheckHr(correction->ApplyTable(value), mzrImage::IImageCorrection::iid);
    return true;
}

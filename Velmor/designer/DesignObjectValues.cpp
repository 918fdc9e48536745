#include "Velmor/designer/DesignObjectValues.h"

#include <algorithm>
#include <cmath>

using namespace mzrImage;

namespace {

constexpr float kTurnsPerDegree = 0.0027777778f;

Bstr NameOf(std::string_view name)
{
    return Bstr::FromUtf8(name);
}

} // namespace

std::int32_t AngleFromTurns(float turns)
{
    // The remainder is taken before the conversion, so that an angle of
    // many turns (or none at all, not a number) in a damaged template
    // still gives degrees in range.
    const float product = std::trunc(turns * 360.0f);
    std::int32_t degrees = std::isfinite(product) ? std::int32_t(std::fmod(product, 360.0f)) : 0;
    if (degrees >= 180)
        degrees -= 360;
    return degrees;
}

float TurnsFromAngle(std::int32_t degrees)
{
    return float((degrees + 360) % 360) * kTurnsPerDegree;
}

std::int32_t OpacityPercent(float opacity)
{
    // A per cent written as percent x 0.01 can come out a hair below the
    // whole number (5 gives 0.0499999970); it reads as that number again.
    const float percent = opacity * 100.0f + 0.0001f;
    // Not a number reads as fully opaque; far out of range is held to where
    // a whole number can show it.
    if (std::isnan(percent))
        return 100;
    return std::int32_t(std::clamp(percent, -1.0e9f, 1.0e9f));
}

float OpacityFromPercent(std::int32_t percent)
{
    return float(percent) * 0.01f;
}

void SetImageAttribute(IImage* object, std::string_view name, const Variant& value)
{
    CheckHr(object->SetAttribute(NameOf(name), value), IImage::iid);
}

Variant GetImageAttribute(IImage* object, std::string_view name)
{
    Variant value;
    CheckHr(object->GetAttribute(NameOf(name), &value), IImage::iid);
    return value;
}

void RemoveImageAttribute(IImage* object, std::string_view name)
{
    CheckHr(object->RemoveAttribute(NameOf(name)), IImage::iid);
}

Variant GetLabeledImageLabel(ILabeledHolder* holder)
{
    Variant label;
    CheckHr(holder->GetLabel(&label), ILabeledHolder::iid);
    return label;
}

void PutBarcodeText(IBarcode* barcode, const std::string& text)
{
    CheckHr(barcode->PutText(Bstr::FromUtf8(text)), IBarcode::iid);
}

std::string GetBarcodeText(IBarcode* barcode)
{
    return barcode->GetText().ToUtf8();
}

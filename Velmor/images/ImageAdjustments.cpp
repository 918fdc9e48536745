/*
 * Turns an image's stored settings into calls on an engine bitmap, which is changed in place. Each
 * step stands alone and the caller sets their order: ImageCache::MakeProcessed turns first, then
 * keys, then corrects. Rotation and keying catch ComError and answer false, while colour
 * correction lets it through to the caller.
 */
#include "Velmor/images/ImageAdjustments.h"

#include "ArchiveValues.h"
#include "Velmor/images/PassVariantToEngineObject.h"
#include "engine/BitmapKeying.h"
#include "platform/com/Variant.h"

using mzrImage::IBitmap;

mzrImage::ColorKeyValues ClassicKeyValues(const ChromaKey& key)
{
    constexpr float kPerDegree = 0.0027777778f;
    std::int32_t hue = -1;
    if (key.keyColor == 1)
        hue = 120 + key.hueOffset;
    else if (key.keyColor == 2)
        hue = 240 + key.hueOffset;
    // The remainder keeps its sign, so the -1 of no key colour stays -1 and ends just below 0. Key
    // colour 1 with an offset of 30 gives 150, about 0.4167 of a turn.
    hue %= 360;
    return {float(hue) * kPerDegree, float(key.firstRange % 360) * kPerDegree,
            float(key.secondRange % 360) * kPerDegree, key.firstReal, key.secondReal};
}

bool ChromaKeyApplies(const ChromaKey& key)
{
    return key.active != 0 && (key.kind == ChromaKey::EngineSettings || key.keyColor != 0);
}

bool ApplyFineRotation(IBitmap* bitmap, std::int32_t rotation)
{
    if (rotation == 0)
        return true;
    try {
        // A full turn is 3600 tenths of a degree: 45 (4.5 degrees) becomes 0.0125.
        if (FAILED(bitmap->Rotate(float(rotation) / 3600.0f)))
            return false;
    } catch (const ComError&) {
        return false;
    }
    return true;
}

bool ApplyChromaKey(IBitmap* bitmap, const ChromaKey& key, std::int32_t rotation)
{
    if (!ChromaKeyApplies(key))
        return true;
    try {
        if (key.kind != ChromaKey::EngineSettings) {
            return SUCCEEDED(bitmap->ColorKey(ClassicKeyValues(key)));
        }
        const ComPtr<IUnknown> object(bitmap);
        // Only a refused call fails here; a bitmap without this interface goes on to the
        // operations below.
        if (const auto settings = object.query<mzrImage::IBitmapKeyingSettings>();
            settings && FAILED(settings->SetKeyingSettings(Bstr::FromUtf8(key.settings))))
            return false;
        if (key.firstOperations.empty() && key.secondOperations.empty())
            return true;
        if (const auto operations = object.query<mzrImage::IBitmapKeyingOperations>()) {
            // 900 gives 0.25 - 1 = -0.75, the same position counted one whole turn back; 0 stays 0
            // and does not become -1.
            const float angle = rotation == 0 ? 0.0f : float(rotation) / 3600.0f - 1.0f;
            return SUCCEEDED(operations->SetKeyingOperations(
                Bstr::FromUtf8(FormatChromaKeyOperations(key.firstOperations)),
                Bstr::FromUtf8(FormatChromaKeyOperations(key.secondOperations)), angle));
        }
    } catch (const ComError&) {
        return false;
    }
    return true;
}

void ApplyColorCorrection(IBitmap* bitmap, const ColorCorrectionValues& correction)
{
    if (correction.IsZero())
        return;
    Variant tables;
    correction.BuildLutVariant(tables);
    PassVariantToEngineObject(tables, bitmap);
    if (correction.saturation == 0)
        return;
    // A bitmap without this interface keeps the tables alone, with no error.
    if (const auto saturation = ComPtr<IUnknown>(bitmap).query<mzrImage::IBitmapSaturation>())
        CheckHr(saturation->ApplySaturation(correction.GetExtraFactor()),
                mzrImage::IBitmapSaturation::iid);
}

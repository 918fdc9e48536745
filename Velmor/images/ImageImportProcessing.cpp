#include "Velmor/images/ImageImportProcessing.h"

#include "Velmor/images/BmpProcFlip.h"
#include "engine/Bitmap.h"

using mzrImage::IBitmap;
using mzrImage::IBitmapTransform;

namespace {

// Runs an engine step whose failure the caller answers with false.
template <class Step>
bool Succeeds(Step&& step)
{
    try {
        return SUCCEEDED(step());
    } catch (const ComError&) {
        return false;
    }
}

bool TurnQuarters(IBitmap* image, std::int32_t quarters)
{
    if (quarters == 0)
        return true;
    return Succeeds([&] { return image->Rotate(float(quarters) / 4.0f); });
}

} // namespace

bool MirrorImageRows(IBitmap* image)
{
    if (!image)
        return false;
    ComPtr<CBmpProcFlip> flip(new CBmpProcFlip);
    const auto process = flip.query<mzrImage::IBitmapProcess>();
    return process && Succeeds([&] { return image->RunProcess(process.get(), 1); });
}

bool RotateImageForImport(IBitmap* image, const ImageImportProcessing& processing)
{
    if (!image)
        return false;
    const auto transform = ComPtr<IUnknown>(image).query<IBitmapTransform>();
    const std::int32_t quarters = processing.rotation;
    if (transform) {
        if (processing.flipVertical && !Succeeds([&] { return transform->FlipVertical(); }))
            return false;
        if (processing.flipHorizontal && !Succeeds([&] { return transform->FlipHorizontal(); }))
            return false;
        if (!TurnQuarters(image, quarters))
            return false;
    } else {
        // Made from mirrored rows and turns, the flips apply to the image as
        // it is after turning.
        bool verticalDone = false;
        if (processing.flipVertical && (quarters == 1 || quarters == 3)) {
            if (!MirrorImageRows(image))
                return false;
            verticalDone = true;
        }
        if (!TurnQuarters(image, quarters))
            return false;
        if (processing.flipHorizontal && !MirrorImageRows(image))
            return false;
        if (processing.flipVertical && !verticalDone &&
            !(TurnQuarters(image, 1) && MirrorImageRows(image) && TurnQuarters(image, 3)))
            return false;
    }
    processing.lut.ApplyToEngineObject(image);
    if (processing.sharpen.m_On && transform)
        CheckHr(transform->Sharpen(processing.sharpen.m_Kernel, processing.sharpen.m_Strength),
                IBitmapTransform::iid);
    return true;
}

/*
 * Carries out the turns, flips, look-up table and sharpening of an import on an engine bitmap, and
 * can fold an EXIF orientation into such a processing beforehand. The orientation and the
 * processing are both reduced to a Placement, joined by Then and written back as a horizontal flip
 * plus turns, with no pixels touched. RotateImageForImport does the pixel work in one of two ways:
 * through the engine's own transforms or, without them, through MirrorImageRows and Rotate.
 */
#include "Velmor/images/ImageImportProcessing.h"

#include "MyException.h"
#include "Velmor/images/BitmapBudget.h"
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
    // Rotate takes a fraction of a full turn, so 3 quarters become 0.75.
    return Succeeds([&] { return image->Rotate(float(quarters) / 4.0f); });
}

// A turn or flip of the plane: a left-to-right mirror when `mirror` is set,
// then `quarters` counter-clockwise quarter turns.
struct Placement
{
    bool mirror = false;
    std::int32_t quarters = 0;
};

// b first, then a.
Placement Then(const Placement& a, const Placement& b)
{
    // A mirror reverses the sense of turns done before it: one quarter turn followed by a mirror
    // equals the mirror followed by -1 turns, which the next line brings into 0..3 as 3.
    const std::int32_t turned = a.mirror ? -b.quarters : b.quarters;
    return {a.mirror != b.mirror, ((a.quarters + turned) % 4 + 4) % 4};
}

// The processing's flips (vertical before horizontal), then its turns.
Placement PlacementOf(const ImageImportProcessing& processing)
{
    Placement placement;
    // A vertical flip is a mirror plus a half turn; with both flips set the mirrors cancel and
    // {false, 2} remains.
    if (processing.flipVertical)
        placement = Then({true, 2}, placement);
    if (processing.flipHorizontal)
        placement = Then({true, 0}, placement);
    return Then({false, processing.rotation & 3}, placement);
}

// What sets pixels stored with the EXIF orientation upright.
Placement UprightPlacement(std::int32_t orientation)
{
    switch (orientation) {
    case 2:
        return {true, 0};
    case 3:
        return {false, 2};
    case 4:
        return {true, 2};
    case 5:
        return {true, 1};
    case 6:
        return {false, 3};
    case 7:
        return {true, 3};
    case 8:
        return {false, 1};
    default:
        return {};
    }
}

constexpr std::uint32_t kPreviewBytes = 65536;

} // namespace

ImageImportProcessing WithExifOrientation(const ImageImportProcessing& processing,
                                          std::int32_t orientation)
{
    if (orientation < 2 || orientation > 8)
        return processing;
    // The stored pixels are set upright first, so that placement is b. Orientation 6 with a
    // horizontal flip gives a mirror and (0 - 3) mod 4 = 1 quarter turn.
    const Placement placement = Then(PlacementOf(processing), UprightPlacement(orientation));
    ImageImportProcessing result = processing;
    // The mirror and the turns already contain a vertical flip, so leaving the old flag set would
    // apply it twice.
    result.flipVertical = false;
    result.flipHorizontal = placement.mirror;
    result.rotation = placement.quarters;
    return result;
}

ComPtr<IBitmap> MakeImportPreview(IBitmap* source)
{
    return RequireBitmapWithinBudget(source, kPreviewBytes, true);
}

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
        // With an odd turn, mirroring the rows beforehand equals a vertical flip afterwards, which
        // saves the two extra turns needed below.
        if (processing.flipVertical && (quarters == 1 || quarters == 3)) {
            if (!MirrorImageRows(image))
                return false;
            verticalDone = true;
        }
        if (!TurnQuarters(image, quarters))
            return false;
        if (processing.flipHorizontal && !MirrorImageRows(image))
            return false;
        // A quarter turn, a mirror and three more quarter turns leave the image unturned but
        // flipped vertically.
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

void ApplyImportProcessing(IBitmap* image, const ImageImportProcessing& processing)
{
    if (!RotateImageForImport(image, processing))
        throw CMyException::CMyExceptionFromText(E_FAIL, kImageNotTurnedText);
}

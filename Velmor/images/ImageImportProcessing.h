#pragma once
// What an import does to an image's pixels wherever they are produced:
// quarter turns, flips, a look-up table and sharpening. Kept with the image
// rather than baked into it.
#include "Velmor/images/LUT.h"
#include "SharpenValues.h"

#include <cstdint>

struct ImageImportProcessing
{
    ImageImportProcessing() { sharpen.m_Strength = 100; }

    std::int32_t rotation = 0; // quarter turns 0..3
    bool flipVertical = false;
    bool flipHorizontal = false;
    LutEntry lut;          // no table while it holds no engine object
    SharpenValues sharpen; // off, kernel 3, strength 100

    // Whether the image needs processing at all.
    bool IsActive() const
    {
        return rotation != 0 || flipVertical || flipHorizontal || !lut.IsEmpty() || sharpen.m_On;
    }
};

namespace mzrImage {
struct IBitmap;
}

// Applies the processing to the image in place: the flips (of the image as it
// was before turning, when the image offers its transforms), the quarter
// turns, the LUT and the sharpening. False when a flip or a turn failed (the
// image may then be partly processed); a failing sharpen throws ComError.
bool RotateImageForImport(mzrImage::IBitmap* image, const ImageImportProcessing& processing);

// What the user is told when a turn or flip of an image's processing fails.
inline constexpr char kImageNotTurnedText[] =
    "The image could not be turned or flipped as its import settings ask.";

// RotateImageForImport for pixels that are kept, shown or printed: a flip or
// turn that fails throws CMyException (E_FAIL, kImageNotTurnedText), so that
// no picture is stored or printed the wrong way round without a word.
void ApplyImportProcessing(mzrImage::IBitmap* image, const ImageImportProcessing& processing);

// Mirrors the image left to right through a row process; true when the image
// ran it with success.
bool MirrorImageRows(mzrImage::IBitmap* image);

// A reduced copy of the image for display: about 64 KB of 24-bit pixels, or
// an unchanged copy of a smaller image. A failing engine call throws.
ComPtr<mzrImage::IBitmap> MakeImportPreview(mzrImage::IBitmap* source);

// The processing that first sets pixels stored with an EXIF orientation
// (1 to 8) upright and then does what `processing` did. The turns and flips
// are those of an image that offers its own flips; other orientations leave
// the processing as it was.
ImageImportProcessing WithExifOrientation(const ImageImportProcessing& processing,
                                          std::int32_t orientation);

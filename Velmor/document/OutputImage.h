#pragma once
// An image's output picture made in two steps: what the job holds of it,
// taken from the document on the document's thread
// (JobImages::TakeOutputImageSource), and the picture made from that on any
// thread, so that the pictures of several images decode side by side while
// the document stays on its own.
#include "General.h"
#include "Velmor/images/ImageImportProcessing.h"
#include "Velmor/images/ImageRecord.h"
#include "engine/Bitmap.h"
#include "platform/com/Stream.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct OutputImageSource
{
    std::string filePath;   // a linked image's file, as found
    ComPtr<IStream> stored; // else the stored final's stream form
    ImageImportProcessing processing;
    std::int32_t rotation = 0; // fine rotation, tenths of a degree
    ChromaKey chromaKey;
    ColorCorrectionValues correction;

    // Whether a picture read smaller comes out as the whole one, only
    // smaller: its steps work pixel by pixel or on the whole geometry,
    // without the sharpening and the chroma key, which look at neighbouring
    // pixels.
    bool ScalesWithPicture() const;
};

// The least size a linked file of the given size (as the file holds it, before
// any turn) is to be read at; {0, 0} reads it whole.
using OutputReadSize = std::function<Size(Size picture)>;

// A hole a picture is drawn in: its size in device pixels (of the frame
// itself, before any turn of the frame), how the picture's crop is placed in
// it (IImage::FitMode: inside, covering, or stretched to it), and which
// pictures it takes: any, or only a landscape (wider than high) or only an
// upright output picture, for a page whose layout follows the picture's
// orientation.
struct DrawnHole
{
    enum Takes : std::int32_t
    {
        AnyPicture = 0,
        LandscapePicture = 1,
        UprightPicture = 2,
    };
    double width = 0;
    double height = 0;
    std::int32_t fitMode = 0;
    std::int32_t takes = AnyPicture;
};

// The read size of a picture drawn in these holes with this crop: the least
// size at which each hole still gets at least one pixel of the picture per
// device pixel, as the renderer places the crop's window in the hole, with
// the source's quarter turns and fine rotation taken into account; the rest
// is the renderer's resampling. Only the holes that take the output
// picture's orientation count (all of them for a picture about as wide as
// high). Without holes that count, or where a hole needs the whole picture,
// the picture is read whole.
OutputReadSize DrawnReadSize(const OutputImageSource& source, const CropScale& crop,
                             std::vector<DrawnHole> holes);

// The output picture: the linked file (read at readSize's answer when one is
// given and the source scales with the picture, a JPEG scaled in its DCT to
// the smallest size not below it) or the stored final (reduced there, by a
// whole factor, when readSize asks for at most half of it: it stays at least
// twice the size asked), then the import
// processing, the fine rotation, the chroma key and the corrections. None
// when the engine refuses the rotation or the key. CMyException
// E_CANNOT_OPEN_IMAGE_FILE for a file that cannot be read.
ComPtr<mzrImage::IBitmap> MakeOutputImageBitmap(const OutputImageSource& source,
                                                const OutputReadSize& readSize = {});

// A bitmap stream of the job (its magic, version and the engine's stream
// form) read from its start, the engine's progress going to events if any;
// CMyException for a stream of another form.
ComPtr<mzrImage::IBitmap> LoadStoredImageBitmap(IStream* stream,
                                                mzrImage::IBitmapEvents* events = nullptr);

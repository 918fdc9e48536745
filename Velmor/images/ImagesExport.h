#pragma once
// The run of the images export, free of windows: the names of the files, the
// making of each export bitmap and the writing, with the document's part (the
// pixels of each image) asked of a host on the calling thread and the pixel
// work (mask, look-up table, sharpening, resampling, encoding, writing) done
// on the worker pool, a batch of images at a time, while the host reads the
// next batch. Every file goes through storage::SafeSave: a failed or stopped
// write never leaves a part of a file under its name.
#include "SharpenValues.h"
#include "Velmor/images/ImageRecord.h"
#include "Velmor/images/ImagesExportSettings.h"
#include "engine/BitmapData.h"
#include "platform/com/Variant.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// One image to export, as the document describes it when the run starts.
struct ImageExportItem
{
    std::string id;
    std::int32_t number = 0;
    bool linked = false;  // linked to a file on disk
    std::string filePath; // the stored path of that file
};

// Gives each image its file name (ExportFileName of the settings' name parts)
// around the number (or, with keep file name, the linked file's title,
// "[number]" for others).
// A name this namer gave before (two linked files of one title from
// different folders) gets "_" and the image's number added to its name part,
// and a count after that while still taken, so that no file of the run
// replaces another.
class ImageExportNamer
{
public:
    explicit ImageExportNamer(const ImagesExportSettings& settings);
    std::string FileName(const ImageExportItem& item);

private:
    std::string NamePart(const ImageExportItem& item) const;

    std::string m_Prefix;
    std::string m_Postfix;
    std::string m_Extension;
    std::int32_t m_Type;
    bool m_KeepFileName;
    std::int32_t m_Width;
    std::set<std::string> m_Used;
};

// What the host hands over for an image: its pixels already cropped by its
// crop and scale and laid over its background, and its mask (empty: none).
// Or a maker that fills them in on a worker thread from what the host took of
// the document on its own thread; false leaves the image out, an exception
// goes to the host's SourceFailed. A maker may be called again for a retry.
struct ImageExportSource
{
    mzrImage::BitmapData image;
    mzrImage::BitmapData mask;
    std::function<bool(ImageExportSource&)> make;
};

// How each export bitmap is made.
struct ImageExportShape
{
    bool sameSize = true;
    std::int32_t width = 100;
    std::int32_t height = 100;
    std::int32_t dpi = 75;
    bool transparencyUse = false;
    COLORREF transparencyColor = 0;
    SharpenValues sharpen;
    Variant lut; // the look-up table's VARIANT; empty: none
    std::int32_t type = 10;
    std::int32_t bits = 24;
    // The colour profile written into the files that carry one; none: empty.
    std::shared_ptr<const std::vector<std::uint8_t>> profile;

    // The settings' shape, with the table of the settings' LUT name (none
    // when no entry has it).
    static ImageExportShape FromSettings(const ImagesExportSettings& settings);
};

// The export bitmap of a source. With a mask or the transparency the picture
// is laid on a plane of the transparency colour (white without it): with the
// transparency the masked-out parts show that colour, without it the mask
// goes along as the picture's mask. Then the look-up table and the
// sharpening; same size sets the resolution; to size cuts the largest middle
// part of the target's proportions and, for the final bitmap, resamples it
// to the target size. A preview (final off) takes neither table nor
// sharpening. ComError for a failure of the engine.
mzrImage::BitmapData MakeExportBitmap(ImageExportSource source, const ImageExportShape& shape,
                                      bool final);

// The picture's part that a crop and scale shows (CropPlacement.h's window),
// with any mask laid on white, and white where the window leaves the
// picture; the picture itself for a neutral crop, an empty one for an empty
// window. ComError for a failure of the engine.
mzrImage::BitmapData CropToScale(mzrImage::BitmapData picture, const CropScale& crop);

// The least share of its size a picture of `picture` pixels (its turns
// applied) may be read at for the export bitmap to come out as from the whole
// picture: the share that gives the target size's part of the cropped picture
// at least the target size. 1 for the same size and with sharpening (which
// works in the picture's pixels).
double ExportReadScale(Size picture, const CropScale& crop, const ImageExportShape& shape);

// Encodes the bitmap in the shape's type and bits, with the shape's colour
// profile in a colour JPEG, PNG or TIFF file, and writes it through
// storage::SafeSave; 0 or an errno value (the file as it was on failure).
int WriteExportBitmap(const mzrImage::BitmapData& bitmap, const ImageExportShape& shape,
                      const std::string& path);

// What the run asks of the user interface; every call comes on the thread
// that runs the export.
class IImagesExportHost
{
public:
    enum class Fetch
    {
        Ok,    // source filled
        Skip,  // leave the image out
        Abort, // end the run
    };
    enum class Answer
    {
        Abort,
        Retry,
        Ignore,
    };

    virtual ~IImagesExportHost() = default;
    // The image's source (the document's pixels, on this thread).
    virtual Fetch FetchImage(const ImageExportItem& item, ImageExportSource& source) = 0;
    // A write failed with an errno value: what to do.
    virtual Answer WriteFailed(const std::string& path, int error) = 0;
    // The source's maker failed with the error: what to do (a retry makes it
    // again on this thread).
    virtual Answer SourceFailed(const ImageExportItem& /*item*/, std::exception_ptr /*error*/)
    {
        return Answer::Abort;
    }
    // Image index of count is being read; its file name.
    virtual void Starting(std::int32_t /*index*/, std::int32_t /*count*/,
                          const std::string& /*fileName*/)
    {
    }
    // Images 0..index are done.
    virtual void Done(std::int32_t /*index*/, std::int32_t /*count*/) {}
    // Lets waiting events through; false ends the run at once (the window
    // that shows it went away).
    virtual bool Pump() { return true; }
};

struct ImagesExportResult
{
    std::int32_t written = 0;
    bool stopped = false; // the stop flag ended it
    bool aborted = false; // an answer or the host ended it
};

// Exports the items into folder (which must exist) under the namer's names;
// the folder is swept for abandoned temporaries once for the run
// (storage::SweepRun), not once a file.
// stop is seen before each image starts; images already being written are
// finished whole. batch: images read ahead and worked on side by side (0:
// the worker pool's threads and this one).
ImagesExportResult RunImagesExport(const std::vector<ImageExportItem>& items,
                                   const std::string& folder, ImageExportNamer& namer,
                                   const ImageExportShape& shape, IImagesExportHost& host,
                                   const std::atomic<bool>& stop, std::int32_t batch = 0);

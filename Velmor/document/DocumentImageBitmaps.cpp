// The pictures the document hands out for an image: the display pictures
// from the image cache, filled from the drafts, and the output picture made
// from the final pixels with every setting of the image applied.
#include "Velmor/document/JobImages.h"
#include "Velmor/document/TheDocument.h"

#include "MyException.h"

using mzrImage::IBitmap;

namespace {

constexpr char kSource[] = "DocumentImages";

bool IsBlank(const ImageRecord& record)
{
    return (record.flags & ImageRecord::FlagBlank) != 0;
}

} // namespace

// A blank image gives null for each mode before the cache is asked. Null for an image that is not
// blank means the cache has no picture for it yet, and GetImageBitmap takes it as the sign to read
// the draft.
ComPtr<IBitmap> JobImages::GetCachedImageBitmap(const std::string& id, ImageBitmapMode mode)
{
    if (IsBlank(m_Images.FindById(id)))
        return nullptr;
    switch (mode) {
    case ImageBitmapMode::Source:
        return m_ImageCache.GetSource(id);
    case ImageBitmapMode::Processed:
    case ImageBitmapMode::ProcessedView:
        return m_ImageCache.GetImage(id, true);
    case ImageBitmapMode::Keyed:
    case ImageBitmapMode::Display:
        return m_ImageCache.GetImage(id, false);
    default:
        THROW_MY_EXCEPTION_AT(E_UNEXPECTED, kSource, 1267);
    }
}

// Asks the cache first. On a miss it reads the draft, puts it in the cache together with the
// record's correction, chroma key and rotation, and asks the cache again, so that the caller gets
// the picture for the requested mode and not the raw draft.
ComPtr<IBitmap> JobImages::GetImageBitmap(const std::string& id, ImageBitmapMode mode)
{
    if (ComPtr<IBitmap> cached = GetCachedImageBitmap(id, mode))
        return cached;
    const ImageRecord& record = m_Images.FindById(id);
    // The null from the cache may have meant a blank image as well as a miss, and a blank image
    // has no draft to read.
    if (IsBlank(record))
        return nullptr;
    ComPtr<IBitmap> draft = ReadImageBitmap(id, false);
    m_ImageCache.Put(id, draft.get(), record.correction, record.chromaKey, record.rotation);
    return GetCachedImageBitmap(id, mode);
}

// Gathers what MakeOutputImageBitmap needs into one value: the file path of a linked image or the
// stored final pixels of another, and the record's settings. A blank image gives no value, while a
// linked file that cannot be found is an error.
std::optional<OutputImageSource> JobImages::TakeOutputImageSource(const std::string& id)
{
    const ImageRecord& record = m_Images.FindById(id);
    if (IsBlank(record))
        return std::nullopt;
    OutputImageSource source;
    if (record.IsFileLinked()) {
        source.filePath = FindImageFile(id);
        if (source.filePath.empty())
            THROW_MY_EXCEPTION_AT(E_CANNOT_FIND_IMAGE_FILE, kSource, 1063);
    } else {
        source.stored = ReadImageStream(id, true);
    }
    source.processing = record.GetImportProcessing();
    source.rotation = record.rotation;
    source.chromaKey = record.chromaKey;
    source.correction = record.correction;
    return source;
}

ComPtr<IBitmap> JobImages::GetOutputImageBitmap(const std::string& id,
                                                const std::vector<DrawnHole>& drawnIn)
{
    const std::optional<OutputImageSource> source = TakeOutputImageSource(id);
    if (!source)
        return nullptr;
    return MakeOutputImageBitmap(
        *source, drawnIn.empty() ? OutputReadSize()
                                 : DrawnReadSize(*source, GetImageCropScale(id), drawnIn));
}

// A square picture, say 1000 by 1000, does not count as landscape, and neither does a blank image.
bool JobImages::IsImageLandscape(const std::string& id)
{
    const ComPtr<IBitmap> bitmap = GetImageBitmap(id, ImageBitmapMode::Source);
    return bitmap && bitmap->GetWidth() > bitmap->GetHeight();
}

// The flag decides, not the link: an image with a linked mask whose use is switched off gives
// null.
ComPtr<IBitmap> JobImages::GetImageMaskBitmap(const std::string& id, bool final)
{
    if (!ImageHasMask(id))
        return nullptr;
    return GetMaskBitmap(GetImageMaskId(id), final);
}

ComPtr<IBitmap> JobImages::GetImageBackgroundBitmap(const std::string& id, bool final)
{
    if (!ImageHasBackground(id))
        return nullptr;
    const std::string background = GetImageBackgroundId(id);
    return final ? GetFinalBackgroundBitmap(background) : GetBackgroundBitmap(background);
}

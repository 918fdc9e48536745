// The pictures the document hands out for an image: the display pictures
// from the image cache, filled from the drafts, and the output picture made
// from the final pixels with every setting of the image applied.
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

ComPtr<IBitmap> CTheDocument::GetCachedImageBitmap(const std::string& id, std::int32_t mode)
{
    if (IsBlank(m_Images.FindById(id)))
        return nullptr;
    switch (mode) {
    case 0:
        return m_ImageCache.GetSource(id);
    case 1:
    case 3:
        return m_ImageCache.GetImage(id, true);
    case 2:
    case 4:
        return m_ImageCache.GetImage(id, false);
    default:
        THROW_MY_EXCEPTION_AT(E_UNEXPECTED, kSource, 1267);
    }
}

ComPtr<IBitmap> CTheDocument::GetImageBitmap(const std::string& id, std::int32_t mode)
{
    if (ComPtr<IBitmap> cached = GetCachedImageBitmap(id, mode))
        return cached;
    const ImageRecord& record = m_Images.FindById(id);
    if (IsBlank(record))
        return nullptr;
    ComPtr<IBitmap> draft = ReadImageBitmap(id, false);
    m_ImageCache.Put(id, draft.get(), record.correction, record.chromaKey, record.rotation);
    return GetCachedImageBitmap(id, mode);
}

std::optional<OutputImageSource> CTheDocument::TakeOutputImageSource(const std::string& id)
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

ComPtr<IBitmap> CTheDocument::GetOutputImageBitmap(const std::string& id)
{
    const std::optional<OutputImageSource> source = TakeOutputImageSource(id);
    return source ? MakeOutputImageBitmap(*source) : nullptr;
}

bool CTheDocument::IsImageLandscape(const std::string& id)
{
    const ComPtr<IBitmap> bitmap = GetImageBitmap(id, 0);
    return bitmap && bitmap->GetWidth() > bitmap->GetHeight();
}

ComPtr<IBitmap> CTheDocument::GetImageMaskBitmap(const std::string& id, bool final)
{
    if (!ImageHasMask(id))
        return nullptr;
    return GetMaskBitmap(GetImageMaskId(id), final);
}

ComPtr<IBitmap> CTheDocument::GetImageBackgroundBitmap(const std::string& id, bool final)
{
    if (!ImageHasBackground(id))
        return nullptr;
    const std::string background = GetImageBackgroundId(id);
    return final ? GetFinalBackgroundBitmap(background) : GetBackgroundBitmap(background);
}

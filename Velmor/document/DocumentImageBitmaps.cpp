// The pictures the document hands out for an image: the display pictures
// from the image cache, filled from the drafts, and the output picture made
// from the final pixels with every setting of the image applied.
#include "Velmor/document/TheDocument.h"

#include "MyException.h"
#include "Velmor/images/ImageAdjustments.h"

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

ComPtr<IBitmap> CTheDocument::GetOutputImageBitmap(const std::string& id)
{
    const ImageRecord record = m_Images.FindById(id);
    if (IsBlank(record))
        return nullptr;
    ComPtr<IBitmap> bitmap;
    if (record.IsFileLinked()) {
        bitmap = LoadImageFileBitmap(id);
    } else {
        bitmap = ReadImageBitmap(id, true);
        ApplyImportProcessing(bitmap.get(), record.GetImportProcessing());
    }
    if (!ApplyFineRotation(bitmap.get(), record.rotation))
        return nullptr;
    if (record.chromaKey.active != 0 &&
        !ApplyChromaKey(bitmap.get(), record.chromaKey, record.rotation))
        return nullptr;
    ApplyColorCorrection(bitmap.get(), record.correction);
    return bitmap;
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

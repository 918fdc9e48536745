#include "Velmor/document/OutputImage.h"

#include "MyException.h"
#include "Velmor/images/ImageAdjustments.h"
#include "engine/BitmapAccess.h"
#include "engine/ImageCodec.h"

#include <vector>

using mzrImage::IBitmap;

namespace {

constexpr char kSource[] = "DocumentImages";

// The linked file as the engine reads it; at least readSize's answer when
// one is given.
ComPtr<IBitmap> LoadLinkedFile(const std::string& path, const OutputReadSize& readSize)
{
    ComPtr<IBitmap> bitmap = mzrImage::TryCreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
    if (!bitmap)
        THROW_MY_EXCEPTION_AT(E_NOINTERFACE, kSource, 1068);
    bitmap->Initialize(nullptr);
    bitmap->SetStorageOptions(0, 0);
    try {
        if (!readSize) {
            bitmap->LoadFile(Bstr::FromUtf8(path), 0);
        } else {
            // The file's buffer serves the next read on this thread.
            thread_local std::vector<std::uint8_t> buffer;
            const mzrImage::ImageInput input(path, buffer);
            const mzrImage::ImageFileInfo info = mzrImage::ProbeImage(input);
            const Size whole =
                info.images.empty() ? Size{} : info.images[std::size_t(info.largest)];
            const Size least = readSize(whole);
            const auto access = bitmap.query<mzrImage::IBitmapDataAccess>();
            if (!access)
                THROW_MY_EXCEPTION_AT(E_NOINTERFACE, kSource, 1068);
            access->Replace(mzrImage::DecodeImage(input, -1, least));
        }
    } catch (const ComError&) {
        THROW_MY_EXCEPTION_AT(E_CANNOT_OPEN_IMAGE_FILE, kSource, 1074);
    }
    if (const auto options = bitmap.query<mzrImage::IBitmapFileTransparency>())
        options->SetFileOption(1);
    return bitmap;
}

} // namespace

bool OutputImageSource::ScalesWithPicture() const
{
    return !filePath.empty() && !processing.sharpen.m_On && !ChromaKeyApplies(chromaKey);
}

ComPtr<IBitmap> MakeOutputImageBitmap(const OutputImageSource& source,
                                      const OutputReadSize& readSize)
{
    ComPtr<IBitmap> bitmap =
        source.filePath.empty()
            ? LoadStoredImageBitmap(source.stored.get())
            : LoadLinkedFile(source.filePath,
                             source.ScalesWithPicture() ? readSize : OutputReadSize());
    ApplyImportProcessing(bitmap.get(), source.processing);
    if (!ApplyFineRotation(bitmap.get(), source.rotation))
        return nullptr;
    if (source.chromaKey.active != 0 &&
        !ApplyChromaKey(bitmap.get(), source.chromaKey, source.rotation))
        return nullptr;
    ApplyColorCorrection(bitmap.get(), source.correction);
    return bitmap;
}

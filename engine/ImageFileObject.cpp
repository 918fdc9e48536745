// The image-file object of class CLSID_ImageFile.
#include "engine/BitmapAccess.h"
#include "engine/EngineClasses.h"
#include "engine/ImageCodec.h"
#include "engine/ImageFile.h"

#include <mutex>

namespace mzrImage {

namespace {

// Holds one opened picture file in memory: Open reads and probes the file, and the getters answer
// from the bytes and picture list it kept. Width, height and bit depth are those of the selected
// picture, which Open sets to the largest and SelectImage changes; format, options, file size and
// tags belong to the whole file. An empty picture list is the mark that no file is open.
class ImageFileObject : public ComObject<IImageFile, IImageFileTags, IImageFileSource>
{
    // Runs body under m_Mutex once a file is known to be open, so body may index the lists with
    // m_Selected. The mutex is not recursive: body must not call another method that locks.
    template <class Body>
    auto Value(int method, Body&& body) -> decltype(body())
    {
        return EngineValue(IImageFile::iid, method, [&] {
            std::lock_guard lock(m_Mutex);
            NeedOpen();
            return body();
        });
    }

public:
    // --- IImageFile
    HRESULT Open(const Bstr& path) override
    {
        // The file is read and probed into locals before the lock is taken, so a file that cannot
        // be used leaves the one already open, and its selection, as they were.
        return EngineCall(IImageFile::iid, MethodOpen, [&] {
            mzrImage::FileBytes bytes;
            ReadWholeFile(path.ToUtf8(), bytes);
            ImageFileInfo info = ProbeImage(bytes);
            // A file without pictures must not get into m_Info, since NeedOpen would then report
            // that nothing is open.
            if (info.images.empty())
                ThrowEngineError(E_FAIL, GUID_NULL, "The picture file holds no pictures");
            std::lock_guard lock(m_Mutex);
            m_Bytes = std::move(bytes);
            m_Info = std::move(info);
            m_Selected = m_Info.largest;
            return S_OK;
        });
    }
    std::int32_t GetBitsPerPixel() override
    {
        return Value(MethodGetBitsPerPixel, [&] { return m_Info.bits[std::size_t(m_Selected)]; });
    }
    std::int32_t GetWidth() override
    {
        return Value(MethodGetWidth, [&] { return m_Info.images[std::size_t(m_Selected)].cx; });
    }
    std::int32_t GetHeight() override
    {
        return Value(MethodGetHeight, [&] { return m_Info.images[std::size_t(m_Selected)].cy; });
    }
    std::int32_t GetFormat() override
    {
        return Value(MethodGetFormat, [&] { return m_Info.format; });
    }
    std::int32_t GetFormatOptions() override
    {
        return Value(MethodGetFormatOptions, [&] { return m_Info.formatOptions; });
    }
    std::int64_t GetFileSize() override
    {
        return Value(MethodGetFileSize, [&] { return std::int64_t(m_Bytes.size()); });
    }
    std::int32_t GetImageCount() override
    {
        return Value(MethodGetImageCount, [&] { return std::int32_t(m_Info.images.size()); });
    }
    HRESULT GetImageSize(std::int32_t index, std::int32_t* width, std::int32_t* height) override
    {
        return EngineCall(IImageFile::iid, MethodGetImageSize, [&] {
            if (!width || !height)
                return E_POINTER;
            // CheckIndex throws before either output is written, so a bad index leaves the
            // caller's values alone.
            std::lock_guard lock(m_Mutex);
            CheckIndex(index);
            *width = m_Info.images[std::size_t(index)].cx;
            *height = m_Info.images[std::size_t(index)].cy;
            return S_OK;
        });
    }
    HRESULT SelectImage(std::int32_t index) override
    {
        return EngineCall(IImageFile::iid, MethodSelectImage, [&] {
            std::lock_guard lock(m_Mutex);
            CheckIndex(index);
            m_Selected = index;
            return S_OK;
        });
    }

    // --- IImageFileTags
    HRESULT GetTag(std::int32_t tag, Bstr* text) override
    {
        return EngineCall(IImageFileTags::iid, MethodGetTag, [&] {
            if (!text)
                return E_POINTER;
            std::lock_guard lock(m_Mutex);
            NeedOpen();
            const auto it = m_Info.tags.find(tag);
            // S_FALSE with an empty text tells a missing tag from one that is there but has no
            // text, which gives S_OK.
            if (it == m_Info.tags.end()) {
                *text = Bstr();
                return S_FALSE;
            }
            *text = Bstr::FromUtf8(it->second);
            return S_OK;
        });
    }

    // --- IImageFileSource
    std::span<const std::uint8_t> FileBytes() override { return m_Bytes; }
    std::int32_t SelectedImage() override { return m_Selected; }

private:
    void NeedOpen() const
    {
        if (m_Info.images.empty())
            ThrowEngineError(E_UNEXPECTED, GUID_NULL, "No file is open");
    }
    // The caller holds m_Mutex. NeedOpen comes first so that a missing file is told apart from a
    // wrong index; with three pictures, 0 to 2 pass and 3 gives E_INVALIDARG.
    void CheckIndex(std::int32_t index) const
    {
        NeedOpen();
        if (index < 0 || index >= std::int32_t(m_Info.images.size()))
            ThrowEngineError(E_INVALIDARG, GUID_NULL, "No such picture in the file");
    }

    std::mutex m_Mutex;
    mzrImage::FileBytes m_Bytes;
    ImageFileInfo m_Info;
    std::int32_t m_Selected = 0;
};

} // namespace

ClassInfo ImageFileClass()
{
    return EngineClass<ImageFileObject, IImageFile>(CLSID_ImageFile, "mzrImage.ImageFile.1",
                                                    "Engine image file");
}

} // namespace mzrImage

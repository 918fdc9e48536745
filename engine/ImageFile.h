#pragma once
// The image-file object: opens a picture file and tells what it holds (size,
// depth, format, the pictures of a multi-picture file, its text tags) without
// decoding its pixels; a bitmap then reads the selected picture from it
// (IBitmap::ReadImageFile).
#include "engine/EngineObject.h"
#include "platform/com/Bstr.h"

#include <cstdint>

namespace mzrImage {

constexpr CLSID CLSID_ImageFile = Guid("A572BAC2-E936-11D0-B5D8-A0332E90214F");

struct IImageFile : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_ImageFile);

    enum Method
    {
        MethodOpen = 3,
        MethodGetBitsPerPixel,
        MethodGetWidth,
        MethodGetHeight,
        MethodGetFormat,
        MethodGetFormatOptions,
        MethodGetFileSize,
        MethodGetImageCount,
        MethodGetImageSize,
        MethodSelectImage,
    };

    // Reads the file's header. Fails with STG_E_FILENOTFOUND for a missing
    // file and E_FAIL (with the reason) for one the engine cannot read.
    virtual HRESULT Open(const Bstr& path) = 0;
    // Of the selected picture: 1, 8 (grey or palette), 24 or 32 (with alpha).
    virtual std::int32_t GetBitsPerPixel() = 0;
    virtual std::int32_t GetWidth() = 0;
    virtual std::int32_t GetHeight() = 0;
    // The format code (see Bitmap.h); 0 for formats without a code.
    virtual std::int32_t GetFormat() = 0;
    // Options to write the file back alike: for JPEG 1 when progressive.
    virtual std::int32_t GetFormatOptions() = 0;
    // The file's size in bytes.
    virtual std::int64_t GetFileSize() = 0;
    virtual std::int32_t GetImageCount() = 0;
    virtual HRESULT GetImageSize(std::int32_t index, std::int32_t* width, std::int32_t* height) = 0;
    // Selects a picture of a multi-picture file; Open selects the largest
    // (the first of equal ones).
    virtual HRESULT SelectImage(std::int32_t index) = 0;
};

// Text tags of the file: 270 image description, 37510 user comment, and 274
// the orientation of a JPEG's pixels as its EXIF number ("1" to "8"; the
// pixels are read as stored, never turned by it).
struct IImageFileTags : IUnknown
{
    static constexpr IID iid = Guid("4AD1E454-15EC-492A-B4C5-CB32C88F6BDE");
    enum : std::int32_t
    {
        TagImageDescription = 270,
        TagUserComment = 37510,
        TagOrientation = 274,
    };
    enum Method
    {
        MethodGetTag = 3,
    };
    // S_OK with the text, S_FALSE (and a null string) when the file lacks it.
    virtual HRESULT GetTag(std::int32_t tag, Bstr* text) = 0;
};

} // namespace mzrImage

#pragma once
// The engine's vector graphic: a Windows metafile (WMF, with or without the
// placeable header, or EMF) kept as the file's bytes and drawn by the
// engine's own player (MetafilePlayer.h).
//
// The object also offers IPersistStream. Its stream form, little-endian:
// u16 version 0x0100, u16 format (0 empty, 1 WMF, 2 EMF), u32 length, then
// the file's bytes unchanged; it delimits itself.
#include "engine/EngineObject.h"
#include "platform/com/Bstr.h"
#include "platform/com/Stream.h"
#include "platform/types.h"

#include <cstdint>
#include <span>
#include <vector>

class QPainter;

namespace mzrImage {

constexpr CLSID CLSID_VectorGraphic = Guid("A572BAD6-E936-11D0-B5D8-A0332E90214F");

// What LoadFile and LoadBytes answer for bytes that are not a metafile: a
// success code, the graphic unchanged.
constexpr HRESULT S_NOT_VECTOR_FILE = S_FALSE;

struct IVectorGraphic : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_VectorGraphic);

    enum Format : std::int32_t
    {
        FormatNone = 0,
        FormatWmf = 1,
        FormatEmf = 2,
    };

    // Method numbers, IUnknown's three counted as 0 to 2 (for ForcedResult).
    enum Method
    {
        MethodGetWidth = 3,
        MethodGetHeight,
        MethodGetFormat,
        MethodCopy,
        MethodDraw,
        MethodSaveToStream,
        MethodLoadFromStream,
        MethodGetBytes,
        MethodLoadBytes,
        MethodLoadFile = 12,
    };

    // The picture's size in pixels at 96 per inch, from the file's header
    // (the placeable header's box, an EMF's frame, else the window extent);
    // 0 for an empty graphic.
    virtual std::int32_t GetWidth() = 0;
    virtual std::int32_t GetHeight() = 0;
    virtual std::int32_t GetFormat() = 0;
    // The bytes of the source; an independent copy.
    virtual HRESULT Copy(IVectorGraphic* source) = 0;
    // Plays the records scaled into dest. E_UNEXPECTED for an empty graphic.
    virtual HRESULT Draw(QPainter* painter, const Rect& dest) = 0;
    // The stream form (above) at the stream's position; option 0.
    virtual HRESULT SaveToStream(IStream* stream, std::int32_t option) = 0;
    // On failure the graphic keeps its state: E_FAIL with the reason for a
    // damaged metafile, STG_E_INVALIDHEADER or STG_E_READFAULT for a damaged
    // or short stream form.
    virtual HRESULT LoadFromStream(IStream* stream, std::int32_t option) = 0;
    // The file's bytes as loaded; empty for an empty graphic.
    virtual HRESULT GetBytes(std::vector<std::uint8_t>* bytes) = 0;
    // As LoadFile, from bytes in memory.
    virtual HRESULT LoadBytes(std::span<const std::uint8_t> bytes) = 0;
    // S_OK when the file is a WMF or EMF and was loaded; S_NOT_VECTOR_FILE
    // (the graphic unchanged) for any other file; E_FAIL with the reason for
    // a damaged metafile, STG_E_FILENOTFOUND for a missing file.
    virtual HRESULT LoadFile(const Bstr& path) = 0;
};

} // namespace mzrImage

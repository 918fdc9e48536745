#pragma once
// The engine's bitmap: 24-bit RGB pixels with an optional 8-bit alpha (the
// mask), an optional transparent colour and a resolution, and the interfaces
// around it: transforms, resolution, saturation, transparency of a loaded
// file, progress events and program-supplied pixel processes.
//
// Masks: a mask image is a grey picture where white means transparent; the
// bitmap keeps it as alpha (255 = shown), so a mask level m is alpha 255 - m.
//
// File format codes: 1 PCX, 3 TIFF, 4 TARGA, 6 BMP, 10 JPEG, 11 JPEG (the code
// printers' progressive and extended forms map to), 56 PICT, 75 PNG.
#include "engine/EngineObject.h"
#include "platform/com/Stream.h"
#include "platform/com/Variant.h"
#include "platform/types.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class QPainter;

namespace mzrImage {

constexpr CLSID CLSID_Bitmap = Guid("A572BAD2-E936-11D0-B5D8-A0332E90214F");

struct IImageFile;
struct IBitmapProcess;

// The file format codes.
enum ImageFormat : std::int32_t
{
    FormatPCX = 1,
    FormatTIFF = 3,
    FormatTARGA = 4,
    FormatBMP = 6,
    FormatJPEG = 10,
    FormatJPEGExtended = 11,
    FormatPICT = 56,
    FormatPNG = 75,
};

// The classic colour key: pixels whose hue lies within `range1` of `hue` (all
// three as fractions of a turn) become transparent, those up to `range2`
// further fade in; pixels less saturated than `minSaturation` or darker than
// `minValue` (both 0..1) are never keyed.
struct ColorKeyValues
{
    float hue = 0;
    float range1 = 0;
    float range2 = 0;
    float minSaturation = 0;
    float minValue = 0;
};

struct IBitmap : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_Bitmap);

    // Method numbers, IUnknown's three counted as 0 to 2 (for ForcedResult).
    enum Method
    {
        MethodGetWidth = 3,
        MethodGetHeight,
        MethodInitialize,
        MethodSetStorageOptions,
        MethodCopy,
        MethodCreateBlank,
        MethodPaint,
        MethodDraw,
        MethodSetMask,
        MethodRemoveMask,
        MethodHasMask,
        MethodGetMask,
        MethodSetTransparentColor,
        MethodGetTransparentColor,
        MethodRotate,
        MethodResize,
        MethodResample,
        MethodLoadFile,
        MethodLoadFileScaled,
        MethodSaveFile,
        MethodSaveToStream,
        MethodLoadFromStream,
        MethodSaveEncoded,
        MethodReadImageFile,
        MethodLoadDib,
        MethodGetDib,
        MethodAdoptImage,
        MethodColorKey,
        MethodRunProcess,
        MethodSetProgress,
        MethodGetPixels,
        MethodHasAuxiliaryData,
        MethodGetAlpha,
        MethodToImage,
    };

    // Pixel size; 0 for an empty bitmap.
    virtual std::int32_t GetWidth() = 0;
    virtual std::int32_t GetHeight() = 0;
    // Makes the bitmap empty (no pixels, mask or transparent colour); the
    // owner, which may be null, is not kept. Progress sinks stay advised.
    virtual HRESULT Initialize(IUnknown* owner) = 0;
    // Settings for saving into streams, kept as given; the stream form does
    // not depend on them, so equal pictures always give equal bytes.
    virtual HRESULT SetStorageOptions(std::int32_t option1, std::int32_t option2) = 0;
    // Pixels, mask, transparent colour and resolution of the source.
    virtual HRESULT Copy(IBitmap* source) = 0;
    // A white 24-bit picture of the size (both 1 or more), with no mask.
    virtual HRESULT CreateBlank(std::int32_t width, std::int32_t height) = 0;
    // Lets draw paint on the pixels (the painter lives only during the call).
    virtual HRESULT Paint(const std::function<void(QPainter&)>& draw) = 0;
    // Draws the picture scaled into dest, leaving the masked-out parts and
    // the transparent colour unpainted.
    virtual HRESULT Draw(QPainter* painter, const Rect& dest) = 0;
    // The mask's grey levels (white = transparent), resampled to the
    // picture's size when they differ, replace any mask or transparent colour.
    virtual HRESULT SetMask(IBitmap* mask) = 0;
    // Drops the mask and the transparent colour.
    virtual HRESULT RemoveMask() = 0;
    virtual bool HasMask() = 0;
    // The mask as a grey picture (white = transparent), null without one.
    virtual ComPtr<IBitmap> GetMask() = 0;
    // Pixels of this colour are transparent; replaces the mask. CLR_INVALID
    // (0xFFFFFFFF) removes it.
    virtual HRESULT SetTransparentColor(COLORREF color) = 0;
    // CLR_INVALID when there is none.
    virtual COLORREF GetTransparentColor() = 0;
    // Turns counter-clockwise by a fraction of a turn. Quarter turns are
    // exact; other angles widen the canvas to hold the whole turned picture,
    // filling the corners with white (transparent when there is a mask).
    virtual HRESULT Rotate(float turns) = 0;
    // Resamples to exactly width x height at 24 bits: Resize is the fast
    // variant, Resample the high-quality one (Lanczos, on every core).
    virtual HRESULT Resize(std::int32_t width, std::int32_t height, std::int32_t bits) = 0;
    virtual HRESULT Resample(std::int32_t width, std::int32_t height, std::int32_t bits) = 0;
    // Reads a BMP, PNG, JPEG, TIFF or TARGA file (the largest picture of a
    // multi-picture file). Option 0 or 24 (24-bit pixels; both give them).
    virtual HRESULT LoadFile(const Bstr& path, std::int32_t option) = 0;
    // As LoadFile, but the picture is made to fit within width x height
    // keeping its aspect (never enlarged), decoding no more pixels than that
    // needs.
    virtual HRESULT LoadFileScaled(const Bstr& path, std::int32_t width, std::int32_t height,
                                   bool highQuality) = 0;
    // Writes the picture in a format code with bits 24 or 8 (grey; 0 = the
    // picture's own) and, for JPEG, a quality: 1 to 4 are levels (95, 90, 75,
    // 50), 5 to 100 percent, 0 the default 90.
    virtual HRESULT SaveFile(const Bstr& path, std::int32_t format, std::int32_t bits,
                             std::int32_t quality) = 0;
    // The stream form (see BitmapStream.h) at the stream's position.
    virtual HRESULT SaveToStream(IStream* stream, std::int32_t option) = 0;
    virtual HRESULT LoadFromStream(IStream* stream, std::int32_t option) = 0;
    // Writes the picture as a file of the format into the stream.
    virtual HRESULT SaveEncoded(IStream* stream, std::int32_t format, std::int32_t bits,
                                std::int32_t quality) = 0;
    // Reads the image that the opened file has selected, resampled to width x
    // height (0 x 0 = its own size).
    virtual HRESULT ReadImageFile(IImageFile* file, std::int32_t width, std::int32_t height,
                                  std::int32_t bits) = 0;
    // A packed DIB: BITMAPINFOHEADER, colour table, rows bottom-up (or top-down
    // for a negative height) padded to 4 bytes; 1, 4, 8, 24 or 32 bits.
    virtual HRESULT LoadDib(std::span<const std::uint8_t> dib) = 0;
    // The picture as a 24-bit bottom-up packed DIB with its resolution.
    virtual HRESULT GetDib(std::vector<std::uint8_t>* dib) = 0;
    // Takes over an image (shared, not copied); its alpha becomes the mask.
    virtual HRESULT AdoptImage(QImage image) = 0;
    virtual HRESULT ColorKey(const ColorKeyValues& key) = 0;
    // Runs a process over every row (see IBitmapProcessRaster); mode 1.
    virtual HRESULT RunProcess(IBitmapProcess* process, std::int32_t mode) = 0;
    // Progress of the following operations: events report steps from 0 to
    // `steps` (0 = per cent), each with the cookie.
    virtual HRESULT SetProgress(std::int32_t steps, std::int64_t cookie) = 0;
    // The pixels of a rectangle as COLORREF values (low byte red): VT_I4 for
    // a single pixel, else VT_ARRAY | VT_I4 with the bounds (width from 0)
    // and (height from 0), element (x, y) at x + y * width. The rectangle is
    // clipped to the picture; E_INVALIDARG when nothing is left.
    virtual HRESULT GetPixels(const Rect& rect, Variant* pixels) = 0;
    // Whether the picture carries more than RGB pixels (a mask or a
    // transparent colour).
    virtual bool HasAuxiliaryData() = 0;
    // The alpha as a grey picture (255 = shown), null without one.
    virtual ComPtr<IBitmap> GetAlpha() = 0;
    // The picture for painting: RGB888, or ARGB32 with the mask and
    // transparent colour applied.
    virtual QImage ToImage() = 0;
};

// Transforms of a bitmap.
struct IBitmapTransform : IUnknown
{
    static constexpr IID iid = Guid("916CFD01-2A0A-11D3-BD11-00608C84C060");
    enum Method
    {
        MethodFlipHorizontal = 3,
        MethodFlipVertical,
        MethodSharpen,
        MethodCutOut,
    };
    // Left for right (the mirror).
    virtual HRESULT FlipHorizontal() = 0;
    virtual HRESULT FlipVertical() = 0;
    // Unsharp masking over a kernel of 3, 5 or 7 pixels; strength in per cent
    // of the detail added back (0 to 500).
    virtual HRESULT Sharpen(std::int32_t kernel, std::int32_t strength) = 0;
    // This bitmap becomes the part of source inside rect (clipped to it).
    virtual HRESULT CutOut(IBitmap* source, const Rect& rect) = 0;
};

// Resolution in dots per inch; written into saved files.
struct IBitmapResolution : IUnknown
{
    static constexpr IID iid = Guid("E947D97C-DC72-4597-B79C-3B9740F7F470");
    enum Method
    {
        MethodSetResolution = 3,
        MethodGetResolution,
    };
    virtual HRESULT SetResolution(double dpiX, double dpiY) = 0;
    virtual HRESULT GetResolution(double* dpiX, double* dpiY) = 0;
};

// The colour profile that the bitmap's files name: SaveFile and SaveEncoded
// write it into the JPEG, PNG and TIFF files of a colour picture
// (EncodeImage). Kept until it is set again (empty: none) or the bitmap is
// initialised.
struct IBitmapColorProfile : IUnknown
{
    static constexpr IID iid = Guid("755B627C-09C5-4EEC-953B-20406F642D08");
    enum Method
    {
        MethodSetColorProfile = 3,
    };
    virtual HRESULT SetColorProfile(std::span<const std::uint8_t> profile) = 0;
};

// The correction factor: scales the saturation (1 = unchanged, 0 = grey).
struct IBitmapSaturation : IUnknown
{
    static constexpr IID iid = Guid("51965FFE-61C7-42D7-BCFB-A440B6FFE625");
    enum Method
    {
        MethodApplySaturation = 3,
    };
    virtual HRESULT ApplySaturation(float factor) = 0;
};

// What the last loaded file said about transparency.
struct IBitmapFileTransparency : IUnknown
{
    static constexpr IID iid = Guid("A572BAD5-E936-11D0-B5D8-A0332E90214F");
    enum : std::int32_t
    {
        KindNone = 0,
        KindColor = 2,
        KindMask = 3,
    };
    enum Method
    {
        MethodGetTransparencyKind = 3,
        MethodSetFileOption,
    };
    virtual std::int32_t GetTransparencyKind() = 0;
    // Options after a file load; 1 keeps the file's transparency (the only
    // option, and what a load does anyway).
    virtual HRESULT SetFileOption(std::int32_t option) = 0;
};

// --- progress events -----------------------------------------------------

// Implemented by the program; called on the thread of the bitmap operation.
// Each answers 1 to go on; 0 stops the operation, which then fails with
// E_ABORT and leaves the bitmap as it was.
struct IBitmapEvents : IUnknown
{
    static constexpr IID iid = Guid("A572BACF-E936-11D0-B5D8-A0332E90214F");
    enum Operation : std::int32_t
    {
        OperationLoad = 1,
        OperationSave = 2,
        OperationResample = 3,
        OperationRotate = 4,
        OperationProcess = 5,
        OperationStream = 6,
    };
    // An operation starts.
    virtual std::int16_t OnStart(std::int32_t operation) = 0;
    // A band of the picture is done: operation, its rectangle (left, top,
    // right, bottom), the picture's width and height, the rows done so far
    // and the cookie.
    virtual std::int16_t OnRegion(std::int32_t operation, std::int32_t left, std::int32_t top,
                                  std::int32_t right, std::int32_t bottom, std::int32_t width,
                                  std::int32_t height, std::int32_t rowsDone,
                                  std::int64_t cookie) = 0;
    // Progress: operation, step done, steps in all, per cent, the elapsed
    // milliseconds and the cookie.
    virtual std::int16_t OnProgress(std::int32_t operation, std::int32_t done, std::int32_t total,
                                    std::int32_t percent, std::int32_t elapsedMs,
                                    std::int64_t cookie) = 0;
};

// The connection-point pair through which sinks are advised.
struct IConnectionPoint : IUnknown
{
    static constexpr IID iid = Guid("B196B286-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    // Advises a sink (which must offer the connection's interface); the
    // cookie names the connection for Unadvise. CONNECT_E_CANNOTCONNECT for
    // a sink without it.
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    // CONNECT_E_NOCONNECTION for an unknown cookie.
    virtual HRESULT Unadvise(DWORD cookie) = 0;
};

struct IConnectionPointContainer : IUnknown
{
    static constexpr IID iid = Guid("B196B284-BAB4-101A-B69C-00AA00341D07");
    // CONNECT_E_NOCONNECTION for an interface without a connection point.
    virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) = 0;
};

constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202);
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// --- program-supplied pixel processes --------------------------------------

// A process the program implements. The engine asks for its name and
// parameters (for the record), calls Start, passes every row through the
// raster interface, and calls Finish.
struct IBitmapProcess : IUnknown
{
    static constexpr IID iid = Guid("B9221BD0-E936-11D0-B5D8-A0332E90214F");
    virtual HRESULT GetName(Bstr* name) = 0;
    virtual HRESULT GetParameter(std::uint16_t index, Variant* value) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Finish() = 0;
};

// The raster side of a process. The format record names, for bytes 0, 1 and
// 2 of each pixel of a row, the channel it holds (0 red, 1 green, 2 blue):
// {2, 1, 0} asks for blue, green, red as in a DIB.
struct IBitmapProcessRaster : IUnknown
{
    static constexpr IID iid = Guid("B9221BD1-E936-11D0-B5D8-A0332E90214F");
    struct RasterFormat
    {
        std::int32_t byte0;
        std::int32_t byte1;
        std::int32_t byte2;
    };
    // Options before the rows; 0 is the only value the engine knows.
    virtual HRESULT GetInputOptions(std::int32_t* options) = 0;
    virtual HRESULT GetRasterFormat(RasterFormat* format) = 0;
    // Options after the rows; 0 is the only value the engine knows.
    virtual HRESULT GetOutputOptions(std::int32_t* options) = 0;
    // One row, top row first: a 16-bit byte count n, then n bytes of pixels
    // that the process changes in place.
    virtual HRESULT ProcessRow(std::int32_t index, std::uint8_t* row) = 0;
};

} // namespace mzrImage

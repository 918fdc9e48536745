#pragma once
// The design object kinds besides composites and texts: image holes and
// labeled image holders, bitmap and metafile render objects, fills and
// barcodes, with the optional interfaces they offer (masks, crop, aspect,
// background).
//
// Every kind is a design object (DesignObject.h): it answers IImage, carries
// attributes, clones deeply and is kept by the image store with all its
// settings, its bitmaps and its content.
#include "engine/Bitmap.h"
#include "engine/DesignObject.h"
#include "engine/Metafile.h"

#include <array>
#include <cstdint>

namespace mzrImage {

constexpr CLSID CLSID_ImageHole = Guid("305D0C82-B6B2-11D0-B5D8-A0332E90214F");
constexpr CLSID CLSID_LabeledHolder = Guid("28005990-0184-11D4-91FE-0080C8D812CE");
constexpr CLSID CLSID_BitmapRender = Guid("305D0C86-B6B2-11D0-B5D8-A0332E90214F");
constexpr CLSID CLSID_MetafileRender = Guid("305D0C8A-B6B2-11D0-B5D8-A0332E90214F");
constexpr CLSID CLSID_Fill = Guid("96B489B0-0CE3-42CC-ADEE-BB0F49E5C113");
constexpr CLSID CLSID_Barcode = Guid("305D0CAC-B6B2-11D0-B5D8-A0332E90214F");

// How a holder places its content (64 bytes): the fit mode (IImage::FitMode)
// first; the other bytes are kept as given.
struct HolderRecord
{
    std::int32_t fitMode = IImage::FitInside;
    std::array<std::uint8_t, 60> rest{};
    friend bool operator==(const HolderRecord&, const HolderRecord&) = default;
};
static_assert(sizeof(HolderRecord) == 64);

// What image holes and labeled holders hold. The record's fit mode is the
// object's fit mode (IImage).
struct IHolder : IUnknown
{
    static constexpr IID iid = Guid("305D0C52-B6B2-11D0-B5D8-A0332E90214F");
    enum Method
    {
        MethodGetContent = 3,
        MethodSetContent = 4,
        MethodGetRecord = 5,
        MethodSetRecord = 6,
    };
    // Null when it holds nothing.
    virtual ComPtr<IImage> GetContent() = 0;
    // The content is referenced, not copied; null empties the holder.
    virtual HRESULT SetContent(IImage* content) = 0;
    virtual HRESULT GetRecord(HolderRecord* record) = 0;
    // E_INVALIDARG for a fit mode other than 1, 2 or 3.
    virtual HRESULT SetRecord(const HolderRecord& record) = 0;
};

// The label of a labeled holder (which picture the page gives it) and a
// second text that goes with it.
struct ILabeledHolder : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_LabeledHolder);
    enum Method
    {
        MethodGetLabel = 3,
        MethodPutLabel = 4,
        MethodGetName = 5,
        MethodPutName = 6,
    };
    // VT_EMPTY for a new holder.
    virtual HRESULT GetLabel(Variant* label) = 0;
    // Any value the store can keep (DISP_E_BADVARTYPE for interfaces).
    virtual HRESULT PutLabel(const Variant& label) = 0;
    virtual HRESULT GetName(Bstr* name) = 0;
    virtual HRESULT PutName(const Bstr& name) = 0;
};

// Objects that accept a mask: bitmap render objects, holes and labeled
// holders.
struct IMaskable : IUnknown
{
    static constexpr IID iid = Guid("9442E4A0-35E9-11D4-921C-0080C8D812CE");
    enum Method
    {
        MethodGetMask = 3,
        MethodSetMask = 4,
    };
    // Null without a mask.
    virtual ComPtr<IBitmap> GetMask() = 0;
    // Referenced, not copied; null removes the mask.
    virtual HRESULT SetMask(IBitmap* mask) = 0;
};

// A bitmap drawn as a design object.
struct IBitmapRender : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_BitmapRender);
    enum Method
    {
        MethodGetBitmap = 3,
        MethodSetBitmap = 4,
    };
    virtual ComPtr<IBitmap> GetBitmap() = 0;
    // Referenced, not copied; null empties the object.
    virtual HRESULT SetBitmap(IBitmap* bitmap) = 0;
};

// A vector graphic drawn as a design object, placed in its frame by the
// object's fit mode.
struct IMetafileRender : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_MetafileRender);
    enum Method
    {
        MethodGetContent = 3,
        MethodSetContent = 4,
        MethodDraw = 5,
    };
    // Null when it holds nothing.
    virtual ComPtr<IVectorGraphic> GetContent() = 0;
    // Referenced, not copied; null empties the object.
    virtual HRESULT SetContent(IVectorGraphic* graphic) = 0;
    // Draws the graphic into dest as the fit mode places it (FitRect), clipped
    // to dest; an empty rectangle draws nothing. E_UNEXPECTED when the object
    // or its graphic is empty.
    virtual HRESULT Draw(QPainter* painter, const Rect& dest) = 0;
};

// The image objects that draw a job's graphic in a composite: a bitmap render
// object over the bitmap, a metafile render object over the graphic. Made
// through the class registry; a class that does not offer the render
// interface gives E_POINTER, any other failure to make it or to hand it the
// picture throws the engine's error. Null when the object does not answer
// IImage. Colours and masks belong to the bitmap before it is handed over.
ComPtr<IImage> MakeBitmapImageObject(IBitmap* bitmap);
ComPtr<IImage> MakeMetafileImageObject(IVectorGraphic* graphic);

// Which part of its bitmap a render object shows: the picture moved by x and
// y (fractions of its size) and a scale (1.0 fits the whole picture), as
// CropPlacement.h's CropWindow takes them.
struct IBitmapCrop : IUnknown
{
    static constexpr IID iid = Guid("AD59AB60-CE62-11D4-9256-0080C8D812CE");
    enum Method
    {
        MethodGetCropX = 3,
        MethodPutCropX = 4,
        MethodGetCropY = 5,
        MethodPutCropY = 6,
        MethodGetScale = 7,
        MethodPutScale = 8,
    };
    virtual double GetCropX() = 0;
    // E_INVALIDARG for a number that is not finite.
    virtual HRESULT PutCropX(double x) = 0;
    virtual double GetCropY() = 0;
    virtual HRESULT PutCropY(double y) = 0;
    virtual double GetScale() = 0;
    // E_INVALIDARG for a scale that is not positive.
    virtual HRESULT PutScale(double scale) = 0;
};

// A fixed aspect ratio, its long side along the picture's long side.
struct IBitmapAspect : IUnknown
{
    static constexpr IID iid = Guid("BEA1600C-A4A9-4D3D-A1C7-6A91960E40A1");
    enum Method
    {
        MethodGetFixedAspect = 9,
        MethodPutFixedAspect = 10,
        MethodGetAspectWidth = 11,
        MethodPutAspectWidth = 12,
        MethodGetAspectHeight = 13,
        MethodPutAspectHeight = 14,
    };
    virtual std::int32_t GetFixedAspect() = 0;
    // Any non-zero value turns it on.
    virtual HRESULT PutFixedAspect(std::int32_t on) = 0;
    virtual std::uint32_t GetAspectWidth() = 0;
    // E_INVALIDARG for 0.
    virtual HRESULT PutAspectWidth(std::uint32_t width) = 0;
    virtual std::uint32_t GetAspectHeight() = 0;
    virtual HRESULT PutAspectHeight(std::uint32_t height) = 0;
};

// A picture drawn under the masked bitmap.
struct IBitmapBackground : IUnknown
{
    static constexpr IID iid = Guid("F66312DD-5EFB-4F45-8647-2A1AFF8F741C");
    enum Method
    {
        MethodGetBackground = 3,
        MethodSetBackground = 4,
    };
    virtual ComPtr<IBitmap> GetBackground() = 0;
    // Referenced, not copied; null removes it.
    virtual HRESULT SetBackground(IBitmap* background) = 0;
};

// A colour, or a linear gradient between two, with an opacity. The
// attributes "color1field" and "color2field" name the fields whose values
// replace the colours when a page is filled.
struct IFill : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_Fill);
    enum Method
    {
        MethodPutOpacity = 3,
        MethodGetOpacity = 4,
        MethodPutType = 5,
        MethodGetType = 6,
        MethodPutAngle = 7,
        MethodGetAngle = 8,
        MethodPutColors = 9,
        MethodGetFromColor = 10,
        MethodGetToColor = 11,
    };
    enum Type : std::int32_t
    {
        Solid = 0,
        Gradient = 1,
    };
    // E_INVALIDARG outside 0 to 1.
    virtual HRESULT PutOpacity(float opacity) = 0;
    virtual float GetOpacity() = 0;
    // E_INVALIDARG for a type other than 0 or 1.
    virtual HRESULT PutType(std::int32_t type) = 0;
    virtual std::int32_t GetType() = 0;
    // The gradient's direction in turns; E_INVALIDARG when not finite.
    virtual HRESULT PutAngle(float turns) = 0;
    virtual float GetAngle() = 0;
    virtual HRESULT PutColors(COLORREF from, COLORREF to) = 0;
    virtual COLORREF GetFromColor() = 0;
    virtual COLORREF GetToColor() = 0;
};

// A barcode of a text pattern (with @ references expanded when a page is
// filled).
struct IBarcode : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_Barcode);
    enum Method
    {
        MethodPutText = 3,
        MethodGetText = 4,
        MethodPutSymbology = 5,
        MethodGetSymbology = 6,
        MethodPutCharsPerInch = 7,
        MethodGetCharsPerInch = 8,
        MethodPutBarColor = 9,
        MethodGetBarColor = 10,
    };
    // The known codes; any other code is kept as given.
    enum Symbology : std::int32_t
    {
        Code39 = 0,
        Code39Extended = 1,
        Code128 = 2,
        Interleaved2of5 = 3,
        Codabar = 4,
    };
    static constexpr std::int32_t MaxCharsPerInch = 32767;

    virtual HRESULT PutText(const Bstr& text) = 0;
    virtual Bstr GetText() = 0;
    virtual HRESULT PutSymbology(std::int32_t symbology) = 0;
    virtual std::int32_t GetSymbology() = 0;
    // E_INVALIDARG outside 1 to MaxCharsPerInch.
    virtual HRESULT PutCharsPerInch(std::int32_t cpi) = 0;
    virtual std::int32_t GetCharsPerInch() = 0;
    virtual HRESULT PutBarColor(COLORREF color) = 0;
    virtual COLORREF GetBarColor() = 0;
};

} // namespace mzrImage

#pragma once
// A job graphic in memory: a bitmap with an optional transparent colour or
// mask image, or a vector graphic (metafile), with the engine object that
// draws it in templates; and the graphic as the document hands it out, with
// its file reference and the file it was read from.
#include "engine/Bitmap.h"
#include "engine/DesignObject.h"
#include "engine/Metafile.h"

#include <cstdint>
#include <string>

// The transparency stored with a graphic's bitmap: a colour (RGB, red in the
// low byte; -1 none) or a mask image.
struct GraphicMask
{
    std::int32_t color = -1;
    ComPtr<mzrImage::IBitmap> image;
};

class GraphicImage
{
public:
    enum Kind : std::int32_t
    {
        KindEmpty = 0,
        KindBitmap = 1,
        KindMetafile = 2,
    };

    GraphicImage() = default;

    // Each makes the engine's image object over the bitmap or the metafile;
    // the colour and the mask image are not applied to the bitmap here (the
    // caller applies them first). A failure to make the object raises.
    static GraphicImage Clear() { return {}; }
    static GraphicImage FromBitmap(mzrImage::IBitmap* bitmap);
    static GraphicImage FromBitmapWithColour(mzrImage::IBitmap* bitmap, std::int32_t colour);
    static GraphicImage FromBitmapWithMaskImage(mzrImage::IBitmap* bitmap, mzrImage::IBitmap* mask);
    static GraphicImage FromBitmapAndMask(mzrImage::IBitmap* bitmap, const GraphicMask& mask);
    static GraphicImage FromMetafile(mzrImage::IVectorGraphic* metafile);

    std::int32_t GetKind() const { return m_Kind; }
    bool IsEmpty() const { return m_Kind == KindEmpty; }
    // The object that draws the graphic; none for an empty graphic or when
    // the engine offers none for its kind.
    ComPtr<mzrImage::IImage> GetImageObject() const { return m_ImageObject; }
    ComPtr<mzrImage::IBitmap> GetBitmap() const { return m_Bitmap; }
    ComPtr<mzrImage::IVectorGraphic> GetMetafile() const { return m_Metafile; }
    std::int32_t GetTransparentColour() const { return m_Colour; }
    ComPtr<mzrImage::IBitmap> GetMaskImage() const { return m_MaskImage; }
    bool HasMaskImage() const { return bool(m_MaskImage); }

private:
    std::int32_t m_Kind = KindEmpty;
    ComPtr<mzrImage::IImage> m_ImageObject;
    ComPtr<mzrImage::IBitmap> m_Bitmap;
    ComPtr<mzrImage::IVectorGraphic> m_Metafile;
    std::int32_t m_Colour = -1;
    ComPtr<mzrImage::IBitmap> m_MaskImage;
};

// A graphic as the document hands it out: reference is the file reference of
// its list entry (a full path, a bare file name or empty), file the full
// path it was read from (or empty).
struct GraphicValue
{
    GraphicValue() = default;
    explicit GraphicValue(GraphicImage image) : image(std::move(image)) {}
    GraphicValue(GraphicImage image, std::string reference, std::string file)
        : image(std::move(image)), reference(std::move(reference)), file(std::move(file))
    {
    }

    GraphicImage image;
    std::string reference;
    std::string file;
};

// Applies a stored transparency to a bitmap: a colour of -1 with a mask image
// sets the mask, -1 alone clears any mask when clearWithout is set, another
// colour becomes transparent. Engine failures raise.
void ApplyGraphicMask(mzrImage::IBitmap* bitmap, const GraphicMask& mask, bool clearWithout);

#include "Velmor/images/GraphicImage.h"

#include "engine/DesignKinds.h"

using mzrImage::IBitmap;
using mzrImage::IImage;

namespace {

// The engine's object that draws a bitmap in a template, over the bitmap.
// An object of the class without the interface gives none; no object at all
// raises E_POINTER.
ComPtr<IImage> MakeBitmapRenderObject(IBitmap* bitmap)
{
    ComPtr<IUnknown> object = mzrImage::TryCreateObject<IUnknown>(mzrImage::CLSID_BitmapRender);
    if (!object)
        throw ComError(E_POINTER, IImage::iid);
    ComPtr<mzrImage::IBitmapRender> render = object.as<mzrImage::IBitmapRender>();
    render->SetBitmap(bitmap);
    return object.query<IImage>();
}

} // namespace

GraphicImage GraphicImage::FromBitmapAndMask(IBitmap* bitmap, const GraphicMask& mask)
{
    GraphicImage graphic;
    graphic.m_Kind = KindBitmap;
    graphic.m_Bitmap = ComPtr<IBitmap>(bitmap);
    graphic.m_Colour = mask.color;
    graphic.m_MaskImage = mask.image;
    graphic.m_ImageObject = MakeBitmapRenderObject(bitmap);
    return graphic;
}

GraphicImage GraphicImage::FromBitmap(IBitmap* bitmap)
{
    return FromBitmapAndMask(bitmap, GraphicMask{});
}

GraphicImage GraphicImage::FromBitmapWithColour(IBitmap* bitmap, std::int32_t colour)
{
    return FromBitmapAndMask(bitmap, GraphicMask{colour, nullptr});
}

GraphicImage GraphicImage::FromBitmapWithMaskImage(IBitmap* bitmap, IBitmap* mask)
{
    return FromBitmapAndMask(bitmap, GraphicMask{-1, ComPtr<IBitmap>(mask)});
}

// The engine's object for drawing a vector graphic in a template is made by
// the template side from the graphic itself; the graphic keeps none.
GraphicImage GraphicImage::FromMetafile(mzrImage::IVectorGraphic* metafile)
{
    GraphicImage graphic;
    graphic.m_Kind = KindMetafile;
    graphic.m_Metafile = ComPtr<mzrImage::IVectorGraphic>(metafile);
    return graphic;
}

void ApplyGraphicMask(IBitmap* bitmap, const GraphicMask& mask, bool clearWithout)
{
    if (mask.color == -1) {
        if (mask.image)
            bitmap->SetMask(mask.image.get());
        else if (clearWithout)
            bitmap->RemoveMask();
        return;
    }
    bitmap->SetTransparentColor(COLORREF(mask.color));
}

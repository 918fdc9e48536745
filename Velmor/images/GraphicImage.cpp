/*
 * Wraps engine bitmaps and metafiles as job graphics and puts stored transparency on bitmaps. The
 * other bitmap factories differ only in the GraphicMask they pass to FromBitmapAndMask, which
 * records it beside the bitmap; ApplyGraphicMask is the separate step that changes the bitmap
 * itself.
 */
#include "Velmor/images/GraphicImage.h"

#include "engine/DesignKinds.h"

using mzrImage::IBitmap;
using mzrImage::IImage;

GraphicImage GraphicImage::FromBitmapAndMask(IBitmap* bitmap, const GraphicMask& mask)
{
    GraphicImage graphic;
    graphic.m_Kind = KindBitmap;
    graphic.m_Bitmap = ComPtr<IBitmap>(bitmap);
    graphic.m_Colour = mask.color;
    graphic.m_MaskImage = mask.image;
    graphic.m_ImageObject = mzrImage::MakeBitmapImageObject(bitmap);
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

GraphicImage GraphicImage::FromMetafile(mzrImage::IVectorGraphic* metafile)
{
    // The colour stays at -1 and the mask image empty, so a metafile reports no transparency.
    GraphicImage graphic;
    graphic.m_Kind = KindMetafile;
    graphic.m_Metafile = ComPtr<mzrImage::IVectorGraphic>(metafile);
    graphic.m_ImageObject = mzrImage::MakeMetafileImageObject(metafile);
    return graphic;
}

void ApplyGraphicMask(IBitmap* bitmap, const GraphicMask& mask, bool clearWithout)
{
    // The mask image counts only when the colour is -1; any other colour wins over it.
    if (mask.color == -1) {
        if (mask.image)
            bitmap->SetMask(mask.image.get());
        else if (clearWithout)
            bitmap->RemoveMask();
        return;
    }
    bitmap->SetTransparentColor(COLORREF(mask.color));
}

/*
 * Draws one page into a white picture in memory and saves it through the engine. DrawIntoBitmap
 * creates the picture, opens a painter on it and lets the caller's function draw; SaveImage moves
 * the pixels into an engine image, applies the output's corrections and writes the file. Create
 * must succeed before SaveImage, and as saving empties the picture, another save needs a new
 * Create.
 */
#include "Velmor/print/BitmapDC.h"

#include "Velmor/images/PassVariantToEngineObject.h"
#include "Velmor/print/PrintProgress.h"
#include "engine/Bitmap.h"
#include "engine/BitmapData.h"
#include "engine/EngineObject.h"

#include <QPainter>

#include <cerrno>
#include <cmath>
#include <utility>

namespace {

constexpr double kInchesPerMetre = 39.37007874015748;

} // namespace

bool CPrintTo::CBitmapDC::Create(int dpiX, int dpiY, int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    // The page's pixels from the engine's large buffers: a fresh page of
    // print resolution would take a fault for each of its small pages.
    QImage bitmap;
    try {
        bitmap = mzrImage::NewRgbImage(width, height);
    } catch (const ComError&) {
        return false;
    }
    // Qt takes whole dots per metre, so the fraction is cut off: 300 dpi is 11811.02 and becomes
    // 11811.
    bitmap.setDotsPerMeterX(int(std::trunc(dpiX * kInchesPerMetre)));
    bitmap.setDotsPerMeterY(int(std::trunc(dpiY * kInchesPerMetre)));
    bitmap.fill(Qt::white);
    // The members change after the allocation has succeeded, so a failed Create leaves the former
    // picture and resolution as they were.
    m_bitmap = std::move(bitmap);
    m_nDpiX = dpiX;
    m_nDpiY = dpiY;
    return true;
}

bool CPrintTo::CBitmapDC::SaveImage(const std::string& path, const Variant& correction,
                                    const SharpenValues& sharpen, int format, int quality,
                                    bool mirror, int quarterTurns,
                                    std::span<const std::uint8_t> profile)
{
    using namespace mzrImage;
    auto image = CreateObject<IBitmap>(CLSID_Bitmap);
    CheckHr(image->AdoptImage(std::exchange(m_bitmap, QImage())), IBitmap::iid);
    if (mirror)
        CheckHr(image.as<IBitmapTransform>()->FlipHorizontal(), IBitmapTransform::iid);
    CheckHr(image.as<IBitmapResolution>()->SetResolution(m_nDpiX, m_nDpiY), IBitmapResolution::iid);
    if (!correction.IsEmpty())
        PassVariantToEngineObject(correction, image.get());
    if (sharpen.m_On)
        CheckHr(image.as<IBitmapTransform>()->Sharpen(sharpen.m_Kernel, sharpen.m_Strength),
                IBitmapTransform::iid);
    // The angle is a share of a full turn: 1 gives 0.25, 3 gives 0.75.
    if (quarterTurns != 0)
        CheckHr(image->Rotate(float(quarterTurns) * 0.25f), IBitmap::iid);
    if (!profile.empty())
        CheckHr(image.as<IBitmapColorProfile>()->SetColorProfile(profile),
                IBitmapColorProfile::iid);
    const int jpegFormat = 10;
    return image->SaveFile(Bstr::FromUtf8(path), format, 0, format == jpegFormat ? quality : 0) ==
           S_OK;
}

bool CPrintTo::DrawIntoBitmap(CBitmapDC& dc, int dpi, int width, int height,
                              const BitmapDrawing& draw)
{
    if (!dc.Create(dpi, dpi, width, height))
        return SetError(ENOMEM);
    try {
        // The painter ends with this block, before the caller can hand the pixels on.
        QPainter painter(dc.GetImage());
        // The size in inches is pixels over dpi: 2400 by 3000 at 300 dpi gives 8 by 10.
        draw(&painter, Rect{0, 0, width, height},
             mzrImage::FrameSize(mzrImage::UnitInch, double(width) / dpi, double(height) / dpi));
    } catch (...) {
        return SetError(CaughtPrintFailureCode());
    }
    return !g_bPrintAbort;
}

#include "Velmor/document/OutputImage.h"

#include "CropPlacement.h"
#include "MyException.h"
#include "Velmor/images/ImageAdjustments.h"
#include "engine/BitmapAccess.h"
#include "engine/DamagedFiles.h"
#include "engine/DesignObject.h"
#include "engine/ImageCodec.h"
#include "engine/Resample.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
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
            thread_local mzrImage::FileBytes buffer;
            const mzrImage::ImageInput input(path, buffer);
            const mzrImage::ImageFileInfo info = mzrImage::ProbeImage(input);
            const Size whole =
                info.images.empty() ? Size{} : info.images[std::size_t(info.largest)];
            const Size least = readSize(whole);
            const auto access = bitmap.query<mzrImage::IBitmapDataAccess>();
            if (!access)
                THROW_MY_EXCEPTION_AT(E_NOINTERFACE, kSource, 1068);
            mzrImage::BitmapData data = mzrImage::DecodeImage(input, -1, least);
            // A damaged file is drawn as far as it could be read, and told
            // (as LoadFile tells it on the road above).
            mzrImage::NoteDamagedFile(path, data.damage);
            access->Replace(std::move(data));
        }
    } catch (const ComError&) {
        THROW_MY_EXCEPTION_AT(E_CANNOT_OPEN_IMAGE_FILE, kSource, 1074);
    }
    if (const auto options = bitmap.query<mzrImage::IBitmapFileTransparency>())
        options->SetFileOption(1);
    return bitmap;
}

// The stored final made smaller where readSize asks for at most half of it
// on each side: by the whole factor that still leaves it twice the size
// asked, so that the resampling which draws it reduces it by 2 or more, as
// the resampler itself stages a large reduction. Its steps then work on
// those pixels. A picture with a transparent colour stays whole: resampling
// would blend the colour into its neighbours.
void ReduceStoredFinal(IBitmap* bitmap, const OutputReadSize& readSize)
{
    const auto access = ComPtr<IBitmap>(bitmap).query<mzrImage::IBitmapDataAccess>();
    if (!readSize || !access)
        return;
    mzrImage::BitmapData data = access->Snapshot();
    if (data.IsEmpty() || data.HasTransparentColor())
        return;
    const Size whole{data.rgb.width(), data.rgb.height()};
    const Size least = readSize(whole);
    if (least.cx <= 0 || least.cy <= 0)
        return;
    const std::int32_t factor = std::min(whole.cx / (2 * least.cx), whole.cy / (2 * least.cy));
    if (factor < 2)
        return;
    const std::int32_t w = (whole.cx + factor - 1) / factor;
    const std::int32_t h = (whole.cy + factor - 1) / factor;
    data.rgb = mzrImage::ResampleImage(data.rgb, w, h, mzrImage::ResampleFilter::Lanczos3);
    if (!data.alpha.isNull())
        data.alpha = mzrImage::ResampleImage(data.alpha, w, h, mzrImage::ResampleFilter::Lanczos3);
    access->Replace(std::move(data));
}

// The size of the crop's window placed in a hole, as the renderer fits it.
QSizeF FittedInHole(const QSizeF& window, const DrawnHole& hole)
{
    const QSizeF frame(hole.width, hole.height);
    if (hole.fitMode == mzrImage::IImage::FitInside)
        return window.scaled(frame, Qt::KeepAspectRatio);
    if (hole.fitMode == mzrImage::IImage::FitFill)
        return window.scaled(frame, Qt::KeepAspectRatioByExpanding);
    return frame;
}

} // namespace

OutputReadSize DrawnReadSize(const OutputImageSource& source, const CropScale& crop,
                             std::vector<DrawnHole> holes)
{
    if (holes.empty())
        return {};
    return [holes = std::move(holes), crop, turns = source.processing.rotation,
            rotation = source.rotation](Size picture) {
        if (picture.cx <= 0 || picture.cy <= 0)
            return Size{};
        // The output picture's size from the file's: the quarter turns, then
        // the fine rotation's bounding box (as the bitmap's rotation makes
        // it). Each step scales with the picture, so the share found for the
        // whole picture is the share for any size it is read at.
        double w = picture.cx, h = picture.cy;
        if (turns % 2 != 0)
            std::swap(w, h);
        if (rotation != 0) {
            const double a = double(rotation) / 3600.0 * 2 * std::numbers::pi;
            const double c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
            const double turnedW = w * c + h * s, turnedH = w * s + h * c;
            w = turnedW;
            h = turnedH;
        }
        const QRectF window =
            CropWindow(std::int32_t(std::lround(w)), std::int32_t(std::lround(h)), crop.x, crop.y,
                       crop.scale, crop.fixedAspect, std::uint32_t(std::max(0, crop.aspectWidth)),
                       std::uint32_t(std::max(0, crop.aspectHeight)));
        if (!(window.width() > 0 && window.height() > 0))
            return Size{};
        // The largest share of the picture's pixels a hole draws. Where the
        // orientation is a near thing, the rounding of the picture made may
        // decide it either way: every hole counts then.
        const bool landscape = w > h;
        const bool either = std::abs(w - h) <= 0.01 * std::max(w, h);
        double share = 0;
        bool counted = false;
        for (const DrawnHole& hole : holes) {
            if (!either &&
                hole.takes == (landscape ? DrawnHole::UprightPicture : DrawnHole::LandscapePicture))
                continue;
            counted = true;
            if (!(hole.width > 0 && hole.height > 0) || !std::isfinite(hole.width) ||
                !std::isfinite(hole.height))
                return Size{};
            const QSizeF fitted = FittedInHole(window.size(), hole);
            share = std::max(
                {share, fitted.width() / window.width(), fitted.height() / window.height()});
        }
        if (!counted || !(share < 1))
            return Size{};
        // Two pixels over the share keep the rounding of the reduced size
        // and of the window from taking the drawn part below the hole.
        auto least = [share](std::int32_t side) {
            return std::min(side, std::int32_t(std::ceil(side * share)) + 2);
        };
        return Size{least(picture.cx), least(picture.cy)};
    };
}

bool OutputImageSource::ScalesWithPicture() const
{
    return !processing.sharpen.m_On && !ChromaKeyApplies(chromaKey);
}

ComPtr<IBitmap> MakeOutputImageBitmap(const OutputImageSource& source,
                                      const OutputReadSize& readSize)
{
    const OutputReadSize scaled = source.ScalesWithPicture() ? readSize : OutputReadSize();
    ComPtr<IBitmap> bitmap;
    if (source.filePath.empty()) {
        bitmap = LoadStoredImageBitmap(source.stored.get());
        ReduceStoredFinal(bitmap.get(), scaled);
    } else {
        bitmap = LoadLinkedFile(source.filePath, scaled);
    }
    ApplyImportProcessing(bitmap.get(), source.processing);
    if (!ApplyFineRotation(bitmap.get(), source.rotation))
        return nullptr;
    if (source.chromaKey.active != 0 &&
        !ApplyChromaKey(bitmap.get(), source.chromaKey, source.rotation))
        return nullptr;
    ApplyColorCorrection(bitmap.get(), source.correction);
    return bitmap;
}

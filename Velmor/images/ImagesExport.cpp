/*
 * Turns document images into picture files. RunImagesExport reads a batch of sources from the host
 * on the calling thread and names their files. BatchWork then has the pool run Work on each slot,
 * which makes the source if it has a maker, builds the export bitmap and writes it, while the
 * caller reads the following batch. Failures stay in the slots until the batch is over, so the
 * host's questions come on the calling thread and in item order. The stop flag is the one thing
 * both sides watch during a batch; a slot belongs to the workers until Wait returns.
 */
#include "Velmor/images/ImagesExport.h"

#include "CropPlacement.h"
#include "Placement.h"
#include "Velmor/images/PassVariantToEngineObject.h"
#include "engine/Bitmap.h"
#include "engine/BitmapAccess.h"
#include "engine/ImageCodec.h"
#include "engine/RasterOps.h"
#include "engine/Resample.h"
#include "platform/storage/SafeSave.h"
#include "platform/sync/WorkerPool.h"

#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

using mzrImage::BitmapData;

// The name parts are copied, so changing the settings during a run does not change its names. The
// width is held to 1..9 here, once for all names.
ImageExportNamer::ImageExportNamer(const ImagesExportSettings& settings)
    : m_Prefix(settings.prefix), m_Postfix(settings.postfix), m_Extension(settings.extension),
      m_Type(settings.type), m_KeepFileName(settings.keepFileName),
      m_Width(ClampExportNumberWidth(settings.numberWidth))
{
}

// Without keep file name the number is padded: 7 at width 3 gives "007". Otherwise a linked file
// gives its title without folder and last extension, "/a/Sun.old.jpg" giving "Sun.old", and an
// image without a file path gives "[7]".
std::string ImageExportNamer::NamePart(const ImageExportItem& item) const
{
    if (!m_KeepFileName)
        return ExportNumberText(item.number, m_Width);
    if (item.linked && !item.filePath.empty())
        return std::filesystem::path(item.filePath).stem().string();
    return "[" + std::to_string(item.number) + "]";
}

// Each call records its result in m_Used, so names depend on the order of calls, and asking twice
// for one item gives two names. The set has no lock: call it from one thread.
std::string ImageExportNamer::FileName(const ImageExportItem& item)
{
    const auto named = [this](const std::string& part) {
        return ExportFileName(m_Prefix, part, m_Postfix, m_Extension, m_Type);
    };
    const std::string part = NamePart(item);
    std::string name = named(part);
    // Two linked files titled "Sun", the second with number 7, become "Sun.jpg" and "Sun_7.jpg";
    // if that is taken too, "Sun_7_2.jpg" follows. The test is on the finished name, because
    // ExportFileName may change the ending.
    if (m_Used.count(name)) {
        const std::string numbered = part + "_" + std::to_string(item.number);
        name = named(numbered);
        for (int n = 2; m_Used.count(name); ++n)
            name = named(numbered + "_" + std::to_string(n));
    }
    m_Used.insert(name);
    return name;
}

// The colour profile is not part of what is copied here: it stays none until the caller sets it.
ImageExportShape ImageExportShape::FromSettings(const ImagesExportSettings& settings)
{
    ImageExportShape shape;
    shape.sameSize = settings.sameSize;
    shape.width = settings.width;
    shape.height = settings.height;
    shape.dpi = settings.dpi;
    shape.transparencyUse = settings.transparencyUse;
    shape.transparencyColor = settings.transparencyColor;
    shape.sharpen = settings.sharpen;
    shape.type = settings.type;
    shape.bits = settings.bits;
    if (!settings.lutName.empty())
        settings.luts.FindByName(settings.lutName).GetTableVariant(shape.lut);
    return shape;
}

namespace {

// The mask's grey levels at the picture's size.
QImage MaskPlane(const BitmapData& mask, QSize size)
{
    // A mask that is already 8-bit grey is taken as it stands; other formats go through RGB888,
    // the form handed to GreyLevels.
    QImage grey = mask.rgb.format() == QImage::Format_Grayscale8
                      ? mask.rgb
                      : mzrImage::GreyLevels(mask.rgb.convertToFormat(QImage::Format_RGB888));
    // The mask must match the picture pixel for pixel before it can serve as its alpha, so a mask
    // of another size is stretched to it.
    if (grey.size() != size)
        grey = mzrImage::ResampleImage(grey, size.width(), size.height(),
                                       mzrImage::ResampleFilter::Triangle);
    return grey;
}

// The table is applied by the engine's bitmap object, so the pixels are moved into one and read
// back afterwards. Without data access the function returns before the move, which leaves data as
// it was.
void ApplyLut(BitmapData& data, const Variant& lut)
{
    ComPtr<mzrImage::IBitmap> bitmap =
        mzrImage::CreateObject<mzrImage::IBitmap>(mzrImage::CLSID_Bitmap);
    const auto access = bitmap.query<mzrImage::IBitmapDataAccess>();
    if (!access)
        return;
    access->Replace(std::move(data));
    PassVariantToEngineObject(lut, bitmap.get());
    data = access->Snapshot();
}

} // namespace

BitmapData CropToScale(BitmapData picture, const CropScale& crop)
{
    // The neutral crop returns early and so keeps the picture's mask; the way below gives a flat
    // picture without one.
    if (crop.x == 0 && crop.y == 0 && crop.scale == 1.0 && !crop.fixedAspect)
        return picture;
    const std::int32_t w = picture.rgb.width(), h = picture.rgb.height();
    if (w <= 0 || h <= 0)
        return {};
    // The aspect values are held at 0 or more before the cast, since -1 would turn into
    // 4294967295. ExportReadScale passes the same arguments, so both work from the same window.
    const QRectF window = CropWindow(w, h, crop.x, crop.y, crop.scale, crop.fixedAspect,
                                     std::uint32_t(std::max(0, crop.aspectWidth)),
                                     std::uint32_t(std::max(0, crop.aspectHeight)));
    const QRect rect(int(std::lround(window.left())), int(std::lround(window.top())),
                     int(std::lround(window.width())), int(std::lround(window.height())));
    if (rect.isEmpty())
        return {};
    BitmapData cut;
    cut.rgb = mzrImage::NewRgbImage(rect.width(), rect.height());
    cut.rgb.fill(Qt::white);
    QPainter painter(&cut.rgb);
    // Drawing at the negated corner moves the window's corner to 0,0. A window starting at -100
    // puts the picture at +100, and the 100 columns before it keep the white fill.
    painter.drawImage(QPoint(-rect.left(), -rect.top()), mzrImage::ComposeImage(picture));
    return cut;
}

// Lets a host read a large picture smaller without losing sharpness in the result. The crop window
// is measured in the full picture's pixels, so pass the full size and not one already reduced.
double ExportReadScale(Size picture, const CropScale& crop, const ImageExportShape& shape)
{
    if (shape.sameSize || shape.width <= 0 || shape.height <= 0 || shape.sharpen.m_On ||
        picture.cx <= 0 || picture.cy <= 0)
        return 1;
    const QRectF window = CropWindow(picture.cx, picture.cy, crop.x, crop.y, crop.scale,
                                     crop.fixedAspect, std::uint32_t(std::max(0, crop.aspectWidth)),
                                     std::uint32_t(std::max(0, crop.aspectHeight)));
    // The target's proportions inside the cropped picture are this many
    // times the target.
    const double part = std::min(window.width() / shape.width, window.height() / shape.height);
    // A window of 4000 x 3000 for a target of 400 x 400 gives min(10, 7.5) = 7.5, so the picture
    // may be read at 1/7.5; the window is then about 533 x 400 and still covers the target. A
    // window smaller than the target gives 1, never an enlargement.
    return part > 1 ? 1 / part : 1;
}

// The order matters: the plane is laid first, so the table and the sharpening also act on the fill
// colour, and sharpening comes before resampling, so its kernel works in the picture's own pixels.
BitmapData MakeExportBitmap(ImageExportSource source, const ImageExportShape& shape, bool final)
{
    BitmapData data = std::move(source.image);
    if (data.IsEmpty())
        return data;
    const bool hasMask = !source.mask.IsEmpty();
    if (hasMask || shape.transparencyUse) {
        const COLORREF fill = shape.transparencyUse ? shape.transparencyColor : 0xFFFFFF;
        QImage plane = mzrImage::NewRgbImage(data.rgb.width(), data.rgb.height());
        plane.fill(QColor(GetRValue(fill), GetGValue(fill), GetBValue(fill)));
        const QImage mask = hasMask ? MaskPlane(source.mask, data.rgb.size()) : QImage();
        BitmapData drawn = data;
        // With transparency the mask decides where the plane shows through. Without it the alpha
        // is cleared for drawing, so the picture is laid down whole and the mask travels on in
        // data.alpha instead.
        drawn.alpha = shape.transparencyUse ? mask : QImage();
        {
            // The block ends the painter before the plane is handed on; an image should not be
            // shared while a painter is still active on it.
            QPainter painter(&plane);
            painter.drawImage(0, 0, mzrImage::ComposeImage(drawn));
        }
        data.rgb = plane;
        data.transparent = 0xFFFFFFFF;
        data.alpha = shape.transparencyUse ? QImage() : mask;
    }
    if (final && !shape.lut.IsEmpty())
        ApplyLut(data, shape.lut);
    if (final && shape.sharpen.m_On)
        mzrImage::Sharpen(data.rgb, shape.sharpen.m_Kernel, shape.sharpen.m_Strength);
    if (!shape.sameSize && shape.width > 0 && shape.height > 0) {
        // For a 4000 x 3000 picture and a 400 x 400 target the part is the middle 3000 x 3000,
        // from x 500 to 3500. A preview stops after this cut, so it has the right proportions but
        // not the target size.
        const PlacementRect part =
            FitSizeInRect({0, 0, data.rgb.width(), data.rgb.height()}, shape.width, shape.height);
        data =
            mzrImage::CutOut(data, Rect{part.x, part.y, part.x + part.width, part.y + part.height});
        if (final) {
            data.rgb = mzrImage::ResampleImage(data.rgb, shape.width, shape.height,
                                               mzrImage::ResampleFilter::Lanczos3);
            // The mask gets the same resampling as the pixels, so that both keep one size.
            if (!data.alpha.isNull())
                data.alpha = mzrImage::ResampleImage(data.alpha, shape.width, shape.height,
                                                     mzrImage::ResampleFilter::Lanczos3);
        }
    }
    data.dpiX = data.dpiY = shape.dpi > 0 ? shape.dpi : 96;
    return data;
}

// The whole file is encoded in memory before the target is opened, so a failure of the encoder
// does not touch the disk.
int WriteExportBitmap(const BitmapData& bitmap, const ImageExportShape& shape,
                      const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    try {
        // The JPEG quality level 2 (95 per cent) is what the export has
        // always written; other formats take no quality.
        bytes = mzrImage::EncodeImage(bitmap, shape.type, shape.bits, shape.type == 10 ? 2 : 0,
                                      shape.profile ? std::span<const std::uint8_t>(*shape.profile)
                                                    : std::span<const std::uint8_t>());
    } catch (...) {
        // The encoder's failure is the write's: the caller asks whether to
        // try again, as for a full disk.
        return EIO;
    }
    storage::SafeSave save(path);
    if (int err = save.Open())
        return err;
    save.Write(bytes.data(), bytes.size());
    return save.Commit();
}

namespace {

// One image of a batch on its way from reading to the result. Workers change only their own slot,
// so the slots need no lock, but the vector must not grow or move while a batch runs.
struct Slot
{
    ImageExportItem item;
    std::string fileName;
    std::optional<ImageExportSource> source;      // none: left out
    std::function<bool(ImageExportSource&)> make; // the source's maker, kept for a retry
    std::exception_ptr makeError;                 // the maker's failure
    BitmapData bitmap;                            // the export bitmap, kept for a retry
    int error = 0;
    // Set once a source is there to be turned into a file. It tells images that were left out, or
    // not reached before the stop, from those whose error value counts.
    bool started = false;
};

// Makes the slot's source when it has a maker, then its export bitmap, and
// writes it.
void Work(Slot& slot, const std::string& folder, const ImageExportShape& shape)
{
    // The maker is moved out of the source because the source is consumed below, while a retry
    // after a failure needs the maker again.
    if (slot.source && slot.source->make)
        slot.make = std::exchange(slot.source->make, {});
    if (slot.make) {
        if (!slot.source)
            slot.source.emplace();
        try {
            if (!slot.make(*slot.source)) {
                slot.source.reset(); // left out
                return;
            }
        } catch (...) {
            // Exceptions must not leave the worker; this one is kept for RunImagesExport, which
            // shows it to the host on the calling thread.
            slot.makeError = std::current_exception();
            return;
        }
    }
    if (!slot.source)
        return;
    slot.started = true;
    try {
        slot.bitmap = MakeExportBitmap(std::move(*slot.source), shape, true);
        slot.source.reset();
        slot.error = WriteExportBitmap(slot.bitmap, shape, folder + slot.fileName);
    } catch (...) {
        // Making the bitmap failed (the engine's refusal or no memory):
        // reported to the user as a failed write.
        slot.error = slot.error ? slot.error : EIO;
    }
    // After a successful write the pixels are freed at once, so finished images do not hold memory
    // until the batch ends. After a failure they stay for the next try.
    if (!slot.error)
        slot.bitmap = {};
}

// Runs the pixel work of one batch on the pool from a thread of its own, so
// that the calling thread can read the next batch meanwhile.
class BatchWork
{
public:
    // The slots, shape, stop flag and sweep are held by reference and must outlive this object;
    // the folder is copied.
    BatchWork(std::vector<Slot>& pending, const std::string& folder, const ImageExportShape& shape,
              const std::atomic<bool>& stop, storage::SweepRun& sweeps)
        : m_Thread([this, &pending, folder, &shape, &stop, &sweeps] {
              auto& pool = threading::WorkerPool::Instance();
              pool.Run(
                  int(pending.size()),
                  [&](int i) {
                      Slot& slot = pending[size_t(i)];
                      const storage::SweepRun::Scope scope(sweeps);
                      // A skipped image has no source and is passed over. The flag is read just
                      // before each image, so a stop leaves the rest of the batch unstarted but
                      // lets running ones finish.
                      if (slot.source && !stop.load())
                          Work(slot, folder, shape);
                  },
                  pool.Size());
              std::lock_guard lock(m_Mutex);
              m_Done = true;
              m_Wake.notify_all();
          })
    {
    }
    // Joining here also covers an exception thrown while the next batch is read: the slots cannot
    // go away under the workers.
    ~BatchWork() { m_Thread.join(); }

    // Waits until the batch is done, letting the host's events through.
    // False when the host asked to end.
    bool Wait(IImagesExportHost& host)
    {
        bool going = true;
        for (;;) {
            {
                std::unique_lock lock(m_Mutex);
                if (m_Wake.wait_for(lock, std::chrono::milliseconds(30), [this] { return m_Done; }))
                    return going;
            }
            // Pump runs about every 30 ms. After it has once returned false it is not called
            // again, but the wait goes on, since the workers still use the slots.
            if (going)
                going = host.Pump();
        }
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Done = false;
    std::thread m_Thread; // last: started once the rest is there
};

} // namespace

ImagesExportResult RunImagesExport(const std::vector<ImageExportItem>& items,
                                   const std::string& folder, ImageExportNamer& namer,
                                   const ImageExportShape& shape, IImagesExportHost& host,
                                   const std::atomic<bool>& stop, std::int32_t batch)
{
    ImagesExportResult result;
    const std::int32_t n = std::int32_t(items.size());
    if (batch <= 0)
        batch = threading::WorkerPool::Instance().Size() + 1;
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    // The files of the run sweep the folder once, whichever thread writes them.
    storage::SweepRun sweeps;
    const storage::SweepRun::Scope scope(sweeps);

    std::int32_t next = 0; // the next item to read
    bool ending = false;   // abort or the host's end: read no more
    // Reads the next batch on this thread.
    auto read = [&]() {
        std::vector<Slot> pending;
        while (!ending && next < n && std::int32_t(pending.size()) < batch && !stop.load()) {
            Slot slot;
            slot.item = items[size_t(next)];
            // The name is taken before the fetch, so an image that is then skipped has used up its
            // name too.
            slot.fileName = namer.FileName(slot.item);
            host.Starting(next, n, slot.fileName);
            ImageExportSource source;
            switch (host.FetchImage(slot.item, source)) {
            case IImagesExportHost::Fetch::Ok:
                slot.source = std::move(source);
                break;
            case IImagesExportHost::Fetch::Skip:
                break;
            case IImagesExportHost::Fetch::Abort:
                ending = true;
                result.aborted = true;
                // The image that caused the abort is not added, but those read before it are
                // returned. They are still written if this was the first batch; a batch read ahead
                // is dropped after the current one.
                return pending;
            }
            pending.push_back(std::move(slot));
            ++next;
            if (!host.Pump()) {
                ending = true;
                result.aborted = true;
            }
        }
        return pending;
    };

    std::int32_t first = 0; // index of the batch's first item
    std::vector<Slot> current = read();
    while (!current.empty()) {
        std::vector<Slot> following;
        {
            // The inner block ties the workers' life to this step: current may be looked at below
            // only once work is gone.
            BatchWork work(current, dir, shape, stop, sweeps);
            following = read();
            // Wait stands first so that it runs even when reading has already aborted.
            if (!work.Wait(host) && !result.aborted) {
                ending = true;
                result.aborted = true;
            }
        }
        for (size_t i = 0; i < current.size(); ++i) {
            Slot& slot = current[i];
            while (slot.makeError && !result.aborted) {
                const auto answer = host.SourceFailed(slot.item, slot.makeError);
                if (answer == IImagesExportHost::Answer::Abort) {
                    result.aborted = ending = true;
                    break;
                }
                if (answer == IImagesExportHost::Answer::Ignore)
                    break;
                slot.makeError = nullptr;
                // The retry makes, builds and writes the image on this thread. A new failure of
                // the maker sets makeError again, and the loop asks once more.
                Work(slot, dir, shape);
            }
            // A source that could not be made never started: it is left out.
            if (slot.started && !result.aborted) {
                while (slot.error) {
                    const auto answer = host.WriteFailed(dir + slot.fileName, slot.error);
                    if (answer == IImagesExportHost::Answer::Abort) {
                        result.aborted = ending = true;
                        break;
                    }
                    if (answer == IImagesExportHost::Answer::Ignore)
                        break;
                    // Only the write is repeated, from the bitmap kept in the slot; the source is
                    // not made again.
                    slot.error = WriteExportBitmap(slot.bitmap, shape, dir + slot.fileName);
                }
                if (!slot.error)
                    ++result.written;
            } else if (slot.started && !slot.error) {
                // After an abort the remaining slots are still gone through, without questions or
                // Done calls, so that written also counts the files finished by then.
                ++result.written; // whole on disk before the run ended
            }
            if (result.aborted)
                continue;
            // Done comes in item order, whatever order the workers finished in, and also for
            // images left out. With batches of 5, slot 2 of the second batch reports index 7.
            host.Done(first + std::int32_t(i), n);
        }
        first += std::int32_t(current.size());
        if (result.aborted)
            break;
        current = std::move(following);
    }
    // An abort outweighs the stop flag, so at most one of the two results is set.
    result.stopped = stop.load() && !result.aborted;
    return result;
}

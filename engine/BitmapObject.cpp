// The engine bitmap of class CLSID_Bitmap.
#include "engine/Bitmap.h"
#include "engine/EngineClasses.h"
#include "engine/BitmapAccess.h"
#include "engine/BitmapKeying.h"
#include "engine/BitmapStream.h"
#include "engine/DamagedFiles.h"
#include "engine/Dib.h"
#include "engine/ImageCodec.h"
#include "engine/ImageCorrection.h"
#include "engine/ImageFile.h"
#include "engine/LutTable.h"
#include "engine/PersistStream.h"
#include "engine/RasterOps.h"
#include "engine/Resample.h"
#include "keyer/PrimatteKeyer.h"
#include "platform/sync/ParallelRows.h"

#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

namespace mzrImage {

namespace {

// The sinks advised on one bitmap.
struct SinkList
{
    // The map is ordered by cookie, and cookies count upwards, so sinks are told in the order in
    // which they were advised.
    std::map<DWORD, ComPtr<IBitmapEvents>> sinks;
    // Starts at 1, so the first sink does not get the cookie 0, which callers commonly keep to
    // mean not connected.
    DWORD next = 1;
    // 0 stands for no count set; Progress then divides an operation into 100 steps.
    std::int32_t steps = 0;
    std::int64_t cookie = 0;
};

// Holds the sink list together with its bitmap through a shared pointer, so a client may keep the
// connection point and still call Unadvise after the bitmap is gone.
class ConnectionPoint : public ComObject<IConnectionPoint>
{
public:
    explicit ConnectionPoint(std::shared_ptr<SinkList> list) : m_List(std::move(list)) {}

    HRESULT GetConnectionInterface(IID* iid) override
    {
        if (!iid)
            return E_POINTER;
        *iid = IBitmapEvents::iid;
        return S_OK;
    }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override
    {
        if (!sink || !cookie)
            return E_POINTER;
        // The sink is asked for IBitmapEvents before a cookie is taken, so a refused sink uses up
        // no number and leaves the caller's cookie unwritten.
        ComPtr<IBitmapEvents> events;
        if (FAILED(
                sink->QueryInterface(IBitmapEvents::iid, reinterpret_cast<void**>(events.put()))))
            return CONNECT_E_CANNOTCONNECT;
        *cookie = m_List->next++;
        // The list keeps its own reference to the sink until Unadvise erases the entry or the list
        // itself goes.
        m_List->sinks[*cookie] = events;
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override
    {
        // erase returns the number of entries removed, so an unknown cookie, or the same one given
        // twice, answers CONNECT_E_NOCONNECTION.
        return m_List->sinks.erase(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
    }

private:
    std::shared_ptr<SinkList> m_List;
};

// Reports one operation's progress to the advised sinks, on the calling
// thread; a sink answering 0 stops the operation with E_ABORT.
class Progress
{
public:
    // Works on its own copy of the sinks: a sink may advise or unadvise from inside a callback
    // without upsetting the loops here, and the change counts from the next operation. OnStart is
    // sent from this constructor, so a sink can cancel before the operation has done any work. The
    // step count and cookie are likewise fixed here for the whole operation.
    Progress(const SinkList& list, std::int32_t operation) : m_Operation(operation)
    {
        for (const auto& [cookie, sink] : list.sinks)
            m_Sinks.push_back(sink);
        m_Steps = list.steps > 0 ? list.steps : 100;
        m_Cookie = list.cookie;
        m_Timer.start();
        for (const auto& sink : m_Sinks)
            Check(sink->OnStart(m_Operation));
    }
    // fraction 0..1 of the work done.
    void Report(double fraction)
    {
        // Out of range fractions are clamped, so the sinks see 0 to m_Steps. With 40 steps, a
        // fraction of 0.5 is told as step 20 of 40 and as 50 percent.
        const auto done = std::int32_t(std::lround(std::clamp(fraction, 0.0, 1.0) * m_Steps));
        const auto percent = std::int32_t(std::lround(std::clamp(fraction, 0.0, 1.0) * 100));
        // The first sink that answers 0 ends the loop by an exception, and the sinks after it are
        // not told of this step.
        for (const auto& sink : m_Sinks)
            Check(sink->OnProgress(m_Operation, done, m_Steps, percent,
                                   std::int32_t(m_Timer.elapsed()), m_Cookie));
    }
    void Region(std::int32_t width, std::int32_t height)
    {
        for (const auto& sink : m_Sinks)
            Check(
                sink->OnRegion(m_Operation, 0, 0, width, height, width, height, height, m_Cookie));
    }
    bool Active() const { return !m_Sinks.empty(); }
    // Progress of the part [from, to] of the operation, told to the sinks
    // each time it reaches another step; empty when no sink listens.
    WorkProgress Part(double from, double to)
    {
        // With an empty function the caller passes on no callback at all, which spares the work of
        // reporting to nobody.
        if (!Active())
            return {};
        // The function keeps a pointer to this object, so the Progress must outlive the work that
        // is given it. The callers keep it as a local declared before that work begins.
        return [this, from, to](double fraction) {
            // Maps the worker's own 0..1 onto its share of the whole. For Part(0, 0.5) and 100
            // steps, a worker that is half done gives 0.25, which is step 25.
            const double whole = from + (to - from) * std::clamp(fraction, 0.0, 1.0);
            const auto step = std::int32_t(std::lround(whole * m_Steps));
            // Workers may report far more often than there are steps; a fraction that rounds to
            // the step told last is dropped. As m_LastStep begins at 0, step 0 is not reported
            // either, OnStart having stood for it.
            if (step == m_LastStep)
                return;
            m_LastStep = step;
            Report(whole);
        };
    }

private:
    // Throws through the worker that is reporting, so a cancelled operation unwinds like a failed
    // one and what it leaves behind depends on whether the caller has committed its result yet.
    static void Check(std::int16_t answer)
    {
        if (answer == 0)
            ThrowEngineError(E_ABORT, GUID_NULL, "The operation was cancelled");
    }

    std::vector<ComPtr<IBitmapEvents>> m_Sinks;
    std::int32_t m_Operation;
    std::int32_t m_Steps;
    std::int64_t m_Cookie;
    std::int32_t m_LastStep = 0;
    QElapsedTimer m_Timer;
};

// Files are read into one buffer per thread: fresh memory for every file of
// a job would be touched page by page again.
FileBytes& FileBuffer()
{
    // The bitmap's mutex guards one bitmap only. Two bitmaps may load on two threads at once, and
    // a buffer per thread keeps their file bytes apart without another lock.
    thread_local FileBytes buffer;
    return buffer;
}

// Keeps the aspect ratio and does not enlarge, as the scale is capped at 1. A 4000 x 3000 picture
// fitted into 800 x 800 has the ratios 0.2 and 0.267; the smaller wins and gives 800 x 600. The
// natural size must be at least 1 x 1, since it is divided by.
Size FitWithin(Size natural, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The size to fit is empty");
    const double scale = std::min({1.0, double(width) / natural.cx, double(height) / natural.cy});
    // A very long picture could round to nothing on its short side: 5000 x 2 into 100 x 100 scales
    // by 0.02, and the height of 0.04 is raised to 1.
    return {std::max(1, int(std::lround(natural.cx * scale))),
            std::max(1, int(std::lround(natural.cy * scale)))};
}

void CheckBits(std::int32_t bits)
{
    if (bits != 0 && bits != 8 && bits != 24 && bits != 32)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "Bits per pixel are 0, 8, 24 or 32");
}

// Resamples the picture to width x height from its extent (a reduced
// decode's last column or row may stand for part of a pixel); its pixels are
// whole after.
void Resize(BitmapData& data, std::int32_t width, std::int32_t height, ResampleFilter filter,
            const WorkProgress& progress = {})
{
    // ResampleCall leaves the check for an empty bitmap to this line.
    if (data.IsEmpty())
        ThrowEngineError(E_UNEXPECTED, GUID_NULL, "The bitmap holds no picture");
    // Equal size is not enough to skip the work: with a partial edge the picture is resampled onto
    // its own size, and MakePixelsWhole depends on that.
    if (data.rgb.width() == width && data.rgb.height() == height && !data.HasPartialEdge()) {
        data.extent = {};
        return;
    }
    // The alpha plane is a third of the colour planes' size.
    const bool alpha = !data.alpha.isNull();
    // Three colour bytes against one alpha byte per pixel, so the colours take the progress from 0
    // to 0.75 and the alpha plane the rest.
    const double rgbPart = alpha ? 0.75 : 1;
    data.rgb =
        ResampleImage(data.rgb, width, height, filter, PartOf(progress, 0, rgbPart), data.extent);
    if (alpha)
        data.alpha = ResampleImage(data.alpha, width, height, filter, PartOf(progress, rgbPart, 1),
                                   data.extent);
    // Cleared last, because the colours and the alpha plane are both resampled from the same
    // extent.
    data.extent = {};
}

// A reduced decode whose last column or row stands for part of a pixel,
// resampled onto its own size from its extent: a bitmap's pixels are whole.
void MakePixelsWhole(BitmapData& data)
{
    if (data.HasPartialEdge())
        Resize(data, data.rgb.width(), data.rgb.height(), ResampleFilter::Lanczos3);
    data.extent = {};
}

// Decodes picture `index` of the input at a size not below `target` (as
// DecodeImage) and resamples it to `target` from the picture's extent. Where
// the calling thread may use two cores, the resampling runs beside the
// decoding and follows it row by row, so that it ends soon after the
// decoding does. `reuse` as DecodeImage; *decoded is given the decoded
// picture when it was resampled.
BitmapData DecodeResampled(const ImageInput& input, std::int32_t index, Size target, QImage* reuse,
                           ResampleFilter filter, QImage* decoded)
{
    // A decode that uses the cores itself gives its rows all at once: the
    // resampling follows it.
    if (DecodesOnSeveralCores(input, target)) {
        // Nothing follows row by row here, so plain DecodeImage is enough and the locals for the
        // two sides are not needed.
        BitmapData data = DecodeImage(input, index, target, reuse);
        // This is the condition under which Resize really resamples. The assignment shares the
        // pixels; Resize then puts a new image into data.rgb and leaves *decoded with the old one.
        // Where nothing is resampled the decoded pixels are the result itself, and *decoded stays
        // null so that the caller does not take them for scratch.
        if (data.rgb.size() != QSize(target.cx, target.cy) || data.HasPartialEdge())
            *decoded = data.rgb;
        Resize(data, target.cx, target.cy, filter);
        return data;
    }
    // Guards picture, extent, rowsDone, over and failure. The pixels are not under the lock:
    // rowsDone tells the resampling side which rows it may read.
    std::mutex lock;
    std::condition_variable arrived;
    QImage picture;    // shared with the decoder once it has made it
    QSizeF extent;     // the picture's, told with it
    int rowsDone = -1; // -1 until the picture is made
    bool over = false; // the decoder is done, whole or failed
    // The first function is told of the picture once it is made, the second how many rows are
    // finished. They run on the decoding side.
    const DecodedRows told{[&](const QImage& made, QSizeF covered) {
                               const std::lock_guard guard(lock);
                               picture = made;
                               extent = covered;
                               // Ends the state "no picture yet". No notification is sent, as
                               // there is no row to resample so far; the next row report or the
                               // decoder's end wakes the waiting side.
                               rowsDone = 0;
                           },
                           [&](int rows) {
                               {
                                   const std::lock_guard guard(lock);
                                   rowsDone = rows;
                               }
                               // Sent after the lock is given up, so that the woken side does not
                               // run straight into a held mutex.
                               arrived.notify_one();
                           }};
    // data is written by item 0 and resampled by item 1; neither looks at the other's, and both
    // are read after the two items have ended.
    BitmapData data;
    QImage resampled;
    std::exception_ptr failure;
    // Item 0 decodes and item 1 resamples. Item 1 may run beside item 0 or after it, when its
    // waits are met at once; it must not have to finish before item 0 can start, because it would
    // wait for rows that do not come.
    threading::ParallelItems(2, [&](int item) {
        try {
            if (item == 0) {
                // Over also when the decoder throws: the other side stops.
                struct Over
                {
                    std::mutex& lock;
                    std::condition_variable& arrived;
                    bool& over;
                    // Runs on return as well as during unwinding, ahead of the catch block below.
                    // Without it a failed decode would leave item 1 waiting forever.
                    ~Over()
                    {
                        {
                            const std::lock_guard guard(lock);
                            over = true;
                        }
                        arrived.notify_one();
                    }
                } done{lock, arrived, over};
                data = DecodeImageRows(input, index, target, reuse, told);
                return;
            }
            QImage source;
            QSizeF covered;
            {
                std::unique_lock guard(lock);
                arrived.wait(guard, [&] { return rowsDone >= 0 || over; });
                // The decoder ended without announcing a picture, so there is nothing to resample;
                // if it threw, the cause is in failure.
                if (rowsDone < 0)
                    return;
                // Taken under the lock, so image and extent belong together. After this the rows
                // are read through source without holding the mutex.
                source = picture;
                covered = extent;
            }
            // The picture already has the wanted size and whole pixels. resampled stays null,
            // which tells the code after the join to return the decoded data as it is.
            if (source.size() == QSize(target.cx, target.cy) &&
                !IsPartialEdge(covered, source.size()))
                return;
            // Asks through the function below before it uses rows. With 96 rows done and 120
            // wanted it sleeps until a report of 120 or more arrives.
            resampled = ResampleArrivingImage(
                source, target.cx, target.cy, filter,
                [&](int rows) {
                    std::unique_lock guard(lock);
                    arrived.wait(guard, [&] { return rowsDone >= rows || over; });
                    // False when the decoder ended short of the rows asked for, so the resampling
                    // is not led to read rows that were not written.
                    return rowsDone >= rows;
                },
                covered);
        } catch (...) {
            // An exception is carried over to the calling thread rather than let out of the item.
            // If both sides fail, the resampling error may be a mere consequence, so the decoder's
            // replaces it whichever came first.
            const std::lock_guard guard(lock);
            if (!failure || item == 0) // the decoder's cause first
                failure = std::current_exception();
        }
    });
    // Both items have ended, so the lock is no longer needed. On a failure this local simply
    // releases the picture.
    QImage whole = std::move(picture);
    if (failure)
        std::rethrow_exception(failure);
    if (!resampled.isNull()) {
        *decoded = std::move(whole);
        // Replaces the last other reference to the decoded pixels held here, so the image in
        // *decoded can be used again as a buffer.
        data.rgb = std::move(resampled);
        // The alpha plane comes with data and not through the row reports, so it is resampled
        // after the join, from the extent that is cleared next.
        if (!data.alpha.isNull())
            data.alpha = ResampleImage(data.alpha, target.cx, target.cy, filter, {}, data.extent);
        data.extent = {};
    }
    return data;
}

// State is guarded by m_Mutex, which Call takes for methods answering an HRESULT and the value
// getters take themselves. Longer operations, such as a free rotation, a resampling, keying or a
// process, change a copy and move it into m_Data at the end, so that an error or a cancel leaves
// the old picture. Such copies are cheap: QImage shares its pixels until one side writes.
class BitmapObject
    : public ComObject<IBitmap, IBitmapTransform, IImageCorrection, IBitmapResolution,
                       IBitmapSaturation, IBitmapFileTransparency, IBitmapColorProfile,
                       IConnectionPointContainer, IBitmapDataAccess, IBitmapKeyingSettings,
                       IBitmapKeyingOperations, keyer::IKeyerImage>
{
public:
    BitmapObject() = default;
    explicit BitmapObject(BitmapData data) : m_Data(std::move(data)) {}

    // --- IBitmap
    std::int32_t GetWidth() override
    {
        // An empty bitmap answers 0, the width of a null QImage.
        return EngineValue(IBitmap::iid, MethodGetWidth, [&] {
            Lock lock(m_Mutex);
            return m_Data.rgb.width();
        });
    }
    std::int32_t GetHeight() override
    {
        return EngineValue(IBitmap::iid, MethodGetHeight, [&] {
            Lock lock(m_Mutex);
            return m_Data.rgb.height();
        });
    }
    HRESULT Initialize(IUnknown*) override
    {
        // Clears what belongs to a picture; the storage options, the advised sinks and the
        // progress settings stay as they were set.
        return Call(MethodInitialize, [&] {
            m_Data = BitmapData();
            m_FileTransparency = KindNone;
            m_Profile.clear();
        });
    }
    HRESULT SetStorageOptions(std::int32_t option1, std::int32_t option2) override
    {
        return Call(MethodSetStorageOptions, [&] {
            m_StorageOptions[0] = option1;
            m_StorageOptions[1] = option2;
        });
    }
    HRESULT Copy(IBitmap* source) override
    {
        // The source is read in full before the assignment, so a source that is not an engine
        // bitmap leaves this one unchanged. The colour profile and the file transparency kind are
        // not part of BitmapData and are not taken over.
        return Call(MethodCopy, [&] { m_Data = BitmapDataOf(source, IBitmap::iid); });
    }
    HRESULT CreateBlank(std::int32_t width, std::int32_t height) override
    {
        return Call(MethodCreateBlank, [&] {
            BitmapData data;
            data.rgb = NewRgbImage(width, height);
            data.rgb.fill(Qt::white);
            // Only the resolution passes to the new picture. The old mask and transparent colour
            // go with the old data.
            data.dpiX = m_Data.dpiX;
            data.dpiY = m_Data.dpiY;
            m_Data = std::move(data);
        });
    }
    HRESULT Paint(const std::function<void(QPainter&)>& draw) override
    {
        return Call(MethodPaint, [&] {
            NeedPicture();
            // The drawing goes to a 32-bit copy, so if draw throws, the picture is untouched. The
            // alpha plane is not painted on and stays.
            QImage canvas = m_Data.rgb.convertToFormat(QImage::Format_RGB32);
            {
                // The inner scope ends the painter before the canvas is converted; until then the
                // painting on it may not be complete.
                QPainter painter(&canvas);
                draw(painter);
            }
            m_Data.rgb = canvas.convertToFormat(QImage::Format_RGB888);
        });
    }
    HRESULT Draw(QPainter* painter, const Rect& dest) override
    {
        return Call(MethodDraw, [&] {
            if (!painter)
                ThrowEngineError(E_POINTER, GUID_NULL);
            NeedPicture();
            painter->drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()),
                               ComposeImage(m_Data));
        });
    }
    HRESULT SetMask(IBitmap* mask) override
    {
        return Call(MethodSetMask, [&] {
            NeedPicture();
            // A snapshot, so the bitmap may be given as its own mask.
            const BitmapData m = BitmapDataOf(mask, IBitmap::iid);
            if (m.IsEmpty())
                ThrowEngineError(E_INVALIDARG, GUID_NULL, "The mask holds no picture");
            QImage grey = GreyLevels(m.rgb);
            if (grey.size() != m_Data.rgb.size())
                grey = ResampleImage(grey, m_Data.rgb.width(), m_Data.rgb.height(),
                                     ResampleFilter::Triangle);
            // Masks and alpha run in opposite directions: a mask level of 0 is stored as alpha
            // 255, and 255 as 0. GetMask inverts back.
            grey.invertPixels();
            m_Data.alpha = grey;
            // A new mask puts an earlier transparent colour out of force; SetTransparentColor does
            // the reverse with the mask.
            m_Data.transparent = CLR_INVALID;
        });
    }
    HRESULT RemoveMask() override
    {
        return Call(MethodRemoveMask, [&] {
            m_Data.alpha = QImage();
            m_Data.transparent = CLR_INVALID;
        });
    }
    bool HasMask() override
    {
        return EngineValue(IBitmap::iid, MethodHasMask, [&] {
            Lock lock(m_Mutex);
            // Answers for a stored alpha plane only. A transparent colour counts in
            // HasAuxiliaryData.
            return !m_Data.alpha.isNull();
        });
    }
    ComPtr<IBitmap> GetMask() override
    {
        return EngineValue(IBitmap::iid, MethodGetMask, [&] {
            Lock lock(m_Mutex);
            QImage alpha = EffectiveAlpha(m_Data);
            if (alpha.isNull())
                return ComPtr<IBitmap>();
            // Inverts this copy. If it still shares its pixels with the stored plane, QImage
            // detaches it first, so m_Data does not change.
            alpha.invertPixels();
            return GreyBitmap(alpha);
        });
    }
    HRESULT SetTransparentColor(COLORREF color) override
    {
        return Call(MethodSetTransparentColor, [&] {
            // A COLORREF uses its low three bytes, so 0x000000FF (red) passes and 0x01000000 does
            // not. CLR_INVALID has the top byte set too, but means no colour and is let through.
            if (color != CLR_INVALID && (color >> 24) != 0)
                ThrowEngineError(E_INVALIDARG, GUID_NULL, "Not a colour");
            m_Data.transparent = color;
            // Taking the colour away with CLR_INVALID leaves an existing mask alone.
            if (color != CLR_INVALID)
                m_Data.alpha = QImage();
        });
    }
    COLORREF GetTransparentColor() override
    {
        return EngineValue(IBitmap::iid, MethodGetTransparentColor, [&] {
            Lock lock(m_Mutex);
            return m_Data.transparent;
        });
    }
    HRESULT Rotate(float turns) override
    {
        return Call(MethodRotate, [&] {
            NeedPicture();
            if (!std::isfinite(turns))
                ThrowEngineError(E_INVALIDARG, GUID_NULL, "Not an angle");
            // The angle is in whole turns, so 0.25 is one quarter and -0.5 is two quarters the
            // other way.
            const double quarters = double(turns) * 4;
            if (std::abs(quarters - std::round(quarters)) < 1e-6) {
                // fmod takes off full turns and keeps the sign: 1.25 turns are 5 quarters and give
                // 1, -0.25 gives -1, so the argument lies within -3..3. It also brings a huge
                // angle into the range of int before the conversion.
                RotateQuarters(m_Data, int(std::fmod(std::round(quarters), 4.0)));
                return;
            }
            Progress progress(*m_Sinks, IBitmapEvents::OperationRotate);
            BitmapData work = m_Data;
            RotateFree(work, turns);
            // Reported before the result is stored, so that a sink cancelling even at this point
            // leaves the picture unrotated.
            progress.Report(1);
            m_Data = std::move(work);
        });
    }
    HRESULT Resize(std::int32_t width, std::int32_t height, std::int32_t bits) override
    {
        // Differs from Resample in the filter alone: the triangle filter here, Lanczos there.
        return ResampleCall(MethodResize, width, height, bits, ResampleFilter::Triangle);
    }
    HRESULT Resample(std::int32_t width, std::int32_t height, std::int32_t bits) override
    {
        return ResampleCall(MethodResample, width, height, bits, ResampleFilter::Lanczos3);
    }
    HRESULT LoadFile(const Bstr& path, std::int32_t option) override
    {
        return Call(MethodLoadFile, [&] {
            if (option != 0 && option != 24)
                ThrowEngineError(E_INVALIDARG, GUID_NULL, "The load option is 0 or 24");
            const ImageInput input(path.ToUtf8(), FileBuffer());
            // Reading the file and sending OnStart come before the old picture is given up, so a
            // failure in either leaves it in place.
            Progress progress(*m_Sinks, IBitmapEvents::OperationLoad);
            // The old pixels' buffer is reused for a picture of the same size;
            // a failed load leaves the bitmap empty.
            QImage reuse = std::move(m_Data.rgb);
            m_Data = BitmapData();
            TakeLoaded(DecodeImage(input, -1, {}, &reuse, progress.Part(0, 1)));
            // Must follow TakeLoaded, which moves the damage found while decoding into m_Data.
            NoteDamagedFile(path.ToUtf8(), m_Data.damage);
            progress.Region(m_Data.rgb.width(), m_Data.rgb.height());
            progress.Report(1);
        });
    }
    HRESULT LoadFileScaled(const Bstr& path, std::int32_t width, std::int32_t height,
                           bool highQuality) override
    {
        return Call(MethodLoadFileScaled, [&] {
            const ImageInput input(path.ToUtf8(), FileBuffer());
            Progress progress(*m_Sinks, IBitmapEvents::OperationLoad);
            // Unlike LoadFile, this keeps the old picture until the new one is complete. The sinks
            // hear the start and the end only.
            LoadScaled(input, -1, width, height, highQuality, true);
            NoteDamagedFile(path.ToUtf8(), m_Data.damage);
            progress.Report(1);
        });
    }
    HRESULT SaveFile(const Bstr& path, std::int32_t format, std::int32_t bits,
                     std::int32_t quality) override
    {
        return Call(MethodSaveFile, [&] {
            // The arguments are checked before Progress is made, so a refused call sends the sinks
            // no OnStart.
            CheckBits(bits);
            NeedPicture();
            Progress progress(*m_Sinks, IBitmapEvents::OperationSave);
            const std::vector<std::uint8_t> bytes =
                EncodeImage(m_Data, format, bits, quality, m_Profile, progress.Part(0, 0.5));
            // Encoding counts as the first half and writing as the second. The file is encoded in
            // memory first, so an encoding error or a cancel up to here does not touch the file on
            // disk.
            progress.Report(0.5);
            WriteWholeFile(path.ToUtf8(), bytes);
            progress.Report(1);
        });
    }
    HRESULT SaveToStream(IStream* stream, std::int32_t) override
    {
        return Call(MethodSaveToStream, [&] {
            if (!stream)
                ThrowEngineError(E_POINTER, GUID_NULL);
            Progress progress(*m_Sinks, IBitmapEvents::OperationStream);
            // Kept per thread so that later saves can use its memory again; it must be cleared
            // first, or the previous picture's bytes would go out ahead of this one's.
            thread_local UnclearedBytes bytes;
            bytes.clear();
            SaveBitmapData(m_Data, bytes, progress.Part(0, 1));
            CheckHr(WriteExact(stream, bytes.data(), ULONG(bytes.size())));
            progress.Report(1);
        });
    }
    HRESULT LoadFromStream(IStream* stream, std::int32_t) override
    {
        return Call(MethodLoadFromStream, [&] {
            Progress progress(*m_Sinks, IBitmapEvents::OperationStream);
            BitmapData data = LoadBitmapData(stream, &m_Data, progress.Part(0, 1));
            // m_FileTransparency is left as it is, since it describes a picture loaded from an
            // image file.
            m_Data = std::move(data);
            progress.Report(1);
        });
    }
    HRESULT SaveEncoded(IStream* stream, std::int32_t format, std::int32_t bits,
                        std::int32_t quality) override
    {
        return Call(MethodSaveEncoded, [&] {
            if (!stream)
                ThrowEngineError(E_POINTER, GUID_NULL);
            CheckBits(bits);
            NeedPicture();
            // Encoded in full before the first byte is written, so an encoding error leaves the
            // stream as it was.
            const std::vector<std::uint8_t> bytes =
                EncodeImage(m_Data, format, bits, quality, m_Profile);
            CheckHr(WriteExact(stream, bytes.data(), ULONG(bytes.size())));
        });
    }
    HRESULT ReadImageFile(IImageFile* file, std::int32_t width, std::int32_t height,
                          std::int32_t bits) override
    {
        return Call(MethodReadImageFile, [&] {
            CheckBits(bits);
            // A null file and an object without IImageFileSource both give a null source and end
            // in the same error.
            ComPtr<IImageFileSource> source =
                file ? ComPtr<IImageFile>(file).query<IImageFileSource>() : nullptr;
            if (!source || source->FileBytes().empty())
                ThrowEngineError(E_INVALIDARG, GUID_NULL, "No opened engine image file");
            Progress progress(*m_Sinks, IBitmapEvents::OperationLoad);
            // Without a usable size the picture is taken at full size. Otherwise it gets exactly
            // width x height, without keeping the aspect ratio: 4000 x 3000 read at 100 x 100 is
            // squeezed to a square.
            if (width <= 0 || height <= 0)
                TakeLoaded(DecodeImage(source->FileBytes(), source->SelectedImage(), {}, nullptr,
                                       progress.Part(0, 1)));
            else
                LoadScaled(ImageInput(source->FileBytes()), source->SelectedImage(), width, height,
                           true, false);
            progress.Report(1);
        });
    }
    HRESULT LoadDib(std::span<const std::uint8_t> dib) override
    {
        return Call(MethodLoadDib, [&] { m_Data = ReadPackedDib(dib); });
    }
    HRESULT GetDib(std::vector<std::uint8_t>* dib) override
    {
        return Call(MethodGetDib, [&] {
            if (!dib)
                ThrowEngineError(E_POINTER, GUID_NULL);
            NeedPicture();
            *dib = WritePackedDib(m_Data);
        });
    }
    HRESULT AdoptImage(QImage image) override
    {
        return Call(MethodAdoptImage, [&] {
            if (image.isNull())
                ThrowEngineError(E_INVALIDARG, GUID_NULL, "The image is empty");
            m_Data = BitmapDataFromImage(std::move(image));
        });
    }
    HRESULT ColorKey(const ColorKeyValues& key) override
    {
        return Call(MethodColorKey, [&] {
            NeedPicture();
            BitmapData work = m_Data;
            ApplyColorKey(work, key);
            // A transparent colour set earlier does not outlive the key.
            work.transparent = CLR_INVALID;
            m_Data = std::move(work);
        });
    }
    HRESULT RunProcess(IBitmapProcess* process, std::int32_t mode) override
    {
        return Call(MethodRunProcess, [&] { Run(process, mode); });
    }
    HRESULT SetProgress(std::int32_t steps, std::int64_t cookie) override
    {
        return Call(MethodSetProgress, [&] {
            if (steps < 0)
                ThrowEngineError(E_INVALIDARG, GUID_NULL, "The step count is negative");
            // Read when a Progress is made, so a change counts from the next operation. A count of
            // 0 brings back the default of 100 steps.
            m_Sinks->steps = steps;
            m_Sinks->cookie = cookie;
        });
    }
    HRESULT GetPixels(const Rect& rect, Variant* pixels) override
    {
        return Call(MethodGetPixels, [&] {
            if (!pixels)
                ThrowEngineError(E_POINTER, GUID_NULL);
            NeedPicture();
            // Clips the rectangle to the picture: -10, -10, 50, 50 on a 40 x 30 picture becomes 0,
            // 0, 40, 30. The caller has to allow for this, as the array has the clipped size.
            const Rect r{std::max(rect.left, 0), std::max(rect.top, 0),
                         std::min(rect.right, m_Data.rgb.width()),
                         std::min(rect.bottom, m_Data.rgb.height())};
            if (r.IsRectEmpty())
                ThrowEngineError(E_INVALIDARG, GUID_NULL, "The rectangle lies outside the picture");
            auto colour = [&](int x, int y) {
                // Each row is found through constScanLine because QImage pads rows to four bytes.
                // The result is a COLORREF with red in the low byte, so pure red reads as 255.
                const std::uint8_t* p = m_Data.rgb.constScanLine(y) + 3 * x;
                return std::int32_t(RGB(p[0], p[1], p[2]));
            };
            // A single pixel is answered as a plain number instead of an array, also when a larger
            // rectangle was clipped down to it.
            if (r.Width() == 1 && r.Height() == 1) {
                *pixels = Variant::FromI4(colour(r.left, r.top));
                return;
            }
            // x is the first dimension and y the second, both counted from 0 at the clipped
            // corner. A SAFEARRAY stores its first index closest together, so writing row after
            // row fills it in order: in a 3 x 2 area the pixel at index (1, 1) lies at byte 4 * (1
            // * 3 + 1) = 16.
            SafeArray array(
                VT_I4, {SAFEARRAYBOUND{ULONG(r.Width()), 0}, SAFEARRAYBOUND{ULONG(r.Height()), 0}});
            std::uint8_t* d = array.Data().data();
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x, d += 4) {
                    const std::int32_t c = colour(x, y);
                    std::memcpy(d, &c, 4);
                }
            *pixels = Variant::FromArray(std::move(array));
        });
    }
    bool HasAuxiliaryData() override
    {
        return EngineValue(IBitmap::iid, MethodHasAuxiliaryData, [&] {
            Lock lock(m_Mutex);
            return !m_Data.alpha.isNull() || m_Data.HasTransparentColor();
        });
    }
    ComPtr<IBitmap> GetAlpha() override
    {
        return EngineValue(IBitmap::iid, MethodGetAlpha, [&] {
            Lock lock(m_Mutex);
            // The plane as stored, not inverted as in GetMask; a bitmap with only a transparent
            // colour answers null.
            return m_Data.alpha.isNull() ? ComPtr<IBitmap>() : GreyBitmap(m_Data.alpha);
        });
    }
    QImage ToImage() override
    {
        return EngineValue(IBitmap::iid, MethodToImage, [&] {
            Lock lock(m_Mutex);
            return ComposeImage(m_Data);
        });
    }

    // --- IBitmapTransform
    HRESULT FlipHorizontal() override
    {
        // The namespace is needed: inside the class the bare name finds this method and not the
        // function that works on BitmapData.
        return Call(IBitmapTransform::iid, IBitmapTransform::MethodFlipHorizontal,
                    [&] { mzrImage::FlipHorizontal(m_Data); });
    }
    HRESULT FlipVertical() override
    {
        return Call(IBitmapTransform::iid, IBitmapTransform::MethodFlipVertical,
                    [&] { mzrImage::FlipVertical(m_Data); });
    }
    HRESULT Sharpen(std::int32_t kernel, std::int32_t strength) override
    {
        return Call(IBitmapTransform::iid, IBitmapTransform::MethodSharpen, [&] {
            NeedPicture();
            // Sharpens the colours in place; the alpha plane is not passed on.
            mzrImage::Sharpen(m_Data.rgb, kernel, strength);
        });
    }
    HRESULT CutOut(IBitmap* source, const Rect& rect) override
    {
        return Call(IBitmapTransform::iid, IBitmapTransform::MethodCutOut, [&] {
            // The cut is made from a snapshot and assigned afterwards, so the source may be this
            // very bitmap.
            m_Data = mzrImage::CutOut(BitmapDataOf(source, IBitmapTransform::iid), rect);
        });
    }

    // --- IImageCorrection
    HRESULT ApplyTable(const Variant& table) override
    {
        return Call(IImageCorrection::iid, IImageCorrection::MethodApplyTable, [&] {
            // An empty variant means no correction and succeeds, with or without a picture.
            if (table.IsEmpty())
                return;
            LutTable lut;
            // Read before the picture is looked at, so a bad table is reported on an empty bitmap
            // too.
            CheckHr(lut.FromVariant(table));
            if (!m_Data.IsEmpty())
                lut.ApplyToImage(m_Data.rgb);
        });
    }

    // --- IBitmapResolution
    HRESULT SetResolution(double dpiX, double dpiY) override
    {
        return Call(IBitmapResolution::iid, IBitmapResolution::MethodSetResolution, [&] {
            // Written as a negated condition so that NaN is refused: comparisons with it are
            // false. The upper limit keeps out infinity.
            if (!(dpiX > 0 && dpiY > 0 && dpiX < 1e6 && dpiY < 1e6))
                ThrowEngineError(E_INVALIDARG, GUID_NULL, "A resolution is above 0");
            m_Data.dpiX = dpiX;
            m_Data.dpiY = dpiY;
        });
    }
    HRESULT GetResolution(double* dpiX, double* dpiY) override
    {
        return Call(IBitmapResolution::iid, IBitmapResolution::MethodGetResolution, [&] {
            if (!dpiX || !dpiY)
                ThrowEngineError(E_POINTER, GUID_NULL);
            *dpiX = m_Data.dpiX;
            *dpiY = m_Data.dpiY;
        });
    }

    // --- IBitmapSaturation
    HRESULT ApplySaturation(float factor) override
    {
        return Call(IBitmapSaturation::iid, IBitmapSaturation::MethodApplySaturation, [&] {
            // An empty bitmap is accepted and stays empty, where Sharpen raises an error.
            if (!m_Data.IsEmpty())
                Saturate(m_Data.rgb, factor);
        });
    }

    // --- IBitmapFileTransparency
    std::int32_t GetTransparencyKind() override
    {
        return EngineValue(IBitmapFileTransparency::iid,
                           IBitmapFileTransparency::MethodGetTransparencyKind, [&] {
                               Lock lock(m_Mutex);
                               // Describes the last picture taken from an image file; setting or
                               // removing a mask later does not change it.
                               return m_FileTransparency;
                           });
    }
    HRESULT SetFileOption(std::int32_t) override
    {
        return Call(IBitmapFileTransparency::iid, IBitmapFileTransparency::MethodSetFileOption,
                    [] {});
    }

    // --- IBitmapColorProfile
    HRESULT SetColorProfile(std::span<const std::uint8_t> profile) override
    {
        // Copies the bytes, so the caller's buffer need not live on. An empty span removes the
        // profile.
        return Call(IBitmapColorProfile::iid, IBitmapColorProfile::MethodSetColorProfile,
                    [&] { m_Profile.assign(profile.begin(), profile.end()); });
    }

    // --- IConnectionPointContainer
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override
    {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        if (iid != IBitmapEvents::iid)
            return CONNECT_E_NOCONNECTION;
        // Each call makes a new object on the same list, so a cookie obtained through one
        // connection point can be given up through another.
        ComPtr<IConnectionPoint> p(new ConnectionPoint(m_Sinks));
        *point = p.Detach();
        return S_OK;
    }

    // --- IBitmapKeyingSettings, IBitmapKeyingOperations, keyer::IKeyerImage
    HRESULT SetKeyingSettings(const Bstr& text) override
    {
        return Call(IBitmapKeyingSettings::iid, IBitmapKeyingSettings::MethodSetKeyingSettings,
                    [&] {
                        // The key is worked out on a copy. Both members change only after it has
                        // succeeded, so a bad settings text leaves the picture and the one kept
                        // from before in place.
                        BitmapData work = m_Data;
                        KeyBitmapData(work, text.ToUtf8());
                        m_Unkeyed = std::move(m_Data);
                        m_Data = std::move(work);
                    });
    }
    HRESULT SetKeyingOperations(const Bstr& first, const Bstr& second, float angle) override
    {
        return Call(
            IBitmapKeyingOperations::iid, IBitmapKeyingOperations::MethodSetKeyingOperations, [&] {
                BitmapData work = m_Data;
                // Needs the picture that SetKeyingSettings kept, so it belongs after that call.
                // Both texts are parsed before anything is stored, and a parse error leaves the
                // keyed picture and m_Unkeyed for another try.
                ApplyKeyingRegions(work, m_Unkeyed, ParseChromaKeyOperations(first.ToUtf8()),
                                   ParseChromaKeyOperations(second.ToUtf8()), angle);
                m_Data = std::move(work);
                m_Unkeyed = BitmapData();
            });
    }
    HRESULT GetKeyerPixels(QImage* pixels) override
    {
        return Call(keyer::IKeyerImage::iid, keyer::IKeyerImage::MethodGetKeyerPixels, [&] {
            if (!pixels)
                ThrowEngineError(E_POINTER, GUID_NULL);
            NeedPicture();
            *pixels = m_Data.rgb;
        });
    }

    // --- IBitmapDataAccess
    BitmapData Snapshot() override
    {
        Lock lock(m_Mutex);
        // The copy is made while the lock is held, so pixels, mask and resolution belong together.
        // It shares the image buffers until one side writes.
        return m_Data;
    }
    void Replace(BitmapData data) override
    {
        // Done on the argument before locking, so that a resampling here does not hold up other
        // threads that use the bitmap.
        MakePixelsWhole(data);
        Lock lock(m_Mutex);
        m_Data = std::move(data);
    }

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    // Common frame of the HRESULT methods: a body reports failure by throwing, and one that
    // returns normally means S_OK. The lock lives inside the function given to EngineCall, so it
    // is already released when an exception gets there.
    template <class Body>
    HRESULT Call(const IID& iid, int method, Body&& body)
    {
        return EngineCall(iid, method, [&] {
            Lock lock(m_Mutex);
            body();
            return S_OK;
        });
    }
    template <class Body>
    HRESULT Call(int method, Body&& body)
    {
        return Call(IBitmap::iid, method, std::forward<Body>(body));
    }

    // Call it with the mutex held, as inside a body of Call; otherwise the picture could be
    // replaced between the check and its use.
    void NeedPicture() const
    {
        if (m_Data.IsEmpty())
            ThrowEngineError(E_UNEXPECTED, GUID_NULL, "The bitmap holds no picture");
    }

    // The result is a separate bitmap with no mask and no link to this one, so the caller may
    // change it freely.
    static ComPtr<IBitmap> GreyBitmap(const QImage& grey)
    {
        BitmapData data;
        data.rgb = RgbOfGrey(grey);
        return ComPtr<IBitmap>(new BitmapObject(std::move(data)));
    }

    HRESULT ResampleCall(int method, std::int32_t width, std::int32_t height, std::int32_t bits,
                         ResampleFilter filter)
    {
        return Call(method, [&] {
            if (bits != 24 && bits != 0)
                ThrowEngineError(E_INVALIDARG, GUID_NULL, "Resampling gives 24-bit pixels");
            Progress progress(*m_Sinks, IBitmapEvents::OperationResample);
            // Resampled as a copy and stored after the final report, so an error or a cancel at
            // any step keeps the old size and pixels.
            BitmapData work = m_Data;
            mzrImage::Resize(work, width, height, filter, progress.Part(0, 1));
            progress.Report(1);
            m_Data = std::move(work);
        });
    }

    void TakeLoaded(BitmapData data)
    {
        MakePixelsWhole(data);
        // Read before data is moved from. MakePixelsWhole comes earlier still, since it can throw
        // and must do so before the members change.
        m_FileTransparency = data.alpha.isNull() ? KindNone : KindMask;
        m_Data = std::move(data);
    }

    // Decodes no more than fitting within width x height needs (or, when
    // !fit, exactly that size).
    void LoadScaled(const ImageInput& input, std::int32_t index, std::int32_t width,
                    std::int32_t height, bool highQuality, bool fit)
    {
        const ImageFileInfo info = ProbeImage(input);
        // LoadFileScaled passes -1 for no choice; that, or an index past the end, selects the
        // largest picture in the file.
        if (index < 0 || index >= std::int32_t(info.images.size()))
            index = info.largest;
        const Size natural = info.images[std::size_t(index)];
        // Also protects FitWithin, which divides by both sides.
        if (natural.cx < 1 || natural.cy < 1)
            ThrowEngineError(E_FAIL, GUID_NULL, "The picture file holds no pixels");
        const Size target = fit ? FitWithin(natural, width, height) : Size{width, height};
        // The decoded picture is scratch: its buffer serves the next load.
        thread_local QImage decodeBuffer;
        QImage decoded;
        BitmapData data = DecodeResampled(
            input, index, target, &decodeBuffer,
            highQuality ? ResampleFilter::Lanczos3 : ResampleFilter::Triangle, &decoded);
        // Null when the decoded picture already had the target size: its pixels then belong to the
        // bitmap and may not serve as scratch for the next load.
        if (!decoded.isNull())
            decodeBuffer = std::move(decoded);
        TakeLoaded(std::move(data));
    }

    void Run(IBitmapProcess* process, std::int32_t mode)
    {
        if (!process)
            ThrowEngineError(E_POINTER, GUID_NULL);
        if (mode != 1)
            ThrowEngineError(E_INVALIDARG, GUID_NULL, "The process mode is 1");
        NeedPicture();
        ComPtr<IBitmapProcessRaster> raster =
            ComPtr<IBitmapProcess>(process).query<IBitmapProcessRaster>();
        if (!raster)
            ThrowEngineError(E_NOINTERFACE, GUID_NULL, "The process has no raster interface");
        const int w = m_Data.rgb.width(), h = m_Data.rgb.height();
        // The row length goes into a 16-bit prefix, so the widest picture is 21845 pixels, as
        // 21845 * 3 = 65535. The product is taken in 64 bits so that it cannot overflow.
        if (std::int64_t(w) * 3 > 0xFFFF)
            ThrowEngineError(E_INVALIDARG, GUID_NULL, "The rows are too long for a process");
        Bstr name;
        Variant parameter;
        // If one of these queries fails, the run ends before the process has been started.
        CheckHr(process->GetName(&name));
        CheckHr(process->GetParameter(0, &parameter));
        std::int32_t options = 0;
        CheckHr(raster->GetInputOptions(&options));
        IBitmapProcessRaster::RasterFormat format{};
        CheckHr(raster->GetRasterFormat(&format));
        // order[b] is the channel of the picture, 0 for red to 2 for blue, that the process wants
        // at byte b of a pixel. With 2, 1, 0 it gets blue first.
        const int order[3] = {format.byte0, format.byte1, format.byte2};
        bool seen[3] = {};
        for (int c : order) {
            // The order must name each channel once. 0, 0, 2 is refused at the second 0: green
            // would not reach the process, and red would be written back twice. The range is
            // tested first because c indexes seen.
            if (c < 0 || c > 2 || seen[c])
                ThrowEngineError(E_INVALIDARG, GUID_NULL, "The process asks for an unknown raster");
            seen[c] = true;
        }
        // Made before Start, so a sink that cancels in OnStart does not leave the process started.
        Progress progress(*m_Sinks, IBitmapEvents::OperationProcess);
        CheckHr(process->Start());
        // A deep copy, so rows changed before an error or a cancel are thrown away with it.
        QImage work = m_Data.rgb.copy();
        if (work.isNull())
            ThrowEngineError(E_OUTOFMEMORY, GUID_NULL);
        const std::size_t n = std::size_t(w) * 3;
        // The row is preceded by its length in two bytes, low byte first: 1000 pixels give 3000,
        // or 0x0BB8, stored as B8 0B. It is set once, as the rows are equally long.
        std::vector<std::uint8_t> row(2 + n);
        row[0] = std::uint8_t(n);
        row[1] = std::uint8_t(n >> 8);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* p = work.scanLine(y);
            for (int x = 0; x < w; ++x)
                for (int b = 0; b < 3; ++b)
                    row[2 + std::size_t(x) * 3 + std::size_t(b)] = p[x * 3 + order[b]];
            // The process changes the row in place, so the same buffer is read back below.
            CheckHr(raster->ProcessRow(y, row.data()));
            for (int x = 0; x < w; ++x)
                for (int b = 0; b < 3; ++b)
                    p[x * 3 + order[b]] = row[2 + std::size_t(x) * 3 + std::size_t(b)];
            // Reports after rows 64, 128 and so on, to keep the callbacks few. With 256 rows the
            // sinks hear 0.25, 0.5, 0.75 and 1.
            if (progress.Active() && (y % 64 == 63))
                progress.Report(double(y + 1) / h);
        }
        CheckHr(raster->GetOutputOptions(&options));
        CheckHr(process->Finish());
        progress.Report(1);
        // Stored last, after Finish and the final report have gone through. Only the colours
        // change; mask and resolution stay.
        m_Data.rgb = std::move(work);
    }

    // Recursive because the holding thread may enter again: when the bitmap is its own source in
    // Copy, CutOut or SetMask, or when a sink calls back into it during an operation.
    std::recursive_mutex m_Mutex;
    BitmapData m_Data;
    // The picture before its last key, for the areas that region operations
    // protect; dropped once they are drawn.
    BitmapData m_Unkeyed;
    std::int32_t m_FileTransparency = KindNone;
    std::vector<std::uint8_t> m_Profile; // written into the files that carry one
    std::int32_t m_StorageOptions[2] = {0, 0};
    // Made with the bitmap and not replaced later, so the methods use it without a null check.
    std::shared_ptr<SinkList> m_Sinks = std::make_shared<SinkList>();
};

} // namespace

ClassInfo BitmapClass()
{
    return EngineClass<BitmapObject, IBitmap>(CLSID_Bitmap, "mzrImage.Bitmap.1", "Engine bitmap");
}

BitmapData BitmapDataOf(IUnknown* bitmap, const IID& iid)
{
    // The pixels are reached through IBitmapDataAccess, so an object without it is refused just
    // like a null pointer. iid is not what is queried; it names the caller's interface in the
    // error.
    ComPtr<IBitmapDataAccess> access;
    if (!bitmap || FAILED(bitmap->QueryInterface(IBitmapDataAccess::iid,
                                                 reinterpret_cast<void**>(access.put()))))
        ThrowEngineError(E_INVALIDARG, iid, "Not an engine bitmap");
    // The snapshot stands on its own: later changes to the source bitmap do not show in it.
    return access->Snapshot();
}

} // namespace mzrImage

/*
 * Draws a page's layout object on a device and fetches the job pictures that go into it. Render
 * works out the resolution from the target's mapping, and GetPageObjectAt keeps it in
 * m_DrawnResolution while GetPageObject runs, where a page can read it. DrawnHolesOf measures the
 * holes at such a resolution, and the sizes travel with the requests to GetImages. That method
 * makes the pictures on workers and passes what failed to GetImage, which puts the question to the
 * user.
 */
#include "Velmor/render/Page.h"

#include "MyException.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ImageStore.h"
#include "Velmor/render/ImageFileQuestion.h"
#include "engine/EngineObject.h"
#include "engine/FrameMapping.h"
#include "engine/RenderTarget.h"
#include "platform/sync/Cores.h"
#include "platform/sync/ParallelRows.h"
#include "platform/ui/MessageBox.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

using namespace mzrImage;

bool g_bPrintUseDrafts = false;

CPage::CPage(CTheDocument* document) : CTheDocumentUser(document) {}

std::string CPage::GetCaption()
{
    return {};
}

std::string CPage::GetImageNumberText()
{
    return {};
}

std::string CPage::GetImageFileName()
{
    return {};
}

std::string CPage::GetExtraText()
{
    return {};
}

std::string CPage::GetCorrectionText()
{
    return {};
}

CutMarks CPage::GetCutMarks()
{
    return {};
}

bool CPage::GetPageFlag()
{
    return false;
}

void CPage::Render(QPainter* dc, std::int32_t kind, const RenderTarget& target,
                   const TMzrFrame& pageFrame, const FrameList& visible, std::int32_t flags,
                   std::int32_t last)
{
    const ComPtr<IImage> object = GetPageObjectAt(kind, MappedPixelsPerInch(target.mapping));
    if (!object)
        return;
    Rect r = MapFrameToDevice(target.mapping, pageFrame).GetBoundingFrame().GetRect();
    if (flags & FlagMirror) {
        // The page is drawn turned left for right about the device's middle.
        const int sum = 2 * target.rect.left + target.rect.Width();
        // With a device from 0 to 1000 wide the sum is 1000, so a ground from 100 to 300 moves to
        // 700 to 900. Left and right swap roles, which keeps the width positive.
        r = Rect{sum - r.right, r.top, sum - r.left, r.bottom};
    }
    dc->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), QColor(255, 255, 255));
    // The print transform for printing, else the display transform.
    CompositePage(object, IcmJob{GetDocument()})
        .Render(dc, (flags & FlagPrint) ? KindPrint : KindScreen, target, pageFrame, visible, flags,
                last);
}

// A NaN, infinite, zero or negative resolution is stored as 0, meaning not known. The destructor
// puts the earlier value back even when GetPageObject throws, and nested calls unwind in the right
// order.
ComPtr<IImage> CPage::GetPageObjectAt(std::int32_t kind, double pixelsPerInch)
{
    struct Restore
    {
        double& resolution;
        // Filled by the exchange, which stores the new resolution and yields the old one in a
        // single step.
        double before;
        ~Restore() { resolution = before; }
    } restore{m_DrawnResolution,
              std::exchange(m_DrawnResolution,
                            std::isfinite(pixelsPerInch) && pixelsPerInch > 0 ? pixelsPerInch : 0)};
    return GetPageObject(kind);
}

ComPtr<IBitmap> CPage::GetImage(const std::string& imageRef, bool* ignored,
                                const std::vector<DrawnHole>& drawnIn)
{
    if (ignored)
        *ignored = false;
    CTheDocument* doc = GetDocument();
    if (!doc || !doc->Images().ImageExists(imageRef))
        return nullptr;
    const std::string id =
        imageRef[0] == '@'
            ? doc->Images().GetImageIdByNumber(imagestore::ParseImageNumberRef(imageRef))
            : imageRef;
    // Drafts leave before the loop, so their bitmaps get no storage options and a failure goes
    // straight to the caller without a question.
    if (g_bPrintUseDrafts)
        return doc->Images().GetImageBitmap(id, ImageBitmapMode::Keyed);
    // Only Retry goes round again; every other path returns or throws.
    for (;;) {
        try {
            ComPtr<IBitmap> bitmap = doc->Images().GetOutputImageBitmap(id, drawnIn);
            if (!bitmap)
                return nullptr;
            CheckHr(bitmap->SetStorageOptions(1, 2), IBitmap::iid);
            return bitmap;
        } catch (const CMyException& e) {
            const std::optional<int> answer =
                AskAboutImageFile(e, doc->Images().GetImageFilePath(id));
            // No answer means the failure was not about the image file. The bare throw passes on
            // the original exception unchanged.
            if (!answer)
                throw;
            if (*answer == IDIGNORE) {
                if (ignored)
                    *ignored = true;
                return nullptr;
            }
            // Abort lands here, as does any result other than Ignore and Retry, so an unexpected
            // answer cannot cause an endless loop.
            if (*answer != IDRETRY)
                throw;
        }
    }
}

// Works in two passes: batches of sources are taken here and made into bitmaps on workers, then
// the results are collected in request order. Results keep the index of their request, with null
// for an unknown or ignored image.
std::vector<ComPtr<IBitmap>> CPage::GetImages(const std::vector<ImageRequest>& requests,
                                              std::vector<bool>* ignored)
{
    const std::size_t count = requests.size();
    if (ignored)
        ignored->assign(count, false);
    std::vector<ComPtr<IBitmap>> bitmaps(count);
    CTheDocument* doc = GetDocument();
    if (!doc)
        return bitmaps;
    // What each picture is made from; a picture whose source cannot be
    // taken, or that fails on its worker, is left to GetImage, which meets
    // the failure again and asks about it.
    struct Made
    {
        std::optional<OutputImageSource> source;
        // Keeps its default value when the request names no holes.
        OutputReadSize readSize;
        ComPtr<IBitmap> bitmap;
        // True makes the bitmap final, even a null one; false sends the request to GetImage in the
        // second pass.
        bool done = false;
    };
    std::vector<Made> made(count);
    // The sources of a few pictures a core at a time: a stored final's
    // source holds its file's bytes.
    const std::size_t batch = std::size_t(2 * std::max(1, threading::UsableCores()));
    // With drafts on no batch runs, done stays false throughout, and GetImage supplies each
    // display bitmap.
    for (std::size_t first = 0; first < count && !g_bPrintUseDrafts; first += batch) {
        std::vector<std::size_t> work;
        for (std::size_t i = first; i < std::min(count, first + batch); ++i) {
            const std::string& ref = requests[i].imageRef;
            if (!doc->Images().ImageExists(ref)) {
                // An unknown image is settled as null, without a question.
                made[i].done = true;
                continue;
            }
            const std::string id =
                ref[0] == '@'
                    ? doc->Images().GetImageIdByNumber(imagestore::ParseImageNumberRef(ref))
                    : ref;
            try {
                made[i].source = doc->Images().TakeOutputImageSource(id);
            } catch (...) {
                continue; // met again in its turn below
            }
            if (!made[i].source) {
                made[i].done = true;
                continue;
            }
            if (!requests[i].drawnIn.empty())
                made[i].readSize = DrawnReadSize(
                    *made[i].source, doc->Images().GetImageCropScale(id), requests[i].drawnIn);
            work.push_back(i);
        }
        // Each worker touches only the entry its own index names, and the vector is not resized
        // meanwhile, so the entries need no lock.
        threading::ParallelItems(int(work.size()), [&](int k) {
            Made& m = made[work[std::size_t(k)]];
            try {
                m.bitmap = MakeOutputImageBitmap(*m.source, m.readSize);
                m.done = true;
            } catch (...) {
                // The exception must not leave the worker. With done still false, GetImage tries
                // the picture again on the calling thread, where the question can be asked.
                m.bitmap = nullptr;
            }
            // Lets the source go as soon as its picture is made or has failed, rather than at the
            // end of the call.
            m.source.reset();
        });
    }
    // Runs on the calling thread and in request order, so questions come up in the order of the
    // pictures.
    for (std::size_t i = 0; i < count; ++i) {
        if (!made[i].done) {
            bool skipped = false;
            bitmaps[i] = GetImage(requests[i].imageRef, &skipped, requests[i].drawnIn);
            if (ignored)
                (*ignored)[i] = skipped;
            continue;
        }
        // Bitmaps from GetImage already have these options; those made on the workers get them
        // here.
        if (made[i].bitmap)
            CheckHr(made[i].bitmap->SetStorageOptions(1, 2), IBitmap::iid);
        bitmaps[i] = std::move(made[i].bitmap);
    }
    return bitmaps;
}

FrameSize CPage::MapPointToDevice(const FrameMapping& mapping, const FrameSize& size)
{
    return mapping.SizeToDevice(size);
}

TMzrFrame CPage::MapFrameToDevice(const FrameMapping& mapping, const TMzrFrame& frame)
{
    return mapping.FrameToDevice(frame);
}

double MappedPixelsPerInch(const FrameMapping& mapping)
{
    const std::int32_t unit = mapping.scale.unit;
    if (unit != UnitInch && unit != UnitMillimetre && unit != UnitTwip)
        return 0;
    // The scale is frame units per device pixel.
    const double across = ConvertLength(std::abs(mapping.scale.width), unit, UnitInch);
    const double down = ConvertLength(std::abs(mapping.scale.height), unit, UnitInch);
    // The smaller length per pixel is the finer axis: 0.01 and 0.005 inches give 0.005, hence 200
    // pixels per inch. An axis of zero takes the other's value, and two zeros give 0.
    const double inchesPerPixel = std::min(across > 0 ? across : down, down > 0 ? down : across);
    return inchesPerPixel > 0 && std::isfinite(inchesPerPixel) ? 1.0 / inchesPerPixel : 0;
}

// Lays the page out on an imaginary device of exactly its own size at the resolution, so that the
// parsed items report their frames in that scale. An empty list may mean no hole was picked or the
// page could not be measured.
std::vector<DrawnHole> DrawnHolesOf(IImage* page, double pixelsPerInch,
                                    const std::function<bool(IImage* hole)>& takes)
{
    std::vector<DrawnHole> holes;
    if (!page || !(pixelsPerInch > 0) || !std::isfinite(pixelsPerInch))
        return holes;
    const FrameSize size = page->GetSize();
    if (size.rotation != 0 ||
        (size.unit != UnitInch && size.unit != UnitMillimetre && size.unit != UnitTwip))
        return holes;
    // A page 8 inches wide at 300 pixels per inch gives 2400.
    const double w = ConvertLength(size.width, size.unit, UnitInch) * pixelsPerInch;
    const double h = ConvertLength(size.height, size.unit, UnitInch) * pixelsPerInch;
    // A page of no area, or of more pixels than a device has, is not sized.
    constexpr double kLargest = 1 << 20;
    // Written as a negated test so that a NaN size is turned away too.
    if (!(w >= 1 && h >= 1 && w <= kLargest && h <= kLargest))
        return holes;
    const Rect device{0, 0, std::int32_t(std::lround(w)), std::int32_t(std::lround(h))};
    const TMzrFrame frame(size.unit, size.width / 2, size.height / 2, size.width, size.height);
    FrameMapping mapping(device);
    mapping.FitFrame(frame, device);
    const ComPtr<IPageItem> items = TryCreateObject<IPageItem>(CLSID_PageItem);
    const FrameList visible(frame);
    if (!items || FAILED(page->Parse(items.get(), nullptr, &mapping, frame, &visible, 1)))
        return holes;
    const std::int32_t count = items->GetCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const ComPtr<IImageParseItem> item = items->GetItem(Variant::FromI4(i));
        const ComPtr<IImage> object = item ? item->GetImage() : nullptr;
        if (!object || !takes(object.get()))
            continue;
        const TMzrFrame drawn = item->GetDisplayFrame();
        holes.push_back({std::abs(drawn.width), std::abs(drawn.height), object->GetFitMode(),
                         DrawnHole::AnyPicture});
    }
    return holes;
}

/*
 * Converts pictures from their own colour space to that of the screen, the print target or sRGB
 * while drawing them. A draw call picks a source space object; Prepare asks it for the colour
 * space and fills in the device profile and, for proofing, the target profile, after which
 * IcmTransform fetches the matching transform. DrawBitmap converts the pixels itself, whereas
 * DrawImage hands this object to the image's own drawer, for which OnRenderIcm has to succeed
 * before IcmTransform gives anything. Spaces are borrowed from the cache, whose flushes are held
 * back for as long as a transform object lives.
 */
#include "Velmor/render/IcmTransform.h"

#include "Velmor/document/TheDocument.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "Velmor/render/IcmDocument.h"
#include "engine/Bitmap.h"
#include "engine/DesignObject.h"
#include "platform/com/VariantChangeType.h"
#include "platform/icm/ColorServices.h"
#include "platform/icm/IccProfile.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <set>

using icm::ColorProfile;

namespace {

// Whether the painter draws on pixels (a screen, a picture in memory);
// printers, PDF and recorded pictures are not.
bool IsRaster(QPainter* painter)
{
    const QPaintDevice* device = painter ? painter->device() : nullptr;
    if (!device)
        return false;
    switch (device->devType()) {
    case QInternal::Widget:
    case QInternal::Pixmap:
    case QInternal::Image:
    case QInternal::CustomRaster:
    case QInternal::FramebufferObject:
    case QInternal::OpenGL:
        return true;
    default:
        return false;
    }
}

bool IsPrinter(QPainter* painter)
{
    const QPaintDevice* device = painter ? painter->device() : nullptr;
    return device && device->devType() == QInternal::Printer;
}

// A colour space the cache owns as a profile; the cache keeps it while a
// transform is alive, and Little CMS keeps nothing of the profiles in the
// transforms it makes.
std::shared_ptr<ColorProfile> Borrowed(IcmColorSpace space)
{
    // The aliasing constructor with an empty owner gives a non-null pointer without a use count,
    // so nothing is deleted when the last copy goes. The const_cast only fits the pointer type the
    // transforms take.
    return std::shared_ptr<ColorProfile>(std::shared_ptr<void>(), const_cast<ColorProfile*>(space));
}

// Sets the object being drawn for the time of one engine draw.
class CurrentSpace
{
public:
    // The slot is emptied on every way out of the draw, exceptions included. The space is a local
    // of the caller, so a pointer left behind would dangle.
    CurrentSpace(IcmSourceSpace*& slot, IcmSourceSpace& space) : m_Slot(slot) { slot = &space; }
    ~CurrentSpace() { m_Slot = nullptr; }
    CurrentSpace(const CurrentSpace&) = delete;
    CurrentSpace& operator=(const CurrentSpace&) = delete;

private:
    IcmSourceSpace*& m_Slot;
};

// The job's space for a selector; a cache success is S_OK, with a null space
// when the job has none (or there is no job).
HRESULT DocumentSpace(const IcmBase_Velmor& transform, std::int32_t selector, int intent,
                      IcmColorSpace& space)
{
    space = nullptr;
    // S_FALSE with a null space means that the job's space equals the printer's. Callers test with
    // FAILED, so Prepare sees a success without a source space, just as for a job that has none.
    const auto same = transform.SameSpaces().find(selector);
    if (same != transform.SameSpaces().end() && same->second)
        return S_FALSE;
    if (!transform.Job().document)
        return S_OK;
    IcmDocument source(*transform.Job().document, selector, transform.Cache());
    const HRESULT hr = transform.Cache().GetDocumentSpace(source, intent, space);
    // The cache's own S_FALSE for a job without a space becomes S_OK here.
    return FAILED(hr) ? hr : S_OK;
}

} // namespace

namespace {
std::atomic<PrintTargetIcmProfileSource> g_PrintTargetProfileSource{nullptr};
} // namespace

void SetPrintTargetIcmProfileSource(PrintTargetIcmProfileSource source)
{
    g_PrintTargetProfileSource.store(source);
}

std::string PrintTargetIcmProfile()
{
    // The pointer is loaded once and the copy is both tested and called, so a concurrent change
    // cannot turn it null in between. An empty name means that no print target profile is set.
    const PrintTargetIcmProfileSource source = g_PrintTargetProfileSource.load();
    return source ? source() : std::string();
}

HRESULT IcmPrinter::WriteProfile(ProfileWriter& writer)
{
    return WritePrinterProfile(m_Name, writer);
}

// --- failures shown to the user

namespace {

struct ReportedFailures
{
    std::mutex lock;
    std::set<HRESULT> reported;
};

ReportedFailures& Reported()
{
    static ReportedFailures failures;
    return failures;
}

} // namespace

void ReportIcmFailure(HRESULT hr)
{
    ReportedFailures& failures = Reported();
    {
        std::lock_guard lock(failures.lock);
        // The insert reports whether the code is new, so each distinct code passes once until
        // ForgetReportedIcmFailures clears the set. The lock covers only this test and not the
        // building of the message.
        if (!failures.reported.insert(hr).second)
            return;
    }
    // The text is captured by value in the queued call below, since this function has returned by
    // the time the box opens.
    std::string text = "Color management could not prepare pictures for the screen; they are "
                       "shown without color management.";
    if (const auto reason = SystemMessageText(hr))
        text += "\n\n" + *reason;
    else {
        // The prefix, eight hex digits and the closing null take 11 of the 16 characters; E_FAIL,
        // for instance, becomes 0x80004005.
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", unsigned(hr));
        text += std::string("\n\nError ") + code;
    }
    // Not from inside a paint: the box waits for the event loop.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [text] { AfxMessageBox(text, MB_OK | MB_ICONWARNING); }, Qt::QueuedConnection);
}

void ForgetReportedIcmFailures()
{
    ReportedFailures& failures = Reported();
    std::lock_guard lock(failures.lock);
    failures.reported.clear();
}

HRESULT DrawBitmapOrPlain(IcmDisplay& icm, QPainter* painter, int kind, mzrImage::IBitmap* bitmap,
                          const Rect& destination)
{
    // The failure is returned even when the plain drawing then takes its place, so the caller
    // learns that the colours were not managed. A display transform for a painter that is not
    // raster holds no painter, answers E_FAIL and comes this way too.
    const HRESULT hr = icm.DrawBitmap(kind, bitmap, destination, nullptr);
    if (FAILED(hr) && bitmap && painter) {
        ReportIcmFailure(hr);
        painter->save();
        (void)bitmap->Draw(painter, destination);
        painter->restore();
    }
    return hr;
}

HRESULT DrawImageOrPlain(IcmDisplay& icm, QPainter* painter, const char16_t* attribute,
                         IUnknown* image, const mzrImage::FrameMapping& mapping,
                         const mzrImage::TMzrFrame& frame, const mzrImage::FrameList& visible,
                         std::int32_t mode)
{
    HRESULT hr = icm.DrawImage(attribute, image, mapping, frame, visible, mode);
    // E_NOINTERFACE means that the image has no drawer, so a second try could not draw it either
    // and nothing is reported. For other failures the image is drawn again with no colour
    // management, and the result of that second drawing replaces the first one.
    if (FAILED(hr) && hr != E_NOINTERFACE) {
        ReportIcmFailure(hr);
        if (const auto drawer = ComPtr<IUnknown>(image).query<mzrImage::IRenderWithIcm>())
            hr = drawer->DrawWithIcm(painter, mapping, frame, visible, mode, nullptr);
    }
    return hr;
}

// --- IcmBase

IcmBase::IcmBase(QPainter* painter, bool proofing, bool enabled, int intent)
    : m_Painter(painter), m_Proofing(proofing), m_Enabled(enabled), m_Intent(intent)
{
}

// Resolves what IcmTransform needs for one object. The source is found anew each time, while the
// default space, device profile and target are asked for once and kept for the life of this
// object. A failed question leaves its member empty, so the next object asks again.
HRESULT IcmBase::Prepare(IUnknown* object, IcmSourceSpace& space)
{
    // Cleared first so that after a failure, or for an object drawn unconverted, IcmTransform
    // returns null instead of using the space of the object before.
    m_Source = nullptr;
    IcmColorSpace handle = nullptr;
    HRESULT hr = space.GetColorSpace(object, handle);
    if (FAILED(hr))
        return hr;
    // The object has no space of its own. Either the transform lets such objects through
    // unconverted, leaving the source null with S_OK, or the default space stands in for it.
    if (!handle) {
        if (SkipWithoutSourceSpace())
            return S_OK;
        if (!m_Default) {
            hr = GetDefaultSpace(m_Default);
            if (FAILED(hr))
                return hr;
        }
        handle = m_Default;
        if (!handle)
            return E_FAIL;
    }
    if (!m_Device) {
        hr = GetDeviceProfile(m_Device);
        if (FAILED(hr))
            return hr;
    }
    // The target matters only for proofing, so a print target profile that cannot be loaded does
    // not stop other drawing.
    if (m_Proofing && !SkipWithoutSourceSpace() && !m_Target) {
        hr = GetTargetProfile(m_Target);
        if (FAILED(hr))
            return hr;
    }
    m_Source = Borrowed(handle);
    return S_OK;
}

HRESULT IcmBase::OnRenderIcm(QPainter* painter, IUnknown* source)
{
    // The current space is set only while DrawImage runs with colour management on; a call outside
    // that time, or for another painter, is refused.
    if (!m_Current || painter != m_Painter)
        return E_UNEXPECTED;
    return Prepare(source, *m_Current);
}

// Input and output share one pixel format, so converted pixels keep their layout. Without proofing
// the target is passed as null, which leaves a plain source-to-device conversion.
std::shared_ptr<icm::ColorTransform> IcmBase::IcmTransform(icm::PixelFormat format)
{
    if (!m_Source || !m_Device)
        return nullptr;
    const bool proof = m_Proofing && !SkipWithoutSourceSpace();
    return icm::TransformCache::Instance().Get(m_Source, format, m_Device, format, m_Intent,
                                               proof ? m_Target : nullptr);
}

HRESULT IcmBase::DrawImage(IcmSourceSpace& space, IUnknown* image,
                           const mzrImage::FrameMapping& mapping, const mzrImage::TMzrFrame& frame,
                           const mzrImage::FrameList& visible, std::int32_t mode)
{
    if (!m_Painter)
        return E_FAIL;
    ComPtr<mzrImage::IRenderWithIcm> drawer =
        ComPtr<IUnknown>(image).query<mzrImage::IRenderWithIcm>();
    if (!drawer)
        return E_NOINTERFACE;
    try {
        // With colour management off the drawer gets a null transform and so never asks for a
        // space.
        if (!m_Enabled)
            return drawer->DrawWithIcm(m_Painter, mapping, frame, visible, mode, nullptr);
        // Has to live until the drawer returns, because OnRenderIcm reads the slot during the
        // call.
        CurrentSpace current(m_Current, space);
        return drawer->DrawWithIcm(m_Painter, mapping, frame, visible, mode, this);
    } catch (const ComError& e) {
        return e.Error();
    }
}

HRESULT IcmBase::DrawBitmap(IcmSourceSpace& space, IUnknown* bitmap, const Rect& destination,
                            const Rect* source)
{
    if (!m_Painter)
        return E_FAIL;
    ComPtr<mzrImage::IBitmap> engineBitmap = ComPtr<IUnknown>(bitmap).query<mzrImage::IBitmap>();
    if (!engineBitmap)
        return bitmap ? E_NOINTERFACE : E_POINTER;
    try {
        QImage pixels = engineBitmap->ToImage();
        if (m_Enabled) {
            const HRESULT hr = Prepare(bitmap, space);
            if (FAILED(hr))
                return hr;
        } else {
            // Leaves the source null, so the conversion below is skipped and the pixels are drawn
            // as they are.
            m_Source = nullptr;
        }
        if (m_Source && !pixels.isNull()) {
            // RGB888 is converted as it is; other formats first become ARGB32, which lies in
            // memory as B, G, R, A on little-endian machines and so matches Bgra32. ARGB32 is also
            // not premultiplied, so the transform sees full colour values even where pixels are
            // partly transparent.
            const bool rgb = pixels.format() == QImage::Format_RGB888;
            if (!rgb)
                pixels = pixels.convertToFormat(QImage::Format_ARGB32);
            const auto transform =
                IcmTransform(rgb ? icm::PixelFormat::Rgb24 : icm::PixelFormat::Bgra32);
            if (!transform)
                return HRESULT_FROM_WIN32(ERROR_INVALID_PROFILE);
            // An identity transform would give the same pixels, so the second picture and the pass
            // over it are saved.
            if (!transform->IsIdentity()) {
                QImage converted(pixels.size(), pixels.format());
                // QImage reports a failed allocation by being null and does not throw.
                if (converted.isNull())
                    return E_OUTOFMEMORY;
                // Both strides are passed because QImage pads its lines to four bytes: an RGB888
                // line of 3 pixels holds 9 bytes but takes 12.
                transform->Apply(pixels.constBits(), std::size_t(pixels.bytesPerLine()),
                                 converted.bits(), std::size_t(converted.bytesPerLine()),
                                 pixels.width(), pixels.height());
                pixels = std::move(converted);
            }
        }
        // Without a source rectangle the whole picture is stretched or shrunk into the
        // destination. QRectF takes a width and height, not the right and bottom edges.
        const QRectF from =
            source ? QRectF(source->left, source->top, source->Width(), source->Height())
                   : QRectF(pixels.rect());
        m_Painter->save();
        m_Painter->drawImage(
            QRectF(destination.left, destination.top, destination.Width(), destination.Height()),
            pixels, from);
        m_Painter->restore();
        return S_OK;
    } catch (const ComError& e) {
        return e.Error();
    }
}

// --- IcmBase_Velmor

IcmBase_Velmor::IcmBase_Velmor(QPainter* painter, bool keepPainter, bool proofing,
                               bool sameSpaceCheck, IcmJob job, IcmCache& cache)
    : IcmBase(keepPainter ? painter : nullptr, proofing,
              ColorManagementSettings::Instance().m_Enabled,
              ColorManagementSettings::Instance().m_Intent),
      m_Cache(cache), m_Use(cache), m_Job(std::move(job))
{
    // Entered once, at construction, for the images selector alone; DocumentSpace finds no entry
    // for other selectors and asks the cache for them.
    if (sameSpaceCheck)
        m_SameSpaces[kJobImagesSelector] = IsSameAsPrinterProfile(kJobImagesSelector);
}

// Compares the job's space with the print target by code and, for an embedded profile, by its
// description text. Whatever keeps the job's side from being read answers false, so the job's
// space is then used in the normal way.
bool IcmBase_Velmor::IsSameAsPrinterProfile(std::int32_t selector)
{
    (void)selector; // every selector reads the job's one setting
    if (!m_Job.document)
        return false;
    std::int32_t code = 0;
    std::string embedded;
    try {
        code = m_Job.document->GetJobColorSpace();
    } catch (const std::exception&) {
        return false;
    }
    if (code == kColorSpaceProfile) {
        iccDocReader reader(*m_Job.document, selector);
        icm::IccDescriptionReader description;
        if (icm::ReadIccProfile(reader, description) < 0)
            return false;
        embedded = description.GetText(icm::IccDescriptionReader::Description);
    }
    const std::string profile = PrintTargetIcmProfile();
    // The signatures are the ICC classes for output devices, colour space conversion and displays.
    // An unset print target passes an empty path.
    const std::string printer = icm::ReadProfileDescription(
        profile.empty() ? std::string() : FindColorProfile(profile),
        {icm::IccSig("prtr"), icm::IccSig("spac"), icm::IccSig("mntr")});
    return icm::IsSameAsPrinterProfile(code, embedded, printer);
}

HRESULT IcmBase_Velmor::GetPrinterSpace(IcmColorSpace& space)
{
    // Without a print target profile sRGB takes its place, here and in GetPrinterProfile, so the
    // default space and the device or target profile agree.
    const std::string name = PrintTargetIcmProfile();
    if (name.empty())
        return m_Cache.GetSrgbSpace(Intent(), space);
    IcmPrinter printer(name);
    return m_Cache.GetPrinterSpace(printer, Intent(), space);
}

HRESULT IcmBase_Velmor::GetPrinterProfile(std::shared_ptr<ColorProfile>& profile)
{
    const std::string name = PrintTargetIcmProfile();
    if (name.empty()) {
        IcmColorSpace space = nullptr;
        const HRESULT hr = m_Cache.GetSrgbSpace(Intent(), space);
        // The sRGB space belongs to the cache, so the pointer handed out is good only while this
        // transform holds its place in the busy count.
        if (SUCCEEDED(hr))
            profile = Borrowed(space);
        return hr;
    }
    IcmPrinter printer(name);
    return m_Cache.GetPrinterProfile(printer, profile);
}

HRESULT IcmBase_Velmor::DrawImage(const char16_t* attribute, IUnknown* image,
                                  const mzrImage::FrameMapping& mapping,
                                  const mzrImage::TMzrFrame& frame,
                                  const mzrImage::FrameList& visible, std::int32_t mode)
{
    // A named attribute lets the image choose its space by the selector stored there; with a null
    // or empty name the image counts as sRGB. Either space object outlives the base call that
    // points to it.
    if (attribute && *attribute) {
        Image_SourceSpace space(attribute, *this, Intent());
        return IcmBase::DrawImage(space, image, mapping, frame, visible, mode);
    }
    sRGB_SourceSpace space(m_Cache, Intent());
    return IcmBase::DrawImage(space, image, mapping, frame, visible, mode);
}

// --- the transforms

IcmDisplay::IcmDisplay(QPainter* painter, IcmJob job, IcmCache& cache)
    : IcmBase_Velmor(painter, IsRaster(painter), ColorManagementSettings::Instance().m_SoftProofing,
                     false, std::move(job), cache)
{
}

HRESULT IcmDisplay::DrawBitmap(int kind, IUnknown* bitmap, const Rect& destination,
                               const Rect* source)
{
    // Kind 0 is taken as sRGB, 1 as the job's space for previews and 2 as the job's space for
    // images.
    switch (kind) {
    case 0: {
        sRGB_SourceSpace space(Cache(), Intent());
        return IcmBase::DrawBitmap(space, bitmap, destination, source);
    }
    case 1:
    case 2: {
        Doc_SourceSpace space(kind == 1 ? kJobPreviewSelector : kJobImagesSelector, *this,
                              Intent());
        return IcmBase::DrawBitmap(space, bitmap, destination, source);
    }
    default:
        return E_INVALIDARG;
    }
}

HRESULT IcmDisplay::GetDeviceProfile(std::shared_ptr<ColorProfile>& profile)
{
    return Cache().GetDisplayProfile(profile);
}

HRESULT IcmDisplay::GetTargetProfile(std::shared_ptr<ColorProfile>& profile)
{
    return GetPrinterProfile(profile);
}

// Pictures without a space of their own are read as being in the print target's colours already.
HRESULT IcmDisplay::GetDefaultSpace(IcmColorSpace& space)
{
    return GetPrinterSpace(space);
}

// Keeps the painter for printers as well as raster devices; for others, such as PDF, the base gets
// none and its draws answer E_FAIL. The same-space check is on, so job images already in the
// printer's space are treated as having no source space.
IcmPrint::IcmPrint(QPainter* painter, IcmJob job, IcmCache& cache)
    : IcmBase_Velmor(painter, IsRaster(painter) || IsPrinter(painter), false, true, std::move(job),
                     cache)
{
}

HRESULT IcmPrint::GetDeviceProfile(std::shared_ptr<ColorProfile>& profile)
{
    return GetPrinterProfile(profile);
}

HRESULT IcmPrint::GetTargetProfile(std::shared_ptr<ColorProfile>& profile)
{
    return GetPrinterProfile(profile);
}

HRESULT IcmPrint::GetDefaultSpace(IcmColorSpace& space)
{
    return GetPrinterSpace(space);
}

IcmsRGB::IcmsRGB(QPainter* painter, IcmJob job, IcmCache& cache)
    : IcmBase_Velmor(painter, IsRaster(painter), false, false, std::move(job), cache)
{
}

// Converts to sRGB whatever display or printer is in use, with a profile that does not come from
// the cache.
HRESULT IcmsRGB::GetDeviceProfile(std::shared_ptr<ColorProfile>& profile)
{
    profile = ColorProfile::Srgb();
    return profile ? S_OK : E_FAIL;
}

// --- source spaces

HRESULT sRGB_SourceSpace::GetColorSpace(IUnknown*, IcmColorSpace& space)
{
    const HRESULT hr = m_Cache.GetSrgbSpace(m_Intent, space);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT Doc_SourceSpace::GetColorSpace(IUnknown*, IcmColorSpace& space)
{
    return DocumentSpace(m_Transform, m_Selector, m_Intent, space);
}

// Reads the selector from the image's attribute and turns it into a space. Only objects that offer
// both the bitmap and the image interface are asked; the rest, and null, keep selector 0 and are
// taken as sRGB.
HRESULT Image_SourceSpace::GetColorSpace(IUnknown* object, IcmColorSpace& space)
{
    space = nullptr;
    ComPtr<mzrImage::IImage> image;
    if (object) {
        ComPtr<mzrImage::IBitmapRenderObject> bitmapObject;
        HRESULT hr = object->QueryInterface(mzrImage::IBitmapRenderObject::iid,
                                            reinterpret_cast<void**>(bitmapObject.put()));
        // A missing interface is a normal answer that leads to sRGB, while other errors end the
        // draw.
        if (FAILED(hr) && hr != E_NOINTERFACE)
            return hr;
        if (bitmapObject) {
            hr = object->QueryInterface(mzrImage::IImage::iid,
                                        reinterpret_cast<void**>(image.put()));
            if (FAILED(hr) && hr != E_NOINTERFACE)
                return hr;
        }
    }
    std::int32_t selector = 0;
    if (image) {
        Variant value;
        try {
            image->GetAttribute(Bstr(m_Attribute), &value);
        } catch (const ComError& e) {
            return e.Error();
        }
        if (!value.IsEmpty()) {
            Variant number;
            // The attribute may hold a number or text: the text 2 gives selector 2, whereas text
            // that is no number is a type mismatch and leaves 0, hence sRGB. Other conversion
            // errors, such as a value too large for 32 bits, are returned.
            const HRESULT hr = VariantChangeType(number, value, 0, VT_I4);
            if (SUCCEEDED(hr))
                selector = number.lVal();
            else if (hr != DISP_E_TYPEMISMATCH)
                return hr;
        }
    }
    // Any selector but 0 asks for the job's space, which may come back null and then falls under
    // Prepare's rule for objects without one.
    if (selector != 0)
        return DocumentSpace(m_Transform, selector, m_Intent, space);
    const HRESULT hr = m_Transform.Cache().GetSrgbSpace(m_Intent, space);
    return FAILED(hr) ? hr : S_OK;
}

#pragma once
// Colour transforms: short-lived objects built around one painter for one
// paint, printed page or rendering into an image. They draw engine bitmaps
// and images with their pixels converted from the source's colour space to
// the output's, borrowing profiles and spaces from the profile cache, which
// holds its releases back while any transform is alive. Every draw saves and
// restores the painter, so the painter is left as it was found.
#include "Velmor/render/IcmCache.h"
#include "engine/RenderIcm.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CTheDocument;
class QPainter;
namespace mzrImage {
struct IBitmap;
}

// The profile the print options name for the current print target (for a
// printer, its printer choice's); empty when the target has none. Printing
// supplies it: render lies below print, so print installs its source when its
// options are first made (GetPrintOptions); until then it is empty (sRGB).
std::string PrintTargetIcmProfile();
using PrintTargetIcmProfileSource = std::string (*)();
void SetPrintTargetIcmProfileSource(PrintTargetIcmProfileSource source);

// The print target's profile (by name, found as profiles are) as the cache's
// source.
class IcmPrinter : public IcmCache::APrinterProfile
{
public:
    explicit IcmPrinter(std::string profileName) : m_Name(std::move(profileName)) {}
    HRESULT WriteProfile(ProfileWriter& writer) override;
    std::int32_t GetKey() override { return 0; }

private:
    std::string m_Name;
};

// What the transforms draw for: the job (null without one). Screen and print
// alike take the print target's profile from the print options, so the one
// print-target entry of the cache always holds that profile; a print target
// without a profile is taken to print sRGB.
struct IcmJob
{
    CTheDocument* document = nullptr;
};

// The colour space the pixels being drawn are in. S_OK with a space converts
// from it; a null space (S_OK or S_FALSE) means the source has none of its
// own; a failure stops the draw.
class IcmSourceSpace
{
public:
    virtual HRESULT GetColorSpace(IUnknown* object, IcmColorSpace& space) = 0;

protected:
    ~IcmSourceSpace() = default;
};

class IcmBase : public mzrImage::IRenderIcmCallback
{
public:
    IcmBase(const IcmBase&) = delete;
    IcmBase& operator=(const IcmBase&) = delete;

    HRESULT OnRenderIcm(QPainter* painter, IUnknown* source) override;
    std::shared_ptr<icm::ColorTransform> IcmTransform(icm::PixelFormat format) override;

    // Whether the transform took the painter (else every draw gives E_FAIL).
    bool HasPainter() const { return m_Painter != nullptr; }

protected:
    IcmBase(QPainter* painter, bool proofing, bool enabled, int intent);
    ~IcmBase() = default;

    // True draws a source without a space of its own as it is; false converts
    // it from the default space.
    virtual bool SkipWithoutSourceSpace() = 0;
    virtual HRESULT GetDeviceProfile(std::shared_ptr<icm::ColorProfile>& profile) = 0;
    virtual HRESULT GetTargetProfile(std::shared_ptr<icm::ColorProfile>& profile) = 0;
    virtual HRESULT GetDefaultSpace(IcmColorSpace& space) = 0;

    // image offers IRenderWithIcm (else E_NOINTERFACE); the four drawing
    // arguments go to it unchanged.
    HRESULT DrawImage(IcmSourceSpace& space, IUnknown* image, const mzrImage::FrameMapping& mapping,
                      const mzrImage::TMzrFrame& frame, const mzrImage::FrameList& visible,
                      std::int32_t mode);
    // An engine bitmap's pixels (source: all of them when null) converted and
    // drawn into destination.
    HRESULT DrawBitmap(IcmSourceSpace& space, IUnknown* bitmap, const Rect& destination,
                       const Rect* source);

    int Intent() const { return m_Intent; }

private:
    HRESULT Prepare(IUnknown* object, IcmSourceSpace& space);

    QPainter* m_Painter;
    bool m_Proofing;
    bool m_Enabled;
    int m_Intent;
    std::shared_ptr<icm::ColorProfile> m_Device, m_Target;
    IcmColorSpace m_Default = nullptr;
    IcmSourceSpace* m_Current = nullptr;
    // The space the prepared object converts from; null draws it as it is.
    std::shared_ptr<icm::ColorProfile> m_Source;
};

// The program's layer: the cache's busy count, the job, and the map of
// selectors whose pictures are already in the device's space.
class IcmBase_Velmor : public IcmBase
{
public:
    // Pictures from the engine's images: a non-empty attribute names the
    // selector each bitmap object carries, else everything is sRGB.
    HRESULT DrawImage(const char16_t* attribute, IUnknown* image,
                      const mzrImage::FrameMapping& mapping, const mzrImage::TMzrFrame& frame,
                      const mzrImage::FrameList& visible, std::int32_t mode);

    IcmCache& Cache() const { return m_Cache; }
    const IcmJob& Job() const { return m_Job; }
    const std::map<std::int32_t, bool>& SameSpaces() const { return m_SameSpaces; }

protected:
    IcmBase_Velmor(QPainter* painter, bool keepPainter, bool proofing, bool sameSpaceCheck,
                   IcmJob job, IcmCache& cache);
    ~IcmBase_Velmor() = default;

    // Whether the job's pictures of selector are in the print target's space.
    bool IsSameAsPrinterProfile(std::int32_t selector);

    HRESULT GetPrinterSpace(IcmColorSpace& space);
    HRESULT GetPrinterProfile(std::shared_ptr<icm::ColorProfile>& profile);

    using IcmBase::DrawBitmap;

private:
    IcmCache& m_Cache;
    IcmCacheUse m_Use;
    IcmJob m_Job;
    std::map<std::int32_t, bool> m_SameSpaces;
};

// The screen: soft-proofs against the print target when the settings ask.
class IcmDisplay : public IcmBase_Velmor
{
public:
    explicit IcmDisplay(QPainter* painter, IcmJob job = {}, IcmCache& cache = IcmCache::Instance());

    // Kind 0 sRGB, 1 the job's space (kJobPreviewSelector), 2 the job's space
    // (kJobImagesSelector); E_INVALIDARG for another kind.
    HRESULT DrawBitmap(int kind, IUnknown* bitmap, const Rect& destination, const Rect* source);

protected:
    bool SkipWithoutSourceSpace() override { return false; }
    HRESULT GetDeviceProfile(std::shared_ptr<icm::ColorProfile>& profile) override;
    HRESULT GetTargetProfile(std::shared_ptr<icm::ColorProfile>& profile) override;
    HRESULT GetDefaultSpace(IcmColorSpace& space) override;
};

// Draws a bitmap through the display transform; when the transform fails
// the bitmap is drawn as it is, so that no picture goes missing, and the
// failure is reported (ReportIcmFailure). The transform's result.
HRESULT DrawBitmapOrPlain(IcmDisplay& icm, QPainter* painter, int kind, mzrImage::IBitmap* bitmap,
                          const Rect& destination);

// Draws an engine image through the display transform (attribute as
// IcmBase_Velmor::DrawImage takes it); when the transform fails the image is
// drawn as it is, so that the page does not stay blank, and the failure is
// reported (ReportIcmFailure). E_NOINTERFACE, for an image that cannot be
// drawn, is returned as it is; otherwise the result of the drawing made.
HRESULT DrawImageOrPlain(IcmDisplay& icm, QPainter* painter, const char16_t* attribute,
                         IUnknown* image, const mzrImage::FrameMapping& mapping,
                         const mzrImage::TMzrFrame& frame, const mzrImage::FrameList& visible,
                         std::int32_t mode);

// Tells the user, once the current paint is over, that colour management
// failed and pictures are shown without it; each kind of failure once until
// the colour settings or the print set-up change (IcmManager).
void ReportIcmFailure(HRESULT hr);
void ForgetReportedIcmFailures();

// Printers and print targets (also vector devices).
class IcmPrint : public IcmBase_Velmor
{
public:
    explicit IcmPrint(QPainter* painter, IcmJob job = {}, IcmCache& cache = IcmCache::Instance());

protected:
    bool SkipWithoutSourceSpace() override { return true; }
    HRESULT GetDeviceProfile(std::shared_ptr<icm::ColorProfile>& profile) override;
    HRESULT GetTargetProfile(std::shared_ptr<icm::ColorProfile>& profile) override;
    HRESULT GetDefaultSpace(IcmColorSpace& space) override;
};

// Rendering into images that are to be sRGB.
class IcmsRGB : public IcmBase_Velmor
{
public:
    explicit IcmsRGB(QPainter* painter, IcmJob job = {}, IcmCache& cache = IcmCache::Instance());

protected:
    bool SkipWithoutSourceSpace() override { return true; }
    HRESULT GetDeviceProfile(std::shared_ptr<icm::ColorProfile>& profile) override;
    HRESULT GetTargetProfile(std::shared_ptr<icm::ColorProfile>&) override { return E_NOTIMPL; }
    HRESULT GetDefaultSpace(IcmColorSpace&) override { return E_NOTIMPL; }
};

// Every object is sRGB.
class sRGB_SourceSpace : public IcmSourceSpace
{
public:
    explicit sRGB_SourceSpace(IcmCache& cache, int intent) : m_Cache(cache), m_Intent(intent) {}
    HRESULT GetColorSpace(IUnknown* object, IcmColorSpace& space) override;

private:
    IcmCache& m_Cache;
    int m_Intent;
};

// The job's space of one selector (kJobImagesSelector or kJobPreviewSelector), unless the map says
// its pictures are in the device's space already.
class Doc_SourceSpace : public IcmSourceSpace
{
public:
    Doc_SourceSpace(std::int32_t selector, const IcmBase_Velmor& transform, int intent)
        : m_Selector(selector), m_Transform(transform), m_Intent(intent)
    {
    }
    HRESULT GetColorSpace(IUnknown* object, IcmColorSpace& space) override;

private:
    std::int32_t m_Selector;
    const IcmBase_Velmor& m_Transform;
    int m_Intent;
};

// Per object: a bitmap object's attribute of that name names a selector of
// the job's space; anything else (no attribute, 0, not a number, not a
// bitmap object) is sRGB.
class Image_SourceSpace : public IcmSourceSpace
{
public:
    Image_SourceSpace(const char16_t* attribute, const IcmBase_Velmor& transform, int intent)
        : m_Attribute(attribute), m_Transform(transform), m_Intent(intent)
    {
    }
    HRESULT GetColorSpace(IUnknown* object, IcmColorSpace& space) override;

private:
    const char16_t* m_Attribute;
    const IcmBase_Velmor& m_Transform;
    int m_Intent;
};

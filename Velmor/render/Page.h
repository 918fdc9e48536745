#pragma once
// The base of every page the program prints or shows: the texts that
// captions, file names and index lines are made of, the page's size, the
// engine page object that holds its layout, its cut marks, and its drawing
// onto a device through the colour transforms. A page follows the job
// document's events for its life. Also the engine image of a job image as
// printing takes it, and the two maps of sizes and frames onto a device.
#include "Velmor/designer/CutMarks.h"
#include "Velmor/document/OutputImage.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/render/Render.h"
#include "engine/Bitmap.h"
#include "engine/DesignObject.h"
#include "engine/FrameMapping.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Pages print the images' display bitmaps instead of their full-quality
// pictures; the print command sets it from its options.
extern bool g_bPrintUseDrafts;

class CPage : public RenderPage, public CTheDocumentUser
{
public:
    explicit CPage(CTheDocument* document);

    // The texts of captions and index lines; empty here.
    virtual std::string GetCaption();
    virtual std::string GetImageNumberText();
    virtual std::string GetImageFileName();
    virtual std::string GetExtraText();
    virtual std::string GetCorrectionText();
    // The page's size in inches (unit 3) with its rotation.
    virtual mzrImage::FrameSize GetPageSize() = 0;
    // The engine page object of a kind (RenderPage::Kind: KindScreen, KindDraft,
    // or KindPrint, the full-quality form that printing asks for); null when
    // the page has none.
    virtual ComPtr<mzrImage::IImage> GetPageObject(std::int32_t kind) = 0;
    // The page object of a kind as it is drawn at a resolution (device
    // pixels per inch; 0 when not known): a page may then read its printed
    // pictures no larger than it draws them there (GetDrawnResolution).
    // GetPageObject alone asks for an unknown resolution.
    ComPtr<mzrImage::IImage> GetPageObjectAt(std::int32_t kind, double pixelsPerInch);
    // Empty cut marks here.
    virtual CutMarks GetCutMarks();
    // Read by the print-job file target; false here.
    virtual bool GetPageFlag();

    // RenderPage: the page size, and the page object of the kind (at the
    // target's resolution) drawn on a white ground through the print
    // transform (flag FlagPrint) or the display transform. A page without an object draws nothing.
    // Drawing failures throw ComError of IImage; on the screen a page whose colour management fails
    // is drawn without it (the failure is reported).
    mzrImage::FrameSize GetSize() override { return GetPageSize(); }
    void Render(QPainter* dc, std::int32_t kind, const mzrImage::RenderTarget& target,
                const mzrImage::TMzrFrame& pageFrame, const mzrImage::FrameList& visible,
                std::int32_t flags, std::int32_t last) override;

    // The engine image of a job image ("@" and its number, or its
    // identifier) for printing: null for an unknown image; with drafts on,
    // the display bitmap of mode 2; else the full-quality picture prepared
    // for storage as the draft writer prepares it. A missing or unreadable
    // image file is reported with Abort, Retry and Ignore: Abort rethrows,
    // Ignore gives null (and sets *ignored, when given), Retry tries again.
    // With the holes it is drawn in (DrawnHolesOf), the full-quality picture
    // is read no larger than they draw it (JobImages::GetOutputImageBitmap).
    ComPtr<mzrImage::IBitmap> GetImage(const std::string& imageRef, bool* ignored = nullptr,
                                       const std::vector<DrawnHole>& drawnIn = {});
    // A job image and the holes it is drawn in, as GetImages takes them.
    struct ImageRequest
    {
        std::string imageRef;
        std::vector<DrawnHole> drawnIn;
    };
    // The engine images of several job images, each as GetImage gives it,
    // their full-quality pictures made side by side on the cores, a few a
    // core at a time: what each is made from is taken here, on the
    // document's thread, and the pictures are read and processed on the
    // workers. A picture that could not be made is asked about here, in its
    // order, as GetImage asks (Abort rethrows and the pictures made are let
    // go; Ignore gives null and sets its place in *ignored, when given).
    std::vector<ComPtr<mzrImage::IBitmap>> GetImages(const std::vector<ImageRequest>& requests,
                                                     std::vector<bool>* ignored = nullptr);

    // A size, and a frame, in the device units of the mapping (unit 0).
    static mzrImage::FrameSize MapPointToDevice(const mzrImage::FrameMapping& mapping,
                                                const mzrImage::FrameSize& size);
    static mzrImage::TMzrFrame MapFrameToDevice(const mzrImage::FrameMapping& mapping,
                                                const mzrImage::TMzrFrame& frame);

protected:
    // The resolution GetPageObject is asked for (GetPageObjectAt); 0 when
    // not known, and the pictures are then read whole.
    double GetDrawnResolution() const { return m_DrawnResolution; }

private:
    double m_DrawnResolution = 0;
};

// Device pixels per inch of a mapping, the larger of its two axes; 0 when
// its units have no physical length.
double MappedPixelsPerInch(const mzrImage::FrameMapping& mapping);

// The holes of a page object that `takes` picks, as the page draws them at
// a resolution (device pixels per inch): their device sizes and fit modes
// (the picture they take: any). None when the resolution is 0, the page's
// size has no physical length or the page is turned.
std::vector<DrawnHole> DrawnHolesOf(mzrImage::IImage* page, double pixelsPerInch,
                                    const std::function<bool(mzrImage::IImage* hole)>& takes);

#pragma once
// Drawing pages onto devices: a whole page on a printer or picture (placed on
// the paper by the alignment, with the optional index line), one panel of a
// page, a preview in a window, a page into a new engine image, and the crop
// that image export applies.
#include "Velmor/images/ImageRecord.h"
#include "Velmor/render/IcmTransform.h"
#include "Velmor/shell/IndexLineSettings.h"
#include "engine/Bitmap.h"
#include "engine/DesignObject.h"

#include <cstdint>
#include <string>

class QPainter;

// What these routines draw: a filled page.
class RenderPage
{
public:
    enum Kind : std::int32_t
    {
        KindScreen = 0,
        KindDraft = 1,
        KindPrint = 2,
    };
    enum Flags : std::int32_t
    {
        FlagPrint = 1,
        FlagMirror = 32,
    };

    virtual ~RenderPage() = default;
    virtual mzrImage::FrameSize GetSize() = 0;
    // The page's drawing: the target maps page units onto the device, the
    // page lies in pageFrame, visible holds what to draw; flags and last pass
    // through. Failures throw.
    virtual void Render(QPainter* dc, std::int32_t kind, const mzrImage::RenderTarget& target,
                        const mzrImage::TMzrFrame& pageFrame, const mzrImage::FrameList& visible,
                        std::int32_t flags, std::int32_t last) = 0;
};

// A composite drawn as a page: print output through the print transform,
// previews through the display transform, each object's colours by its
// "_Velmor_IcmTransform" attribute; the mirror flag turns it left for right.
class CompositePage : public RenderPage
{
public:
    explicit CompositePage(ComPtr<mzrImage::IImage> composite, IcmJob job = {})
        : m_Composite(std::move(composite)), m_Job(std::move(job))
    {
    }
    mzrImage::FrameSize GetSize() override;
    void Render(QPainter* dc, std::int32_t kind, const mzrImage::RenderTarget& target,
                const mzrImage::TMzrFrame& pageFrame, const mzrImage::FrameList& visible,
                std::int32_t flags, std::int32_t last) override;

private:
    ComPtr<mzrImage::IImage> m_Composite;
    IcmJob m_Job;
};

// The page on paper of paperSize (inches; unit 1 fits the page to the
// device rectangle), placed by alignment (1 centred, 2 top/left, 3
// bottom/left, 4 top/right, 5 bottom/right, 6 left centred, 7 right centred,
// 8 top centred, 9 bottom centred, any other centred). The index line is
// drawn when indexLine is on (the print options' switch) and indexText is
// given.
void RenderPageToDC(QPainter* dc, const Rect& deviceRect, RenderPage& page,
                    const mzrImage::FrameSize& paperSize, bool mirror, std::int32_t alignment,
                    bool indexLine, const std::string* indexText,
                    const IndexLineSettings& settings = IndexLineSettings::Instance());

// The part of the page inside panelFrame (page units), placed on the paper as
// a whole page is. Throws IllegalMappingParameter for a turned paper or panel.
void RenderPanelToDC(QPainter* dc, const Rect& deviceRect, RenderPage& page,
                     const mzrImage::FrameSize& paperSize, const mzrImage::TMzrFrame& panelFrame,
                     bool mirror, std::int32_t alignment);

// A preview of the page on a sheet of `size` (1 x 1 unturned: the page
// alone) in area, with a white border, a grey outline and, with dogEar, a
// turned-down top-right corner. outRect (may be null) receives the sheet's
// rectangle.
void DrawPagePreview(QPainter* dc, const Rect& area, RenderPage& page,
                     const mzrImage::FrameSize& size, std::int32_t flags, bool dogEar,
                     bool noBackground, Rect* outRect);

// The preview's dialog unit in pixels: a quarter of the UI font's average
// character width.
int PreviewDialogUnit();

// A new 24-bit engine image of the composite, as large as fits maxWidth x
// maxHeight, drawn as sRGB on white. Drawing failures are reported to the
// user and the image returned; null when no image can be made.
ComPtr<mzrImage::IBitmap> RenderPageToImage(mzrImage::IImage* composite, std::int32_t maxWidth,
                                            std::int32_t maxHeight);

// The image cropped by a crop and scale (the window of CropPlacement.h), white
// where the crop leaves the image: the image itself for a neutral crop; null
// for an image without pixels, an empty crop or a failure (reported to the
// user).
ComPtr<mzrImage::IBitmap> ApplyCropScale(mzrImage::IBitmap* image, const CropScale& cropScale);

// The index line beside the page on the paper (both frames in the target's
// units), by the settings' height, gap, position and alignment.
void DrawIndexLine(QPainter* dc, const mzrImage::RenderTarget& target,
                   const mzrImage::TMzrFrame& paperFrame, const mzrImage::TMzrFrame& pageFrame,
                   std::int32_t alignment, const std::string& text,
                   const IndexLineSettings& settings = IndexLineSettings::Instance());

// Where the index line goes: the side chosen and the font's pixel height
// after any shrinking, and the text's start on its baseline (device pixels).
struct IndexLinePlacement
{
    enum Side
    {
        Below,
        Right,
        Above,
        Left,
    };
    Side side = Below;
    int pixelHeight = 0;
    double x = 0;
    double y = 0;
    bool vertical = false;
};

IndexLinePlacement PlaceIndexLine(QPainter* dc, const Rect& paper, const Rect& page,
                                  std::int32_t alignment, const std::string& text,
                                  const IndexLineSettings& settings);

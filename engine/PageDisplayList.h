#pragma once
// The page display list: what the renderer draws for a page, kept as items
// for the PDF output instead of painted. Made by the same walk as drawing
// onto a painter (Renderer.h), at the mapping's device pixels (the PDF output
// maps pages at 300 pixels per inch).
//
// Every item has its frame (unit 0, y down, turned about its centre), the
// frames it is cut to (several intersect) and the design object it stands
// for. A picture item holds its pixels at the device size, written as a JPEG
// file into the image folder, and, where parts are transparent, a mask (grey,
// white = transparent) written as a grey JPEG beside it. A drawn item holds
// PDF drawing operators in the item's own space: units of device pixels,
// origin at the item's turned bottom-left corner, y up.
#include "engine/Bitmap.h"
#include "engine/Renderer.h"

#include <QRectF>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mzrImage {

struct DisplayItem
{
    TMzrFrame frame;
    std::vector<TMzrFrame> clips;
    ComPtr<IImage> object;
    // The object's "id" (a job image's identifier) and "reference" (its
    // source file) attributes as text, empty when it has none.
    std::string id;
    std::string reference;

    // --- a picture
    bool isImage = false;
    // Where the pixels lie in the item's own space (origin at the frame's
    // top-left corner, y down, device pixels).
    QRectF placed;
    // Null when no pixels were made for the item: the list's user shows the
    // object's source file there, or has the pixels of the same key.
    ComPtr<IBitmap> bitmap;
    // Grey, white = transparent; null where the picture is opaque.
    ComPtr<IBitmap> mask;
    // The JPEG files written into the image folder (empty without a folder).
    std::string file;
    std::string maskFile;
    // The same for pictures made the same way from the same pixels
    // (RenderPicture::key); empty for none.
    std::string key;

    // --- drawn shapes
    std::string pdfCode;
    double opacity = 1.0;
};

class PageDisplayList : public RenderSink
{
public:
    // imageFolder: where picture items' JPEG files go; empty writes none.
    explicit PageDisplayList(std::string imageFolder = {});

    const std::vector<DisplayItem>& Items() const { return m_Items; }

    // Whether the list's user shows a job image (by its "id") in the
    // rectangle of the item's own space (as DisplayItem::placed) from its
    // source file, so that the picture's pixels are not made. Only asked for
    // opaque pictures.
    using ShowsSource = std::function<bool(const std::string& id, const QRectF& placed)>;
    void SetShowsSource(ShowsSource showsSource) { m_ShowsSource = std::move(showsSource); }
    // Whether the list's user has the pixels of a picture of the job image
    // (its "id", empty for none) and key from an earlier item, so that they
    // are not made again.
    using HasPicture = std::function<bool(const std::string& id, const std::string& key)>;
    void SetHasPicture(HasPicture hasPicture) { m_HasPicture = std::move(hasPicture); }

    void BeginObject(IImage* object, const TMzrFrame& frame) override;
    void Picture(const RenderPicture& picture) override;
    void Shapes(const RenderShapes& shapes) override;
    bool NeedsPixels(IImage* object, const RenderPicture& placement) override;

private:
    std::string m_Folder;
    ShowsSource m_ShowsSource;
    HasPicture m_HasPicture;
    std::vector<DisplayItem> m_Items;
    // The item that holds the pixels of each key.
    std::map<std::string, std::size_t> m_ItemOfKey;
    ComPtr<IImage> m_Object;
    int m_Files = 0;
};

// The list of the page in `frame` through the mapping; failures as
// Renderer::Draw gives them (the list holds the objects that were drawn).
HRESULT BuildDisplayList(IImage* page, const FrameMapping& mapping, const TMzrFrame& frame,
                         PageDisplayList& list, IRenderIcmCallback* callback = nullptr,
                         std::vector<RenderFailure>* failures = nullptr);

// A painter path as PDF path operators ("m", "l", "c", "h"), each point
// taken through the item's space (x, height - y) after moving by (dx, dy).
std::string PdfPathOperators(const QPainterPath& path, double dx, double dy, double height);

} // namespace mzrImage

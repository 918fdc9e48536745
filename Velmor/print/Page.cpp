/*
 * Gives pages their common behaviour: empty texts and cut marks, the drawing of a page's object,
 * and the loading of its images. Render fetches the object for the asked kind, whitens the page's
 * area and draws through a colour transform for print or display. GetImage turns an image
 * reference into a bitmap and asks the user what to do when the image file cannot be found or
 * opened.
 */
#include "Velmor/print/Page.h"

#include "MyException.h"
#include "Velmor/print/PageStrings.h"
#include "Velmor/render/IcmTransform.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"

#include <QPainter>

using namespace mzrImage;

// While this is true, GetImage returns the document's bitmap of kind 2 and skips the output image,
// and with it the retry dialog.
bool g_bPrintUseDrafts = false;

namespace {

constexpr char16_t kIcmAttribute[] = u"_Velmor_IcmTransform";

// Puts the painter back however the drawing ends.
class PainterState
{
public:
    explicit PainterState(QPainter* dc) : m_Dc(dc) { m_Dc->save(); }
    ~PainterState() { m_Dc->restore(); }
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    QPainter* m_Dc;
};

} // namespace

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
                   std::int32_t /*last*/)
{
    const ComPtr<IImage> object = GetPageObject(kind);
    // Without an object nothing is drawn, not even the white ground.
    if (!object)
        return;
    HRESULT hr = S_OK;
    {
        PainterState state(dc);
        // The two steps together map x to 2 * axis - x. With left 100 and width 200 the axis is
        // 200, so 120 lands on 280. The white fill below is mirrored as well.
        if (flags & FlagMirror) {
            const double axis = target.rect.left + target.rect.Width() / 2.0;
            dc->translate(2 * axis, 0);
            dc->scale(-1, 1);
        }
        const Rect r = MapFrameToDevice(target.mapping, pageFrame).GetBoundingFrame().GetRect();
        dc->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), QColor(255, 255, 255));
        const IcmJob job{GetDocument(), m_PrinterProfile};
        if (flags & FlagPrint) {
            IcmPrint icm(dc, job);
            hr = icm.DrawImage(kIcmAttribute, object.get(), target.mapping, pageFrame, visible,
                               flags);
        } else {
            IcmDisplay icm(dc, job);
            hr = icm.DrawImage(kIcmAttribute, object.get(), target.mapping, pageFrame, visible,
                               flags);
        }
    }
    // Checked after the block, when the transform is gone and the painter has its former state
    // back.
    CheckHr(hr, IImage::iid);
}

ComPtr<IBitmap> CPage::GetImage(const std::string& imageRef)
{
    CTheDocument* doc = GetDocument();
    if (!doc || !doc->ImageExists(imageRef))
        return nullptr;
    // A reference starting with @ names an image by number and is turned into its id first; other
    // references are ids already.
    const std::string id =
        imageRef[0] == '@' ? doc->GetImageIdByNumber(CTheDocument::ParseImageNumberRef(imageRef))
                           : imageRef;
    if (g_bPrintUseDrafts)
        return doc->GetImageBitmap(id, 2);
    // Runs again only after the user chose Retry; the other ways through the body return or throw.
    for (;;) {
        try {
            ComPtr<IBitmap> bitmap = doc->GetOutputImageBitmap(id);
            if (!bitmap)
                return nullptr;
            CheckHr(bitmap->SetStorageOptions(1, 2), IBitmap::iid);
            return bitmap;
        } catch (const CMyException& e) {
            UINT text = 0;
            if (e.GetCode() == E_CANNOT_FIND_IMAGE_FILE)
                text = IDS_CANNOT_FIND_BITMAP_FILE;
            else if (e.GetCode() == E_CANNOT_OPEN_IMAGE_FILE)
                text = IDS_CANNOT_OPEN_BITMAP_FILE;
            else
                throw;
            const int answer = AfxMessageBox(FormatString(text, {doc->GetImageFilePath(id)}),
                                             MB_ICONWARNING | MB_ABORTRETRYIGNORE);
            // Ignore gives a null bitmap, as an unknown image does, so callers must accept null.
            // Abort passes the original exception on.
            if (answer == IDIGNORE)
                return nullptr;
            if (answer != IDRETRY)
                throw;
        }
    }
}

FrameSize CPage::MapPointToDevice(const FrameMapping& mapping, const FrameSize& size)
{
    return mapping.SizeToDevice(size);
}

TMzrFrame CPage::MapFrameToDevice(const FrameMapping& mapping, const TMzrFrame& frame)
{
    return mapping.FrameToDevice(frame);
}

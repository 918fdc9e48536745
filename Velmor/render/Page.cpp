#include "Velmor/render/Page.h"

#include "MyException.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ImageStore.h"
#include "Velmor/render/ImageFileQuestion.h"
#include "platform/ui/MessageBox.h"

#include <QPainter>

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
    const ComPtr<IImage> object = GetPageObject(kind);
    if (!object)
        return;
    Rect r = MapFrameToDevice(target.mapping, pageFrame).GetBoundingFrame().GetRect();
    if (flags & FlagMirror) {
        // The page is drawn turned left for right about the device's middle.
        const int sum = 2 * target.rect.left + target.rect.Width();
        r = Rect{sum - r.right, r.top, sum - r.left, r.bottom};
    }
    dc->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), QColor(255, 255, 255));
    // The print transform for printing, else the display transform.
    CompositePage(object, IcmJob{GetDocument()})
        .Render(dc, (flags & FlagPrint) ? KindPrint : KindScreen, target, pageFrame, visible, flags,
                last);
}

ComPtr<IBitmap> CPage::GetImage(const std::string& imageRef, bool* ignored)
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
    if (g_bPrintUseDrafts)
        return doc->Images().GetImageBitmap(id, ImageBitmapMode::Keyed);
    for (;;) {
        try {
            ComPtr<IBitmap> bitmap = doc->Images().GetOutputImageBitmap(id);
            if (!bitmap)
                return nullptr;
            CheckHr(bitmap->SetStorageOptions(1, 2), IBitmap::iid);
            return bitmap;
        } catch (const CMyException& e) {
            const std::optional<int> answer =
                AskAboutImageFile(e, doc->Images().GetImageFilePath(id));
            if (!answer)
                throw;
            if (*answer == IDIGNORE) {
                if (ignored)
                    *ignored = true;
                return nullptr;
            }
            if (*answer != IDRETRY)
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

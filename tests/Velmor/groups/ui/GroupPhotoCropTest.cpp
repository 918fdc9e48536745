// One cropped group photo as the images view's cell, the group page on the
// screen and the printed page show it: the three frames hold the same part
// of the photo, at the same place.
#include "GoldenImage.h"
#include "GroupPageFixture.h"
#include "Placement.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/render/GroupPage.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "Velmor/print/PrintToMemory.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace grouppagetest;

namespace {

// The photo's hole in the fixture's template: 0.8 x 0.52 of a 10 x 8 inch
// page about (0.5, 0.47): 8 x 4.16 inches, 25:13.
constexpr double kDpi = 50;
const QRect kHole(int(1.0 * kDpi), int(1.68 * kDpi), int(8 * kDpi), int(4.16 * kDpi));

// Each frame is compared at the golden picture's size.
const QSize kCompared(250, 130);

QImage Compared(const QImage& picture, const QRect& frame)
{
    return picture.copy(frame)
        .scaled(kCompared, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

class GroupPhotoCrop : public GroupPageJob
{
protected:
    void SetUp() override
    {
        GroupPageJob::SetUp();
        // The one ratio is the hole's, so the images view frames the photo
        // as the page does; the job trims its pictures to it, so the page
        // fills the hole with them whatever the hole's fit.
        AspectRatios ratios = m_Doc.GetAspectRatios();
        ratios.m_Entries = AspectRatioList(std::vector<AspectRatioEntry>{{"25:13", 25, 13, 0}});
        ratios.m_Trim = AspectTrim{true, 25, 13};
        m_Doc.SetAspectRatios(ratios);
        // Zoomed in so that the photo covers every frame; moved right and up.
        m_Doc.Images().SetImageCropScale(m_Photo, CropScale{0.1, -0.1, 0.7});
    }

    // The photo's frame in its images view cell, drawn without a tool.
    QImage CellFrame()
    {
        CGroupImagesView view(&m_Doc);
        ArrangeSettings& arrange = view.GetArrange();
        arrange.Arrange = 1;
        arrange.IsLocked = false;
        arrange.NoAcross = 1;
        arrange.NoDown = 1;
        view.resize(560, 360);
        view.RecalcLayout();
        view.SetActive(true);
        view.SetMode(CGroupImagesView::ModeAll);
        view.OnFileOpen();
        const Rect cell = view.GetList().GetSlotRect(0);
        QImage target(cell.Width(), cell.Height(), QImage::Format_RGB32);
        QPainter painter(&target);
        painter.translate(-cell.left, -cell.top);
        view.DrawCell(&painter, 0, cell, OCP_FIRST);
        view.WaitForThumbnails();
        EXPECT_TRUE(view.DrawCell(&painter, 0, cell, OCP_FIRST));
        painter.end();
        const Rect t = view.GetMetrics().GetThumbRect(cell);
        const PlacementRect f = FitSizeInRect({t.left, t.top, t.Width(), t.Height()}, 25, 13);
        return Compared(target, QRect(f.x - cell.left, f.y - cell.top, f.width, f.height));
    }
};

TEST_F(GroupPhotoCrop, CellGroupPageAndPrintShowTheSameCrop)
{
    const QImage cell = CellFrame();

    CGroupPage page(&m_Doc, m_Group);
    ASSERT_TRUE(page.HasContent());
    const QImage screen = Compared(RenderPagePicture(page, kDpi, RenderPage::KindScreen), kHole);

    CPrintToMemory printer(&m_Doc, kDpi);
    ASSERT_TRUE(printer.PrintPage(nullptr, &page, 1, -1));
    ASSERT_EQ(printer.GetPages().size(), 1u);
    const QImage printed = Compared(printer.GetPages()[0].picture, kHole);

    // The view draws its thumbnail unsmoothed and the page resamples, so
    // the edges of the heads differ by a pixel (1400 of 32500 pixels); a
    // crop that differs moves every head and its whole outline.
    const std::string golden = VELMOR_TEST_DATA "/groups/group-photo-crop.png";
    EXPECT_TRUE(testsupport::MatchesGolden(cell, golden, 48, 2400)) << "images view";
    EXPECT_TRUE(testsupport::MatchesGolden(screen, golden, 48, 2400)) << "group page";
    EXPECT_TRUE(testsupport::MatchesGolden(printed, golden, 48, 2400)) << "print";
}

} // namespace

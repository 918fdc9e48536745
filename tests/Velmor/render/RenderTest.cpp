/*
 * Checks where pages and panels land when drawn to a device, a preview or a bitmap, how bitmaps
 * are cropped, and where an index line goes beside a page. Most tests hand a painter on an
 * in-memory image to a render function, then examine what reached the page's Render, the pixels
 * left in the image, or both. A TMzrFrame gives its centre first and then its size, whereas a Rect
 * gives edges, with right and bottom just past the last pixel; the expected numbers depend on that
 * difference.
 */
#include "Velmor/render/Render.h"

#include "engine/Composite.h"
#include "engine/DesignKinds.h"
#include "engine/MzrImageException.h"

#include "EngineBitmaps.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace mzrImage;

namespace {

// A page that records its drawing call and paints its device rectangle.
class RecordingPage : public RenderPage
{
public:
    explicit RecordingPage(FrameSize size) : m_Size(size) {}
    FrameSize GetSize() override { return m_Size; }
    void Render(QPainter* dc, std::int32_t kind_, const RenderTarget& target_,
                const TMzrFrame& pageFrame_, const FrameList& visible_, std::int32_t flags_,
                std::int32_t last_) override
    {
        kind = kind_;
        // Copied, so that a test can still put points through the mapping after the render
        // function has returned.
        target = target_;
        pageFrame = pageFrame_;
        visible = visible_;
        flags = flags_;
        last = last_;
        // Fills the whole page whatever the visible frames are, so a pixel left white beyond a
        // panel shows that the caller had set a clip.
        const Rect r = target_.mapping.FrameToDevice(pageFrame_).GetRect();
        dc->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), color);
    }

    FrameSize m_Size;
    QColor color = QColor(0, 0, 200);
    // -1 here and in flags and last means Render has not run; the tests expect flags of 1, 5 or 33
    // and a last of 0, so a missing call fails.
    int kind = -1;
    RenderTarget target;
    TMzrFrame pageFrame;
    FrameList visible;
    int flags = -1;
    int last = -1;
};

QImage White(int w, int h, double dpi = 96)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Qt keeps the resolution as whole dots per metre, hence the rounding: 300 dpi becomes 300 /
    // 0.0254 = 11811. Tests that turn points into pixels depend on it.
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    return image;
}

// A 4 x 6 page on 5 x 7 paper leaves one inch each way. Alignment 3 puts it bottom left: centre x
// is 4 / 2 = 2 and centre y is 7 - 6 / 2 = 4. Values 0, 1 and 10 all centre it at (2.5, 3.5).
TEST(RenderPageToDC, PlacesThePageByTheAlignment)
{
    struct Case
    {
        int alignment;
        double cx, cy;
    } cases[] = {{3, 2, 4}, {0, 2.5, 3.5}, {10, 2.5, 3.5}, {1, 2.5, 3.5}, {2, 2, 3},  {4, 3, 3},
                 {5, 3, 4}, {6, 2, 3.5},   {7, 3, 3.5},    {8, 2.5, 3},   {9, 2.5, 4}};
    for (const Case& c : cases) {
        RecordingPage page(FrameSize(UnitInch, 4, 6));
        QImage image = White(500, 700);
        QPainter dc(&image);
        RenderPageToDC(&dc, Rect{0, 0, 500, 700}, page, FrameSize(UnitInch, 5, 7), c.alignment == 5,
                       c.alignment, false, nullptr);
        EXPECT_EQ(page.pageFrame, TMzrFrame(UnitInch, c.cx, c.cy, 4, 6)) << c.alignment;
        EXPECT_EQ(page.kind, RenderPage::KindPrint);
        // The bool passed before the alignment adds 32 to the flags, so the one case that sets it
        // gives 33 instead of 1.
        EXPECT_EQ(page.flags, c.alignment == 5 ? 33 : 1);
        EXPECT_EQ(page.last, 0);
        EXPECT_EQ(page.visible.count, 1);
        EXPECT_EQ(page.visible.frames[0], page.pageFrame);
        // The paper fills the device rectangle.
        const UnitPoint corner = page.target.mapping.PointToDevice(UnitPoint(UnitInch, 5, 7));
        EXPECT_DOUBLE_EQ(corner.x, 500);
        EXPECT_DOUBLE_EQ(corner.y, 700);
    }
}

// With abstract units the paper has no size in inches, so the page is scaled to fit: min(400 / 4,
// 300 / 6) = 50 pixels per inch gives 200 x 300, centred at (200, 150). The frame then arrives in
// device units.
TEST(RenderPageToDC, AbstractPaperFitsThePage)
{
    RecordingPage page(FrameSize(UnitInch, 4, 6));
    QImage image = White(400, 300);
    QPainter dc(&image);
    RenderPageToDC(&dc, Rect{0, 0, 400, 300}, page, FrameSize(UnitAbstract, 400, 300), false, 1,
                   false, nullptr);
    EXPECT_EQ(page.pageFrame, TMzrFrame(UnitDevice, 200, 150, 200, 300));
}

TEST(RenderPanelToDC, MapsThePlacedPanelAndRefusesTurnedFrames)
{
    RecordingPage page(FrameSize(UnitInch, 8, 10));
    QImage image = White(500, 700);
    QPainter dc(&image);
    // A 2 x 3 inch panel at the top left of 5 x 7 paper at 100 dpi.
    const TMzrFrame panel(UnitInch, 5, 6, 2, 3);
    RenderPanelToDC(&dc, Rect{0, 0, 500, 700}, page, FrameSize(UnitInch, 5, 7), panel, false, 2);
    // The page keeps its own coordinates, centred at (4, 5) for 8 x 10 inches; it is the mapping
    // that shifts to bring the panel onto the paper.
    EXPECT_EQ(page.pageFrame, TMzrFrame(UnitInch, 4, 5, 8, 10));
    EXPECT_EQ(page.visible.frames[0], panel);
    const UnitPoint centre = page.target.mapping.PointToDevice(UnitPoint(UnitInch, 5, 6));
    EXPECT_DOUBLE_EQ(centre.x, 100);
    EXPECT_DOUBLE_EQ(centre.y, 150);
    // Nothing outside the panel is painted.
    EXPECT_EQ(image.pixelColor(199, 299), page.color);
    // At 100 pixels per inch the page's rectangle runs from (-400, -450) to (400, 550) and covers
    // this pixel, so it is the clip at x = 200 that keeps it white.
    EXPECT_EQ(image.pixelColor(200, 100), QColor(Qt::white));

    // A rotation is refused with an exception, whether the panel or the paper carries it; the
    // second call turns the paper and passes the straight panel.
    TMzrFrame turned = panel;
    turned.rotation = 0.25;
    EXPECT_THROW(RenderPanelToDC(&dc, Rect{0, 0, 500, 700}, page, FrameSize(UnitInch, 5, 7), turned,
                                 false, 2),
                 IllegalMappingParameter);
    EXPECT_THROW(RenderPanelToDC(&dc, Rect{0, 0, 500, 700}, page, FrameSize(UnitInch, 5, 7, 0.25),
                                 panel, false, 2),
                 IllegalMappingParameter);
}

TEST(RenderPanelToDC, DrawsTheObjectsOfThePanelUpToItsEdge)
{
    // An 8 x 10 inch page: a fill across the panel's right edge and one far
    // from the panel.
    auto composite = CreateObject<ICompositeDocument>(CLSID_Composite);
    composite.as<IImage>()->SetSize(FrameSize(UnitInch, 8, 10));
    // Adds a solid fill to the composite at the given frame, in inches of the page. The temporary
    // interface pointer lives until the AddItem call has returned.
    const auto add = [&](COLORREF color, const TMzrFrame& frame) {
        auto fill = CreateObject<IFill>(CLSID_Fill);
        fill->PutColors(color, 0);
        composite->AddItem(Variant(), Bstr(), &frame, nullptr, fill.as<IImage>().get());
    };
    // Spans x 4.5 to 6.5 on the page. The panel starts at x 4, so the fill begins at pixel 50 and
    // would reach 250, but the panel's edge cuts it at 200.
    add(RGB(200, 0, 0), TMzrFrame(UnitInch, 5.5, 6, 2, 1));
    // Maps to x -350 to -250 and y -400 to -300, outside the image, so blue in any sampled pixel
    // means an object was put in the wrong place.
    add(RGB(0, 0, 200), TMzrFrame(UnitInch, 1, 1, 1, 1));
    CompositePage page(composite.as<IImage>());
    QImage image = White(500, 700);
    QPainter dc(&image);
    // The 2 x 3 inch panel at (5, 6) onto the top left of 5 x 7 paper at
    // 100 dpi: its device rectangle is (0, 0) to (200, 300).
    RenderPanelToDC(&dc, Rect{0, 0, 500, 700}, page, FrameSize(UnitInch, 5, 7),
                    TMzrFrame(UnitInch, 5, 6, 2, 3), false, 2);
    dc.end();
    EXPECT_EQ(image.pixelColor(50, 150), QColor(200, 0, 0));
    EXPECT_EQ(image.pixelColor(199, 150), QColor(200, 0, 0));
    EXPECT_EQ(image.pixelColor(200, 150), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(49, 150), QColor(Qt::white));
    for (int y = 0; y < image.height(); y += 10)
        for (int x = 0; x < image.width(); x += 10)
            ASSERT_NE(image.pixelColor(x, y), QColor(0, 0, 200)) << x << " " << y;
}

TEST(DrawPagePreview, BorderOutlineAndFold)
{
    const int u = PreviewDialogUnit();
    // Both windows get the same arguments and differ in height alone, so it is the height that
    // decides whether the corner is folded.
    struct Case
    {
        int height;
        bool fold;
    } cases[] = {{9 * u, false}, {60 * u, true}};
    for (const Case& c : cases) {
        const int w = 60 * u;
        QImage image(w, c.height, QImage::Format_RGB32);
        image.fill(QColor(255, 0, 0)); // the window behind
        QPainter dc(&image);
        RecordingPage page(FrameSize(UnitInch, 1, 1));
        Rect sheet;
        DrawPagePreview(&dc, Rect{0, 0, w, c.height}, page, FrameSize(UnitInch, 1, 1), 5, true,
                        false, &sheet);
        dc.end();
        EXPECT_EQ(page.kind, RenderPage::KindScreen);
        EXPECT_EQ(page.flags, 5);
        EXPECT_EQ(page.last, 0);
        const Rect p = page.target.mapping.FrameToDevice(page.pageFrame).GetRect();
        EXPECT_EQ(p, sheet); // a page alone fills its sheet
        // The smallest of three limits wins. With a unit of 5, the low window gives int(45 * 0.04)
        // = 1, while the tall one gives 12 on both sides and is held to 2 * 5 = 10.
        const int m = std::min({int(w * 0.04), int(c.height * 0.04), 2 * u});
        // The outline runs around the page grown by the margin.
        EXPECT_EQ(image.pixelColor(p.left - m, p.bottom + m - 1), QColor(128, 128, 128));
        EXPECT_EQ(image.pixelColor(p.right + m - 1, p.bottom + m - 1), QColor(128, 128, 128));
        // A margin of one pixel is used up by the outline, leaving no white between it and the
        // page.
        if (m > 1) { // the white border
            EXPECT_EQ(image.pixelColor(p.left - m + 1, p.top + p.Height() / 2), QColor(Qt::white));
        }
        // The top-right corner keeps the window's pixels with a fold.
        EXPECT_EQ(image.pixelColor(p.right + m - 1, p.top - m),
                  c.fold ? QColor(255, 0, 0) : QColor(128, 128, 128))
            << c.height;
    }
}

// The page size loses its fraction before the fit: 8.5 x 11 counts as 8 x 11, so the width is 1000
// * 8 / 11 = 727. Without the truncation it would be 772.
TEST(RenderPageToImage, FitsTheTruncatedPageSize)
{
    auto composite = CreateObject<ICompositeDocument>(CLSID_Composite);
    auto image = composite.as<IImage>();
    image->SetSize(FrameSize(UnitInch, 8.5, 11));
    auto fill = CreateObject<IFill>(CLSID_Fill);
    fill->PutColors(RGB(200, 0, 0), 0);
    const TMzrFrame frame(UnitInch, 4.25, 5.5, 4, 4);
    composite->AddItem(Variant(), Bstr(), &frame, nullptr, fill.as<IImage>().get());

    ComPtr<IBitmap> bitmap = RenderPageToImage(image.get(), 1000, 1000);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetWidth(), 727);
    EXPECT_EQ(bitmap->GetHeight(), 1000);
    const QImage pixels = bitmap->ToImage();
    EXPECT_EQ(pixels.pixelColor(363, 500), QColor(200, 0, 0));
    EXPECT_EQ(pixels.pixelColor(10, 10), QColor(Qt::white));
}

TEST(ApplyCropScale, CropsWithWhiteOutside)
{
    QImage source(100, 50, QImage::Format_RGB888);
    // Every pixel gets its own colour, and none reaches white (the largest is 198, 196, 0), so a
    // shifted crop cannot pass for a correct one or for the white outside.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            source.setPixelColor(x, y, QColor(x * 2, y * 4, 0));
    ComPtr<IBitmap> image = testsupport::BitmapOf(source);

    // A default crop changes nothing and hands back the very same bitmap, not a copy.
    EXPECT_EQ(ApplyCropScale(image.get(), CropScale{}).get(), image.get());
    // A window too large to make, and one that rounds to nothing.
    EXPECT_FALSE(ApplyCropScale(testsupport::BlankBitmap(1, 1).get(), CropScale{0, 0, 1e9}));
    EXPECT_FALSE(ApplyCropScale(testsupport::BlankBitmap(1, 1).get(), CropScale{0, 0, -10}));
    // A bitmap that was created but never given pixels yields null, as the two impossible windows
    // do.
    auto empty = CreateObject<IBitmap>(CLSID_Bitmap);
    EXPECT_FALSE(ApplyCropScale(empty.get(), CropScale{0.1, 0, 1}));

    // The crop as the images view draws it: x 0.5 puts the picture's left
    // edge at the middle, white on its left; a scale of 0.5 shows it 1.5
    // times as large (a window of 1 / 1.5 of each side), 2 half as large.
    struct Case
    {
        // Offsets are fractions of the window, not of the picture. In the first case the window is
        // 100 / 1.5 = 66.7 wide, centred at x 16.7; moving it by 0.25 * 66.7 = 16.7 brings the
        // left edge to 0.
        CropScale crop;
        QRect rect;
    } cases[] = {
        {{0.25, 0, 0.5}, QRect(0, 8, 67, 33)},
        {{0, 0, 2.0}, QRect(-50, -25, 200, 100)},
        {{0.5, 0, 1.0}, QRect(-50, 0, 100, 50)},
        {{-0.25, 0.5, 1.0}, QRect(25, -25, 100, 50)},
        {{0, 0, 1.0, true, 1, 1}, QRect(25, 0, 50, 50)},
        {{0, 0, 1.0, true, 3, 4}, QRect(17, 0, 67, 50)}, // turned to 4:3
    };
    for (const Case& c : cases) {
        ComPtr<IBitmap> cropped = ApplyCropScale(image.get(), c.crop);
        ASSERT_TRUE(cropped);
        EXPECT_EQ(cropped->GetWidth(), c.rect.width());
        EXPECT_EQ(cropped->GetHeight(), c.rect.height());
        const QImage pixels = cropped->ToImage();
        // Two opposite corners pin down both the position and the extent of the window; a corner
        // that falls outside the source must be white.
        for (QPoint at : {QPoint(0, 0), QPoint(c.rect.width() - 1, c.rect.height() - 1)}) {
            const QPoint from = at + c.rect.topLeft();
            const QColor want =
                source.rect().contains(from) ? source.pixelColor(from) : QColor(Qt::white);
            EXPECT_EQ(pixels.pixelColor(at), want) << c.rect.x() << " " << at.x();
        }
    }
}

// One placement to check. The page is in pixels on the 1000 x 1000 paper, so the room on a side is
// the distance between their edges.
struct IndexCase
{
    const char* name;
    std::int32_t position;
    std::int32_t alignment;
    Rect page;
    int textLength; // characters
    IndexLinePlacement::Side side;
};

TEST(DrawIndexLine, ChoosesTheSideAndFitsTheText)
{
    const Rect paper{0, 0, 1000, 1000};
    const Rect centred{100, 100, 900, 900};
    const IndexCase cases[] = {
        // Equal room below and right: B needs 5 % more room.
        {"equal room goes below", 0, 1, centred, 10, IndexLinePlacement::Below},
        {"bottom left goes above", 0, 3, Rect{0, 300, 700, 1000}, 10, IndexLinePlacement::Above},
        {"more room right wins", 0, 1, Rect{0, 0, 700, 960}, 10, IndexLinePlacement::Right},
        {"right or left", 1, 1, centred, 10, IndexLinePlacement::Right},
        {"below or above", 2, 5, Rect{100, 100, 900, 1000}, 10, IndexLinePlacement::Above},
    };
    QImage image = White(1000, 1000, 300);
    QPainter dc(&image);
    IndexLineSettings settings;
    settings.m_Height = 12;
    for (const IndexCase& c : cases) {
        // 0 lets the line go to any side with room, 1 keeps it to right or left, and 2 to below or
        // above.
        settings.m_Position = c.position;
        const IndexLinePlacement place = PlaceIndexLine(&dc, paper, c.page, c.alignment,
                                                        std::string(c.textLength, 'x'), settings);
        EXPECT_EQ(place.side, c.side) << c.name;
        EXPECT_EQ(place.pixelHeight, 12 * 300 / 72) << c.name;
    }

    // Below: the baseline at page bottom + gap + cap height.
    settings.m_Position = 0;
    settings.m_Gap = 50;
    IndexLinePlacement below = PlaceIndexLine(&dc, paper, centred, 1, "abc", settings);
    // The 50-pixel text height and 25 pixels of gap put the baseline at 975.
    EXPECT_EQ(below.y, 900 + 25 + 50);
    EXPECT_EQ(below.x, 100); // aligned left on the page's side

    // Longer than the page's side, shorter than the paper's: centred along
    // the paper at full height.
    QFont font(QStringLiteral("Arial"));
    // Set in pixels so that the widths measured here do not depend on the image's 300 dpi. Family
    // and size must agree with what PlaceIndexLine uses, or the expected x is wrong.
    font.setPixelSize(50);
    const int perChar = QFontMetrics(font).horizontalAdvance(QStringLiteral("x"));
    const std::string longer(std::size_t(900 / perChar), 'x');
    const double width = QFontMetrics(font).horizontalAdvance(QString::fromStdString(longer));
    // Guards the test's own premise: if the font found on the machine gave another width, the line
    // would no longer lie between the page's 800 and the paper's 1000 pixels.
    ASSERT_GT(width, 800);
    ASSERT_LT(width, 1000);
    const IndexLinePlacement along = PlaceIndexLine(&dc, paper, centred, 1, longer, settings);
    EXPECT_EQ(along.side, IndexLinePlacement::Below);
    EXPECT_EQ(along.pixelHeight, 50);
    EXPECT_DOUBLE_EQ(along.x, (1000 - width) / 2);

    // Longer than the paper: the font shrinks to fit.
    const IndexLinePlacement shrunk =
        PlaceIndexLine(&dc, paper, centred, 1, longer + longer, settings);
    EXPECT_LT(shrunk.pixelHeight, 50);

    // Drawn: black ink below the page, nothing elsewhere.
    RenderTarget target(paper, paper);
    // Two inches fill 1000 pixels, so the page frame, 1.6 inches wide and centred at 1, covers 100
    // to 900 like the rectangle used above.
    target.mapping.FitFrame(TMzrFrame(UnitInch, 1, 1, 2, 2), paper);
    DrawIndexLine(&dc, target, TMzrFrame(UnitInch, 1, 1, 2, 2), TMzrFrame(UnitInch, 1, 1, 1.6, 1.6),
                  1, "INDEX", settings);
    dc.end();
    // The page itself is not drawn, so all ink comes from the line. Everything down to row 900
    // counts as above, including the strips beside the page; pale edge pixels are ignored by the
    // threshold.
    int inkBelow = 0, inkAbove = 0;
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ++(y > 900 ? inkBelow : inkAbove);
    EXPECT_GT(inkBelow, 100);
    EXPECT_EQ(inkAbove, 0);
}

} // namespace

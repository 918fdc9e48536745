/*
 * Checks drawing into an offscreen buffer that reaches the target painter only on Flush. Each test
 * paints through a CMemDC onto a small white image and reads single pixels inside and outside the
 * rectangle.
 */
#include "MemDC.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage WhiteTarget()
{
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

TEST(MemDC, DrawsOffscreenUntilFlush)
{
    QImage target = WhiteTarget();
    QPainter painter(&target);
    {
        mzr::CMemDC dc;
        // The rectangle is left, top, right, bottom. With false the buffer does not take over the
        // target's contents, so undrawn parts arrive black.
        dc.Begin(&painter, Rect{10, 10, 60, 40}, false);
        ASSERT_TRUE(dc.IsOffscreen());
        dc->fillRect(10, 10, 5, 5, Qt::red); // the rectangle's own coordinates
        EXPECT_EQ(target.pixel(12, 12), qRgb(255, 255, 255));
        EXPECT_TRUE(dc.Flush());
    }
    painter.end();
    EXPECT_EQ(target.pixel(12, 12), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(30, 30), qRgb(0, 0, 0)); // not drawn, no background asked
    EXPECT_EQ(target.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(60, 40), qRgb(255, 255, 255)); // right and bottom excluded
}

TEST(MemDC, CopiesTheBackgroundThroughTheTargetsTransform)
{
    QImage target = WhiteTarget();
    // The painter is shifted by 5, so this device pixel is (20, 20) in the rectangle's coordinates
    // and lies inside it.
    target.setPixel(25, 25, qRgb(0, 0, 255));
    QPainter painter(&target);
    painter.translate(5, 5);
    mzr::CMemDC dc;
    dc.Begin(&painter, Rect{10, 10, 40, 40}, true);
    ASSERT_TRUE(dc.IsOffscreen());
    dc->fillRect(10, 10, 2, 2, Qt::green);
    EXPECT_TRUE(dc.Flush());
    dc.Discard();
    painter.end();
    EXPECT_EQ(target.pixel(15, 15), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(25, 25), qRgb(0, 0, 255)); // background kept
    EXPECT_EQ(target.pixel(30, 30), qRgb(255, 255, 255));
}

TEST(MemDC, FallsBackToTheTargetAndDiscardsWithoutCopy)
{
    QImage target = WhiteTarget();
    QPainter painter(&target);
    mzr::CMemDC empty;
    // Left equals right, so there is nothing to buffer: the target's own painter is handed out and
    // Flush still succeeds.
    empty.Begin(&painter, Rect{10, 10, 10, 40}, false);
    EXPECT_FALSE(empty.IsOffscreen());
    EXPECT_EQ(empty.GetPainter(), &painter);
    EXPECT_TRUE(empty.Flush());

    {
        mzr::CMemDC dropped;
        dropped.Begin(&painter, Rect{0, 0, 20, 20}, false);
        // The object goes out of scope without Flush, so the red must never reach the target.
        dropped->fillRect(0, 0, 20, 20, Qt::red);
    }
    painter.end();
    EXPECT_EQ(target.pixel(5, 5), qRgb(255, 255, 255));
}

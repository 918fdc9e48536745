#include "Velmor/print/BitmapDC.h"

#include "TestSupport.h"
#include "engine/Bitmap.h"
#include "engine/EngineObject.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(BitmapDC, CreateGivesAWhitePictureAtTheResolution)
{
    CPrintTo::CBitmapDC dc;
    EXPECT_EQ(dc.GetImage(), nullptr);
    EXPECT_FALSE(dc.Create(300, 300, 0, 10));
    ASSERT_TRUE(dc.Create(300, 150, 40, 20));
    const QImage& image = *dc.GetImage();
    EXPECT_EQ(image.size(), QSize(40, 20));
    EXPECT_EQ(image.dotsPerMeterX(), 11811); // truncated, not rounded
    EXPECT_EQ(image.dotsPerMeterY(), 5905);
    EXPECT_EQ(image.pixel(39, 19), qRgb(255, 255, 255));
}

TEST(BitmapDC, SaveImageMirrorsTurnsAndWritesTheResolution)
{
    testsupport::TempDir dir;
    CPrintTo::CBitmapDC dc;
    ASSERT_TRUE(dc.Create(200, 200, 40, 20));
    {
        QPainter painter(dc.GetImage());
        painter.fillRect(0, 0, 10, 20, Qt::black); // a black band on the left
    }
    const std::string path = dir.file("page.png");
    ASSERT_TRUE(dc.SaveImage(path, Variant(), SharpenValues{}, 75, 2, true, 1));
    EXPECT_EQ(dc.GetImage(), nullptr) << "the pixels went to the engine's image";

    QImage saved(QString::fromStdString(path));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(20, 40)) << "a quarter turn";
    EXPECT_NEAR(saved.dotsPerMeterX(), 7874, 1);
    // Mirrored, the band is on the right; a quarter turn takes it to the top
    // or the bottom: one of the two short edges is black, the other white.
    const bool top = qGray(saved.pixel(10, 1)) < 60;
    const bool bottom = qGray(saved.pixel(10, 38)) < 60;
    EXPECT_NE(top, bottom);

    CPrintTo::CBitmapDC plain;
    ASSERT_TRUE(plain.Create(200, 200, 40, 20));
    {
        QPainter painter(plain.GetImage());
        painter.fillRect(0, 0, 10, 20, Qt::black);
    }
    ASSERT_TRUE(
        plain.SaveImage(dir.file("plain.png"), Variant(), SharpenValues{}, 75, 2, false, 1));
    QImage unmirrored(QString::fromStdString(dir.file("plain.png")));
    EXPECT_EQ(qGray(unmirrored.pixel(10, 1)) < 60, bottom) << "the mirror moves the band";

    // A save that answers anything but plain success is a failed save; an
    // engine failure is thrown as the engine's error.
    CPrintTo::CBitmapDC partly;
    ASSERT_TRUE(partly.Create(72, 72, 4, 4));
    {
        mzrImage::ForcedResult forced(mzrImage::IBitmap::iid, mzrImage::IBitmap::MethodSaveFile,
                                      S_FALSE);
        EXPECT_FALSE(
            partly.SaveImage(dir.file("partly.png"), Variant(), SharpenValues{}, 75, 0, false, 0));
    }
    CPrintTo::CBitmapDC unwritable;
    ASSERT_TRUE(unwritable.Create(72, 72, 4, 4));
    EXPECT_THROW(unwritable.SaveImage(dir.file("missing/page.png"), Variant(), SharpenValues{}, 75,
                                      0, false, 0),
                 ComError);
}

} // namespace

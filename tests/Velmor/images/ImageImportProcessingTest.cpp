/*
 * Checks the steps that a picture can go through on import: turns, flips, mirrored rows and the
 * hand-over of correction tables. The engine's turns and flips are compared with what Qt makes of
 * the same small image. Missing pictures and a failed turn are answered with false, while tables
 * that the engine refuses lead to an exception.
 */
#include "Velmor/images/ImageImportProcessing.h"

#include "EngineBitmaps.h"
#include "General.h"

#include "Velmor/images/BmpProcFlip.h"
#include "Velmor/images/PassVariantToEngineObject.h"
#include "engine/Bitmap.h"
#include "engine/ImageCorrection.h"
#include "platform/com/Variant.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <gtest/gtest.h>

using mzrImage::IBitmap;

namespace {

// Four differently coloured quarters, so that every turn and flip shows.
QImage Quarters()
{
    // Six by four and not square, so a quarter turn also shows in the size, 4 x 6.
    QImage image(6, 4, QImage::Format_RGB888);
    QPainter painter(&image);
    painter.fillRect(0, 0, 3, 2, Qt::red);
    painter.fillRect(3, 0, 3, 2, Qt::green);
    painter.fillRect(0, 2, 3, 2, Qt::blue);
    painter.fillRect(3, 2, 3, 2, Qt::yellow);
    return image;
}

TEST(ImageImportProcessing, AnySettingMakesItActive)
{
    EXPECT_FALSE(ImageImportProcessing().IsActive());
    ImageImportProcessing p;
    p.rotation = 1;
    EXPECT_TRUE(p.IsActive());
    // Clears the setting before, so that each one is tried alone.
    p = {};
    p.flipHorizontal = true;
    EXPECT_TRUE(p.IsActive());
    p = {};
    p.sharpen.m_On = true;
    EXPECT_TRUE(p.IsActive());
}

TEST(ImageImportProcessing, TurnsAndFlipsTheImage)
{
    const QImage source = Quarters();
    // Counter-clockwise turns; the flips apply to the image before turning.
    const auto turned = [&](const QImage& image, int quarters) {
        // Qt turns clockwise for positive angles because its y axis points down; the minus sign
        // turns the other way.
        return image.transformed(QTransform().rotate(-90.0 * quarters));
    };
    // In the last row both flips together equal a half turn. With the half turn of the rotation
    // that makes a full one, so the source itself is expected back.
    const struct
    {
        const char* name;
        int rotation;
        bool flipV, flipH;
        QImage expected;
    } cases[] = {
        {"nothing", 0, false, false, source},
        {"a quarter", 1, false, false, turned(source, 1)},
        {"three quarters", 3, false, false, turned(source, 3)},
        {"mirrored", 0, false, true, source.mirrored(true, false)},
        {"upside down, then a quarter", 1, true, false, turned(source.mirrored(false, true), 1)},
        {"both flips and a half", 2, true, true, source},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IBitmap> image = testsupport::BitmapOf(source);
        ImageImportProcessing p;
        p.rotation = c.rotation;
        p.flipVertical = c.flipV;
        p.flipHorizontal = c.flipH;
        ASSERT_TRUE(RotateImageForImport(image.get(), p));
        EXPECT_EQ(image->ToImage(), c.expected);
    }
    ImageImportProcessing turn;
    turn.rotation = 1;
    EXPECT_FALSE(RotateImageForImport(nullptr, turn));
    mzrImage::ForcedResult fail(IBitmap::iid, IBitmap::MethodRotate, E_FAIL);
    EXPECT_FALSE(RotateImageForImport(testsupport::BitmapOf(source).get(), turn));
}

TEST(ImageImportProcessing, MirrorsRowsThroughTheFlipProcess)
{
    ComPtr<IBitmap> image = testsupport::BitmapOf(Quarters());
    ASSERT_TRUE(MirrorImageRows(image.get()));
    EXPECT_EQ(image->ToImage(), Quarters().mirrored(true, false));
    EXPECT_FALSE(MirrorImageRows(nullptr));
}

TEST(ImageImportProcessing, PassesVariantsToObjectsThatTakeTables)
{
    QImage grey(4, 4, QImage::Format_RGB888);
    // A middle grey leaves room to become lighter or darker, so a change of intensity shows.
    grey.fill(QColor(128, 128, 128));
    ComPtr<IBitmap> image = testsupport::BitmapOf(grey);
    EXPECT_TRUE(PassVariantToEngineObject(Variant(), image.get())) << "nothing to hand over";
    ColorCorrectionValues values;
    values.intensity = 20;
    Variant tables;
    values.BuildLutVariant(tables);
    EXPECT_TRUE(PassVariantToEngineObject(tables, image.get()));
    EXPECT_NE(image->ToImage(), grey);
    // An object without the table interface answers false; a refusal throws.
    ComPtr<CBmpProcFlip> other(new CBmpProcFlip);
    EXPECT_FALSE(
        PassVariantToEngineObject(tables, static_cast<mzrImage::IBitmapProcess*>(other.get())));
    // This object does take tables, but the call fails. That is an error, unlike the false for an
    // object that lacks the interface.
    mzrImage::ForcedResult refuse(mzrImage::IImageCorrection::iid,
                                  mzrImage::IImageCorrection::MethodApplyTable, E_INVALIDARG);
    EXPECT_THROW(PassVariantToEngineObject(tables, image.get()), ComError);
}

} // namespace

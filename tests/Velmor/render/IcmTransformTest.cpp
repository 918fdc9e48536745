/*
 * Checks drawing through IcmDisplay, IcmsRGB and IcmPrint, which convert pictures from the job's
 * colour space using profiles held in the cache. The fixture gives the job a stored space and the
 * print target a wide profile, draws one flat colour on a small canvas and compares a pixel with
 * the expected value. Other tests cover which paint devices are accepted, what state the painter
 * is left in, how long a release waits, and how engine images get their transform through a
 * callback.
 */
#include "Velmor/render/IcmTransform.h"

#include "Velmor/print/PrintOptions.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "engine/Bitmap.h"
#include "engine/EngineObject.h"

#include "IcmJobFixture.h"

#include <QPainter>
#include <QPicture>

#include <cstdlib>

namespace {

using icmtest::Code;

// Adobe RGB's primaries: its mid colours differ visibly from sRGB's.
const cmsCIExyYTRIPLE kWidePrimaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
const QRgb kColour = qRgb(150, 90, 40);

ComPtr<mzrImage::IBitmap> Bitmap(QRgb colour)
{
    QImage image(4, 4, QImage::Format_RGB888);
    image.fill(colour);
    auto bitmap = mzrImage::CreateObject<mzrImage::IBitmap>(mzrImage::CLSID_Bitmap);
    bitmap->AdoptImage(image);
    return bitmap;
}

// The largest difference in any one channel, so (150, 90, 40) against (150, 84, 42) gives 6.
int Distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// kColour as a picture in the wide space shows on an sRGB screen.
QRgb WideOnSrgb()
{
    const std::string wide = icmtest::ProfileBytes("Wide", &kWidePrimaries);
    auto from = icm::ColorProfile::FromBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(wide.data()), wide.size()));
    // Built directly from the two profiles, without the cache or IcmDisplay, so the expected
    // colour does not depend on the code under test.
    auto t = icm::ColorTransform::Make(from, icm::PixelFormat::Rgb24, icm::ColorProfile::Srgb(),
                                       icm::PixelFormat::Rgb24, 0, nullptr);
    const std::uint8_t in[3] = {150, 90, 40};
    std::uint8_t out[3] = {};
    // Converts a single pixel of three bytes.
    t->Apply(in, 3, out, 3, 1, 1);
    return qRgb(out[0], out[1], out[2]);
}

class IcmTransformTest : public icmtest::JobFixture
{
protected:
    // The base class comes first because it creates the job document. The settings are a
    // singleton, so they are copied whole before being changed and put back in TearDown.
    void SetUp() override
    {
        JobFixture::SetUp();
        m_Saved = ColorManagementSettings::Instance();
        ColorManagementSettings::Instance().m_Enabled = true;
        ColorManagementSettings::Instance().m_SoftProofing = false;
        ColorManagementSettings::Instance().m_Intent = 0;
        // A wide profile for the print target makes it visible when a job without a space falls
        // back on it.
        m_Printer = m_Dir.file("printer.icc");
        testsupport::WriteFileBytes(m_Printer,
                                    icmtest::ProfileBytes("Wide printer", &kWidePrimaries));
        GetPrintOptions()->m_Target = CPrintOptions::TargetPrinter;
        GetPrintOptions()->m_printer.SetIcmProfile(m_Printer);
        m_Canvas.fill(Qt::black);
    }
    void TearDown() override
    {
        ColorManagementSettings::Instance() = m_Saved;
        *GetPrintOptions() = m_SavedOptions;
    }

    IcmJob Job() { return {&m_Doc}; }
    QRgb Drawn() const { return m_Canvas.pixel(1, 1); }

    ColorManagementSettings m_Saved;
    // Copied when the fixture is constructed, before SetUp changes the target and the printer's
    // profile.
    CPrintOptions m_SavedOptions = *GetPrintOptions();
    std::string m_Printer;
    QImage m_Canvas{8, 8, QImage::Format_RGB32};
};

TEST_F(IcmTransformTest, DisplayDrawsBitmapsFromTheirSpace)
{
    const QRgb wide = WideOnSrgb();
    // Makes the cases below meaningful. They allow a distance of 6, and as 15 is more than twice
    // that, no pixel can pass both as wide and as unconverted.
    ASSERT_GT(Distance(wide, kColour), 15);
    // Kinds 1 and 2 are the job's pictures and follow its stored space. Black is the canvas's
    // fill, so it shows that a failed call drew nothing.
    const struct
    {
        const char* name;
        std::string stored;
        int kind;
        HRESULT result;
        QRgb expected;
    } cases[] = {
        {"sRGB pictures", Code(2), 0, S_OK, kColour},
        {"the job's pictures in a named space", Code(1), 2, S_OK, kColour},
        {"the job's embedded profile, second form",
         Code(-2) + icmtest::ProfileBytes("W", &kWidePrimaries), 1, S_OK, wide},
        {"a job without a space takes the print target's", Code(-1), 2, S_OK, wide},
        {"an unknown code fails", Code(0), 2, MakeHResult(0x80070903), qRgb(0, 0, 0)},
        {"another kind", Code(1), 3, E_INVALIDARG, qRgb(0, 0, 0)},
    };
    auto bitmap = Bitmap(kColour);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutIcm(c.stored);
        // The previous round's display is already destroyed, so nothing delays this release and
        // the new stored code is read.
        m_Cache.ReleaseDocumentSpaces(0);
        m_Canvas.fill(Qt::black);
        QPainter painter(&m_Canvas);
        IcmDisplay display(&painter, Job(), m_Cache);
        EXPECT_EQ(display.DrawBitmap(c.kind, bitmap.get(), Rect{0, 0, 8, 8}, nullptr), c.result);
        // Painting has to be finished before the canvas is read.
        painter.end();
        // The cache's sRGB is the named space (a gamma, not the standard's
        // curve): a few levels from the picture's own.
        EXPECT_LE(Distance(Drawn(), c.expected), 6);
    }
}

TEST_F(IcmTransformTest, ColourManagementOffDrawsPlainly)
{
    PutIcm(Code(-2) + icmtest::ProfileBytes("W", &kWidePrimaries));
    // The job still holds the wide profile, so the exact match below, without tolerance, shows
    // that no conversion took place.
    ColorManagementSettings::Instance().m_Enabled = false;
    QPainter painter(&m_Canvas);
    IcmDisplay display(&painter, Job(), m_Cache);
    auto bitmap = Bitmap(kColour);
    const Rect part{0, 0, 2, 2};
    ASSERT_EQ(display.DrawBitmap(2, bitmap.get(), Rect{0, 0, 8, 8}, &part), S_OK);
    painter.end();
    EXPECT_EQ(Drawn(), kColour);
}

TEST_F(IcmTransformTest, OnlyFittingDevicesAreDrawnOn)
{
    PutIcm(Code(1));
    auto bitmap = Bitmap(kColour);
    // A QPicture records paint commands and has no pixels of its own, so all three classes turn
    // its painter down.
    QPicture picture;
    QPainter recorder(&picture);
    IcmDisplay display(&recorder, Job(), m_Cache);
    EXPECT_FALSE(display.HasPainter());
    EXPECT_EQ(display.DrawBitmap(0, bitmap.get(), Rect{0, 0, 8, 8}, nullptr), E_FAIL);
    EXPECT_FALSE(IcmsRGB(&recorder, Job(), m_Cache).HasPainter());
    EXPECT_FALSE(IcmPrint(&recorder, Job(), m_Cache).HasPainter());
    // The picture's data is complete only once its painter has ended.
    recorder.end();
    // Recorded with nothing drawn, as a measure: equal sizes mean the refused DrawBitmap left no
    // command behind.
    QPicture empty;
    QPainter(&empty).end();
    EXPECT_EQ(picture.size(), empty.size());

    QPainter painter(&m_Canvas);
    EXPECT_TRUE(IcmPrint(&painter, Job(), m_Cache).HasPainter());
    EXPECT_TRUE(IcmsRGB(&painter, Job(), m_Cache).HasPainter());
    EXPECT_FALSE(IcmDisplay(nullptr, Job(), m_Cache).HasPainter());
}

TEST_F(IcmTransformTest, PainterIsLeftAsFoundAndReleasesWait)
{
    PutIcm(Code(-2) + icmtest::ProfileBytes("W", &kWidePrimaries));
    QPainter painter(&m_Canvas);
    // These differ from a new painter's opacity 1, source-over mode and identity transform, so a
    // reset to defaults would be caught as well as a state left changed.
    painter.setOpacity(0.5);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.translate(1, 2);
    const QTransform transform = painter.transform();
    {
        IcmDisplay display(&painter, Job(), m_Cache);
        auto bitmap = Bitmap(kColour);
        ASSERT_EQ(display.DrawBitmap(2, bitmap.get(), Rect{0, 0, 4, 4}, nullptr), S_OK);
        // The display is a living user of the cache, so the release is put off and runs when the
        // display is destroyed at the end of the block.
        EXPECT_FALSE(m_Cache.ReleaseAll());
        EXPECT_NE(m_Cache.EntryCount(), 0u);
    }
    EXPECT_EQ(m_Cache.EntryCount(), 0u);
    EXPECT_EQ(painter.opacity(), 0.5);
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_Plus);
    EXPECT_EQ(painter.transform(), transform);
}

TEST_F(IcmTransformTest, PrintingKnowsTheJobsSpaceIsThePrintTargets)
{
    // Replaces the wide profile under the path already set in the options. All profiles in this
    // test have the same primaries, so the descriptions make the difference.
    testsupport::WriteFileBytes(m_Printer, icmtest::ProfileBytes("sRGB printer"));
    // A named space matches when the printer's description begins with its name, but an embedded
    // profile must match the whole description, ignoring case: "SRGB PRINTER" fits "sRGB printer",
    // while "sRGB" does not.
    const struct
    {
        const char* name;
        std::string stored;
        bool same;
    } cases[] = {
        {"named space the description begins with", Code(1), true},
        {"another named space", Code(2), false},
        {"embedded profile of the same description",
         Code(-2) + icmtest::ProfileBytes("SRGB PRINTER"), true},
        {"embedded profile of another", Code(-2) + icmtest::ProfileBytes("sRGB"), false},
        {"no space", Code(-1), false},
    };
    QPainter painter(&m_Canvas);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutIcm(c.stored);
        IcmPrint print(&painter, Job(), m_Cache);
        // The answer is filed under -1, the job's selector, and is present even when it is false.
        EXPECT_EQ(print.SameSpaces().at(-1), c.same);
        // Only printing makes this comparison; a display on the same job reports nothing.
        EXPECT_TRUE(IcmDisplay(&painter, Job(), m_Cache).SameSpaces().empty());
    }
}

// An engine image drawing a bitmap object, asking the callback first.
class Drawer : public ComObject<mzrImage::IRenderWithIcm>
{
public:
    HRESULT DrawWithIcm(QPainter* painter, const mzrImage::FrameMapping&,
                        const mzrImage::TMzrFrame&, const mzrImage::FrameList&, std::int32_t,
                        mzrImage::IRenderIcmCallback* callback) override
    {
        called = true;
        withCallback = callback != nullptr;
        // With colour management off there is no callback, and the image simply draws itself.
        if (!callback)
            return S_OK;
        // The order matters: OnRenderIcm prepares the conversion for the object about to be drawn,
        // and IcmTransform then hands it out for a pixel format. Null stands for an object that is
        // not a bitmap.
        const HRESULT hr = callback->OnRenderIcm(painter, nullptr);
        transform = callback->IcmTransform(icm::PixelFormat::Rgb24);
        return hr;
    }
    bool called = false, withCallback = false;
    // Shared ownership keeps the transform for the test to look at after the draw has returned.
    std::shared_ptr<icm::ColorTransform> transform;
};

TEST_F(IcmTransformTest, ImagesDrawThroughTheCallback)
{
    PutIcm(Code(1));
    QPainter painter(&m_Canvas);
    IcmsRGB srgb(&painter, Job(), m_Cache);
    ComPtr<Drawer> drawer(new Drawer);
    const mzrImage::FrameMapping mapping;
    const mzrImage::TMzrFrame frame{};
    const mzrImage::FrameList visible;
    EXPECT_EQ(srgb.DrawImage(u"_Velmor_IcmTransform", drawer.get(), mapping, frame, visible, 0),
              S_OK);
    EXPECT_TRUE(drawer->withCallback);
    // Not a bitmap object: prepared as sRGB.
    EXPECT_TRUE(drawer->transform);

    auto bitmap = Bitmap(kColour);
    // The bitmap object does not offer the interface that Drawer implements, so it cannot be drawn
    // as an image.
    EXPECT_EQ(srgb.DrawImage(nullptr, bitmap.get(), mapping, frame, visible, 0), E_NOINTERFACE);
    // Outside a draw the callback has nothing to prepare.
    EXPECT_EQ(srgb.OnRenderIcm(&painter, nullptr), E_UNEXPECTED);

    ColorManagementSettings::Instance().m_Enabled = false;
    IcmsRGB plain(&painter, Job(), m_Cache);
    ComPtr<Drawer> second(new Drawer);
    // The image is still drawn and the call succeeds; only the callback is left out.
    EXPECT_EQ(plain.DrawImage(nullptr, second.get(), mapping, frame, visible, 0), S_OK);
    EXPECT_TRUE(second->called);
    EXPECT_FALSE(second->withCallback);
}

} // namespace

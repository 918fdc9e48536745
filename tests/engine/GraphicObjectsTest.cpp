/*
 * Checks the image objects that draw a bitmap or a vector graphic, and the helpers that make them.
 * The drawing tests set a graphic and a fit mode, call Draw and then look at the recorded
 * rectangle or at pixels. The later tests make image objects through the shared ClassRegistry and
 * provoke failures by swapping a class, forcing a method's result or removing the registration.
 * Whatever a test changes in that registry must be put back, since the tests after it use the same
 * one.
 */
#include "engine/DesignKinds.h"

#include "BitmapTestSupport.h"
#include "DesignTestSupport.h"
#include "engine/EngineClasses.h"
#include "engine/ImageStore.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

using namespace mzrImage;
using namespace designtest;
using namespace bitmaptest;

namespace {

// A graphic of 100 x 50 that notes where it was asked to draw and the clip
// it was drawn under.
class NotingGraphic : public ComObject<IVectorGraphic>
{
public:
    std::int32_t GetWidth() override { return 100; }
    std::int32_t GetHeight() override { return 50; }
    std::int32_t GetFormat() override { return FormatWmf; }
    HRESULT Copy(IVectorGraphic*) override { return E_NOTIMPL; }
    HRESULT Draw(QPainter* painter, const Rect& dest) override
    {
        // Records the call and paints nothing; the test reads the values after Draw returns.
        drawn = QRect(dest.left, dest.top, dest.Width(), dest.Height());
        // The clip has to be taken during the call, because the caller restores the painter's
        // state afterwards.
        clip = painter->clipBoundingRect().toRect();
        return S_OK;
    }
    HRESULT SaveToStream(IStream*, std::int32_t) override { return E_NOTIMPL; }
    HRESULT LoadFromStream(IStream*, std::int32_t) override { return E_NOTIMPL; }
    HRESULT GetBytes(std::vector<std::uint8_t>*) override { return E_NOTIMPL; }
    HRESULT LoadBytes(std::span<const std::uint8_t>) override { return E_NOTIMPL; }
    HRESULT LoadFile(const Bstr&) override { return E_NOTIMPL; }

    // Both stay null rectangles until Draw is called, so a graphic that was skipped fails the
    // comparison.
    QRect drawn, clip;
};

// Puts another class under a class id while it lives, then the engine's own.
class ClassSwap
{
public:
    // Registering under a class id that is already taken replaces the entry. The function passed
    // as own is kept and called at the end to build the engine's entry anew.
    ClassSwap(const CLSID& clsid, ClassFactory factory, ClassInfo (*own)()) : m_Own(own)
    {
        ClassRegistry::Instance().Register(ClassInfo{clsid, "", "stand-in", {}, factory});
    }
    // Restoring in the destructor also covers a test body that leaves its block early.
    ~ClassSwap() { ClassRegistry::Instance().Register(m_Own()); }

private:
    ClassInfo (*m_Own)();
};

// Answers the render interface but not IImage.
class RenderOnly : public ComObject<IMetafileRender>
{
public:
    ComPtr<IVectorGraphic> GetContent() override { return nullptr; }
    HRESULT SetContent(IVectorGraphic*) override { return S_OK; }
    HRESULT Draw(QPainter*, const Rect&) override { return S_OK; }
};

} // namespace

TEST(MetafileRenderTest, DrawPlacesTheGraphicByTheFitModeAndClipsToTheFrame)
{
    const struct
    {
        std::int32_t mode;
        QRect drawn;
    } cases[] = {
        {IImage::FitInside, QRect(10, 70, 200, 100)},
        {IImage::FitFill, QRect(-90, 20, 400, 200)},
        {IImage::FitStretch, QRect(10, 20, 200, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto render = CreateObject<IMetafileRender>(CLSID_MetafileRender);
        // The pointer keeps the concrete type so that drawn and clip can be read after the render
        // object has used the graphic through its interface.
        ComPtr<NotingGraphic> graphic(new NotingGraphic);
        ASSERT_EQ(render->SetContent(graphic.get()), S_OK);
        ASSERT_EQ(render.as<IImage>()->SetFitMode(c.mode), S_OK);
        QImage canvas(300, 300, QImage::Format_RGB32);
        QPainter painter(&canvas);
        ASSERT_EQ(render->Draw(&painter, Rect{10, 20, 210, 220}), S_OK);
        EXPECT_EQ(graphic->drawn, c.drawn);
        // The clip is the target in every mode. It matters for Fill, where the graphic reaches 100
        // pixels past the frame on the left and on the right.
        EXPECT_EQ(graphic->clip, QRect(10, 20, 200, 200));
        EXPECT_FALSE(painter.hasClipping()); // the painter is left as it was
    }
}

TEST(MetafileRenderTest, DrawsARealGraphicAndRefusesWhatItCannotDraw)
{
    auto render = CreateObject<IMetafileRender>(CLSID_MetafileRender);
    QImage canvas(40, 40, QImage::Format_RGB32);
    QPainter painter(&canvas);
    // No content has been set yet, so Draw has nothing to place and raises an error that names the
    // render interface.
    ExpectError(E_UNEXPECTED, IMetafileRender::iid, [&] {
        render->Draw(&painter, Rect{0, 0, 40, 40});
    });
    auto graphic = CreateObject<IVectorGraphic>(CLSID_VectorGraphic);
    ASSERT_EQ(graphic->LoadBytes(SmallWmf(20, 10)), S_OK);
    render->SetContent(graphic.get());
    EXPECT_EQ(render->GetContent().get(), graphic.get());
    ExpectError(E_POINTER, IMetafileRender::iid, [&] { render->Draw(nullptr, Rect{0, 0, 4, 4}); });
    // The width is 5 - 5 = 0. An empty target counts as success, where missing content or a null
    // painter is an error.
    EXPECT_EQ(render->Draw(&painter, Rect{5, 5, 5, 9}), S_OK); // nothing to fill

    // The graphic's white rectangle, in the middle band when fitted inside,
    // over everything when stretched.
    for (std::int32_t mode : {IImage::FitInside, IImage::FitStretch}) {
        // Blue marks the pixels that Draw did not touch, and refilling keeps the first mode's
        // white out of the second check.
        canvas.fill(Qt::blue);
        render.as<IImage>()->SetFitMode(mode);
        EXPECT_EQ(render->Draw(&painter, Rect{0, 0, 40, 40}), S_OK);
        EXPECT_EQ(canvas.pixel(20, 20), qRgb(255, 255, 255)) << mode;
        // Fitted inside, 20 x 10 becomes 40 x 20 and covers rows 10 to 29, so row 4 stays blue.
        // Stretched, the graphic covers row 4 too.
        EXPECT_EQ(canvas.pixel(20, 4),
                  mode == IImage::FitInside ? qRgb(0, 0, 255) : qRgb(255, 255, 255))
            << mode;
    }
}

// Before a graphic's image object goes to a template the program sets its fit
// mode to 0: the holder places it. That call succeeds and changes nothing;
// other modes out of range are still refused.
TEST(GraphicImageObjectsTest, FitModeZeroIsAcceptedAndChangesNothing)
{
    for (const CLSID& clsid : {CLSID_BitmapRender, CLSID_MetafileRender}) {
        auto image = CreateObject<IImage>(clsid);
        // A known mode is set first so that a later change by one of the refused or ignored calls
        // would show.
        ASSERT_EQ(image->SetFitMode(IImage::FitStretch), S_OK);
        // S_FALSE is a success code, so a caller that tests for failure goes on; it tells that
        // nothing was changed.
        EXPECT_EQ(image->SetFitMode(0), S_FALSE);
        EXPECT_EQ(image->GetFitMode(), IImage::FitStretch);
        ExpectError(E_INVALIDARG, IImage::iid, [&] { image->SetFitMode(4); });
        ExpectError(E_INVALIDARG, IImage::iid, [&] { image->SetFitMode(-1); });
        EXPECT_EQ(image->GetFitMode(), IImage::FitStretch);
    }
    // Other kinds keep refusing it.
    ExpectError(E_INVALIDARG, IImage::iid,
                [&] { CreateObject<IImage>(CLSID_ImageHole)->SetFitMode(0); });
}

TEST(GraphicImageObjectsTest, MadeOverTheBitmapOrTheGraphic)
{
    auto bitmap = MakeBitmap(Pattern(4, 3));
    const auto fromBitmap = MakeBitmapImageObject(bitmap.get());
    ASSERT_TRUE(fromBitmap);
    // Comparing the pointers shows that the image object holds the very bitmap it was given and
    // not a copy.
    EXPECT_EQ(fromBitmap.as<IBitmapRender>()->GetBitmap().get(), bitmap.get());

    auto graphic = CreateObject<IVectorGraphic>(CLSID_VectorGraphic);
    ASSERT_EQ(graphic->LoadBytes(SmallWmf(20, 10)), S_OK);
    const auto fromGraphic = MakeMetafileImageObject(graphic.get());
    ASSERT_TRUE(fromGraphic);
    EXPECT_EQ(fromGraphic.as<IMetafileRender>()->GetContent().get(), graphic.get());
    // It is a design object kind, kept by the store with the file's bytes.
    const auto back = ReadStoreEntry(WriteStoreEntry(fromGraphic.get()));
    EXPECT_TRUE(SameTree(back, fromGraphic));
    // SameTree compares the objects; this line checks in addition that the metafile bytes come
    // back unaltered.
    EXPECT_EQ(GraphicBytes(back.as<IMetafileRender>()->GetContent()), SmallWmf(20, 10));
}

TEST(GraphicImageObjectsTest, FailuresToMakeOrHandOverRaiseAndAMissingImageInterfaceGivesNone)
{
    auto bitmap = MakeBitmap(Pattern(4, 3));
    auto graphic = CreateObject<IVectorGraphic>(CLSID_VectorGraphic);
    {
        // An object without the render interface: no object.
        ClassSwap swap(
            CLSID_BitmapRender, [] { return ComPtr<IUnknown>(NewLeaf().get()); },
            &BitmapRenderClass);
        ExpectError(E_POINTER, GUID_NULL, [&] { MakeBitmapImageObject(bitmap.get()); });
    }
    {
        // This object takes the graphic without complaint but has no IImage to return, so the
        // helper gives back an empty pointer instead of raising.
        ClassSwap swap(
            CLSID_MetafileRender,
            [] { return ComPtr<IUnknown>(static_cast<IMetafileRender*>(new RenderOnly)); },
            &MetafileRenderClass);
        EXPECT_FALSE(MakeMetafileImageObject(graphic.get()));
    }
    {
        // While this object lives SetBitmap answers with the given code. The helper must pass that
        // code on together with the interface that failed, not return a half-made object.
        ForcedResult refuse(IBitmapRender::iid, IBitmapRender::MethodSetBitmap, E_OUTOFMEMORY);
        ExpectError(E_OUTOFMEMORY, IBitmapRender::iid,
                    [&] { MakeBitmapImageObject(bitmap.get()); });
    }
    {
        ForcedResult refuse(IMetafileRender::iid, IMetafileRender::MethodSetContent, E_FAIL);
        ExpectError(E_FAIL, IMetafileRender::iid, [&] { MakeMetafileImageObject(graphic.get()); });
    }
    // This removes the class for the whole process, and no guard object restores it. The Register
    // call below has to run before another test needs the class, and the last line proves it is
    // back.
    ClassRegistry::Instance().Unregister(CLSID_MetafileRender);
    ExpectError(REGDB_E_CLASSNOTREG, IUnknown::iid,
                [&] { MakeMetafileImageObject(graphic.get()); });
    ClassRegistry::Instance().Register(MetafileRenderClass());
    EXPECT_TRUE(MakeMetafileImageObject(graphic.get()));
}

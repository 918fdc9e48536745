// The designer canvas on its own: a failing write during a keyboard step
// leaves the canvas ready for the next step, the page drawn without a
// composite is the margin colour alone, and a page the display transform
// cannot draw is drawn without it and told.
#include "Velmor/designer/ui/DesignCanvas.h"

#include "ColourManagedDrawing.h"
#include "EngineBitmaps.h"
#include "TestSupport.h"
#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/render/IcmTransform.h"
#include "Velmor/render/PageFill.h"
#include "engine/DesignKinds.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace mzrImage;

namespace {

class RefusingOwner : public CImageCompositeCtrlUser
{
public:
    void AdjustFrame(TMzrFrame&, int) override
    {
        if (refuse)
            throw std::runtime_error("refused");
    }
    void OnContentChanged() override { ++changes; }
    bool refuse = true;
    int changes = 0;
};

TEST(DesignCanvas, FailedStepLeavesTheCanvasReady)
{
    GetDesignerSettings() = DesignerSettings();
    ComPtr<ICompositeDocument> page = CreateObject<ICompositeDocument>(CLSID_Composite);
    ASSERT_EQ(page.as<IImage>()->SetSize(FrameSize(UnitInch, 4, 3)), S_OK);
    ComPtr<IImage> fill = CreateObject<IImage>(CLSID_Fill);
    const TMzrFrame frame(UnitInch, 2, 1.5, 1, 1);
    ASSERT_EQ(page->AddItem(Variant(), Bstr(), &frame, nullptr, fill.get()), S_OK);

    RefusingOwner owner;
    CImageCompositeCtrl canvas(&owner);
    canvas.resize(400, 300);
    canvas.SetComposite(page.get());
    canvas.SelectItem(fill.get());
    ASSERT_EQ(canvas.GetSelection().GetSize(), 1u);

    EXPECT_THROW(canvas.NudgeSelection(1, 0, false), std::runtime_error);
    EXPECT_FALSE(canvas.IsBusy());
    EXPECT_EQ(page->GetItemFrame(Variant::FromI4(0)), frame);

    // The next step writes and is heard as a change of the page.
    owner.refuse = false;
    canvas.NudgeSelection(1, 0, false);
    EXPECT_NEAR(page->GetItemFrame(Variant::FromI4(0)).cx, 2.1, 1e-9);
    EXPECT_EQ(owner.changes, 1);
    // Growing that would leave no width is refused for the object.
    canvas.NudgeSelection(-20, 0, true);
    EXPECT_NEAR(page->GetItemFrame(Variant::FromI4(0)).width, 1, 1e-9);
}

TEST(DesignCanvas, WithoutACompositeOnlyTheMarginColourShows)
{
    RefusingOwner owner;
    CImageCompositeCtrl canvas(&owner);
    canvas.resize(200, 150);
    const QImage picture = canvas.RenderPicture();
    const Rect& page = canvas.GetPageRect();
    EXPECT_EQ(picture.pixel(page.left + page.Width() / 2, page.top + page.Height() / 2),
              qRgb(194, 194, 194));
}

TEST(DesignCanvas, APageTheDisplayTransformCannotDrawIsDrawnPlainAndTold)
{
    // Soft proofing on a printer profile that is gone: the transform fails.
    testsupport::TempDir dir;
    testsupport::ColourManagementScope colour;
    ColorManagementSettings::Instance().m_SoftProofing = true;
    GetPrintOptions()->m_Target = CPrintOptions::TargetPrinter;
    GetPrintOptions()->m_printer.SetIcmProfile(dir.file("gone.icc"));
    IcmManager::FlushCache();
    ForgetReportedIcmFailures();

    GetDesignerSettings() = DesignerSettings();
    ComPtr<ICompositeDocument> page = CreateObject<ICompositeDocument>(CLSID_Composite);
    ASSERT_EQ(page.as<IImage>()->SetSize(FrameSize(UnitInch, 4, 3)), S_OK);
    QImage red(20, 20, QImage::Format_RGB888);
    red.fill(QColor(255, 0, 0));
    const auto picture = CreatePageRenderer(testsupport::BitmapOf(red).get(), nullptr, nullptr, {});
    const TMzrFrame left(UnitInch, 1, 1.5, 2, 3);
    ASSERT_EQ(page->AddItem(Variant(), Bstr(), &left, nullptr, picture.as<IImage>().get()), S_OK);

    RefusingOwner owner;
    CImageCompositeCtrl canvas(&owner);
    canvas.resize(400, 300);
    canvas.SetComposite(page.get());
    ui::ModalHook hook;
    const QImage drawn = canvas.RenderPicture();
    QCoreApplication::processEvents();
    const Rect& r = canvas.GetPageRect();
    testsupport::ExpectPureRed(drawn.pixel(r.left + r.Width() / 4, r.top + r.Height() / 2));
    EXPECT_EQ(drawn.pixel(r.left + 3 * r.Width() / 4, r.top + r.Height() / 2), qRgb(255, 255, 255));
    EXPECT_EQ(hook.MessageBoxes().size(), 1u);
}

} // namespace

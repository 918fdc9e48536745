// The designer's numeric tool bar and options sheet on a page of their own:
// units switched between inches and millimetres, nudges typed and clamped,
// and the grid page's automatic boxes.
#include "Velmor/designer/ui/DesignToolsBar.h"

#include "Velmor/designer/DesignSizes.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/designer/ParseItemArray.h"
#include "Velmor/designer/ui/DesignOptionsDlg.h"
#include "engine/DesignKinds.h"
#include "engine/EngineObject.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace mzrImage;

namespace {

// Puts one fill on a 10 by 0.05 inch page and drives the bar only through the notifications the
// template fires, so no canvas is needed. Tests fire a selection, read or type into the bar's
// fields, then check the page's item frames and the designer settings.
class ToolsBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are one global object that the bar both reads and writes, so each test
        // starts from the defaults and TearDown puts them back for whatever runs next.
        GetDesignerSettings() = DesignerSettings();
        m_Design.reset(CreateNewDesign(DesignGroup));
        ASSERT_TRUE(m_Design);
        m_Page = m_Design->GetComposite(true);
        ASSERT_EQ(m_Page.as<IImage>()->SetSize(FrameSize(UnitInch, 10, 0.05)), S_OK);
        m_Object = CreateObject<IImage>(CLSID_Fill);
        // Unit, centre x and y, width, height, rotation. The bar shows the left edge instead of
        // the centre, so this object's horizontal offset reads 2 - 1/2 = 1.5.
        const TMzrFrame frame(UnitInch, 2, 0.025, 1, 0.05, 0.5);
        ASSERT_EQ(m_Page->AddItem(Variant(), Bstr(), &frame, nullptr, m_Object.get()), S_OK);
        m_Bar.SetDesign(m_Design.get());
        // Fired after SetDesign, once the bar is attached to the template that sends it.
        m_Design->Fire(ImageCtlSet(m_Page.get()));
    }
    void TearDown() override
    {
        // Detaches the bar while the template is still alive; the members are destroyed only after
        // this returns.
        m_Bar.SetDesign(nullptr);
        GetDesignerSettings() = DesignerSettings();
    }
    // Selects the page's object (or the page) as the canvas reports it.
    void Select(bool page) { m_Design->Fire(ImageCtlSelectionChange(&Selection(page ? 0 : 1))); }
    // The page's item `index` (0 the page) as the canvas's selection.
    ParseItemArray& Selection(int index)
    {
        // Covers the whole page: centre (5, 0.025), size 10 by 0.05. Fitted to 1000 by 5 pixels it
        // gives 100 pixels an inch both ways, so the page's shape is kept.
        const TMzrFrame unit(UnitInch, 5, 0.025, 10, 0.05);
        FrameMapping mapping(Rect{0, 0, 1000, 5});
        mapping.FitFrame(unit, Rect{0, 0, 1000, 5});
        m_Items = CreateObject<IPageItem>(CLSID_PageItem);
        FrameList visible;
        EXPECT_EQ(m_Page.as<IImage>()->Parse(m_Items.get(), nullptr, &mapping, unit, &visible, 0),
                  S_OK);
        // The notification carries only the address of the selection, so the list is a member and
        // outlives the call. A second call refills the same list, so an earlier reference then
        // shows the newer item.
        m_Selection = ParseItemArray();
        // Index 0 here is the page and objects start at 1, while GetItemFrame counts objects from
        // 0: Selection(2) is the object GetItemFrame reads at 1.
        m_Selection.Add(m_Items->GetItem(Variant::FromI4(index)).get());
        return m_Selection;
    }

    // Types the sizes, presses Enter and expects the one message.
    void ExpectRefused(const char* width, const char* height, const char* message)
    {
        SCOPED_TRACE(std::string(width) + " x " + height);
        // Has to exist before Enter is pressed, as it answers the message box that would otherwise
        // wait for a user.
        ui::ModalHook hook;
        m_Bar.WidthEdit()->setText(width);
        m_Bar.HeightEdit()->setText(height);
        QTest::keyClick(m_Bar.WidthEdit(), Qt::Key_Return);
        // A failed ASSERT leaves this helper but not the calling test, so a caller's loop goes on
        // to its next case.
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, message);
    }

    struct Deleter
    {
        void operator()(CDesignTemplate* d) const { delete d; }
    };
    std::unique_ptr<CDesignTemplate, Deleter> m_Design;
    ComPtr<ICompositeDocument> m_Page;
    ComPtr<IImage> m_Object;
    ComPtr<IPageItem> m_Items;
    ParseItemArray m_Selection;
    CDesignToolsDlg m_Bar;
};

TEST_F(ToolsBar, ShowsTheObjectAndConvertsUnitsWithoutApplying)
{
    // A nudge larger than the page's height shows the height.
    EXPECT_EQ(m_Bar.NudgeY()->text(), "0.05");
    Select(false);
    // Inches are shown with two decimals and millimetres with one: 1.50 becomes 38.1 and 1.00
    // becomes 25.4.
    EXPECT_EQ(m_Bar.OffsetX()->text(), "1.50");
    EXPECT_EQ(m_Bar.WidthEdit()->text(), "1.00");
    // The rotation is stored as a fraction of a turn, so 0.5 is a half turn, shown as -180
    // degrees.
    EXPECT_EQ(m_Bar.AngleEdit()->value(), -180);
    EXPECT_FALSE(m_Bar.ApplyButton()->isEnabled());
    m_Bar.UnitsList()->setCurrentIndex(m_Bar.UnitsList()->findText("mm"));
    EXPECT_EQ(m_Bar.OffsetX()->text(), "38.1");
    EXPECT_EQ(m_Bar.WidthEdit()->text(), "25.4");
    EXPECT_EQ(m_Bar.NudgeX()->text(), "2.5");
    EXPECT_FALSE(m_Bar.IsChanged());
    EXPECT_DOUBLE_EQ(GetDesignerSettings().nudgeAbsoluteY, 0.1); // kept until typed
    // Choosing a unit rewrites only the text in the bar; the object's own frame stays in inches
    // until Enter.
    EXPECT_EQ(m_Page->GetItemFrame(Variant::FromI4(0)).unit, UnitInch);

    // A typed nudge keeps its size, in the unit shown.
    m_Bar.NudgeX()->selectAll();
    QTest::keyClicks(m_Bar.NudgeX(), "-3");
    // The sign is dropped: "-3" is stored as 3.
    EXPECT_DOUBLE_EQ(GetDesignerSettings().nudgeAbsoluteX, 3);
    EXPECT_EQ(GetDesignerSettings().nudgeAbsoluteUnits, 1);

    // Enter applies what is shown.
    QTest::keyClicks(m_Bar.WidthEdit(), "0");
    // The typed 0 turns "25.4" into "25.40". The value is the same, yet the edit counts as a
    // change and enables Apply.
    EXPECT_TRUE(m_Bar.ApplyButton()->isEnabled());
    QTest::keyClick(m_Bar.WidthEdit(), Qt::Key_Return);
    const TMzrFrame applied = m_Page->GetItemFrame(Variant::FromI4(0));
    EXPECT_EQ(applied.unit, UnitMillimetre);
    EXPECT_NEAR(applied.width, 25.4, 1e-9);
    // The centre is rebuilt from the fields: left edge 38.1 plus half of the width 25.4 gives
    // 50.8.
    EXPECT_NEAR(applied.cx, 38.1 + 12.7, 1e-9);
    EXPECT_NEAR(applied.rotation, 0.5, 1e-6);
}

TEST_F(ToolsBar, AnObjectTheBarCannotReadIsNotGivenTheFrameShownBefore)
{
    const ComPtr<IImage> second = CreateObject<IImage>(CLSID_Fill);
    const TMzrFrame frame(UnitInch, 7, 0.025, 2, 0.05);
    ASSERT_EQ(m_Page->AddItem(Variant(), Bstr(), &frame, nullptr, second.get()), S_OK);
    Select(false);
    EXPECT_EQ(m_Bar.WidthEdit()->text(), "1.00");
    // Built before the failure is forced, so that only the bar's own reading of the frame runs
    // into it.
    ParseItemArray& selection = Selection(2);
    {
        // The failure ends with this block. The Enter and the click below meet a working page, so
        // only the emptied fields keep the first object's 1.00 inch width from being written to
        // the second.
        ForcedResult failing(ICompositeDocument::iid, ICompositeDocument::MethodGetItemFrame,
                             E_FAIL);
        m_Design->Fire(ImageCtlSelectionChange(&selection));
    }
    EXPECT_TRUE(m_Bar.WidthEdit()->text().isEmpty());
    ui::ModalHook hook;
    QTest::keyClick(m_Bar.WidthEdit(), Qt::Key_Return);
    m_Bar.ApplyButton()->click();
    EXPECT_EQ(m_Page->GetItemFrame(Variant::FromI4(1)), frame);
}

TEST_F(ToolsBar, ThePageShowsItsSizeOnly)
{
    Select(true);
    EXPECT_EQ(m_Bar.GetMode(), CDesignToolsDlg::ShowPage);
    EXPECT_EQ(m_Bar.UnitsList()->count(), 2); // inch and mm
    EXPECT_TRUE(m_Bar.OffsetX()->text().isEmpty());
    EXPECT_FALSE(m_Bar.OffsetX()->isEnabled());
    EXPECT_FALSE(m_Bar.AngleEdit()->isEnabled());
    EXPECT_EQ(m_Bar.WidthEdit()->text(), "10.00");
    EXPECT_TRUE(m_Bar.WidthEdit()->isEnabled());
    // An empty selection differs from selecting the page: the unit list is disabled as well,
    // though the nudges still show their values.
    ParseItemArray none;
    m_Design->Fire(ImageCtlSelectionChange(&none));
    EXPECT_EQ(m_Bar.GetMode(), CDesignToolsDlg::ShowNothing);
    EXPECT_FALSE(m_Bar.UnitsList()->isEnabled());
    EXPECT_FALSE(m_Bar.NudgeX()->text().isEmpty());
}

TEST_F(ToolsBar, APageSideOfZeroOrLessIsRefusedWithAMessage)
{
    Select(true);
    // "nan" and "inf" need refusing on their own: a comparison with NaN is false, so a test for
    // zero or less lets it through, and infinity is greater than zero.
    const struct
    {
        const char* width;
        const char* height;
    } cases[] = {{"0", "8"}, {"10", "0"}, {"-2", "8"}, {"wide", "8"}, {"nan", "8"}, {"inf", "8"}};
    for (const auto& c : cases) {
        ExpectRefused(c.width, c.height,
                      "The page's width and height must be numbers greater than zero.");
        EXPECT_EQ(m_Page.as<IImage>()->GetSize(), FrameSize(UnitInch, 10, 0.05));
    }
    // A size with an area is taken (and, the design being new, kept as the
    // kind's default, put back here).
    const DesignSize kept = GetDesignSize(DesignGroup);
    ui::ModalHook hook;
    m_Bar.WidthEdit()->setText("7");
    m_Bar.HeightEdit()->setText("5");
    QTest::keyClick(m_Bar.WidthEdit(), Qt::Key_Return);
    EXPECT_TRUE(hook.MessageBoxes().empty());
    EXPECT_EQ(m_Page.as<IImage>()->GetSize(), FrameSize(UnitInch, 7, 5));
    // Reached even when a check above fails, since an EXPECT does not return from the test.
    SetDesignSize(DesignGroup, kept);
}

// An object's size without an area is refused as the page's is: the object
// would vanish.
TEST_F(ToolsBar, AnObjectSideOfZeroOrLessIsRefusedWithAMessage)
{
    Select(false);
    const Variant first = Variant::FromI4(0);
    const TMzrFrame before = m_Page->GetItemFrame(first);
    // The last three cases begin with a valid number. Reading only that beginning would take
    // "12abc" as 12 and "1,5" as 1, so the whole text has to be a number.
    const struct
    {
        const char* width;
        const char* height;
    } cases[] = {{"0", "0.05"},     {"1", "0"},       {"-1", "0.05"},  {"1", "-0.5"},
                 {"", "0.05"},      {"wide", "0.05"}, {"nan", "0.05"}, {"1", "inf"},
                 {"12abc", "0.05"}, {"1,5", "0.05"},  {"1", "1-2"}};
    for (const auto& c : cases) {
        ExpectRefused(c.width, c.height,
                      "The object's width and height must be numbers greater than zero.");
        const TMzrFrame after = m_Page->GetItemFrame(first);
        EXPECT_EQ(after.width, before.width);
        EXPECT_EQ(after.height, before.height);
        EXPECT_EQ(m_Page->GetCount(), 1);
    }
    // An offset that does not read whole as a number does not move it.
    for (const char* offset : {"1-2", "3abc", "wide"}) {
        SCOPED_TRACE(offset);
        ui::ModalHook hook;
        // Both sizes are valid, which leaves the offset as the one reason to refuse. The width
        // must stay as it was too: nothing is applied in part.
        m_Bar.WidthEdit()->setText("0.5");
        m_Bar.HeightEdit()->setText("0.04");
        m_Bar.OffsetX()->setText(offset);
        QTest::keyClick(m_Bar.WidthEdit(), Qt::Key_Return);
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "The object's offsets must be numbers.");
        EXPECT_EQ(m_Page->GetItemFrame(first).cx, before.cx);
        EXPECT_EQ(m_Page->GetItemFrame(first).width, before.width);
    }
    // A size with an area is taken.
    ui::ModalHook hook;
    // Blanks around a number are accepted.
    m_Bar.OffsetX()->setText(" 1.5 ");
    m_Bar.WidthEdit()->setText("0.5");
    m_Bar.HeightEdit()->setText("0.04");
    QTest::keyClick(m_Bar.WidthEdit(), Qt::Key_Return);
    EXPECT_TRUE(hook.MessageBoxes().empty());
    EXPECT_NEAR(m_Page->GetItemFrame(first).width, 0.5, 1e-9);
    EXPECT_NEAR(m_Page->GetItemFrame(first).height, 0.04, 1e-9);
    // Left edge 1.5 plus half of the new width 0.5: the centre moves to 1.75 while the left edge
    // stays.
    EXPECT_NEAR(m_Page->GetItemFrame(first).cx, 1.5 + 0.25, 1e-9);
}

TEST(DesignOptions, AutomaticSpacingGreysItsGroupAndOkStores)
{
    GetDesignerSettings() = DesignerSettings();
    CDesignOptionsDlg dialog;
    CDesignOptionsGridPpg& page = *dialog.GridPage();
    EXPECT_FALSE(page.Layouts().spacing->isEnabled());
    page.Layouts().automatic->setChecked(false);
    EXPECT_TRUE(page.Layouts().spacing->isEnabled());
    EXPECT_TRUE(page.Layouts().subdivisions->isEnabled());
    // Each group has an automatic box of its own, so clearing the one for layouts leaves the
    // designs' spacing greyed.
    EXPECT_FALSE(page.Designs().spacing->isEnabled());
    page.Layouts().spacing->setText("0.5");
    page.Layouts().units->setCurrentIndex(1);

    // This field is greyed, yet its text is still checked. Its bad value also holds back the valid
    // layout changes, so the settings are stored together or not at all.
    page.Designs().spacing->setText("wide");
    dialog.accept(); // not a number: stays open, nothing stored
    EXPECT_TRUE(GetDesignerSettings().gridAbsoluteAuto);
    page.Designs().spacing->setText("2");
    dialog.accept();
    EXPECT_FALSE(GetDesignerSettings().gridAbsoluteAuto);
    EXPECT_FLOAT_EQ(GetDesignerSettings().gridAbsoluteSpacing, 0.5f);
    EXPECT_EQ(GetDesignerSettings().gridAbsoluteUnits, 1);
    GetDesignerSettings() = DesignerSettings();
}

} // namespace

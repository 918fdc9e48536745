/*
 * Drives the page contexts made by CreatePageContext against a fake printer system, and checks
 * which orientation, paper and size they settle on for a sheet. A test fills the shared options
 * and the fake system, makes and opens a context, calls PreparePage with a sheet size in inches,
 * and reads the outcome from GetSettings, GetRotation and GetLastError. Options and fake papers
 * are set before the context is made. The custom sizer tests also call SetSheetLayout ahead of
 * PreparePage.
 */
#include "Velmor/print/PgContext.h"
#include "Velmor/print/PrinterResources.h"
#include "platform/ui/ModalQuestion.h"
#include "FakePrinter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace fakeprinter;

class PgContextTest : public ::testing::Test
{
protected:
    // Writes its two arguments into the shared options, then makes and opens the context. Other
    // option fields must be set before the call, and whatever a test sets stays for its next Make.
    // A failed Open is recorded but still returns the context.
    std::unique_ptr<CPgContext> Make(int pickBestSize, const std::string& printer = "Studio")
    {
        options.m_printer = CPrinterChoice(printer);
        options.m_PickBestSize = pickBestSize;
        auto context = CreatePageContext(options);
        EXPECT_TRUE(context->Open());
        return context;
    }

    // The scope is given the system, so the system must be declared first: members are built in
    // this order and destroyed in reverse, which ends the scope while the system still exists.
    FakeSystem system;
    PrinterSystemScope scope{system};
    PageContextOptions options;
};

TEST_F(PgContextTest, KindFollowsPickBestSize)
{
    // 1 and 2 have a context of their own; 0, the unused 3 and the negative -1 all fall back to
    // the default one. The three casts are checked for every kind, so a context that passed for
    // two of them would fail.
    for (int kind : {0, 1, 2, 3, -1}) {
        options.m_PickBestSize = kind;
        auto context = CreatePageContext(options);
        const bool picker = dynamic_cast<CPaperPickerPgContext*>(context.get()) != nullptr;
        const bool sizer = dynamic_cast<CCustomSizerPgContext*>(context.get()) != nullptr;
        const bool standard = dynamic_cast<CDefaultPgContext*>(context.get()) != nullptr;
        EXPECT_EQ(picker, kind == 1) << kind;
        EXPECT_EQ(sizer, kind == 2) << kind;
        EXPECT_EQ(standard, kind != 1 && kind != 2) << kind;
    }
}

// No printer chosen, or one that is gone: "Cannot open printer" and the
// reason kept for the run's report.
TEST_F(PgContextTest, OpenFailureSaysCannotOpenPrinter)
{
    for (const char* name : {"", "Gone"}) {
        ui::ModalHook hook;
        options.m_printer = CPrinterChoice(name);
        auto context = CreatePageContext(options);
        EXPECT_FALSE(context->Open());
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Cannot open printer");
        EXPECT_EQ(context->GetLastError(), HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME));
        // Preparing a page after the failed Open must give null rather than a device.
        EXPECT_EQ(context->PreparePage(8, 10, 1, false, 0), nullptr);
    }
}

TEST_F(PgContextTest, OpenTakesDefaultsWhenTheChoiceHasNone)
{
    auto context = Make(0);
    EXPECT_EQ(system.opened.m_DeviceName, "Studio");
    EXPECT_TRUE(system.opened.Has(PrinterSettings::Orientation));
}

TEST_F(PgContextTest, DefaultContextTurnsToTheSheetsShape)
{
    options.m_PrintDPI = 600;
    auto context = Make(0);
    // 10 x 8 is wider than high, so landscape; the 8 x 10 sheet below then brings the same context
    // back to portrait. The shape is judged anew at every PreparePage, not once at Open.
    ASSERT_NE(context->PreparePage(10, 8, 2, false, 0), nullptr);
    EXPECT_EQ(context->GetSettings().m_Orientation, PrinterSettings::Landscape);
    EXPECT_EQ(context->GetSettings().m_Copies, 2);
    EXPECT_TRUE(context->GetSettings().Has(PrinterSettings::Copies));
    EXPECT_EQ(context->GetSettings().m_PrintQuality, 600);
    EXPECT_EQ(context->GetRotation(), 0.0f);
    ASSERT_NE(context->PreparePage(8, 10, 1, false, 0), nullptr);
    EXPECT_EQ(context->GetSettings().m_Orientation, PrinterSettings::Portrait);
    // The settings alone could change without effect, so the device's own metrics are asked too:
    // it must now be higher than wide.
    const PrinterMetrics m = context->GetDevice()->Metrics();
    EXPECT_LT(m.m_PhysicalWidth, m.m_PhysicalHeight);
}

// An image-file printer set to portrait: a landscape sheet comes out turned,
// to be turned back after its file is written; a portrait one does not.
TEST_F(PgContextTest, ImageFilePrinterAsksForTheTurnBack)
{
    auto context = Make(0, "Kiosk");
    EXPECT_EQ(context->GetWantedOrientation(), PrinterSettings::Portrait);
    ASSERT_NE(context->PreparePage(7, 5, 1, false, 0), nullptr);
    EXPECT_EQ(context->GetSettings().m_Orientation, PrinterSettings::Landscape);
    EXPECT_EQ(context->GetRotation(), 0.75f);
    // The same context again: the turn noted for the 7 x 5 sheet must not stick to the next,
    // upright one.
    ASSERT_NE(context->PreparePage(5, 7, 1, false, 0), nullptr);
    EXPECT_EQ(context->GetRotation(), 0.0f);
    // Not an image-file printer: never.
    auto studio = Make(0, "Studio");
    ASSERT_NE(studio->PreparePage(7, 5, 1, false, 0), nullptr);
    EXPECT_EQ(studio->GetRotation(), 0.0f);
}

TEST_F(PgContextTest, RefusedSettingsGiveNoDevice)
{
    auto context = Make(0);
    // Refusal is switched on after Make, so that Open succeeds and PreparePage is the call that
    // fails.
    static_cast<FakeDevice*>(context->GetDevice())->refuse = true;
    EXPECT_EQ(context->PreparePage(8, 10, 1, false, 0), nullptr);
    EXPECT_EQ(context->GetLastError(), HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_STATE));
}

TEST_F(PgContextTest, PaperPickerChoosesTheBestPaper)
{
    // Areas decide when no paper is large enough: 8.27 x 11.69 is about 96.7 square inches against
    // 93.5 for 8.5 x 11, so the 14 x 9 sheet gets code 9. Of these three only code 300 counts as a
    // custom paper.
    const std::vector<PrinterPaper> usual = {Paper(1, 8.5, 11), Paper(9, 8.27f, 11.69f),
                                             Paper(300, 5, 7)};
    struct Case
    {
        const char* name;
        std::vector<PrinterPaper> papers;
        float a, b;
        bool customOnly;
        std::int16_t code; // 0: none
        // 1 is upright and 2 turned; 0 goes with code 0, where no paper was chosen.
        std::int16_t orientation;
    };
    // In the equal areas case all three papers hold a 3 x 3 sheet and measure 36 square inches, so
    // the lowest height, 4, picks code 3.
    const Case cases[] = {
        {"5x7 upright", usual, 5, 7, false, 300, 1},
        {"7x5 turned", usual, 7, 5, false, 300, 2},
        {"larger than every paper: largest, long side along the page's", usual, 14, 9, false, 9, 2},
        {"larger, portrait", usual, 9, 14, false, 9, 1},
        {"equal areas: smaller height",
         {Paper(1, 4, 9), Paper(2, 6, 6), Paper(3, 9, 4)},
         3,
         3,
         false,
         3,
         1},
        {"custom sizes only", usual, 4, 4, true, 300, 1},
        {"custom only without custom papers", {Paper(1, 8.5, 11)}, 4, 4, true, 0, 0},
        {"empty list", {}, 4, 4, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        system.papers = c.papers;
        options.m_UseCustomSizesOnly = c.customOnly;
        auto context = Make(1);
        auto* picker = static_cast<CPaperPickerPgContext*>(context.get());
        // The picker keeps the full list even with custom sizes only; the narrowing happens when a
        // paper is chosen.
        ASSERT_EQ(picker->GetPapers().size(), c.papers.size());
        // Finding no paper is not a failure: a device still comes back, with the PaperSize flag
        // left unset.
        ASSERT_NE(context->PreparePage(c.a, c.b, 1, false, 0), nullptr);
        const PrinterSettings& s = context->GetSettings();
        EXPECT_EQ(s.m_PaperSize, c.code);
        EXPECT_EQ(s.m_Orientation, c.orientation);
        EXPECT_EQ(s.Has(PrinterSettings::PaperSize), c.code != 0);
        EXPECT_FALSE(s.Has(PrinterSettings::PaperWidth));
    }
}

// The index line makes the tested sheet grow: a 5 x 7 page with a line below
// no longer fits 5 x 7 paper.
TEST_F(PgContextTest, PaperPickerMakesRoomForTheIndexLine)
{
    system.papers = {Paper(300, 5, 7), Paper(301, 5, 8)};
    options.m_IndexPosition = 2;
    options.m_Align = 1;
    auto context = Make(1);
    ASSERT_NE(context->PreparePage(5, 7, 1, true, 0), nullptr);
    EXPECT_EQ(context->GetSettings().m_PaperSize, 301);
    // Without the line the same page goes back to the 5 x 7 paper, so the extra room belongs to
    // the one call.
    ASSERT_NE(context->PreparePage(5, 7, 1, false, 0), nullptr);
    EXPECT_EQ(context->GetSettings().m_PaperSize, 300);
}

TEST_F(PgContextTest, CustomSizerFitsThePaperToTheSheet)
{
    struct Case
    {
        const char* name;
        std::pair<std::int32_t, std::int32_t> maxExtent;
        float w, h;
        bool indexLine;
        // In tenths of a millimetre, 254 to the inch: 8 in gives 2032 and 10.5 in gives 2667.
        std::int16_t width, length, orientation;
    };
    // The 7 x 5 sheet is too wide for the 6 in roll (1524), so it lies turned, 5 in across and 7
    // in long. The longest paper is 129 x 254 = 32766, the last whole inch that fits a signed
    // 16-bit field; 130 in would be 33020.
    const Case cases[] = {
        // 8 x 10 with an index line below (12 pt, gap 50 %: 0.25 in), on a
        // printer 8 in wide: upright, 8 x 10.5 in.
        {"index line below", {2032, 20000}, 8, 10, true, 2032, 2667, 1},
        {"fits upright", {2032, 20000}, 6, 4, false, 1524, 1016, 1},
        {"turned on a narrow roll", {1524, 20000}, 7, 5, false, 1270, 1778, 2},
        {"never more than 129 inches", {0x7FFF, 0x7FFF}, 6, 200, false, 1524, 32766, 1},
        {"never more than the largest paper", {2032, 5000}, 6, 40, false, 1524, 5000, 1},
        {"extents above 0x7FFF count as 0x7FFF", {0x12345, 0x12345}, 6, 130, false, 1524, 32766, 1},
    };
    options.m_IndexPosition = 2;
    options.m_Align = 1;
    options.m_IndexHeight = 12;
    options.m_IndexGap = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        system.maxExtent = c.maxExtent;
        auto context = Make(2);
        ASSERT_TRUE(context->SetSheetLayout(c.w, c.h, 0));
        ASSERT_NE(context->PreparePage(c.w, c.h, 1, c.indexLine, 0), nullptr);
        const PrinterSettings& s = context->GetSettings();
        EXPECT_EQ(s.m_PaperWidth, c.width);
        EXPECT_EQ(s.m_PaperLength, c.length);
        EXPECT_EQ(s.m_Orientation, c.orientation);
        // A paper is given either by its code or by its two sides, so the sizer must leave the
        // code's flag unset.
        EXPECT_FALSE(s.Has(PrinterSettings::PaperSize));
        EXPECT_TRUE(s.Has(PrinterSettings::PaperWidth) && s.Has(PrinterSettings::PaperLength));
        EXPECT_EQ(context->GetRotation(), 0.0f);
    }
}

// Panels of a page cut along its width share the paper's fixed side: the
// page's height across the roll.
TEST_F(PgContextTest, CustomSizerFixesOneSideForPanels)
{
    system.maxExtent = {2540, 20000}; // 10 in roll
    auto context = Make(2);
    ASSERT_TRUE(context->SetSheetLayout(12, 8, 1));
    // The 12 x 8 page is cut into panels 4 in wide. The 8 in side they share goes across the 10 in
    // roll, and each panel takes 4 in of its length.
    ASSERT_NE(context->PreparePage(4, 8, 1, false, 1), nullptr);
    EXPECT_EQ(context->GetSettings().m_PaperWidth, 2032);  // 8 in: the page's height
    EXPECT_EQ(context->GetSettings().m_PaperLength, 1016); // 4 in: the panel
    EXPECT_EQ(context->GetSettings().m_Orientation, PrinterSettings::Landscape);
    // A new layout without cuts frees the side again: a 4 x 8 sheet fits
    // both ways and goes turned, which takes less of the roll.
    ASSERT_TRUE(context->SetSheetLayout(4, 8, 0));
    ASSERT_NE(context->PreparePage(4, 8, 1, false, 0), nullptr);
    EXPECT_EQ(context->GetSettings().m_PaperWidth, 2032);
    EXPECT_EQ(context->GetSettings().m_PaperLength, 1016);
    EXPECT_EQ(context->GetSettings().m_Orientation, PrinterSettings::Landscape);
}

} // namespace

#include "Velmor/designer/TextSizes.h"

#include "InLocale.h"

#include <gtest/gtest.h>

using namespace mzrImage;
using namespace textsizes;

namespace {

TEST(TextSizes, ShownInTheReferenceUnitAndReadBackFromIt)
{
    struct Case
    {
        ReferenceLength reference;
        double size;
        const char* shown;
        const char* typed;
        double read;
    };
    const Case cases[] = {
        {{UnitMillimetre, 0, 10}, 0.5, "5mm", "4", 0.4},
        {{UnitMillimetre, 0, 50}, 0.5, "25mm", "4", 0.08}, // below the minimum size: ignored
        {{UnitRelative, 0, 0.2}, 0.5, "10%", "10%", 0.5},
        {{UnitInch, 0, 0.5}, 0.5, "0.25\"", "0.5\"", 1.0},
        {{UnitTwip, 0, 240}, 1.5, "360tw", "120", 0.5},
        // A reference without a physical unit shows the bare number, and
        // reads the number shown as the same size.
        {{UnitDevice, 0, 20}, 2, "2.0", "2.0", 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(FormatSize(c.size, &c.reference), c.shown);
        EXPECT_DOUBLE_EQ(ParseSize(c.typed, &c.reference), c.read);
    }
    // Without a reference (an auto-fitting text): the text's own measure.
    EXPECT_EQ(FormatSize(2, nullptr), "2.0");
    EXPECT_EQ(FormatSize(0.85, nullptr), "0.85");
    EXPECT_DOUBLE_EQ(ParseSize("1.5", nullptr), 1.5);
    // Typed numbers below the minimum, and no number, are ignored.
    const ReferenceLength mm{UnitMillimetre, 0, 10};
    for (const char* typed : {"0.05", "", "mm", "-3", "0", "nan", "inf", "Infinity"})
        EXPECT_EQ(ParseSize(typed, &mm), 0) << typed;
}

TEST(TextSizes, NumbersKeepSevenDigitsAndAPointInAnyLocale)
{
    InLocale german("de_DE");
    EXPECT_EQ(FormatNumber(2), "2.0");
    EXPECT_EQ(FormatNumber(0.5), "0.5");
    EXPECT_EQ(FormatNumber(1.0 / 3), "0.3333333");
    EXPECT_EQ(FormatNumber(1234567.8), "1234568.0");
    EXPECT_EQ(FormatSize(0.55, nullptr), "0.55");
    EXPECT_DOUBLE_EQ(ParseSize("2.5mm", nullptr), 2.5);
    EXPECT_DOUBLE_EQ(LeadingNumber("  +1.5x"), 1.5);
}

TEST(TextSizes, PercentagesOfKerning)
{
    EXPECT_EQ(FormatPercent(1.0), "100%");
    EXPECT_EQ(FormatPercent(1.05), "105%");
    EXPECT_EQ(FormatPercent(-0.05), "-5%");
    EXPECT_DOUBLE_EQ(ParsePercent("105%"), 1.05);
    EXPECT_DOUBLE_EQ(ParsePercent("-5%"), 0);
    for (const char* typed : {"x", "nan%", "inf%"})
        EXPECT_DOUBLE_EQ(ParsePercent(typed), 0) << typed;
}

} // namespace

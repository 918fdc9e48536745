/*
 * Checks how dates and currency amounts are turned into text and read back under different
 * locales. Most tests create an InLocale object, then format or parse and compare with fixed texts
 * or raw values. The round trip test feeds the output of FormatShortDate to ParseShortDate, so the
 * two have to agree on the order and the width of the year. Currency is compared by its scaled
 * integer, which avoids any floating-point tolerance. Bad input is expected to show in the status
 * of the result.
 */
#include "LocaleFormat.h"

#include <QLocale>

#include "InLocale.h"

#include <gtest/gtest.h>

namespace {

// Midnight of the day, so that m_dt holds a whole number and can be compared with a parsed date
// directly.
COleDateTime Date(int y, int m, int d)
{
    return COleDateTime(y, m, d, 0, 0, 0);
}

// Takes the raw currency integer: 12345000 stands for 1234.5.
COleCurrency Amount(std::int64_t tenThousandths)
{
    return COleCurrency(CY::FromRaw(tenThousandths));
}

} // namespace

// The order is a number read from left to right, with 1 for the day, 2 for the month and 3 for the
// year, so M/d/yy gives 213. Letter case does not matter. A picture without a day, or an empty
// one, gives 321.
TEST(LocaleFormat, DateOrderOfPictures)
{
    struct Case
    {
        const char* picture;
        int order;
    } cases[] = {
        {"dd.MM.yyyy", 123}, {"M/d/yy", 213},       {"yyyy-MM-dd", 321}, {"MM/yy", 321},
        {"DD-mm-YY", 123},   {"d. MMMM yyyy", 123}, {"", 321},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDateOrderOf(c.picture), c.order) << c.picture;
}

TEST(LocaleFormat, PicturesOfTwoLocales)
{
    // The short date always shows the year in full, also where the locale's
    // own short form has two digits.
    {
        // Each locale has its own block, so the german object is gone before the american one is
        // created.
        InLocale german("de_DE");
        EXPECT_EQ(GetShortDatePicture(), "dd.MM.yyyy");
        EXPECT_EQ(GetTimePicture(), "HH:mm:ss");
        EXPECT_EQ(GetDateOrder(), 123);
        EXPECT_EQ(FormatShortDate(Date(2005, 4, 3)), "03.04.2005");
        EXPECT_EQ(FormatTime(COleDateTime(2005, 4, 3, 14, 5, 9)), "14:05:09");
    }
    {
        InLocale american("en_US");
        EXPECT_EQ(GetShortDatePicture(), "M/d/yyyy");
        EXPECT_EQ(GetTimePicture(), "h:mm:ss tt");
        EXPECT_EQ(GetDateOrder(), 213);
        EXPECT_EQ(FormatShortDate(Date(2005, 4, 3)), "4/3/2005");
        EXPECT_EQ(FormatTime(COleDateTime(2005, 4, 3, 14, 5, 9)), "2:05:09 PM");
    }
    // 31 February makes an invalid date, which is formatted as an empty text instead of some
    // neighbouring day.
    COleDateTime bad = Date(2005, 2, 31);
    EXPECT_EQ(bad.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(FormatShortDate(bad), "");
}

TEST(LocaleFormat, ShortDatesReadBackAsTheSameDay)
{
    // 1921 and 2021 would look alike with a two-digit year. 30 December 1899 is day zero of
    // COleDateTime, so m_dt = 0 must not be taken for a missing date; the year 100 is the earliest
    // the type can hold.
    const COleDateTime dates[] = {Date(2021, 3, 4),   Date(1921, 3, 4), Date(2019, 12, 31),
                                  Date(1899, 12, 30), Date(2105, 7, 1), Date(100, 1, 1)};
    for (const char* name : {"C", "en_US", "de_DE", "fr_FR", "en_GB", "ja_JP", "sv_SE"}) {
        InLocale locale(name);
        for (const COleDateTime& date : dates) {
            const std::string text = FormatShortDate(date);
            const COleDateTime parsed = ParseShortDate(text.c_str());
            EXPECT_EQ(parsed.GetStatus(), COleDateTime::valid) << name << " " << text;
            EXPECT_EQ(parsed.m_dt, date.m_dt) << name << " " << text;
        }
    }
}

// Two-digit years split between 19 and 20: 19 becomes 2019, while 20 becomes 1920. Digits without
// separators are read by the locale's order, so 03042005 is 3 April in German. Swedish puts the
// year first, with two digits or four.
TEST(LocaleFormat, ParseShortDate)
{
    struct Case
    {
        const char* locale;
        const char* text;
        COleDateTime expected;
    } cases[] = {
        {"de_DE", "3.4.05", Date(2005, 4, 3)},   {"de_DE", "03042005", Date(2005, 4, 3)},
        {"de_DE", "3.4.20", Date(1920, 4, 3)},   {"de_DE", "3.4.19", Date(2019, 4, 3)},
        {"en_US", "4/3/2005", Date(2005, 4, 3)}, {"sv_SE", "05-4-3", Date(2005, 4, 3)},
        {"sv_SE", "2005-4-3", Date(2005, 4, 3)},
    };
    for (const auto& c : cases) {
        InLocale locale(c.locale);
        const COleDateTime parsed = ParseShortDate(c.text);
        EXPECT_EQ(parsed.GetStatus(), COleDateTime::valid) << c.text;
        EXPECT_EQ(parsed.m_dt, c.expected.m_dt) << c.locale << " " << c.text;
    }

    InLocale german("de_DE");
    // A year typed with four digits is taken as it is: 0019 is out of range.
    for (const char* text : {"31.2.2005", "", "1. 2. 2005", "abc", "3.4.0019"})
        EXPECT_EQ(ParseShortDate(text).GetStatus(), COleDateTime::invalid) << text;
    // A null pointer counts as an empty text and is invalid. ParseCurrency differs here: it
    // reports null for both.
    EXPECT_EQ(ParseShortDate(nullptr).GetStatus(), COleDateTime::invalid);
}

// A four-digit year, the month and the day parted by hyphens read the same
// in every locale, whatever its order; other texts keep the locale's order.
TEST(LocaleFormat, YearMonthDayReadsInEveryLocale)
{
    for (const char* name : {"C", "en_US", "de_DE", "en_GB", "fr_FR", "ja_JP", "sv_SE"}) {
        InLocale locale(name);
        const struct
        {
            const char* text;
            COleDateTime expected;
        } cases[] = {
            {"2013-05-04", Date(2013, 5, 4)},
            {"2001-05-04", Date(2001, 5, 4)},
            {" 2013-5-4 ", Date(2013, 5, 4)},
            {"2013-12-31", Date(2013, 12, 31)},
        };
        for (const auto& c : cases) {
            const COleDateTime parsed = ParseShortDate(c.text);
            EXPECT_EQ(parsed.GetStatus(), COleDateTime::valid) << name << " " << c.text;
            EXPECT_EQ(parsed.m_dt, c.expected.m_dt) << name << " " << c.text;
        }
        // The shape alone is not enough: the day and the month must exist, a month of three digits
        // is refused, and a year too long for an integer must fail rather than wrap round to a
        // plausible one.
        for (const char* text : {"2013-02-30", "2013-13-01", "2013-001-01", "22222222222222-1-1"})
            EXPECT_EQ(ParseShortDate(text).GetStatus(), COleDateTime::invalid)
                << name << " " << text;
    }
    InLocale german("de_DE");
    // The year comes last here, so the German order applies: 4 May, not 5 April.
    EXPECT_EQ(ParseShortDate("04-05-2013").m_dt, Date(2013, 5, 4).m_dt);
}

// The plain text uses a point in any case, with four decimals or none: 120000 is a whole 12. For
// -2500 the integer part is 0, so the sign cannot come from it. INT64_MIN has no positive
// counterpart in 64 bits, so simply negating the value would overflow.
TEST(LocaleFormat, CurrencyPlainText)
{
    struct Case
    {
        std::int64_t raw;
        const char* text;
    } cases[] = {
        {15000, "1.5000"},     {-2500, "-0.2500"}, {120000, "12"},
        {-125000, "-12.5000"}, {1, "0.0001"},      {INT64_MIN, "-922337203685477.5808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CurrencyToPlainText(CY::FromRaw(c.raw)), c.text);
}

// Four stored decimals are rounded to the two shown: 1.2345 becomes 1,23 and 1.2355 becomes 1,24.
// A no-break space stands before the euro sign. The US form puts negative amounts in parentheses.
TEST(LocaleFormat, CurrencyInTwoLocales)
{
    struct Case
    {
        const char* locale;
        std::int64_t raw;
        const char* text;
    } cases[] = {
        {"de_DE", 12345000, "1.234,50\u00A0\u20AC"},
        {"de_DE", -2500, "-0,25\u00A0\u20AC"},
        {"de_DE", 12345, "1,23\u00A0\u20AC"},
        {"de_DE", 12355, "1,24\u00A0\u20AC"},
        {"en_US", 12345000, "$1,234.50"},
        {"en_US", -2500, "($0.25)"},
        {"en_US", INT64_MAX, "$922,337,203,685,477.58"},
    };
    for (const auto& c : cases) {
        InLocale locale(c.locale);
        EXPECT_EQ(FormatCurrency(Amount(c.raw)), c.text) << c.locale << " " << c.raw;
    }
    COleCurrency nothing;
    // A null amount is shown as an empty text, not as zero.
    nothing.SetStatus(COleCurrency::null);
    EXPECT_EQ(FormatCurrency(nothing), "");
}

// Digits beyond the fourth decimal are rounded half to even: 0,00005 is half a unit and goes to 0,
// 0,00015 is one and a half and goes to 2. Parentheses mean a negative amount, and the symbol or
// the currency code may be present or absent. Eighteen nines fit into 64 bits by themselves, but
// not after scaling by 10000.
TEST(LocaleFormat, ParseCurrency)
{
    struct Case
    {
        const char* locale;
        const char* text;
        COleCurrency::CurrencyStatus status;
        std::int64_t raw;
    } cases[] = {
        {"de_DE", "1.234,5 \u20AC", COleCurrency::valid, 12345000},
        {"de_DE", "-3,25", COleCurrency::valid, -32500},
        {"de_DE", "12", COleCurrency::valid, 120000},
        {"de_DE", "0,00005", COleCurrency::valid, 0}, // half to even
        {"de_DE", "0,00015", COleCurrency::valid, 2},
        {"de_DE", "abc", COleCurrency::invalid, 0},
        {"de_DE", "1,2,3", COleCurrency::invalid, 0},
        {"en_US", "($1,234.50)", COleCurrency::valid, -12345000},
        {"en_US", "$ 7", COleCurrency::valid, 70000},
        {"en_US", "USD 7.5", COleCurrency::valid, 75000},
        {"en_US", "-", COleCurrency::invalid, 0},
        {"en_US", "999999999999999999", COleCurrency::invalid, 0},
    };
    for (const auto& c : cases) {
        InLocale locale(c.locale);
        const COleCurrency parsed = ParseCurrency(c.text);
        EXPECT_EQ(parsed.GetStatus(), c.status) << c.locale << " " << c.text;
        // Checked for the invalid texts too: they must leave a raw value of 0, with no digits from
        // a partial parse.
        EXPECT_EQ(parsed.m_cur.int64, c.raw) << c.locale << " " << c.text;
    }
    // No text means no amount, which is kept apart from text that cannot be read.
    EXPECT_EQ(ParseCurrency("").GetStatus(), COleCurrency::null);
    EXPECT_EQ(ParseCurrency(nullptr).GetStatus(), COleCurrency::null);
}

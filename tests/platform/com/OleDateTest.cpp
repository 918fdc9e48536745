/*
 * Checks conversion between DATE values, which count days from 30 December 1899, and calendar
 * parts or QDateTime. A table of dates is turned into parts and, where the row allows it, back
 * again. Dates outside the range and impossible parts must then be refused, and QDateTime values
 * must come back with their milliseconds.
 */
#include "platform/com/OleDate.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

struct DateCase
{
    DATE date;
    int y, mo, d, h, mi, s;
    bool exact; // the parts give back the same value
};

// Around the epoch and the ends of the range; before the epoch the fraction
// still counts forward from that day's midnight.
constexpr DateCase kDates[] = {
    {0.0, 1899, 12, 30, 0, 0, 0, true},
    {0.5, 1899, 12, 30, 12, 0, 0, true},
    {-0.5, 1899, 12, 30, 12, 0, 0, false}, // same moment as 0.5
    {1.0, 1899, 12, 31, 0, 0, 0, true},
    {1.75, 1899, 12, 31, 18, 0, 0, true},
    {2.0, 1900, 1, 1, 0, 0, 0, true},
    {-1.0, 1899, 12, 29, 0, 0, 0, true},
    {-1.25, 1899, 12, 29, 6, 0, 0, true},
    {-2.75, 1899, 12, 28, 18, 0, 0, true},
    {60.0, 1900, 2, 28, 0, 0, 0, true},
    {61.0, 1900, 3, 1, 0, 0, 0, true}, // 1900 is no leap year here
    {36526.0, 2000, 1, 1, 0, 0, 0, true},
    {0.99999999, 1899, 12, 31, 0, 0, 0, false}, // rounds up into the next day
    {-1.99999999, 1899, 12, 30, 0, 0, 0, false},
    {-657434.0, 100, 1, 1, 0, 0, 0, true},
    {2958465.0 + 86399.0 / 86400.0, 9999, 12, 31, 23, 59, 59, true},
};

} // namespace

TEST(OleDate, CalendarPartsAroundTheEpoch)
{
    for (const auto& c : kDates) {
        SYSTEMTIME st;
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st)) << c.date;
        // The table gives no weekday, so the computed one is copied in and the comparison covers
        // the other fields.
        const SYSTEMTIME expected{WORD(c.y), WORD(c.mo), st.wDayOfWeek, WORD(c.d),
                                  WORD(c.h), WORD(c.mi), WORD(c.s),     0};
        EXPECT_EQ(st, expected) << c.date;
        if (c.exact) {
            DATE back = 0;
            ASSERT_TRUE(SystemTimeToVariantTime(&st, &back));
            // A billionth of a day is about 0.09 milliseconds, far below the whole seconds that
            // the parts carry.
            EXPECT_NEAR(back, c.date, 1e-9) << c.date;
        }
    }
    SYSTEMTIME st;
    ASSERT_TRUE(VariantTimeToSystemTime(0.0, &st));
    EXPECT_EQ(st.wDayOfWeek, 6); // a Saturday
}

TEST(OleDate, RefusesValuesOutsideTheRange)
{
    SYSTEMTIME st;
    // 2958466 would be 1 January 10000, the first day past the range.
    for (DATE bad : {-657434.0 - 1e-6, 2958466.0, -1e300, std::nan("")})
        EXPECT_FALSE(VariantTimeToSystemTime(bad, &st)) << bad;

    // Each row breaks one rule: 31 February, year 99, year 10000, month 13, day 0, hour 24, minute
    // 60, second 60.
    const SYSTEMTIME impossible[] = {
        {2005, 2, 0, 31, 0, 0, 0, 0}, {99, 12, 0, 31, 0, 0, 0, 0},  {10000, 1, 0, 1, 0, 0, 0, 0},
        {2005, 13, 0, 1, 0, 0, 0, 0}, {2005, 1, 0, 0, 0, 0, 0, 0},  {2005, 1, 0, 1, 24, 0, 0, 0},
        {2005, 1, 0, 1, 0, 60, 0, 0}, {2005, 1, 0, 1, 0, 0, 60, 0},
    };
    // A marker that must survive all the refusals below.
    DATE d = 42;
    for (const auto& s : impossible)
        EXPECT_FALSE(SystemTimeToVariantTime(&s, &d))
            << s.wYear << "-" << s.wMonth << "-" << s.wDay;
    EXPECT_EQ(d, 42);
}

TEST(OleDate, QDateTimeKeepsMilliseconds)
{
    // Six in the morning on day -1 is a quarter day forward from its midnight, which is written
    // -1.25 and not -0.75.
    const QDateTime t(QDate(1899, 12, 29), QTime(6, 0));
    DATE d = 0;
    ASSERT_TRUE(OleDateFromQDateTime(t, &d));
    EXPECT_DOUBLE_EQ(d, -1.25);
    EXPECT_EQ(OleDateToQDateTime(d), t);

    // This time of day has no exact double, so equality depends on the way back landing on the
    // right millisecond.
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 34, 56, 789));
    ASSERT_TRUE(OleDateFromQDateTime(now, &d));
    EXPECT_EQ(OleDateToQDateTime(d), now);

    EXPECT_FALSE(OleDateFromQDateTime(QDateTime(), &d));
    EXPECT_FALSE(OleDateFromQDateTime(QDateTime(QDate(99, 12, 31), QTime(0, 0)), &d));
    EXPECT_FALSE(OleDateToQDateTime(2958466.0).isValid());
}

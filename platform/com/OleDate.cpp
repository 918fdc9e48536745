/*
 * Converts between OLE dates, calendar parts and Qt date-times. Split takes a date apart into a
 * day number and a time of day, and JoinOleDate puts the two together again; the public
 * conversions are built on this pair. Calendar arithmetic is left to QDate: a day number is the
 * distance between a Julian day and that of the epoch.
 */
#include "platform/com/OleDate.h"

#include <cmath>

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::int64_t kFirstDay = -657434; // 1 January 100
constexpr std::int64_t kLastDay = 2958465;  // 31 December 9999

std::int64_t EpochJulianDay()
{
    static const std::int64_t jd = QDate(1899, 12, 30).toJulianDay();
    return jd;
}

bool ValidDay(std::int64_t day)
{
    return day >= kFirstDay && day <= kLastDay;
}

// Splits into day and time with the given rounding unit of the time.
bool Split(DATE date, std::int64_t unitMs, std::int64_t* day, std::int64_t* msOfDay)
{
    // Written as a negated condition so that NaN, which fails every comparison, is refused too.
    if (!(date >= OLE_DATE_MIN && date < OLE_DATE_LAST_DAY + 1.0))
        return false;
    const double whole = std::trunc(date);
    // The fraction runs forward from midnight for either sign, hence the absolute value: -1.25
    // gives day -1 and 06:00.
    const double fraction = std::fabs(date - whole);
    std::int64_t units = std::llround(fraction * double(kMsPerDay / unitMs));
    std::int64_t d = std::int64_t(whole);
    if (units >= kMsPerDay / unitMs) {
        // Rounded up to the next midnight: the next calendar day.
        units = 0;
        // Adding 1 is right before the epoch too: -1.999999999 is the last moment of day -1 and
        // rounds to midnight of day 0.
        d += 1;
    }
    // The carry above can step past the last valid day, so the range is tested again.
    if (!ValidDay(d))
        return false;
    *day = d;
    *msOfDay = units * unitMs;
    return true;
}

} // namespace

bool SplitOleDate(DATE date, std::int64_t* day, std::int64_t* msOfDay)
{
    return Split(date, 1, day, msOfDay);
}

DATE JoinOleDate(std::int64_t day, std::int64_t msOfDay)
{
    const double fraction = double(msOfDay) / double(kMsPerDay);
    // Before the epoch the time is subtracted, so day -1 at 06:00 gives -1.25. Day 0 takes the
    // first branch, so -0.25, which splits into day 0 and 06:00, comes back as 0.25.
    return day >= 0 ? double(day) + fraction : double(day) - fraction;
}

bool OleDateFromParts(int year, int month, int day, int hour, int minute, int second, DATE* date)
{
    if (year < 100 || year > 9999 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return false;
    const QDate d(year, month, day);
    if (!d.isValid())
        return false;
    *date = JoinOleDate(d.toJulianDay() - EpochJulianDay(),
                        ((hour * 60 + minute) * 60 + second) * std::int64_t(1000));
    return true;
}

BOOL VariantTimeToSystemTime(DATE date, SYSTEMTIME* st)
{
    // Rounding to whole seconds happens inside Split, so 23:59:59.6 moves the date on as well as
    // the clock.
    std::int64_t day, ms;
    if (!Split(date, 1000, &day, &ms))
        return FALSE;
    const QDate d = QDate::fromJulianDay(EpochJulianDay() + day);
    const std::int64_t s = ms / 1000;
    st->wYear = WORD(d.year());
    st->wMonth = WORD(d.month());
    st->wDay = WORD(d.day());
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and keeps the others.
    st->wDayOfWeek = WORD(d.dayOfWeek() % 7);
    st->wHour = WORD(s / 3600);
    st->wMinute = WORD(s / 60 % 60);
    st->wSecond = WORD(s % 60);
    st->wMilliseconds = 0;
    return TRUE;
}

BOOL SystemTimeToVariantTime(const SYSTEMTIME* st, DATE* date)
{
    return OleDateFromParts(st->wYear, st->wMonth, st->wDay, st->wHour, st->wMinute, st->wSecond,
                            date)
               ? TRUE
               : FALSE;
}

QDateTime OleDateToQDateTime(DATE date)
{
    std::int64_t day, ms;
    if (!SplitOleDate(date, &day, &ms))
        return {};
    return QDateTime(QDate::fromJulianDay(EpochJulianDay() + day),
                     QTime::fromMSecsSinceStartOfDay(int(ms)));
}

bool OleDateFromQDateTime(const QDateTime& value, DATE* date)
{
    if (!value.isValid())
        return false;
    // Takes the date and time as the value shows them, without converting its time zone.
    const std::int64_t day = value.date().toJulianDay() - EpochJulianDay();
    if (!ValidDay(day))
        return false;
    *date = JoinOleDate(day, value.time().msecsSinceStartOfDay());
    return true;
}

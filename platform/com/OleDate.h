#pragma once
// The platform's dates: days since 30 December 1899 as a double. The whole
// part counts days (negative before the epoch); the fraction is the time of
// that day counted forward from midnight whatever the sign, so -1.25 is
// 29 December 1899 06:00. Valid from 1 January 100 to 31 December 9999.
#include "platform/types.h"

#include <QDateTime>

#include <cstdint>

using DATE = double;

struct SYSTEMTIME
{
    WORD wYear = 0;
    WORD wMonth = 0;     // 1..12
    WORD wDayOfWeek = 0; // 0 Sunday .. 6 Saturday
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;

    friend bool operator==(const SYSTEMTIME&, const SYSTEMTIME&) = default;
};

constexpr DATE OLE_DATE_MIN = -657434.0;        // 1 January 100, 00:00
constexpr double OLE_DATE_LAST_DAY = 2958465.0; // 31 December 9999

// The date to calendar parts, rounded to the nearest second (milliseconds
// 0). FALSE for a value outside the valid range or NaN.
BOOL VariantTimeToSystemTime(DATE date, SYSTEMTIME* st);
// Calendar parts to a date; wDayOfWeek and wMilliseconds are ignored. FALSE
// for an impossible date or time (31 February, hour 24, year 99).
BOOL SystemTimeToVariantTime(const SYSTEMTIME* st, DATE* date);

// The same with plain numbers; false for an impossible date or time.
bool OleDateFromParts(int year, int month, int day, int hour, int minute, int second, DATE* date);

// Whole days from the epoch (negative before it) and the time of that day in
// milliseconds, rounded to the millisecond; false outside the valid range.
bool SplitOleDate(DATE date, std::int64_t* day, std::int64_t* msOfDay);
// The inverse of SplitOleDate.
DATE JoinOleDate(std::int64_t day, std::int64_t msOfDay);

// To and from the local wall-clock time that the date names (dates carry no
// zone); an invalid QDateTime for a value outside the range, and false for a
// QDateTime that is invalid or outside the range.
QDateTime OleDateToQDateTime(DATE date);
bool OleDateFromQDateTime(const QDateTime& value, DATE* date);

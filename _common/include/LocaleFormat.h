#pragma once
// Dates, times and amounts as the user reads and types them, in the user's
// locale (Qt's default locale, which is the system's unless set otherwise).
//
// The pictures are Windows-style ("dd.MM.yyyy", "HH:mm:ss", "h:mm:ss tt"),
// made from the locale's short date form and its time form. The short date
// shows the year in full and the month as a number, so that a date written
// reads back as the same day (a two-digit year would read as 19xx). They are
// worked out on first use and kept for the life of the process.
#include "OleDateTime.h"

#include <string>
#include <string_view>

std::string GetShortDatePicture();
std::string GetTimePicture();

// The order of day, month and year in the short date picture: 123 (day,
// month, year), 213 (month, day, year) or 321 (year, month, day).
int GetDateOrder();
// The same for any picture: a digit per run of d (1), M (2) and y (3), in any
// case; codes other than 123 and 213 become 321.
int GetDateOrderOf(const std::string& picture);

// Forgets the cached pictures and order, so that the next call reads the
// locale again (after the default locale was changed).
void ResetLocaleCaches();

// The date in the short date form, the time in the time form; empty for a
// value that is not valid.
std::string FormatShortDate(const COleDateTime& value);
std::string FormatTime(const COleDateTime& value);

// The date typed as three digit groups in the order of the short date
// picture, or as yyyy-m-d in any locale; invalid when the groups make no
// date.
COleDateTime ParseShortDate(const char* text);

// The amount in the locale's currency form; empty for a value that is not valid.
std::string FormatCurrency(const COleCurrency& value);
// An amount typed in the locale's form; an empty text gives a null value.
COleCurrency ParseCurrency(const char* text);

// The amount as plain text: the whole part and, when there is a remainder,
// '.' and exactly four digits; a negative amount always has its sign.
std::string CurrencyToPlainText(CY value);

// Whether a number written in the locale's form (as a spreadsheet of the user
// writes one) is a whole number: no fraction, and group separators, when it
// has any, every three digits of the whole part ("1,234" but not "1,23", and
// in a locale that groups with a point not "2.5"). A text that is no number
// at all is left to the conversion that reads it: true.
bool IsWholeNumberInLocale(std::string_view text);

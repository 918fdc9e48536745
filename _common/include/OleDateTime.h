#pragma once
// Date-time and currency values with a status, as detail values, grid cells
// and their editors hold them: a value can be valid, invalid (text that could
// not be read, an impossible date) or null (no value).
#include "platform/com/Currency.h"
#include "platform/com/OleDate.h"

#include <string_view>

class COleDateTime
{
public:
    enum DateTimeStatus
    {
        error = -1,
        valid = 0,
        invalid = 1,
        null = 2,
    };

    COleDateTime() = default; // valid, 30 December 1899 00:00
    COleDateTime(DATE date) : m_dt(date) {}
    COleDateTime(int year, int month, int day, int hour, int minute, int second)
    {
        SetDateTime(year, month, day, hour, minute, second);
    }

    // Sets the date and time; an impossible one (or a year outside 100..9999)
    // makes the value invalid. Returns 0 when valid, 1 when not.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    // The calendar parts; false unless valid and within the platform's range.
    bool GetAsSystemTime(SYSTEMTIME& st) const;

    friend bool operator==(const COleDateTime&, const COleDateTime&) = default;

    DATE m_dt = 0;
    DateTimeStatus m_status = valid;
};

class COleCurrency
{
public:
    enum CurrencyStatus
    {
        valid = 0,
        invalid = 1,
        null = 2,
    };

    COleCurrency() = default; // valid, 0
    explicit COleCurrency(CY value) : m_cur(value) {}

    CurrencyStatus GetStatus() const { return m_status; }
    void SetStatus(CurrencyStatus status) { m_status = status; }

    // Reads an amount written in the user's locale: digits with its group
    // and decimal separators, an optional sign or parentheses for a negative
    // amount, and optionally its currency symbol. Text that is not such an
    // amount (or out of range) leaves the value 0 and invalid; returns
    // whether the status is valid. flags and lcid are kept for the callers'
    // sake: the user's locale is always the one used.
    bool ParseCurrency(std::string_view text, DWORD flags = 0, LCID lcid = 0x400);

    friend bool operator==(const COleCurrency&, const COleCurrency&) = default;

    CY m_cur;
    CurrencyStatus m_status = valid;
};

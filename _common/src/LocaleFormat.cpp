#include "LocaleFormat.h"

#include "platform/com/DecimalNumber.h"
#include "platform/com/VariantChangeType.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <cctype>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

struct LocaleCache
{
    std::mutex mutex;
    std::optional<std::string> shortDate;
    std::optional<std::string> time;
    std::optional<int> order;
};

LocaleCache& Cache()
{
    static LocaleCache cache;
    return cache;
}

// Length of the run of c starting at i.
qsizetype RunLength(const QString& s, qsizetype i)
{
    qsizetype n = 1;
    while (i + n < s.size() && s[i + n] == s[i])
        ++n;
    return n;
}

// Copies a quoted literal of a picture that starts at i, moving i past it.
bool CopyQuoted(const QString& picture, qsizetype& i, QString& out)
{
    if (picture[i] != u'\'')
        return false;
    const qsizetype end = picture.indexOf(u'\'', i + 1);
    const qsizetype stop = end < 0 ? picture.size() : end + 1;
    out += picture.mid(i, stop - i);
    i = stop;
    return true;
}

// A Qt date or time format as a Windows-style picture: the zone and the
// milliseconds are left out, "AP" becomes "tt", and hours without AM/PM
// become "H".
std::string QtFormatToPicture(const QString& format)
{
    const bool twelveHour = format.contains(u'A') || format.contains(u'a');
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        if (CopyQuoted(format, i, out))
            continue;
        const QChar c = format[i];
        const qsizetype n = RunLength(format, i);
        if (c == u't' || c == u'z') {
            // Drop the field and a blank that separated it.
            if (out.endsWith(u' '))
                out.chop(1);
        } else if (c == u'A' || c == u'a') {
            out += QStringLiteral("tt");
            if (n == 1 && i + 1 < format.size() &&
                (format[i + 1] == u'P' || format[i + 1] == u'p')) {
                i += 2;
                continue;
            }
        } else if (c == u'h' && !twelveHour) {
            out += QString(n, u'H');
        } else {
            out += format.mid(i, n);
        }
        i += n;
    }
    return out.trimmed().toStdString();
}

// A Windows-style picture as a Qt format, for formatting with QLocale.
QString PictureToQtFormat(const std::string& picture)
{
    const QString p = QString::fromStdString(picture);
    QString out;
    for (qsizetype i = 0; i < p.size();) {
        if (CopyQuoted(p, i, out))
            continue;
        const QChar c = p[i];
        const qsizetype n = RunLength(p, i);
        if (c == u't')
            out += QStringLiteral("AP");
        else if (c != u'g') // eras are not shown
            out += p.mid(i, n);
        i += n;
    }
    return out;
}

template <class Make>
auto Cached(std::optional<std::invoke_result_t<Make>>& slot, Make make)
{
    std::lock_guard lock(Cache().mutex);
    if (!slot)
        slot = make();
    return *slot;
}

} // namespace

int GetDateOrderOf(const std::string& picture)
{
    int code = 0;
    char previous = 0;
    for (const char raw : picture) {
        const char c = char(std::tolower(static_cast<unsigned char>(raw)));
        if (c != previous) {
            if (c == 'd')
                code = code * 10 + 1;
            else if (c == 'm')
                code = code * 10 + 2;
            else if (c == 'y')
                code = code * 10 + 3;
        }
        previous = c;
    }
    return code == 123 || code == 213 ? code : 321;
}

namespace {

// The number of decimals the locale shows in amounts.
int CurrencyDigits(const QLocale& locale)
{
    const QString zero = locale.toCurrencyString(0.0, QStringLiteral("X"));
    const qsizetype point = zero.indexOf(locale.decimalPoint());
    if (point < 0)
        return 0;
    int digits = 0;
    for (qsizetype i = point + locale.decimalPoint().size(); i < zero.size(); ++i)
        if (zero[i].digitValue() == 0)
            ++digits;
    return digits;
}

} // namespace

std::string GetShortDatePicture()
{
    return Cached(Cache().shortDate, [] { return QtFormatToPicture(ShortDateFormat(QLocale())); });
}

std::string GetTimePicture()
{
    return Cached(Cache().time,
                  [] { return QtFormatToPicture(QLocale().timeFormat(QLocale::LongFormat)); });
}

int GetDateOrder()
{
    const std::string picture = GetShortDatePicture();
    return Cached(Cache().order, [&] { return GetDateOrderOf(picture); });
}

void ResetLocaleCaches()
{
    std::lock_guard lock(Cache().mutex);
    Cache().shortDate.reset();
    Cache().time.reset();
    Cache().order.reset();
}

std::string FormatShortDate(const COleDateTime& value)
{
    SYSTEMTIME st;
    if (!value.GetAsSystemTime(st))
        return {};
    const QDate date(st.wYear, st.wMonth, st.wDay);
    return QLocale().toString(date, PictureToQtFormat(GetShortDatePicture())).toStdString();
}

std::string FormatTime(const COleDateTime& value)
{
    SYSTEMTIME st;
    if (!value.GetAsSystemTime(st))
        return {};
    const QTime time(st.wHour, st.wMinute, st.wSecond);
    return QLocale().toString(time, PictureToQtFormat(GetTimePicture())).toStdString();
}

namespace {

// Four digits of the year, a hyphen, the month, a hyphen and the day (one
// or two digits each), blanks around; false for any other text.
bool ReadYearMonthDay(std::string_view s, int& year, int& month, int& day)
{
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return false;
    s = s.substr(first, s.find_last_not_of(" \t") - first + 1);
    int* const parts[3] = {&year, &month, &day};
    for (int p = 0; p < 3; ++p) {
        if (p > 0) {
            if (s.empty() || s.front() != '-')
                return false;
            s.remove_prefix(1);
        }
        const std::size_t most = p == 0 ? 4 : 2;
        std::size_t digits = 0;
        int value = 0;
        while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') {
            // A longer run is no part of this form, and would overflow.
            if (++digits > most)
                return false;
            value = value * 10 + (s[digits - 1] - '0');
        }
        if (p == 0 ? digits != 4 : digits < 1)
            return false;
        *parts[p] = value;
        s.remove_prefix(digits);
    }
    return s.empty();
}

} // namespace

COleDateTime ParseShortDate(const char* text)
{
    const std::string_view s = text ? text : "";
    // The international form reads the same whatever the locale's order.
    if (int year = 0, month = 0, day = 0; ReadYearMonthDay(s, year, month, day)) {
        COleDateTime result;
        result.SetDateTime(year, month, day, 0, 0, 0);
        return result;
    }
    const int order = GetDateOrder();
    // Which part each group is (0 day, 1 month, 2 year) and its width.
    int part[3], width[3];
    if (order == 123) {
        part[0] = 0, part[1] = 1, part[2] = 2;
        width[0] = 2, width[1] = 2, width[2] = 4;
    } else if (order == 213) {
        part[0] = 1, part[1] = 0, part[2] = 2;
        width[0] = 2, width[1] = 2, width[2] = 4;
    } else {
        part[0] = 2, part[1] = 1, part[2] = 0;
        width[0] = s.size() < 8 ? 2 : 4, width[1] = 2, width[2] = 2;
    }

    int value[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int group = 0;
    for (const char c : s) {
        if (c >= '0' && c <= '9') {
            if (digits[group] == width[group] && ++group == 3)
                break;
            value[group] = value[group] * 10 + (c - '0');
            ++digits[group];
        } else if (++group == 3) {
            break;
        }
    }

    int parts[3] = {0, 0, 0}; // day, month, year
    int yearDigits = 0;
    for (int g = 0; g < 3; ++g) {
        parts[part[g]] = value[g];
        if (part[g] == 2)
            yearDigits = digits[g];
    }
    int year = parts[2];
    if (year < 100 && yearDigits <= 2)
        year += year >= 20 ? 1900 : 2000;
    COleDateTime result;
    result.SetDateTime(year, parts[1], parts[0], 0, 0, 0);
    return result;
}

std::string CurrencyToPlainText(CY value)
{
    const std::int64_t whole = value.int64 / CY::Scale;
    const std::int64_t rest = value.int64 % CY::Scale;
    std::string text = value.int64 < 0 && whole == 0 ? "-" : "";
    text += std::to_string(whole);
    if (rest != 0) {
        const std::string digits = std::to_string(rest < 0 ? -rest : rest);
        text += '.' + std::string(4 - digits.size(), '0') + digits;
    }
    return text;
}

std::string FormatCurrency(const COleCurrency& value)
{
    if (value.GetStatus() != COleCurrency::valid)
        return {};
    const QLocale locale;
    // The exact amount rounded to the locale's decimals, half away from zero.
    const int decimals = CurrencyDigits(locale);
    const auto number = DecimalNumber::Parse(CurrencyToPlainText(value.m_cur));
    const auto scaled =
        number ? number->ToScaledInteger(decimals, DecimalNumber::Rounding::HalfAwayFromZero)
               : std::nullopt;
    if (!scaled)
        return {};
    const bool negative = *scaled < 0;
    unsigned __int128 magnitude = negative ? -*scaled : *scaled;
    unsigned __int128 unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    QString digits = locale.toString(qulonglong(magnitude / unit));
    if (decimals > 0) {
        QString fraction = locale.toString(qulonglong(magnitude % unit));
        fraction.replace(locale.groupSeparator(), QString());
        while (fraction.size() < decimals)
            fraction.prepend(locale.zeroDigit());
        digits += locale.decimalPoint() + fraction;
    }
    // The locale's symbol and negative pattern, around our digits.
    const QString pattern = locale.toCurrencyString(qlonglong(negative ? -7 : 7));
    const QString seven = locale.toString(7);
    const qsizetype at = pattern.lastIndexOf(seven);
    if (at < 0)
        return ((negative ? locale.negativeSign() : QString()) + digits).toStdString();
    return (pattern.left(at) + digits + pattern.mid(at + seven.size())).toStdString();
}

COleCurrency ParseCurrency(const char* text)
{
    COleCurrency result;
    if (!text || !*text) {
        result.SetStatus(COleCurrency::null);
        return result;
    }
    try {
        result.ParseCurrency(text, 0, 0x400);
    } catch (const std::exception&) {
        // A text that cannot be converted (overflow, no memory) is no amount.
        result = COleCurrency();
    }
    return result;
}

bool IsWholeNumberInLocale(std::string_view text)
{
    const QString number = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
    const QLocale locale;
    const QString point = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    const bool spaceGroup = group == u"\u00A0" || group == u"\u202F" || group == u" ";
    // The runs of digits of the whole part between its group separators: the
    // first of one to three digits, every other of three.
    qsizetype run = 0;
    bool grouped = false;
    for (qsizetype i = 0; i < number.size();) {
        const QChar c = number[i];
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            ++run;
            ++i;
        } else if (run > 0 && !group.isEmpty() &&
                   (number.mid(i, group.size()) == group || (spaceGroup && c == u' '))) {
            if (grouped ? run != 3 : run > 3)
                return false;
            grouped = true;
            run = 0;
            i += c == u' ' ? 1 : group.size();
        } else if (run > 0 || (!point.isEmpty() && number.mid(i, point.size()) == point)) {
            break; // the whole part ends
        } else {
            ++i; // a sign or a currency symbol before the digits
        }
    }
    if (grouped && run != 3)
        return false;
    Variant value;
    if (FAILED(VariantChangeType(value, Variant::FromString(text), 0, VT_R8)))
        return true;
    return std::trunc(value.dblVal()) == value.dblVal();
}

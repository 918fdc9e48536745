/*
 * Converts a self-describing value to another type code, with text read and written in the default
 * locale's forms. VariantChangeType resolves a by-reference source and passes it to Convert, which
 * settles identical types, refusals and interfaces and sends the rest to ToText or ToNumberType.
 * Numeric conversions first bring the source into one common form, an integer, a real or an exact
 * decimal, and then range-check and round it for the target. The result is built aside and moved
 * into the destination only after every step has succeeded.
 */
#include "platform/com/VariantChangeType.h"

#include "platform/com/DecimalNumber.h"

#include <QLocale>
#include <QRegularExpression>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// --- numbers in a common form ----------------------------------------------

// A source value as a number: an exact integer, a real, or an exact decimal.
struct Number
{
    // Tells which one of the three value members below is meaningful; the other two keep their
    // defaults.
    enum Kind
    {
        Integer,
        Real,
        Exact,
    } kind = Integer;
    __int128 integer = 0;
    double real = 0;
    DecimalNumber exact;
};

// 2^96, the first magnitude that no longer fits the 96 bits of Hi32 and Lo64.
constexpr __int128 kDecimalMantissaLimit = __int128(1) << 96;

// The value is the mantissa divided by 10^scale: Lo64 = 12345 with scale 2 and the sign bit set
// gives -123.45. A 96-bit mantissa always fits the signed 128-bit integer, so negating it cannot
// overflow.
DecimalNumber FromDECIMAL(const DECIMAL& d)
{
    const __int128 mantissa = (__int128(d.Hi32) << 64) | __int128(d.Lo64);
    return DecimalNumber::FromScaledInteger((d.sign & DECIMAL_NEG) ? -mantissa : mantissa, d.scale);
}

// Finds the largest scale, up to 28, at which the rounded mantissa stays below 2^96, giving up
// fraction digits one at a time. Each try rounds the original number again rather than the last
// result, so no digit is rounded twice. Nothing is returned when even scale 0 does not fit.
std::optional<DECIMAL> ToDECIMAL(const DecimalNumber& n)
{
    int scale = std::min(std::max(-n.Exponent(), 0), 28);
    for (;; --scale) {
        auto m = n.ToScaledInteger(scale, DecimalNumber::Rounding::HalfEven);
        const bool fits = m && *m < kDecimalMantissaLimit && -*m < kDecimalMantissaLimit;
        if (fits) {
            // Rounding may leave trailing zeros: keep the smallest scale.
            while (scale > 0 && *m % 10 == 0) {
                *m /= 10;
                --scale;
            }
            // Negating as unsigned yields the magnitude, which is then split into the upper 32 and
            // lower 64 bits.
            const unsigned __int128 mag =
                *m < 0 ? -static_cast<unsigned __int128>(*m) : static_cast<unsigned __int128>(*m);
            DECIMAL d;
            d.scale = std::uint8_t(scale);
            d.sign = *m < 0 ? DECIMAL_NEG : 0;
            d.Hi32 = std::uint32_t(mag >> 64);
            d.Lo64 = std::uint64_t(mag);
            return d;
        }
        if (scale == 0)
            return std::nullopt;
    }
}

double ToReal(const Number& n)
{
    switch (n.kind) {
    case Number::Integer:
        return double(n.integer);
    case Number::Real:
        return n.real;
    case Number::Exact:
        break;
    }
    return n.exact.ToDouble();
}

// An empty result means the number has no exact decimal form to offer; ToNumberType reports that
// as an overflow.
std::optional<DecimalNumber> ToExact(const Number& n)
{
    switch (n.kind) {
    case Number::Integer:
        return DecimalNumber::FromInteger(n.integer);
    case Number::Real:
        return DecimalNumber::FromDouble(n.real);
    case Number::Exact:
        break;
    }
    return n.exact;
}

// The number rounded half to even to an integer; nothing when out of reach.
std::optional<__int128> ToInteger(const Number& n)
{
    switch (n.kind) {
    case Number::Integer:
        return n.integer;
    case Number::Real: {
        // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
        const double r = std::nearbyint(n.real); // the default mode: ties to even
        // The negated comparison also catches NaN, and the bound keeps the cast below defined,
        // since 1e30 is well under the 128-bit limit of about 1.7e38.
        if (!(std::fabs(r) < 1e30))
            return std::nullopt;
        return __int128(r);
    }
    case Number::Exact:
        break;
    }
    return n.exact.ToScaledInteger(0, DecimalNumber::Rounding::HalfEven);
}

// --- the locale's text forms --------------------------------------------------

bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The length of the sign at text[i], the ASCII one or the locale's; 0 for none.
qsizetype SignAt(const QString& text, qsizetype i, char16_t ascii, const QString& local)
{
    if (text[i] == ascii)
        return 1;
    if (!local.isEmpty() && text.mid(i, local.size()) == local)
        return local.size();
    return 0;
}

// A plain ASCII decimal from text in the locale's form: group separators
// dropped from the whole part, the locale's point and signs made ASCII, its
// currency symbol allowed around the number.
std::optional<DecimalNumber> ParseNumberText(const QString& input, const QLocale& locale)
{
    // Rewrites the text character by character and leaves the judgement of its overall shape to
    // DecimalNumber::Parse. With a comma as point and a dot as group separator, "1.234,56" becomes
    // "1234.56". Group separators are dropped wherever they follow a first digit, without checking
    // that they stand at every third place, so "1.2.3" reads as 123.
    QString text = input.trimmed();
    const QString currency = locale.currencySymbol();
    if (!currency.isEmpty()) {
        if (text.startsWith(currency))
            text = text.mid(currency.size()).trimmed();
        else if (text.endsWith(currency))
            text = text.left(text.size() - currency.size()).trimmed();
    }
    const QString point = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // Locales that group with a no-break space also accept the ordinary space, which is what a
    // keyboard types.
    const bool spaceGroup = group == u"\u00A0" || group == u"\u202F" || group == u" ";
    std::string ascii;
    bool seenDigit = false;
    // True until the point or the exponent letter; after that neither a point nor a group
    // separator is accepted.
    bool inWhole = true;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (IsAsciiDigit(c)) {
            ascii += char(c.unicode());
            seenDigit = true;
            ++i;
        } else if (inWhole && !point.isEmpty() && text.mid(i, point.size()) == point) {
            ascii += '.';
            inWhole = false;
            i += point.size();
        } else if (inWhole && seenDigit && !group.isEmpty() &&
                   (text.mid(i, group.size()) == group || (spaceGroup && c == u' '))) {
            // A typed space counts as one character; otherwise the whole separator is skipped,
            // however long it is.
            i += c == u' ' ? 1 : group.size();
        } else if (c == u'e' || c == u'E') {
            ascii += 'e';
            inWhole = false;
            ++i;
        } else if (const qsizetype n = SignAt(text, i, u'+', locale.positiveSign())) {
            ascii += '+';
            i += n;
        } else if (const qsizetype n = SignAt(text, i, u'-', locale.negativeSign())) {
            ascii += '-';
            i += n;
        } else {
            return std::nullopt;
        }
    }
    return DecimalNumber::Parse(ascii);
}

QString WithLocalePoint(const std::string& ascii, const QLocale& locale)
{
    QString text = QString::fromLatin1(ascii.data(), qsizetype(ascii.size()));
    // Only the point is localized: no group separators are added, and signs stay ASCII.
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

// A real as the platform writes it: up to `digits` significant digits,
// exponent form for very large and small values ("1E+20", "1E-05").
QString RealText(double value, int digits, const QLocale& locale)
{
    // The general format drops trailing zeros and picks the exponent form by magnitude. The digit
    // limit hides binary noise: 0.1 + 0.2 at 15 digits is written as "0.3", and a float 0.1 at 7
    // digits as "0.1".
    char buf[64];
    // Negative zero compares equal to 0, so the assignment replaces it with the positive one.
    if (value == 0)
        value = 0; // no "-0"
    const auto res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    std::string ascii(buf, res.ptr);
    for (char& c : ascii)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return WithLocalePoint(ascii, locale);
}

// The locale's patterns for writing dates and times, with the field order that ParseDateText needs
// to read three bare numbers.
struct DatePictures
{
    QString date;
    QString time;
    int order = 321; // 123 day-month-year, 213 month-day-year, 321 year-month-day
};

// The locale's short date (ShortDateFormat), and its time with seconds but
// without zone (the C locale takes the platform's invariant form).
DatePictures Pictures(const QLocale& locale)
{
    DatePictures p;
    p.date = ShortDateFormat(locale);
    if (locale.language() == QLocale::C) {
        p.time = QStringLiteral("HH:mm:ss");
    } else {
        p.time = locale.timeFormat(QLocale::LongFormat);
        // Takes out each run of zone letters together with the spaces before it, so "HH:mm:ss t"
        // becomes "HH:mm:ss".
        static const QRegularExpression zone(QStringLiteral("\\s*t+"));
        p.time = p.time.remove(zone).trimmed();
    }
    // Each run of d, m or y adds one digit, 1, 2 or 3, in the order met: "dd.MM.yyyy" gives 123
    // and "MM/dd/yyyy" gives 213. Whatever else comes out is treated as year-month-day.
    int code = 0;
    QChar last;
    for (QChar c : p.date) {
        const QChar l = c.toLower();
        if ((l == u'd' || l == u'm' || l == u'y') && l != last)
            code = code * 10 + (l == u'd' ? 1 : l == u'm' ? 2 : 3);
        last = l;
    }
    p.order = (code == 123 || code == 213) ? code : 321;
    return p;
}

// Writes the date, the time or both, and returns empty text for a value outside the date range,
// which ToText reports as an overflow. A time is left out at midnight, and the date is left out on
// day zero, so 0.5 is written as noon alone.
QString DateText(DATE date, const QLocale& locale)
{
    std::int64_t day = 0, ms = 0;
    SYSTEMTIME st;
    if (!VariantTimeToSystemTime(date, &st) || !SplitOleDate(date, &day, &ms))
        return {};
    const DatePictures p = Pictures(locale);
    const QDate d(st.wYear, st.wMonth, st.wDay);
    const QTime t(st.wHour, st.wMinute, st.wSecond);
    const bool midnight = t == QTime(0, 0);
    // Day zero of the date type, which a bare time of day falls on.
    const bool dayZero = d == QDate(1899, 12, 30);
    if (dayZero && !midnight)
        return locale.toString(t, p.time);
    if (midnight)
        return locale.toString(d, p.date);
    return locale.toString(d, p.date) + u' ' + locale.toString(t, p.time);
}

// A piece of date text. Only Num and Word carry text; spaces produce no token at all.
struct Token
{
    enum Kind
    {
        Num,
        Word,
        TimeSep,
        Sep,
    } kind;
    QString text;
};

// Tries long and short names, each also in the standalone form, because some languages inflect a
// month's name when it stands beside a day.
std::optional<int> MonthOfName(const QString& word, const QLocale& locale)
{
    for (int m = 1; m <= 12; ++m)
        for (auto format : {QLocale::LongFormat, QLocale::ShortFormat})
            if (word.compare(locale.monthName(m, format), Qt::CaseInsensitive) == 0 ||
                word.compare(locale.standaloneMonthName(m, format), Qt::CaseInsensitive) == 0)
                return m;
    return std::nullopt;
}

// A day name is accepted and then ignored; it is not checked against the date.
bool IsDayName(const QString& word, const QLocale& locale)
{
    for (int d = 1; d <= 7; ++d)
        for (auto format : {QLocale::LongFormat, QLocale::ShortFormat})
            if (word.compare(locale.dayName(d, format), Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// Text in the locale's date and time forms, leniently: numbers separated by
// anything, a month or day name, a time with ':' and an AM/PM marker.
std::optional<DATE> ParseDateText(const QString& input, const QLocale& locale)
{
    // Works in three steps: split the text into tokens, sort them into time fields, loose numbers
    // and names, then assign the numbers to day, month and year. Separator tokens are passed over,
    // so "5/3/2024" and "5-3-2024" read alike. Words that are no month, day name or AM/PM marker
    // make the whole text fail.
    const QString text = input.trimmed();
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        qsizetype j = i + 1;
        if (IsAsciiDigit(c)) {
            while (j < text.size() && IsAsciiDigit(text[j]))
                ++j;
            tokens.push_back({Token::Num, text.mid(i, j - i)});
        } else if (c.isLetter()) {
            while (j < text.size() && (text[j].isLetter() || text[j] == u'.'))
                ++j;
            QString word = text.mid(i, j - i);
            // Abbreviations may end in a dot, which is dropped so that "Jan." compares as "Jan".
            while (word.endsWith(u'.'))
                word.chop(1);
            tokens.push_back({Token::Word, word});
        } else if (c == u':') {
            tokens.push_back({Token::TimeSep, {}});
        } else if (!c.isSpace()) {
            tokens.push_back({Token::Sep, {}});
        }
        i = j;
    }

    int hms[3] = {0, 0, 0};
    int timeParts = 0;
    int ampm = 0; // 1 AM, 2 PM
    std::vector<QString> numbers;
    std::optional<int> monthByName;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        // A number directly before a colon starts the time, and only one time is allowed. For
        // "9:05:30" the inner loop steps from number to number in twos and leaves i on the 30, so
        // the outer loop goes on behind it.
        if (t.kind == Token::Num && i + 1 < tokens.size() && tokens[i + 1].kind == Token::TimeSep) {
            if (timeParts)
                return std::nullopt;
            // h:m or h:m:s
            for (;;) {
                if (timeParts == 3)
                    return std::nullopt;
                // A field of more than two digits becomes 99, which is no valid hour, minute or
                // second.
                hms[timeParts++] = tokens[i].text.size() <= 2 ? tokens[i].text.toInt() : 99;
                if (i + 1 >= tokens.size() || tokens[i + 1].kind != Token::TimeSep)
                    break;
                i += 2;
                if (i >= tokens.size() || tokens[i].kind != Token::Num)
                    return std::nullopt;
            }
        } else if (t.kind == Token::Num) {
            numbers.push_back(t.text);
        } else if (t.kind == Token::Word) {
            const auto isWord = [&](const QString& a) {
                return !a.isEmpty() && t.text.compare(a, Qt::CaseInsensitive) == 0;
            };
            if (!ampm && (isWord(locale.amText()) || isWord(QStringLiteral("AM"))))
                ampm = 1;
            else if (!ampm && (isWord(locale.pmText()) || isWord(QStringLiteral("PM"))))
                ampm = 2;
            else if (auto m = MonthOfName(t.text, locale); m && !monthByName)
                monthByName = m;
            else if (!IsDayName(t.text, locale))
                return std::nullopt;
        } else if (t.kind == Token::TimeSep) {
            // Colons inside a time were consumed above, so one met here has no number before it.
            return std::nullopt;
        }
    }

    // A marker needs a time with an hour from 1 to 12. The remainder maps 12 to 0 first, so 12 AM
    // becomes 0, 12 PM becomes 12 and 1 PM becomes 13.
    if (ampm) {
        if (!timeParts || hms[0] < 1 || hms[0] > 12)
            return std::nullopt;
        hms[0] = hms[0] % 12 + (ampm == 2 ? 12 : 0);
    }
    const int order = Pictures(locale).order;
    // Years of one or two digits fall in 1930 to 2029: "29" gives 2029 and "30" gives 1930. More
    // than four digits yield a year beyond the four-digit range.
    auto yearOf = [](const QString& digits) {
        const int y = digits.size() > 4 ? 99999 : digits.toInt();
        if (digits.size() <= 2)
            return y < 30 ? 2000 + y : 1900 + y;
        return y;
    };
    // These defaults are day zero, so text holding only a time yields just the fraction of a day.
    int year = 1899, month = 12, day = 30;
    if (monthByName && numbers.size() == 2) {
        // The year is the number that cannot be a day.
        const bool firstIsYear = numbers[0].size() > 2 || (order == 321 && numbers[1].size() <= 2);
        month = *monthByName;
        year = yearOf(numbers[firstIsYear ? 0 : 1]);
        day = numbers[firstIsYear ? 1 : 0].toInt();
    } else if (!monthByName && numbers.size() == 3) {
        for (const auto& n : numbers)
            if (n.size() > 4)
                return std::nullopt;
        // Positions in the numbers list for each order: 123 gives day 0, month 1, year 2; 213
        // gives month 0, day 1, year 2; 321 gives year 0, month 1, day 2.
        const int d = order == 123 ? 0 : order == 213 ? 1 : 2;
        const int m = order == 213 ? 0 : 1;
        const int y = order == 321 ? 0 : 2;
        day = numbers[std::size_t(d)].toInt();
        month = numbers[std::size_t(m)].toInt();
        year = yearOf(numbers[std::size_t(y)]);
    } else if (!(numbers.empty() && !monthByName && timeParts)) {
        return std::nullopt;
    }
    DATE date = 0;
    if (!OleDateFromParts(year, month, day, hms[0], hms[1], hms[2], &date))
        return std::nullopt;
    return date;
}

// --- the conversion ------------------------------------------------------------

bool IsIntegerType(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

// Inclusive limits. The default branch serves VT_UI8, so callers must pass an integer type.
// 128-bit bounds let signed and unsigned 64-bit limits be compared without wrapping.
std::pair<__int128, __int128> IntegerRange(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
        return {INT8_MIN, INT8_MAX};
    case VT_UI1:
        return {0, UINT8_MAX};
    case VT_I2:
        return {INT16_MIN, INT16_MAX};
    case VT_UI2:
        return {0, UINT16_MAX};
    case VT_I4:
    case VT_INT:
        return {INT32_MIN, INT32_MAX};
    case VT_UI4:
    case VT_UINT:
        return {0, UINT32_MAX};
    case VT_I8:
        return {INT64_MIN, INT64_MAX};
    default:
        return {0, UINT64_MAX};
    }
}

// VT_EMPTY takes the default branch and counts as 0. A boolean gives -1 for any nonzero content,
// the numeric value of VARIANT_TRUE.
__int128 IntegerOf(const Variant& v)
{
    switch (v.vt()) {
    case VT_I1:
        return v.cVal();
    case VT_UI1:
        return v.bVal();
    case VT_I2:
        return v.iVal();
    case VT_UI2:
        return v.uiVal();
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        return v.lVal();
    case VT_UI4:
    case VT_UINT:
        return v.ulVal();
    case VT_I8:
        return v.llVal();
    case VT_UI8:
        return v.ullVal();
    case VT_BOOL:
        return v.boolVal() ? -1 : 0;
    default:
        return 0;
    }
}

Variant IntegerVariant(VARTYPE vt, __int128 value)
{
    // Two's complement bytes of the value, as wide as the type.
    const std::uint64_t bits = std::uint64_t(value);
    return Variant::FromRawNumber(vt, &bits);
}

// The source as a number; S_OK, or the failure of a text that is no number.
HRESULT SourceNumber(const Variant& src, const QLocale& locale, Number* n)
{
    const VARTYPE vt = src.vt();
    if (vt == VT_EMPTY || IsIntegerType(vt) || vt == VT_BOOL || vt == VT_ERROR) {
        n->kind = Number::Integer;
        n->integer = IntegerOf(src);
    } else if (vt == VT_R4 || vt == VT_R8 || vt == VT_DATE) {
        n->kind = Number::Real;
        n->real = vt == VT_R4 ? double(src.fltVal()) : src.dblVal();
    } else if (vt == VT_CY) {
        n->kind = Number::Exact;
        // Currency is an integer count of ten-thousandths, so a raw 12345 is 1.2345.
        n->exact = DecimalNumber::FromScaledInteger(src.cyVal().int64, 4);
    } else if (vt == VT_DECIMAL) {
        n->kind = Number::Exact;
        n->exact = FromDECIMAL(src.decVal());
    } else if (vt == VT_BSTR) {
        const QString text = QString::fromStdU16String(src.bstrVal().Text());
        auto parsed = ParseNumberText(text, locale);
        if (!parsed)
            return DISP_E_TYPEMISMATCH;
        n->kind = Number::Exact;
        n->exact = *parsed;
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

HRESULT ToText(const Variant& src, const QLocale& locale, Variant* out)
{
    const VARTYPE vt = src.vt();
    QString text;
    if (vt == VT_EMPTY) {
        text = QString();
    } else if (vt == VT_BOOL) {
        // The words are fixed English in every locale, and ToNumberType reads the same two back.
        text = src.boolVal() ? QStringLiteral("True") : QStringLiteral("False");
    } else if (IsIntegerType(vt)) {
        const __int128 i = IntegerOf(src);
        text = QString::fromStdString(DecimalNumber::FromInteger(i).ToPlainText());
    } else if (vt == VT_R4) {
        text = RealText(src.fltVal(), 7, locale);
    } else if (vt == VT_R8) {
        text = RealText(src.dblVal(), 15, locale);
    } else if (vt == VT_CY || vt == VT_DECIMAL) {
        Number n;
        // The result needs no check, because SourceNumber cannot fail for these two types.
        SourceNumber(src, locale, &n);
        text = WithLocalePoint(n.exact.ToPlainText(), locale);
    } else if (vt == VT_DATE) {
        text = DateText(src.date(), locale);
        if (text.isEmpty())
            return DISP_E_OVERFLOW;
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    *out = Variant::FromBstr(Bstr(text.toStdU16String()));
    return S_OK;
}

HRESULT ToNumberType(const Variant& src, VARTYPE vt, const QLocale& locale, Variant* out)
{
    // Text goes to a date only through the date parser, so a plain number such as "42" is refused
    // rather than taken as a day count.
    if (vt == VT_DATE && src.vt() == VT_BSTR) {
        const auto date = ParseDateText(QString::fromStdU16String(src.bstrVal().Text()), locale);
        if (!date)
            return DISP_E_TYPEMISMATCH;
        *out = Variant::FromDate(*date);
        return S_OK;
    }
    // Other text falls through to the numeric path, where "0" becomes false and "5" true.
    if (vt == VT_BOOL && src.vt() == VT_BSTR) {
        const QString text = QString::fromStdU16String(src.bstrVal().Text()).trimmed();
        for (bool value : {true, false}) {
            if (text.compare(value ? u"True" : u"False", Qt::CaseInsensitive) == 0) {
                *out = Variant::FromBool(value);
                return S_OK;
            }
        }
    }
    if (vt == VT_ERROR || src.vt() == VT_ERROR) {
        // Error codes are 32-bit numbers of their own: they pass to and from
        // the 32-bit integer types only.
        const auto is32 = [](VARTYPE t) {
            return t == VT_I4 || t == VT_UI4 || t == VT_INT || t == VT_UINT || t == VT_ERROR;
        };
        if (!is32(vt) || !is32(src.vt()))
            return DISP_E_TYPEMISMATCH;
    }
    Number n;
    if (HRESULT hr = SourceNumber(src, locale, &n); FAILED(hr))
        return hr;

    if (IsIntegerType(vt) || vt == VT_ERROR) {
        const auto value = ToInteger(n);
        // An error code may be given signed or unsigned: 2147500037 and -2147467259 both store the
        // bits 0x80004005.
        const auto [lo, hi] = vt == VT_ERROR ? std::pair<__int128, __int128>{INT32_MIN, UINT32_MAX}
                                             : IntegerRange(vt);
        if (!value || *value < lo || *value > hi)
            return DISP_E_OVERFLOW;
        *out = IntegerVariant(vt, *value);
        return S_OK;
    }
    switch (vt) {
    // Tests for zero without rounding, so 0.4 is true.
    case VT_BOOL:
        *out = Variant::FromBool(n.kind == Number::Integer ? n.integer != 0
                                 : n.kind == Number::Real  ? n.real != 0
                                                           : !n.exact.IsZero());
        return S_OK;
    case VT_R4:
    case VT_R8:
    case VT_DATE: {
        const double r = ToReal(n);
        const bool fromReal = n.kind == Number::Real;
        // An infinite source real passes through unchanged; infinity reached from an integer or
        // decimal, such as the text "1e400", means the value was too large.
        if (vt == VT_R8 && !fromReal && std::isinf(r))
            return DISP_E_OVERFLOW;
        if (vt == VT_R4) {
            if (std::fabs(r) > double(std::numeric_limits<float>::max()))
                return DISP_E_OVERFLOW;
            *out = Variant::FromR4(float(r));
        } else if (vt == VT_DATE) {
            // Negated so that NaN fails too. The upper bound admits all times of day on the last
            // valid day.
            if (!(r >= OLE_DATE_MIN && r < OLE_DATE_LAST_DAY + 1.0))
                return DISP_E_OVERFLOW;
            *out = Variant::FromDate(r);
        } else {
            *out = Variant::FromR8(r);
        }
        return S_OK;
    }
    case VT_CY: {
        const auto exact = ToExact(n);
        // Rounds to four decimals, ties to even: the text 1.00005 scales to 10000.5 and gives
        // 1.0000, while 1.00015 gives 1.0002.
        const auto scaled =
            exact ? exact->ToScaledInteger(4, DecimalNumber::Rounding::HalfEven) : std::nullopt;
        if (!scaled || *scaled < INT64_MIN || *scaled > INT64_MAX)
            return DISP_E_OVERFLOW;
        *out = Variant::FromCy(CY::FromRaw(std::int64_t(*scaled)));
        return S_OK;
    }
    case VT_DECIMAL: {
        const auto exact = ToExact(n);
        const auto d = exact ? ToDECIMAL(*exact) : std::nullopt;
        if (!d)
            return DISP_E_OVERFLOW;
        *out = Variant::FromDecimal(*d);
        return S_OK;
    }
    default:
        return DISP_E_BADVARTYPE;
    }
}

bool IsTarget(VARTYPE vt)
{
    return vt == VT_EMPTY || vt == VT_NULL || vt == VT_BSTR || vt == VT_BOOL || vt == VT_R4 ||
           vt == VT_R8 || vt == VT_CY || vt == VT_DATE || vt == VT_DECIMAL || vt == VT_ERROR ||
           vt == VT_UNKNOWN || vt == VT_DISPATCH || IsIntegerType(vt);
}

// The order of the tests matters. Identical types come first, so arrays, references and VT_NULL
// can still be copied as themselves before the later tests refuse them.
HRESULT Convert(const Variant& src, VARTYPE vt, Variant* out)
{
    if (src.vt() == vt) {
        *out = src;
        return S_OK;
    }
    if (src.vt() & (VT_ARRAY | VT_BYREF))
        return DISP_E_TYPEMISMATCH;
    if (!IsTarget(vt))
        return (vt & VT_ARRAY) ? DISP_E_TYPEMISMATCH : DISP_E_BADVARTYPE;
    if (src.vt() == VT_NULL || vt == VT_NULL || vt == VT_EMPTY)
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        if (src.vt() == VT_EMPTY) {
            *out =
                vt == VT_UNKNOWN ? Variant::FromUnknown(nullptr) : Variant::FromDispatch(nullptr);
            return S_OK;
        }
        // The target can only be VT_UNKNOWN here, since equal types have returned above.
        if (src.vt() == VT_DISPATCH) { // a dispatch object is an IUnknown
            *out = Variant::FromUnknown(src.pdispVal());
            return S_OK;
        }
        if (src.vt() != VT_UNKNOWN)
            return DISP_E_TYPEMISMATCH;
        // A null pointer stays null and succeeds; a live object must offer the dispatch interface,
        // or its own failure code is returned.
        ComPtr<IUnknown> dispatch;
        if (src.punkVal()) {
            HRESULT hr = src.punkVal()->QueryInterface(IID_IDispatch,
                                                       reinterpret_cast<void**>(dispatch.put()));
            if (FAILED(hr))
                return hr;
        }
        *out = Variant::FromDispatch(dispatch);
        return S_OK;
    }
    if (src.vt() == VT_UNKNOWN || src.vt() == VT_DISPATCH)
        return DISP_E_TYPEMISMATCH;
    // A default-constructed QLocale is the application's default, so the same value may give
    // different text under another setting.
    const QLocale locale;
    if (vt == VT_BSTR)
        return ToText(src, locale, out);
    return ToNumberType(src, vt, locale, out);
}

} // namespace

QString ShortDateFormat(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return QStringLiteral("MM/dd/yyyy");
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // Matches three or four M, so a month name becomes a two-digit number, and the date can be
    // read back as three numbers.
    static const QRegularExpression monthName(QStringLiteral("MMMM?"));
    // The lookarounds match exactly two y and leave "yyyy" alone. Four digits keep the century:
    // 1925 written as "25" would be read back as 2025.
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
    format.replace(monthName, QStringLiteral("MM"));
    format.replace(shortYear, QStringLiteral("yyyy"));
    return format;
}

HRESULT VariantChangeType(Variant& dest, const Variant& src, USHORT /*flags*/, VARTYPE vt)
{
    Variant value;
    HRESULT hr;
    // References to arrays are not followed; Convert accepts them only when the target code is the
    // same, and then copies the reference.
    const bool byRefScalar = (src.vt() & VT_BYREF) && !(src.vt() & VT_ARRAY);
    if (byRefScalar) {
        Variant direct;
        hr = direct.CopyInd(src);
        if (SUCCEEDED(hr))
            hr = Convert(direct, vt, &value);
    } else {
        hr = Convert(src, vt, &value);
    }
    if (FAILED(hr))
        return hr;
    // Clearing comes after the conversion, so dest may be src itself, and a failed conversion
    // leaves dest unchanged. A locked array in dest also keeps its value.
    if (HRESULT cleared = dest.Clear(); FAILED(cleared))
        return cleared;
    dest = std::move(value);
    return S_OK;
}

// Strings are returned as they are, other types in their locale form, and VT_EMPTY as empty text.
// When there is no text form, such as for VT_NULL or an array, the result is false and text is
// left untouched.
bool VariantToText(const Variant& value, std::string& text)
{
    if (value.vt() == VT_BSTR) {
        text = value.bstrVal().ToUtf8();
        return true;
    }
    Variant converted;
    if (FAILED(VariantChangeType(converted, value, 0, VT_BSTR)))
        return false;
    text = converted.bstrVal().ToUtf8();
    return true;
}

/*
 * Fills date and currency values and records in a status whether they are valid. Dates come from
 * separate parts; currency comes from text written in the default locale's manner and is stored as
 * a whole number of ten-thousandths.
 */
#include "OleDateTime.h"

#include "platform/com/DecimalNumber.h"

#include <QLocale>
#include <QString>

#include <limits>

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second)
{
    DATE date;
    if (OleDateFromParts(year, month, day, hour, minute, second, &date)) {
        m_dt = date;
        m_status = valid;
    } else {
        // m_dt keeps its former value here, so the status must be checked before it is used.
        m_status = invalid;
    }
    return m_status;
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const
{
    return m_status == valid && VariantTimeToSystemTime(m_dt, &st);
}

namespace {

// Takes one of the texts off the front or the back of s; true when it did.
bool StripAffix(QString& s, const QStringList& texts)
{
    for (const QString& t : texts) {
        // Every string starts with an empty text, so one would count as found without removing
        // anything.
        if (t.isEmpty())
            continue;
        if (s.startsWith(t)) {
            s = s.mid(t.size()).trimmed();
            return true;
        }
        if (s.endsWith(t)) {
            s.chop(t.size());
            s = s.trimmed();
            return true;
        }
    }
    return false;
}

} // namespace

bool COleCurrency::ParseCurrency(std::string_view text, DWORD, LCID)
{
    const QLocale locale;
    m_cur = CY{};
    m_status = invalid;

    QString s = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
    bool negative = false;
    // "(12.50)" means -12.50. A minus inside the parentheses is not stripped and makes the parse
    // fail at the digits.
    if (s.startsWith(u'(') && s.endsWith(u')')) {
        negative = true;
        s = s.mid(1, s.size() - 2).trimmed();
    }
    const QStringList symbols = {locale.currencySymbol(QLocale::CurrencySymbol),
                                 locale.currencySymbol(QLocale::CurrencyIsoCode)};
    const QStringList minus = {locale.negativeSign(), QStringLiteral("-")};
    const QStringList plus = {locale.positiveSign(), QStringLiteral("+")};
    bool symbol = false, sign = false;
    // Symbol and sign may stand in either order, each taken once. With "$" as symbol, "-$5" loses
    // the minus in the first pass and the symbol in the second.
    for (bool changed = true; changed && !s.isEmpty();) {
        changed = false;
        if (!symbol && StripAffix(s, symbols))
            changed = symbol = true;
        if (!sign && !negative && StripAffix(s, minus))
            changed = sign = negative = true;
        if (!sign && StripAffix(s, plus))
            changed = sign = true;
    }

    // The digits in plain form: group separators out, '.' as the point.
    const QString group = locale.groupSeparator();
    const QString point = locale.decimalPoint();
    const bool spaceGroups = group.size() == 1 && group[0].isSpace();
    std::string plain;
    bool seenPoint = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!seenPoint && QStringView(s).mid(i).startsWith(point)) {
            plain += '.';
            seenPoint = true;
            // The loop's own ++i steps over the last character of the separator.
            i += point.size() - 1;
        } else if (!seenPoint &&
                   (QStringView(s).mid(i).startsWith(group) || (spaceGroups && s[i].isSpace()))) {
            i += std::max<qsizetype>(group.size(), 1) - 1;
        } else if (const int digit = s[i].digitValue(); digit >= 0) {
            plain += char('0' + digit);
        } else {
            return false;
        }
    }
    if (plain.empty() || plain == ".")
        return false;
    const auto number = DecimalNumber::Parse(plain);
    if (!number)
        return false;
    // Ties go to the even neighbour: 12.34565 is 123456.5 ten-thousandths and becomes 123456.
    const auto scaled = number->ToScaledInteger(4, DecimalNumber::Rounding::HalfEven);
    if (!scaled)
        return false;
    // Negating in 128 bits before the range check lets the lowest 64-bit value through.
    const __int128 value = negative ? -*scaled : *scaled;
    if (value < std::numeric_limits<std::int64_t>::min() ||
        value > std::numeric_limits<std::int64_t>::max())
        return false;
    m_cur = CY{std::int64_t(value)};
    m_status = valid;
    return true;
}

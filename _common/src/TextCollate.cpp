#include "TextCollate.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <optional>

namespace {

// The locale whose order a collator follows. The C locale names no
// language, and its order is the code points' (Álvarez after Zoe): it
// sorts by the common order of the Unicode collation tables instead, which
// English follows unchanged.
QLocale OrderOf(const QLocale& locale)
{
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                           : locale;
}

// A collator is costly to make: each thread keeps one pair for the locale
// it last sorted in and makes them again only when the default locale has
// changed since.
struct Collators
{
    explicit Collators(const QLocale& from)
        : locale(from), noCase(OrderOf(from)), withCase(OrderOf(from))
    {
        noCase.setCaseSensitivity(Qt::CaseInsensitive);
        withCase.setCaseSensitivity(Qt::CaseSensitive);
    }
    QLocale locale;
    QCollator noCase;
    QCollator withCase;
};

Collators& Current()
{
    thread_local std::optional<Collators> collators;
    const QLocale locale;
    if (!collators || collators->locale != locale)
        collators.emplace(locale);
    return *collators;
}

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

int Sign(int order)
{
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

int CollateNoCase(QStringView a, QStringView b)
{
    return Sign(Current().noCase.compare(a, b));
}

int CollateNoCase(std::string_view a, std::string_view b)
{
    return CollateNoCase(QStringView(FromUtf8(a)), QStringView(FromUtf8(b)));
}

int Collate(std::string_view a, std::string_view b)
{
    return Sign(Current().withCase.compare(FromUtf8(a), FromUtf8(b)));
}

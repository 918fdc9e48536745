#include "TextCollate.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <array>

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
    // Each printable ASCII character's place in noCase's order (level
    // characters share it), counted from 1; empty when such texts are not
    // ordered one character after another. Made when first asked for.
    std::optional<std::array<unsigned char, 128>> asciiPlaces;
    bool asciiPlain = true;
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

QCollatorSortKey SortKeyNoCase(std::string_view text)
{
    return Current().noCase.sortKey(FromUtf8(text));
}

bool AsciiSortKeyNoCase(std::string_view text, std::string& key)
{
    Collators& collators = Current();
    if (!collators.asciiPlain)
        return false;
    if (!collators.asciiPlaces) {
        // English follows the common order of the collation tables, where no
        // two printable ASCII characters join and none is passed over: the
        // order of such texts is their characters' places, one after
        // another. Each place is the collator's own.
        if (OrderOf(collators.locale).language() != QLocale::English) {
            collators.asciiPlain = false;
            return false;
        }
        std::array<char16_t, 0x7f - 0x20> chars{};
        for (std::size_t i = 0; i < chars.size(); ++i)
            chars[i] = char16_t(0x20 + i);
        const auto compare = [&](char16_t a, char16_t b) {
            return collators.noCase.compare(QStringView(&a, 1), QStringView(&b, 1));
        };
        std::stable_sort(chars.begin(), chars.end(),
                         [&](char16_t a, char16_t b) { return compare(a, b) < 0; });
        std::array<unsigned char, 128> places{};
        unsigned char place = 0;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            // A character level with no text at all is passed over.
            if (collators.noCase.compare(QStringView(&chars[i], 1), QStringView()) <= 0) {
                collators.asciiPlain = false;
                return false;
            }
            if (i == 0 || compare(chars[i - 1], chars[i]) != 0)
                ++place;
            places[chars[i]] = place;
        }
        collators.asciiPlaces = places;
    }
    const std::array<unsigned char, 128>& places = *collators.asciiPlaces;
    key.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7e)
            return false;
        key[i] = char(places[c]);
    }
    return true;
}

NoCaseOrderKey::NoCaseOrderKey(std::string text)
{
    m_IsPlain = AsciiSortKeyNoCase(text, m_Plain);
    if (m_IsPlain) {
        m_Text = std::move(text);
    } else {
        m_Plain = std::string();
        m_Collated = SortKeyNoCase(text);
    }
}

const QCollatorSortKey& NoCaseOrderKey::Collated() const
{
    if (!m_Collated)
        m_Collated = SortKeyNoCase(m_Text);
    return *m_Collated;
}

int NoCaseOrderKey::Compare(const NoCaseOrderKey& other) const
{
    if (m_IsPlain && other.m_IsPlain)
        return m_Plain < other.m_Plain ? -1 : other.m_Plain < m_Plain ? 1 : 0;
    return Sign(Collated().compare(other.Collated()));
}

int Collate(std::string_view a, std::string_view b)
{
    return Sign(Current().withCase.compare(FromUtf8(a), FromUtf8(b)));
}

namespace {

// Base letters of the Latin letters that carry their mark in the letter
// itself, so that no decomposition takes it off; the collation tables sort
// each as its base letter (or letters) at the first level.
struct BaseLetter
{
    char16_t letter;
    const char16_t* base;
};
constexpr std::array<BaseLetter, 11> kBaseLetters{{
    {u'\u00f8', u"o"},  // ø
    {u'\u00e6', u"ae"}, // æ
    {u'\u0153', u"oe"}, // œ
    {u'\u00df', u"ss"}, // ß
    {u'\u0111', u"d"},  // đ
    {u'\u00f0', u"d"},  // ð
    {u'\u0142', u"l"},  // ł
    {u'\u0127', u"h"},  // ħ
    {u'\u0131', u"i"},  // ı
    {u'\u0167', u"t"},  // ŧ
    {u'\u00fe', u"th"}, // þ
}};

} // namespace

std::string FoldForSearch(std::string_view text)
{
    std::string folded;
    AppendFoldForSearch(text, folded);
    return folded;
}

void AppendFoldForSearch(std::string_view text, std::string& out)
{
    // ASCII is its own decomposition and has no marks: its folding is its
    // lower case, made here without the detour through UTF-16 (a list of a
    // season's size folds every name).
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        for (const char c : text)
            out += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        return;
    }
    // Compatibility decomposition parts letters from their marks (and
    // ligatures such as "ﬁ" into their letters); the marks then go.
    const QString parts = FromUtf8(text).normalized(QString::NormalizationForm_KD).toCaseFolded();
    QString folded;
    folded.reserve(parts.size());
    for (const QChar c : parts) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        const auto base =
            std::find_if(kBaseLetters.begin(), kBaseLetters.end(),
                         [c](const BaseLetter& b) { return b.letter == c.unicode(); });
        if (base != kBaseLetters.end())
            folded += QString::fromUtf16(base->base);
        else
            folded += c;
    }
    out += folded.toStdString();
}

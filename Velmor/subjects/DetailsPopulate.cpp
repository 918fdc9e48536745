#include "Velmor/subjects/DetailsPopulate.h"

#include "MyException.h"
#include "TypedText.h"
#include "Velmor/subjects/DetailConversion.h"
#include "Velmor/subjects/DetailsFields.h"
#include "Velmor/subjects/SubjectsStrings.h"

#include <QString>

#include <cstdlib>
#include <set>

namespace {

// The characters of one draw: the set size and the first index; index 0-9
// is "0"-"9", 10-35 "A"-"Z", 36-61 "a"-"z".
struct CharacterSet
{
    std::int32_t size;
    std::int32_t offset;
};

CharacterSet CharactersOf(const PopulateSettings& s)
{
    switch (s.characters) {
    case PopulateSettings::Letters:
        return {s.mixedCase ? 52 : 26, 10};
    case PopulateSettings::Digits:
        return {10, 0};
    default:
        return {s.mixedCase ? 62 : 36, 0};
    }
}

char IndexCharacter(std::int32_t index)
{
    if (index < 10)
        return char('0' + index);
    if (index < 36)
        return char('A' + index - 10);
    return char('a' + index - 36);
}

// Characters a code never uses, as they are read for one another.
bool Excluded(const PopulateSettings& s, char c, bool first)
{
    switch (s.characters) {
    case PopulateSettings::LettersAndDigits:
        return c == 'O' || c == '0' || (s.mixedCase && (c == 'l' || c == '1'));
    case PopulateSettings::Digits:
        return first && c == '0';
    default:
        return false;
    }
}

std::string RandomCode(const PopulateSettings& s, PopulateRandom& random)
{
    const CharacterSet set = CharactersOf(s);
    std::string code;
    for (std::int32_t i = 0; i < s.length; ++i) {
        char c;
        do {
            c = IndexCharacter(set.offset + set.size * random.Next() / 32768);
        } while (Excluded(s, c, i == 0));
        code += c;
    }
    return code;
}

// The candidate's identity among the used values: the text a value of the
// field's type converts to (integers by number), none when it converts to
// nothing of the type.
std::optional<std::string> UsedKey(const Variant& value, std::int32_t type)
{
    try {
        const Variant converted = ConvertToFieldType(value, type);
        if (converted.IsEmpty())
            return std::nullopt;
        return DetailValueToText(converted);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool HasValue(const Variant& value)
{
    if (value.IsEmpty())
        return false;
    return value.vt() != VT_BSTR || !value.bstrVal().ToUtf8().empty();
}

// Tries per subject before the search gives up: far more than random codes
// of the allowed lengths ever need (at least a thousand codes per subject).
constexpr int kRandomTries = 10000;

} // namespace

PopulateSettings& GetPopulateSettings()
{
    static PopulateSettings settings;
    return settings;
}

ChangeCaseSettings& GetChangeCaseSettings()
{
    static ChangeCaseSettings settings;
    return settings;
}

PopulateLengthLimits GetPopulateLengthLimits(std::int32_t type, const PopulateSettings& settings,
                                             std::size_t subjects)
{
    PopulateLengthLimits limits;
    limits.upper = type == dftInteger ? 9 : 32;
    if (settings.mode != PopulateSettings::Random) {
        limits.lower = 1;
        return limits;
    }
    if (subjects == 0) {
        limits.lower = 0;
        return limits;
    }
    // The smallest L with x^L >= 1000 s, counted in integers so that exact
    // powers are not lost to rounding.
    const std::uint64_t x = std::uint64_t(CharactersOf(settings).size);
    const std::uint64_t needed = 1000 * std::uint64_t(subjects);
    std::uint64_t codes = 1;
    std::int32_t length = 0;
    while (codes < needed) {
        codes *= x;
        ++length;
    }
    limits.lower = length;
    return limits;
}

std::int32_t PopulateRandom::Next()
{
    m_State = m_State * 214013u + 2531011u;
    return std::int32_t((m_State >> 16) & 0x7FFF);
}

std::vector<std::optional<Variant>> PopulateFieldValues(const std::vector<Variant>& current,
                                                        std::int32_t type,
                                                        const PopulateSettings& settings,
                                                        std::uint32_t seed)
{
    std::vector<std::optional<Variant>> result(current.size());
    if (type != dftText && type != dftInteger)
        return result;
    std::set<std::string> used;
    if (!settings.overwrite)
        for (const Variant& value : current)
            if (HasValue(value))
                if (const std::optional<std::string> key = UsedKey(value, type))
                    used.insert(*key);

    PopulateRandom random(seed);
    std::int64_t counter = settings.start;
    const bool text = type == dftText;
    // The prefix comes from a one-line box: as typing enters it there.
    const std::string prefix = TextAsTyped(settings.prefix, false);
    const auto noUniqueValue = [] {
        throw CMyException::CMyExceptionFromText(E_FAIL,
                                                 LoadString(IDS_POPULATE_NO_UNIQUE_VALUE).c_str());
    };
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (!settings.overwrite && HasValue(current[i]))
            continue;
        // Sequential numbers pass each used one once; random codes get a
        // bounded number of draws.
        const std::size_t tries =
            settings.mode == PopulateSettings::Random ? kRandomTries : used.size() + 1;
        for (std::size_t attempt = 0;; ++attempt) {
            if (attempt == tries)
                noUniqueValue();
            Variant candidate;
            if (settings.mode == PopulateSettings::Random) {
                const std::string code = RandomCode(settings, random);
                candidate = text ? Variant((prefix + code).c_str())
                                 : Variant(std::int32_t(std::atoi(code.c_str())));
            } else {
                if (counter > INT32_MAX)
                    noUniqueValue();
                const std::int32_t number = std::int32_t(counter++);
                if (text) {
                    std::string digits = std::to_string(number);
                    if (settings.leadingZeros && std::int32_t(digits.size()) < settings.length)
                        digits.insert(0, std::size_t(settings.length) - digits.size(), '0');
                    candidate = Variant((prefix + digits).c_str());
                } else {
                    candidate = Variant(number);
                }
            }
            const std::optional<std::string> key = UsedKey(candidate, type);
            if (!key || used.count(*key))
                continue;
            used.insert(*key);
            result[i] = ConvertToFieldType(candidate, type);
            break;
        }
    }
    return result;
}

std::optional<std::string> ChangeDetailCase(const Variant& value, std::int32_t form)
{
    const std::string text = DetailValueToText(value);
    switch (form) {
    case ChangeCaseSettings::Upper:
        return QString::fromStdString(text).toUpper().toStdString();
    case ChangeCaseSettings::Lower:
        return QString::fromStdString(text).toLower().toStdString();
    case ChangeCaseSettings::Capitalised:
        return CapitaliseName(text);
    default:
        return std::nullopt;
    }
}

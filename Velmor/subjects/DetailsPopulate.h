#pragma once
// Filling one subject field of every subject with sequential numbers or
// random codes, and rewriting a text field's case: the settings the run
// remembers (they are not saved), the limits of a code's length, and the
// values the commands store.
#include "platform/com/Variant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PopulateSettings
{
    enum Mode : std::int32_t
    {
        Sequential = 0,
        Random = 1,
    };
    enum Characters : std::int32_t
    {
        LettersAndDigits = 0,
        Letters = 1,
        Digits = 2,
    };

    std::string field; // the field's name upper-cased; empty: none
    std::int32_t mode = Sequential;
    std::int32_t characters = LettersAndDigits;
    bool mixedCase = false;
    std::int32_t length = 8;
    std::string prefix; // before the numbers and codes of a text field
    std::int32_t start = 0;
    bool leadingZeros = true;
    bool overwrite = false; // fill every subject, not only those without a value
};

// The settings of the run, shown again the next time.
PopulateSettings& GetPopulateSettings();

struct PopulateLengthLimits
{
    std::int32_t lower = 1;
    std::int32_t upper = 32;
};
// The lengths a field of the type allows: at most 9 digits for an integer
// field, 32 characters otherwise; at least 1 for numbers, and for random
// codes the fewest characters that give a thousand codes per subject (no
// lower limit without subjects).
PopulateLengthLimits GetPopulateLengthLimits(std::int32_t type, const PopulateSettings& settings,
                                             std::size_t subjects);

// The random draws of the codes: 15 bits each (0 to 32767), the same
// sequence for the same seed on every system.
class PopulateRandom
{
public:
    explicit PopulateRandom(std::uint32_t seed) : m_State(seed) {}
    std::int32_t Next();

private:
    std::uint32_t m_State;
};

// The values the populate command stores, one per subject in the order
// given: none where the subject keeps its value (it has one and overwrite
// is off). No value repeats another stored or kept one. Only text and
// integer fields can be filled (others get nothing). When no unused value
// can be found, CMyException with IDS_POPULATE_NO_UNIQUE_VALUE, and nothing
// is to be stored.
std::vector<std::optional<Variant>> PopulateFieldValues(const std::vector<Variant>& current,
                                                        std::int32_t type,
                                                        const PopulateSettings& settings,
                                                        std::uint32_t seed);

struct ChangeCaseSettings
{
    enum Form : std::int32_t
    {
        Upper = 0,
        Lower = 1,
        Capitalised = 2,
    };
    std::string field; // the field's name upper-cased; empty: none
    std::int32_t form = Upper;
};

// The settings of the run, shown again the next time.
ChangeCaseSettings& GetChangeCaseSettings();

// The text of a value in the form; nothing for a form that is none of them.
std::optional<std::string> ChangeDetailCase(const Variant& value, std::int32_t form);

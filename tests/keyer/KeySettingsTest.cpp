// The settings text: what it keeps, and what it refuses.
#include "keyer/KeySettings.h"

#include "keyer/ChromaKeyer.h"
#include "platform/com/Unknown.h"

#include "ScreenPictures.h"

#include <gtest/gtest.h>

namespace {

using namespace keyer;

// The refusal cases rely on the literal text of these settings: algorithm 2, spill-replace 1 with
// 0x123456 written in decimal as 1193046, and operations 2 1 5, a count of two followed by auto
// compute and the spill sponge. Setting the algorithm and spill fields directly records no
// operation.
KeySettings Computed()
{
    const screen::Picture pic = screen::MakePicture({0.2f, 0.66f, 0.3f}, 120, 90);
    KeySettings s;
    AutoCompute(s, pic.rgb, 0.1f, -0.2f);
    ApplySample(s, OpSpillSponge, {{0.5f, 0.7f, 0.4f}});
    s.algorithm = AlgorithmDifference;
    s.spillMode = SpillSolid;
    s.spillColor = 0x123456;
    return s;
}

TEST(KeySettings, RoundTrips)
{
    KeySettings many;
    // operationCount goes on counting to 100, but the list is held to RememberedOperations
    // entries. Both have to survive the text.
    for (int i = 0; i < 100; ++i)
        ApplySample(many, OpSelectBackground, {{0.1f, 0.6f, 0.2f + i / 1000.f}});
    ASSERT_EQ(many.operationCount, 100);
    ASSERT_EQ(many.operations.size(), RememberedOperations);

    for (const KeySettings& s : {KeySettings(), Computed(), many}) {
        const std::string text = FormatKeySettings(s);
        EXPECT_EQ(ParseKeySettings(text), s) << text;
        // Reading could accept two spellings of the same settings, so the text written again must
        // also match character for character.
        EXPECT_EQ(FormatKeySettings(ParseKeySettings(text)), text);
    }
    EXPECT_EQ(ParseKeySettings(""), KeySettings());
    // Lines may end with a carriage return, as a text passed through Windows
    // tools would.
    std::string crlf;
    for (char c : FormatKeySettings(Computed())) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    // Computed runs afresh here and must equal the run that made the text, so auto compute has to
    // give the same key for the same picture.
    EXPECT_EQ(ParseKeySettings(crlf), Computed());
}

// A stored key holds the operations by their numbers, so the names keep them.
TEST(KeySettings, OperationsKeepTheirStoredNumbers)
{
    const Operation all[] = {OpAutoCompute,
                             OpSelectBackground,
                             OpCleanBackground,
                             OpCleanForeground,
                             OpSpillSponge,
                             OpMatteSponge,
                             OpMakeForegroundTransparent,
                             OpRestoreDetail,
                             OpFineTune,
                             OpSpillMore,
                             OpSpillLess,
                             OpMatteMore,
                             OpMatteLess,
                             OpDetailMore,
                             OpDetailLess,
                             OpPickSpillColor,
                             OpProtectArea,
                             OpGarbageArea};
    KeySettings s;
    for (const Operation op : all)
        s.Remember(op);
    const std::string text = FormatKeySettings(s);
    // The first 18 is the count; the rest are the values in the order of the list, so an entry's
    // place is its number: OpSpillSponge stands fifth and is 5. The line breaks at both ends make
    // the match cover the whole line.
    EXPECT_NE(text.find("\noperations 18 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(ParseKeySettings(text).operations,
              std::vector<std::int32_t>(std::begin(all), std::end(all)));
}

TEST(KeySettings, RefusesWhatItCannotRead)
{
    const std::string good = FormatKeySettings(Computed());
    // Changes the first place where from occurs in a copy of the good text. If the passage is
    // missing, the check names it before replace throws out_of_range.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    struct Case
    {
        const char* name;
        std::string text;
        HRESULT code;
        const char* says;
    };
    // Several cases sit right at a limit: algorithm 3 is one past the last, and 16777216 is one
    // more than 0xFFFFFF. Cutting before outer leaves five lines, so the sixth is reported. The
    // overlong text, one character past MaxSettingsText, is the only case refused with
    // E_INVALIDARG.
    const Case cases[] = {
        {"not settings", "hello", KEYER_E_BADSETTINGS, "line 1: not keying settings"},
        {"a later version", replaced("keyer 1", "keyer 2"), KEYER_E_BADSETTINGS,
         "version 2 is not known"},
        {"cut short", good.substr(0, good.find("outer")), KEYER_E_BADSETTINGS,
         "line 6: the text ends early"},
        {"an unknown algorithm", replaced("algorithm 2", "algorithm 3"), KEYER_E_BADSETTINGS,
         "line 2: a number outside 0 to 2"},
        {"a signed number", replaced("algorithm 2", "algorithm +2"), KEYER_E_BADSETTINGS,
         "not a whole number"},
        {"two blanks", replaced("algorithm 2", "algorithm  2"), KEYER_E_BADSETTINGS,
         "not a whole number"},
        {"a blank at the end", replaced("algorithm 2", "algorithm 2 "), KEYER_E_BADSETTINGS,
         "separated by one blank"},
        {"a decimal comma", replaced("algorithm 2", "algorithm 2,5"), KEYER_E_BADSETTINGS,
         "not a whole number"},
        {"a line out of order", replaced("algorithm", "spill-replace"), KEYER_E_BADSETTINGS,
         "line 2: 'algorithm' expected"},
        {"a colour beyond 24 bits", replaced("spill-replace 1 1193046", "spill-replace 1 16777216"),
         KEYER_E_BADSETTINGS, "line 3"},
        {"a missing number", replaced("\ninner ", "\ninner 5 "), KEYER_E_BADSETTINGS,
         "more than 128 numbers"},
        {"shells crossed", replaced("\nouter ", "\nouter 0 "), KEYER_E_BADSETTINGS, "line 6"},
        {"an unknown operation", good.substr(0, good.rfind('\n')) + " 19\n", KEYER_E_BADSETTINGS,
         "line 8"},
        {"no operation", replaced("operations 2 1 5", "operations 2 0 5"), KEYER_E_BADSETTINGS,
         "line 8: a number outside 1 to 18"},
        {"text after the end", good + "more\n", KEYER_E_BADSETTINGS, "text after the last line"},
        {"too long", std::string(MaxSettingsText + 1, 'k'), E_INVALIDARG, "longer than"},
    };
    for (const Case& c : cases) {
        // The failure is reached when the parser returns instead of throwing. An exception of
        // another type is not caught here, and GoogleTest reports it as a failure of the test.
        try {
            ParseKeySettings(c.text);
            ADD_FAILURE() << c.name << " was read";
        } catch (const ComError& e) {
            EXPECT_EQ(e.Error(), c.code) << c.name;
            EXPECT_EQ(e.Source(), KeyerErrorSource) << c.name;
            // The expected words may stand anywhere in the description, so a case can name just
            // the line or just the reason.
            EXPECT_NE(e.Description().find(c.says), std::string::npos)
                << c.name << ": " << e.Description();
        }
    }
}

} // namespace

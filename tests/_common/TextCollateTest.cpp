#include "TextCollate.h"

#include "InLocale.h"
#include "TextNoCase.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

Strings Sorted(Strings names)
{
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return CollateNoCase(a, b) < 0;
    });
    return names;
}

} // namespace

// Names sort where a reader of the locale looks for them: accented letters
// among their base letters, and the Swedish letters after Z in Swedish.
// The locales follow one another in one thread, so a collator kept from the
// locale before would show here.
TEST(TextCollate, NamesSortAsTheLocaleSortsThem)
{
    const Strings names = {"Zander", "Ødegaard", "Álvarez", "Ñuñez", "Åström", "Łukaszewicz",
                           "olsen",  "Adams",    "Nilsson", "Lund",  "Öberg",  "Ärling"};
    struct Case
    {
        const char* locale;
        Strings order;
    };
    // Letters with a stroke sort as their base letter with a mark (Ł as L, Ø
    // as O) but in Swedish, where Ø is Ö.
    const Strings common = {"Adams",   "Álvarez", "Ärling", "Åström",   "Łukaszewicz", "Lund",
                            "Nilsson", "Ñuñez",   "Öberg",  "Ødegaard", "olsen",       "Zander"};
    const Case cases[] = {
        {"en_US", common},
        {"sv_SE",
         {"Adams", "Álvarez", "Łukaszewicz", "Lund", "Nilsson", "Ñuñez", "olsen", "Zander",
          "Åström", "Ärling", "Öberg", "Ødegaard"}},
        {"de_DE", common},
        // The C locale names no language: the common order, never the code points'.
        {"C", common},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        InLocale in(c.locale);
        EXPECT_EQ(Sorted(names), c.order);
        Strings reversed(names.rbegin(), names.rend());
        EXPECT_EQ(Sorted(reversed), c.order);
    }
}

TEST(TextCollate, CaseDecidesOnlyWhereAskedAndTextsCompareWhole)
{
    InLocale in("en_US");
    struct Case
    {
        const char* a;
        const char* b;
        int noCase;
        int withCase;
    };
    const Case cases[] = {
        {"adams", "Adams", 0, -1},               // level without case; lower case first with it
        {"ÅSTRÖM", "åström", 0, 1},              //
        {"Smith", "Smithson", -1, -1},           // a text that begins the other comes first
        {"", "a", -1, -1},                       //
        {"", "", 0, 0},                          //
        {"Éva", "Eve", -1, -1},                  // the accent counts after the letters
        {"Smith\tJohn", "Smithson\tAl", -1, -1}, // sort names: a tab before any letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(CollateNoCase(c.a, c.b), c.noCase);
        EXPECT_EQ(CollateNoCase(c.b, c.a), -c.noCase);
        EXPECT_EQ(Collate(c.a, c.b), c.withCase);
    }
}

TEST(TextNoCase, PrefixesAndEndingsMatchTheFoldedText)
{
    struct Case
    {
        const char* text;
        const char* part;
        bool starts;
        bool ends;
    };
    const Case cases[] = {
        {"IMG0012.JPG", "img", true, false},
        {"IMG0012.JPG", ".jpg", false, true},
        {"ÅSTRÖM_01.jpg", "åström", true, false},
        {"Foto_ÄPFEL.JPG", "äpfel.jpg", false, true},
        {"any", "", true, true},
        {"ab", "abc", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.part);
        EXPECT_EQ(StartsWithNoCase(c.text, c.part), c.starts);
        EXPECT_EQ(EndsWithNoCase(c.text, c.part), c.ends);
    }
}

// What a typed beginning is matched against: level at the first strength of
// the order, so that a name is found from a keyboard without its letters.
TEST(TextCollate, FoldingForSearchDropsCaseAndAccents)
{
    const struct
    {
        const char* text;
        const char* folded;
    } cases[] = {
        {"Ångström", "angstrom"},
        {"Østergaard", "ostergaard"},
        {"Émond", "emond"},
        {"ÇELİK", "celik"},
        {"Łukasz Żak", "lukasz zak"},
        {"Æsa Strauß", "aesa strauss"},
        {"Ðorđe", "dorde"},
        {"Núñez-Ortiz", "nunez-ortiz"},
        {"ﬁnn", "finn"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FoldForSearch(c.text), c.folded);
    }
    // Whatever folds alike is level in the order, case and accents aside.
    EXPECT_EQ(CollateNoCase("Emond", "emond"), 0);
    EXPECT_EQ(FoldForSearch("Émond"), FoldForSearch("EMOND"));
}

// ASCII text is folded without Qt's decomposition and case folding: held to
// them for every ASCII character, alone and within a name.
TEST(TextCollate, FoldingOfAsciiIsQtsFolding)
{
    const auto qtFolding = [](const std::string& text) {
        return QString::fromUtf8(text.data(), qsizetype(text.size()))
            .normalized(QString::NormalizationForm_KD)
            .toCaseFolded()
            .toStdString();
    };
    for (int c = 0; c < 0x80; ++c) {
        const std::string alone(1, char(c));
        const std::string within = "Mc" + alone + "Kay 7";
        EXPECT_EQ(FoldForSearch(alone), qtFolding(alone)) << c;
        EXPECT_EQ(FoldForSearch(within), qtFolding(within)) << c;
    }
}

// The collator-free key of plain ASCII names orders every pair of a table of
// names (case, blanks, digits, punctuation, prefixes, level texts) as the
// collator does, and is refused for other texts and in other languages (some
// join letters).
TEST(TextCollate, AsciiKeysOrderAsTheCollator)
{
    const std::vector<std::string> names = {"Smith",
                                            "smith",
                                            "SMITH",
                                            "Smith ",
                                            "Smith, Ann",
                                            "Smith,Ann",
                                            "Smith Ann",
                                            "Smith-Jones",
                                            "Smithers",
                                            "Smit",
                                            "Smith1",
                                            "Smith10",
                                            "Smith2",
                                            "Smith 2",
                                            "O'Brien",
                                            "OBrien",
                                            "O Brien",
                                            "Van der Berg",
                                            "van Berg",
                                            "Aaron",
                                            "aa",
                                            "AB",
                                            "ab",
                                            "a",
                                            "",
                                            " ",
                                            "  a",
                                            "1st",
                                            "10",
                                            "9",
                                            "_x",
                                            "-x",
                                            "(x)",
                                            "[x]",
                                            "x.y",
                                            "x@y",
                                            "x&y",
                                            "x/y",
                                            "x\\y",
                                            "x#y",
                                            "x%y",
                                            "x`y",
                                            "x^y",
                                            "x+y",
                                            "x<y",
                                            "x=y",
                                            "x>y",
                                            "x|y",
                                            "x~y",
                                            "x$y",
                                            "x*y",
                                            "x!y",
                                            "x?y",
                                            "x;y",
                                            "x:y",
                                            "x\"y",
                                            "x{y}",
                                            "Zoe",
                                            "zz",
                                            "Surname19999, Firstname1",
                                            "Surname1999, Firstname19",
                                            "Surname199, Firstname1999"};
    for (const char* where : {"en_US", "en_GB", "C"}) {
        InLocale in(where);
        SCOPED_TRACE(where);
        std::vector<std::string> keys(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            ASSERT_TRUE(AsciiSortKeyNoCase(names[i], keys[i])) << names[i];
        for (std::size_t i = 0; i < names.size(); ++i)
            for (std::size_t j = 0; j < names.size(); ++j) {
                const int plain = keys[i] < keys[j] ? -1 : keys[j] < keys[i] ? 1 : 0;
                EXPECT_EQ(plain, CollateNoCase(names[i], names[j]))
                    << '"' << names[i] << "\" against \"" << names[j] << '"';
            }
        std::string key;
        for (const char* other : {"Émond", "Zoë", "tab\there", "del\x7f", "\xd0\x98\xd0\xb2"})
            EXPECT_FALSE(AsciiSortKeyNoCase(other, key)) << other;
    }
    for (const char* language : {"sv_SE", "de_DE", "fr_FR", "ja_JP"}) {
        InLocale in(language);
        std::string key;
        EXPECT_FALSE(AsciiSortKeyNoCase("Aase", key)) << language;
    }
}

// Keys of plain and other names compare as the collator compares the names,
// a plain name's key met first by plain ones and then by others.
TEST(TextCollate, OrderKeysOfMixedNamesCompareAsTheCollator)
{
    const std::vector<std::string> names = {
        "Smith", "SMITH", "Smith-Jones", "Surname10", "surname9", "Émond", "Emond", "emond",
        "Zoë",   "Zoe",   "Åström",      "Aase",      "Astrom",   "Иван",  "Ivan",  "",
        "Ægir",  "Aegir", "straße",      "strasse",   "O'Brien",  "10",    "9",     "Zz"};
    for (const char* where : {"en_US", "C", "sv_SE", "de_DE"}) {
        InLocale in(where);
        SCOPED_TRACE(where);
        std::vector<NoCaseOrderKey> keys;
        for (const std::string& name : names)
            keys.emplace_back(name);
        for (std::size_t i = 0; i < names.size(); ++i)
            for (std::size_t j = 0; j < names.size(); ++j) {
                const int order = keys[i].Compare(keys[j]);
                EXPECT_EQ((order > 0) - (order < 0), CollateNoCase(names[i], names[j]))
                    << '"' << names[i] << "\" against \"" << names[j] << '"';
            }
    }
}

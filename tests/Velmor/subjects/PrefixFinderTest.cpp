#include "Velmor/subjects/PrefixFinder.h"

#include "InLocale.h"
#include "TextCollate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::string>;

Ids IdsOf(const PrefixFinder& finder, const std::vector<std::size_t>& found)
{
    Ids ids;
    for (const std::size_t i : found)
        ids.push_back(finder.GetId(i));
    return ids;
}

// What the finder must answer, made the plain way: every item folded, the
// matches in the order of their folded texts, then sorted stably by their
// shown texts in the locale's order.
PrefixFinder::Found PlainFind(const std::vector<PrefixFinder::Item>& items, const Ids& first,
                              const std::string& typed, const PrefixFinder& finder)
{
    const std::string prefix = FoldForSearch(typed);
    std::vector<std::pair<std::string, std::size_t>> matches; // folded, source index
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string folded = FoldForSearch(items[i].text);
        if (!prefix.empty() && !folded.empty() && folded.starts_with(prefix))
            matches.emplace_back(folded, i);
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort(matches.begin(), matches.end(), [&](const auto& a, const auto& b) {
        return CollateNoCase(items[a.second].shown, items[b.second].shown) < 0;
    });
    // Indices into the finder, found by id (ids are unique here).
    PrefixFinder::Found found;
    for (const auto& [folded, i] : matches) {
        std::size_t at = 0;
        while (finder.GetId(at) != items[i].id)
            ++at;
        const bool isFirst = std::find(first.begin(), first.end(), items[i].id) != first.end();
        (isFirst ? found.first : found.others).push_back(at);
    }
    return found;
}

} // namespace

// A typed beginning finds without case or accents, the class's people apart
// and first, each part in the order of the shown texts.
TEST(PrefixFinder, FindsByTheFoldedBeginningInTheShownOrder)
{
    InLocale locale("en_US");
    PrefixFinder finder;
    finder.Build({
        {"zoe", "Ortiz Zoë", "Zoë Ortiz"},
        {"abe", "Örtmann Abe", "Abe Örtmann"},
        {"alv", "Ortega Álvaro", "Álvaro Ortega"},
        {"bo", "Berg Bo", "Bo Berg"},
        {"none", "", "Nobody"},
        {"marks", "\u0301\u0301", "Only marks"},
    });
    EXPECT_EQ(finder.GetCount(), 4u) << "texts that fold to nothing are not kept";
    finder.SetFirst({"zoe", "bo", "someone else"});
    const struct
    {
        const char* typed;
        Ids first, others;
    } cases[] = {
        {"ort", {"zoe"}, {"abe", "alv"}}, // Álvaro among the A's, after Abe
        {"ÖRT", {"zoe"}, {"abe", "alv"}}, // typed with case and accents
        {"ortm", {}, {"abe"}},
        {"b", {"bo"}, {}},
        {"x", {}, {}},
        {"", {}, {}},
        {"\u0301", {}, {}}, // folds to nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const PrefixFinder::Found found = finder.Find(c.typed);
        EXPECT_EQ(IdsOf(finder, found.first), c.first);
        EXPECT_EQ(IdsOf(finder, found.others), c.others);
    }
    // Another class: only which come first changes.
    finder.SetFirst({"abe"});
    EXPECT_EQ(IdsOf(finder, finder.Find("ort").first), Ids{"abe"});
    EXPECT_EQ(IdsOf(finder, finder.Find("ort").others), (Ids{"alv", "zoe"}));
    finder.Clear();
    EXPECT_EQ(finder.GetCount(), 0u);
    EXPECT_TRUE(finder.Find("ort").others.empty());
}

// Over a list with accents, equal names and equal shown texts, every
// beginning (few matches or most of the list, each found its own way) gives
// what folding and sorting every item at each key gives.
TEST(PrefixFinder, AnswersAsFoldingAndSortingEveryItemWould)
{
    InLocale locale("sv_SE");
    const char* const lasts[] = {"Åberg", "Aberg", "Zorn", "Ängel", "angel", "Östlund", "Ost"};
    const char* const firsts[] = {"Li", "Émile", "emile", "Ör", "Bo"};
    std::vector<PrefixFinder::Item> items;
    Ids first;
    int n = 0;
    for (int round = 0; round < 3; ++round)
        for (const char* last : lasts)
            for (const char* first_name : firsts) {
                const std::string id = "s" + std::to_string(n++);
                // Shown texts repeat across rounds: their ties keep the
                // order of the folded texts, then the source's.
                const std::string shown = std::string(first_name) + " " + last;
                items.push_back({id, std::string(last) + " " + first_name, shown});
                if (n % 7 == 0)
                    first.push_back(id);
            }
    PrefixFinder finder;
    finder.Build(items);
    finder.SetFirst(first);
    for (const char* typed : {"a", "A", "å", "ab", "ang", "ÄNGEL E", "o", "ost", "z", "x", "e"}) {
        SCOPED_TRACE(typed);
        const PrefixFinder::Found want = PlainFind(items, first, typed, finder);
        const PrefixFinder::Found got = finder.Find(typed);
        EXPECT_EQ(got.first, want.first);
        EXPECT_EQ(got.others, want.others);
    }
}

// Names in plain ASCII are ordered without the collator: the same finds in
// the same order as folding and sorting every item with it, for a list of
// such names alone and for one that also holds accents and other scripts.
TEST(PrefixFinder, PlainNamesFindAsTheCollatorOrdersThem)
{
    const std::vector<std::string> plain = {
        "Smith, Ann",       "smith, ann",   "SMITH, Ann 2", "Smith,Ann",    "Smith-Jones, Bo",
        "Smithers, Al",     "Smith 10, Al", "Smith 9, Al",  "O'Brien, Pat", "OBrien, Pat",
        "Van der Berg, Jo", "van Berg, Jo", "Smith, Ann"};
    const std::vector<std::string> others = {"Émond, Ann", "Smïth, Ann", "Иванов, Иван",
                                             "Östlund, Bo"};
    for (const char* where : {"en_US", "C", "sv_SE"})
        for (const bool mixed : {false, true}) {
            SCOPED_TRACE(std::string(where) + (mixed ? " mixed" : " plain"));
            InLocale in(where);
            std::vector<PrefixFinder::Item> items;
            Ids first;
            std::vector<std::string> shown = plain;
            if (mixed)
                shown.insert(shown.begin() + 3, others.begin(), others.end());
            for (std::size_t i = 0; i < shown.size(); ++i) {
                const std::string id = "s" + std::to_string(i);
                // The searched text is the shown one with its comma away.
                std::string text = shown[i];
                text.erase(std::remove(text.begin(), text.end(), ','), text.end());
                items.push_back({id, text, shown[i]});
                if (i % 4 == 1)
                    first.push_back(id);
            }
            PrefixFinder finder;
            finder.Build(items);
            finder.SetFirst(first);
            for (const char* typed : {"s", "smith", "SMITH ", "o", "van", "e", "и", "x"}) {
                SCOPED_TRACE(typed);
                const PrefixFinder::Found want = PlainFind(items, first, typed, finder);
                const PrefixFinder::Found got = finder.Find(typed);
                EXPECT_EQ(got.first, want.first);
                EXPECT_EQ(got.others, want.others);
            }
        }
}

// Finders of several searched texts made over the same people answer as a
// finder built from their own items: a person left out (another class's,
// where the initials are the class's) is never found, and level shown texts
// keep the order of each finder's folded texts, then the source's; with
// plain names and with names the collator orders.
TEST(PrefixFinder, FindersOverSharedPeopleAnswerAsTheirOwnItems)
{
    InLocale locale("en_US");
    const char* const lasts[] = {"Smith", "smith", "Olsen", "Ortiz", "Berg"};
    const char* const firsts[] = {"Ann", "Bo", "Ola"};
    for (const bool accents : {false, true}) {
        SCOPED_TRACE(accents ? "accents" : "plain");
        Ids ids;
        std::vector<std::string> shown, names, codes, initials;
        int n = 0;
        for (int round = 0; round < 2; ++round)
            for (const char* last : lasts)
                for (const char* first : firsts) {
                    ids.push_back("s" + std::to_string(n));
                    const std::string surname =
                        accents && n % 5 == 0 ? "\xc3\x89" + std::string(last) : std::string(last);
                    // Shown texts repeat: "Smith" and "smith" are level too.
                    shown.push_back(surname + ", " + first);
                    names.push_back(surname + " " + first);
                    codes.push_back("P" + std::to_string(100 - n));
                    initials.push_back(n % 3 ? std::string() : std::string(1, first[0]) + last[0]);
                    ++n;
                }
        const Ids first = {"s1", "s4", "s9", "s20"};
        const auto people = std::make_shared<const PrefixFinder::People>(ids, shown);
        for (const auto* texts : {&names, &codes, &initials}) {
            std::vector<PrefixFinder::Item> items;
            PrefixFinder finder;
            finder.Start(people);
            for (std::size_t i = 0; i < ids.size(); ++i) {
                if ((*texts)[i].empty())
                    continue;
                items.push_back({ids[i], (*texts)[i], shown[i]});
                finder.AddText(i, (*texts)[i]);
            }
            finder.Finish();
            finder.SetFirst(first);
            ASSERT_EQ(finder.GetCount(), items.size());
            for (const char* typed : {"s", "sm", "smith a", "o", "e", "p", "p9", "a", "ao", "x"}) {
                SCOPED_TRACE(typed);
                const PrefixFinder::Found want = PlainFind(items, first, typed, finder);
                const PrefixFinder::Found got = finder.Find(typed);
                EXPECT_EQ(got.first, want.first);
                EXPECT_EQ(got.others, want.others);
            }
        }
    }
}

// IdPairTable against std::multimap with the same comparison: the same random
// sequence of inserts, erases and lookups through both, the whole table
// compared along the way, forwards and backwards.
#include "IdPairTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Reference = std::multimap<std::string, std::string, ObjectIDLess>;

std::vector<std::pair<std::string, std::string>> Contents(const IdPairTable& table)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [key, value] : table)
        out.emplace_back(key, value);
    return out;
}

std::vector<std::pair<std::string, std::string>> Contents(const Reference& map)
{
    return {map.begin(), map.end()};
}

// The pairs from it to the end, as far as n.
template <class It>
std::vector<std::pair<std::string, std::string>> From(It it, It end, int n)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (; it != end && n > 0; ++it, --n)
        out.emplace_back(it->first, it->second);
    return out;
}

struct Case
{
    const char* name;
    int keys;        // how many distinct keys the sequence draws from
    int steps;       // inserts, erases and lookups in all
    int insertShare; // of 10 steps, how many insert
    bool ascending;  // keys mostly entered in order, as a stored table is read
};

class IdPairTableTest : public testing::TestWithParam<Case>
{
};

TEST_P(IdPairTableTest, KeepsWhatTheMultimapKeeps)
{
    const Case c = GetParam();
    std::mt19937 random(20261218u + unsigned(c.keys));
    // Keys with and without a leading number, so that both orders of
    // ObjectIDLess are crossed; texts equal in number but not in bytes.
    std::vector<std::string> keys;
    for (int i = 0; i < c.keys; ++i) {
        switch (i % 4) {
        case 0:
            keys.push_back("S" + std::to_string(i));
            break;
        case 1:
            keys.push_back(std::to_string(i));
            break;
        case 2:
            keys.push_back("0" + std::to_string(i) + "x");
            break;
        default:
            keys.push_back("-" + std::to_string(i % 17));
            break;
        }
    }
    std::sort(keys.begin(), keys.end(), ObjectIDLess());
    auto draw = [&](int n) { return int(random() % unsigned(n)); };

    IdPairTable table;
    Reference reference;
    int next = 0; // the next key of an ascending sequence
    for (int step = 0; step < c.steps; ++step) {
        SCOPED_TRACE(step);
        const int kind = draw(10);
        std::string key;
        if (c.ascending && draw(8) != 0) {
            key = keys[std::size_t(next)];
            next = std::min(next + draw(2), c.keys - 1);
        } else {
            key = keys[std::size_t(draw(c.keys))];
        }
        if (kind < c.insertShare) {
            const std::string value = "v" + std::to_string(step);
            const auto at = draw(2) ? table.emplace(IdText(key), IdText(value))
                                    : table.emplace_hint(table.end(), IdText(key), IdText(value));
            reference.emplace(key, value);
            ASSERT_EQ(at->first.View(), key);
            ASSERT_EQ(at->second.View(), value);
        } else if (kind == 9 && draw(4) == 0) {
            ASSERT_EQ(table.erase(key), reference.erase(key));
        } else if (kind >= c.insertShare && kind < 9 && draw(2) == 0) {
            // Erase one pair of the key, an early or a late one, and compare
            // what follows it.
            const auto [first, last] = reference.equal_range(key);
            const auto n = std::distance(first, last);
            if (n == 0) {
                ASSERT_TRUE(table.find(key) == table.end());
                continue;
            }
            const auto skip = draw(int(n));
            auto tableIt = table.lower_bound(key);
            auto refIt = first;
            std::advance(tableIt, skip);
            std::advance(refIt, skip);
            // An erase may drop a chunk: end() is read after it.
            const auto tableNext = table.erase(tableIt);
            ASSERT_EQ(From(tableNext, table.end(), 3),
                      From(reference.erase(refIt), reference.end(), 3));
        } else {
            ASSERT_EQ(table.count(key), reference.count(key));
            ASSERT_EQ(From(table.lower_bound(key), table.end(), 4),
                      From(reference.lower_bound(key), reference.end(), 4));
            ASSERT_EQ(From(table.upper_bound(key), table.end(), 2),
                      From(reference.upper_bound(key), reference.end(), 2));
            ASSERT_EQ(table.find(key) == table.end(), reference.find(key) == reference.end());
        }
        ASSERT_EQ(table.size(), reference.size());
        if (step % 211 == 0 || step == c.steps - 1) {
            ASSERT_EQ(Contents(table), Contents(reference));
            ASSERT_EQ(From(table.rbegin(), table.rend(), int(table.size())),
                      From(reference.rbegin(), reference.rend(), int(reference.size())));
        }
    }
    // Emptied pair by pair from the front, every chunk given back.
    while (!reference.empty()) {
        const auto tableNext = table.erase(table.begin());
        ASSERT_EQ(From(tableNext, table.end(), 2),
                  From(reference.erase(reference.begin()), reference.end(), 2));
    }
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(table.begin() == table.end());
}

INSTANTIATE_TEST_SUITE_P(Sequences, IdPairTableTest,
                         testing::Values(
                             // Few keys, long runs of equal keys spanning many chunks.
                             Case{"FewKeysLongRuns", 7, 6000, 6, false},
                             // Many keys, inserts and erases balanced: chunks split and merge.
                             Case{"ManyKeysBalanced", 3000, 12000, 5, false},
                             // Mostly in order, as a stored table is read, then edited.
                             Case{"InOrderThenEdited", 5000, 12000, 7, true},
                             // Erases outweigh inserts: chunks run small and merge.
                             Case{"MostlyErased", 400, 8000, 3, false}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

TEST(IdPairTableTest, ValueChangedInPlaceAndKeysShared)
{
    IdPairTable table;
    const IdText folder("F1");
    for (int i = 0; i < 300; ++i)
        table.emplace(folder, IdText(std::to_string(i)));
    auto it = table.find("F1");
    std::advance(it, 200);
    table.SetValue(it, IdText("changed"));
    EXPECT_EQ(From(table.find("F1"), table.end(), 300)[200].second, "changed");
    // Every pair holds the same block of the key's text.
    for (const auto& [key, value] : table)
        EXPECT_TRUE(key.SharesBlockWith(folder));
}

} // namespace

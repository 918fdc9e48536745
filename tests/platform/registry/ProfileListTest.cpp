// Lists kept as a count and numbered entries, saved by two programs over one
// settings file: each program's additions, changes and removals go into the
// list as the file holds it then, and the list is written whole.
#include "platform/registry/ProfileList.h"

#include <gtest/gtest.h>

namespace {

using List = std::vector<std::string>;

// The merged list of texts, where a text is its own identity.
List Merge(const List& stored, const List& mine, const List& now)
{
    List merged;
    for (const registry::ListPick& pick : registry::MergeListChanges(stored, mine, now, {}))
        merged.push_back(pick.mine ? mine[pick.index] : now[pick.index]);
    return merged;
}

struct MergeCase
{
    const char* name;
    List stored, mine, now, merged;
};

TEST(ProfileList, MergesThisProgramsChangesIntoTheListAsItIsNow)
{
    const MergeCase cases[] = {
        {"RemovedThereAddedHere", {"1", "2"}, {"1", "2", "3"}, {"1"}, {"1", "3"}},
        {"AddedThereRemovedHere", {"1", "2"}, {"1"}, {"1", "2", "3"}, {"1", "3"}},
        {"AddedOnBothSides", {"1"}, {"1", "a"}, {"1", "b"}, {"1", "a", "b"}},
        {"AddedHereAtTheFront", {"1", "2"}, {"0", "1", "2"}, {"1", "2", "x"}, {"0", "1", "2", "x"}},
        {"AddedHereInTheMiddle", {"1", "2"}, {"1", "a", "2"}, {"1", "2"}, {"1", "a", "2"}},
        {"ChangedHereAsRemovedAndAdded",
         {"1", "2"},
         {"1", "2b"},
         {"1", "2", "x"},
         {"1", "2b", "x"}},
        {"ReorderedHereKeepsItsOrderTheOthersAfter",
         {"1", "2", "3"},
         {"3", "1", "2"},
         {"1", "x", "2", "3"},
         {"3", "1", "2", "x"}},
        {"ReorderedHereRemovedThere", {"1", "2", "3"}, {"3", "2", "1"}, {"1", "3"}, {"3", "1"}},
        {"ReorderedThereKeptWhenNotHere", {"1", "2", "3"}, {"1", "3"}, {"3", "1", "2"}, {"3", "1"}},
        {"UnchangedHereTakesTheList", {"1", "2"}, {"1", "2"}, {"2", "y"}, {"2", "y"}},
        // Equal texts are told by their order among the equal ones.
        {"EmptyRowsAndTwins", {"", ""}, {"", "", "x"}, {""}, {"", "x"}},
        {"NothingStored", {}, {"a"}, {"x", "y"}, {"a", "x", "y"}},
        {"AllRemovedHere", {"1", "2"}, {}, {"1", "2", "3"}, {"3"}},
    };
    for (const MergeCase& c : cases)
        EXPECT_EQ(Merge(c.stored, c.mine, c.now), c.merged) << c.name;
}

// A list of keyed numbers, saved by this program (the store's own) while the
// file is changed by another program (a store of its own over the file).
TEST(ProfileList, ASaveWritesTheMergedListWholeAndLeavesNoHole)
{
    using Entry = std::pair<std::string, int>;
    registry::SettingsStore& store = registry::SettingsStore::Instance();
    const std::string section = "ProfileListTest";
    registry::ProfileListForm<Entry> form;
    form.section = section;
    form.read = [&](std::int32_t n) -> std::optional<Entry> {
        std::string key;
        if (store.GetString(section, "Key" + std::to_string(n), key) != ERROR_SUCCESS)
            return std::nullopt;
        return Entry{key,
                     int(GetProfileInt(section.c_str(), ("Value" + std::to_string(n)).c_str(), 0))};
    };
    form.write = [&](std::int32_t n, const Entry& e) {
        WriteProfileString(section.c_str(), ("Key" + std::to_string(n)).c_str(), e.first.c_str());
        WriteProfileInt(section.c_str(), ("Value" + std::to_string(n)).c_str(), e.second);
    };
    form.remove = [&](std::int32_t n) {
        WriteProfileString(section.c_str(), ("Key" + std::to_string(n)).c_str(), nullptr);
        WriteProfileString(section.c_str(), ("Value" + std::to_string(n)).c_str(), nullptr);
    };
    form.identity = [](const Entry& e) { return e.first; };
    form.same = [](const Entry& a, const Entry& b) { return a.second == b.second; };

    const std::vector<Entry> stored{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}};
    ASSERT_TRUE(registry::SaveProfileList(form, {}, stored));
    ASSERT_EQ(registry::LoadProfileList(form), stored);
    // Unchanged here: nothing is written, whatever the file holds.
    {
        registry::SettingsStore other(store.FilePath());
        other.SetString(section, "Key2", "B");
    }
    EXPECT_FALSE(registry::SaveProfileList(form, stored, stored));
    // Another program removes b (its position left empty, as an older
    // program did), changes c and adds e; this one changes a, leaves b and c
    // alone, removes d and adds f.
    {
        registry::SettingsStore other(store.FilePath());
        other.DeleteValue(section, "Key2");
        other.DeleteValue(section, "Value2");
        other.SetDword(section, "Value3", 3);
        other.SetString(section, "Key5", "e");
        other.SetDword(section, "Value5", 3);
        other.SetDword(section, "Count", 5);
    }
    const std::vector<Entry> mine{{"a", 2}, {"b", 1}, {"c", 1}, {"f", 2}};
    const auto written = registry::SaveProfileList(form, stored, mine);
    const std::vector<Entry> merged{{"a", 2}, {"c", 3}, {"f", 2}, {"e", 3}};
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, merged);
    registry::SettingsStore file(store.FilePath());
    DWORD count = 0;
    EXPECT_EQ(file.GetDword(section, "Count", count), ERROR_SUCCESS);
    EXPECT_EQ(count, 4u);
    for (std::size_t i = 0; i < merged.size(); ++i) {
        std::string key;
        EXPECT_EQ(file.GetString(section, "Key" + std::to_string(i + 1), key), ERROR_SUCCESS);
        EXPECT_EQ(key, merged[i].first);
    }
    std::string gone;
    EXPECT_NE(file.GetString(section, "Key5", gone), ERROR_SUCCESS);
    EXPECT_EQ(registry::LoadProfileList(form), merged);
    WriteProfileString(section.c_str(), nullptr, nullptr);
}

} // namespace

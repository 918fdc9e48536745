// Lists kept as a count and numbered entries, saved by two programs over one
// settings file: each program's additions, changes and removals go into the
// list as the file holds it then, and the list is written whole.
#include "platform/registry/ProfileList.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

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

using Entry = std::pair<std::string, int>;

// A list of keyed numbers in section: "Key<n>" and "Value<n>" at position n.
registry::ProfileListForm<Entry> KeyedNumbers(const std::string& section)
{
    registry::SettingsStore& store = registry::SettingsStore::Instance();
    registry::ProfileListForm<Entry> form;
    form.section = section;
    form.read = [&store, section](std::int32_t n) -> std::optional<Entry> {
        std::string key;
        if (store.GetString(section, "Key" + std::to_string(n), key) != ERROR_SUCCESS)
            return std::nullopt;
        return Entry{key,
                     int(GetProfileInt(section.c_str(), ("Value" + std::to_string(n)).c_str(), 0))};
    };
    form.write = [section](std::int32_t n, const Entry& e) {
        WriteProfileString(section.c_str(), ("Key" + std::to_string(n)).c_str(), e.first.c_str());
        WriteProfileInt(section.c_str(), ("Value" + std::to_string(n)).c_str(), e.second);
    };
    form.remove = [section](std::int32_t n) {
        WriteProfileString(section.c_str(), ("Key" + std::to_string(n)).c_str(), nullptr);
        WriteProfileString(section.c_str(), ("Value" + std::to_string(n)).c_str(), nullptr);
    };
    form.identity = [](const Entry& e) { return e.first; };
    form.identityValue = "Key#";
    form.same = [](const Entry& a, const Entry& b) { return a.second == b.second; };
    return form;
}

// A list of keyed numbers, saved by this program (the store's own) while the
// file is changed by another program (a store of its own over the file).
TEST(ProfileList, ASaveWritesTheMergedListWholeAndLeavesNoHole)
{
    registry::SettingsStore& store = registry::SettingsStore::Instance();
    const std::string section = "ProfileListTest";
    const registry::ProfileListForm<Entry> form = KeyedNumbers(section);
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

// Runs body in a child process (a program of its own over the same
// settings); its result is the child's exit status.
pid_t Spawn(const std::function<bool()>& body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body() ? 0 : 1);
    return pid;
}

bool EndedWell(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WaitForFile(const std::string& path)
{
    for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::filesystem::exists(path);
}

// Sets the lock's wait and flock's answer, and clears the section, for one
// test.
struct ListScope
{
    ListScope(std::string name, std::chrono::milliseconds wait, int flockError)
        : section(std::move(name))
    {
        registry::SettingsStore::SetLockWaitForTests(wait);
        registry::SettingsStore::SetFlockErrorForTests(flockError);
        WriteProfileString(section.c_str(), nullptr, nullptr);
    }
    ~ListScope()
    {
        registry::SettingsStore::SetLockWaitForTests(std::chrono::seconds(10));
        registry::SettingsStore::SetFlockErrorForTests(0);
        WriteProfileString(section.c_str(), nullptr, nullptr);
    }
    std::string section;
};

// A program that saves theirs and stops in its write, after it read the
// file, until go exists; -1 when it did not come so far.
pid_t SpawnStoppedSaver(const registry::ProfileListForm<Entry>& form,
                        const std::vector<Entry>& stored, const std::vector<Entry>& theirs,
                        const std::string& go)
{
    const std::string paused = go + "-paused";
    const pid_t pid = Spawn([&] {
        registry::SettingsStore::SetBeforeReplaceHookForTests([&] {
            testsupport::WriteFileBytes(paused, "");
            WaitForFile(go);
        });
        return registry::SaveProfileList(form, stored, theirs).has_value();
    });
    return WaitForFile(paused) ? pid : -1;
}

// Another program is stopped inside its save of the list (a, b, c: it removes
// b) after it read the file; this one adds d and finds the settings held past
// its wait. Its save is not made from what it read then, which the other's
// write would cut (d beyond the count): it goes into a side file as what it
// means, and the other's write makes it into the list as the other left it.
// The saver is given the list as its memory now holds it.
TEST(ProfileList, ASaveThatFindsTheSettingsHeldIsMadeLaterUnderTheLock)
{
    const ListScope scope("ProfileListHeld", std::chrono::milliseconds(300), 0);
    const registry::ProfileListForm<Entry> form = KeyedNumbers(scope.section);
    const std::vector<Entry> stored{{"a", 1}, {"b", 1}, {"c", 1}};
    ASSERT_TRUE(registry::SaveProfileList(form, {}, stored));
    testsupport::TempDir dir;
    const pid_t other = SpawnStoppedSaver(form, stored, {{"a", 1}, {"c", 1}}, dir.file("go"));
    ASSERT_GT(other, 0);
    const std::vector<Entry> mine{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}};
    EXPECT_EQ(registry::SaveProfileList(form, stored, mine), mine);
    EXPECT_EQ(registry::SettingsStore::Instance().SideFiles().size(), 1u);
    testsupport::WriteFileBytes(dir.file("go"), "");
    EXPECT_TRUE(EndedWell(other));
    EXPECT_TRUE(registry::SettingsStore::Instance().SideFiles().empty());
    // This program reads the file again at its next step that has the lock.
    registry::SettingsStore::Exclusive(registry::SettingsStore::Instance()).Finish();
    const std::vector<Entry> merged{{"a", 1}, {"c", 1}, {"d", 1}};
    registry::SettingsStore file(registry::SettingsStore::Instance().FilePath());
    DWORD count = 0;
    EXPECT_EQ(file.GetDword(scope.section, "Count", count), ERROR_SUCCESS);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(registry::LoadProfileList(form), merged);
}

// Programs that save a list while another holds the settings (stopped past
// their wait inside its own save, which removes b) and then end: the holder,
// resumed, makes their saves (each adds its entry and changes or removes
// one of the others'), with flock and with a lock file.
TEST(ProfileList, ASaveOfAProgramThatEndedWhileTheSettingsWereHeldIsMadeByTheHolder)
{
    for (const int flockError : {0, ENOLCK}) {
        SCOPED_TRACE(flockError);
        const ListScope scope("ProfileListEnded", std::chrono::milliseconds(200), flockError);
        const registry::ProfileListForm<Entry> form = KeyedNumbers(scope.section);
        const std::vector<Entry> stored{{"a", 1}, {"b", 1}, {"c", 1}, {"e", 1}};
        ASSERT_TRUE(registry::SaveProfileList(form, {}, stored));
        testsupport::TempDir dir;
        const std::string go = dir.file("go");
        const pid_t holder = SpawnStoppedSaver(form, stored, {{"a", 1}, {"c", 1}, {"e", 1}}, go);
        ASSERT_GT(holder, 0);
        const std::vector<std::vector<Entry>> savers{
            {{"a", 2}, {"b", 1}, {"c", 1}, {"e", 1}, {"d", 1}},
            {{"f", 1}, {"a", 1}, {"b", 1}, {"c", 1}}};
        for (const std::vector<Entry>& mine : savers)
            EXPECT_TRUE(EndedWell(Spawn([&] {
                registry::SettingsStore::SetBeforeReplaceHookForTests({});
                return registry::SaveProfileList(form, stored, mine).has_value();
            })));
        EXPECT_EQ(registry::SettingsStore::Instance().SideFiles().size(), 2u);
        testsupport::WriteFileBytes(go, "");
        EXPECT_TRUE(EndedWell(holder));
        EXPECT_TRUE(registry::SettingsStore::Instance().SideFiles().empty());
        registry::SettingsStore file(registry::SettingsStore::Instance().FilePath());
        const std::vector<Entry> merged{{"f", 1}, {"a", 2}, {"c", 1}, {"d", 1}};
        DWORD count = 0;
        EXPECT_EQ(file.GetDword(scope.section, "Count", count), ERROR_SUCCESS);
        EXPECT_EQ(count, merged.size());
        for (std::size_t i = 0; i < merged.size(); ++i) {
            std::string key;
            DWORD value = 0;
            EXPECT_EQ(file.GetString(scope.section, "Key" + std::to_string(i + 1), key),
                      ERROR_SUCCESS);
            EXPECT_EQ(file.GetDword(scope.section, "Value" + std::to_string(i + 1), value),
                      ERROR_SUCCESS);
            EXPECT_EQ(Entry(key, int(value)), merged[i]) << i + 1;
        }
        std::string beyond;
        EXPECT_NE(file.GetString(scope.section, "Key5", beyond), ERROR_SUCCESS);
    }
}

// A list of keys "Item<n>" holding "Name" and "Size", told by the name
// without case.
registry::ProfileListForm<Entry> NamedItems(const std::string& section)
{
    const auto key = [section](std::int32_t n) { return section + "\\Item" + std::to_string(n); };
    registry::ProfileListForm<Entry> form;
    form.section = section;
    form.entriesAreKeys = true;
    form.read = [key](std::int32_t n) -> std::optional<Entry> {
        std::string name;
        if (registry::SettingsStore::Instance().GetString(key(n), "Name", name) != ERROR_SUCCESS)
            return std::nullopt;
        return Entry{name, int(GetProfileInt(key(n).c_str(), "Size", 0))};
    };
    form.write = [key](std::int32_t n, const Entry& e) {
        WriteProfileString(key(n).c_str(), "Name", e.first.c_str());
        WriteProfileInt(key(n).c_str(), "Size", e.second);
    };
    form.remove = [key](std::int32_t n) { WriteProfileString(key(n).c_str(), nullptr, nullptr); };
    form.identity = [](const Entry& e) {
        std::string folded = e.first;
        for (char& c : folded)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return folded;
    };
    form.same = [](const Entry& a, const Entry& b) { return a == b; };
    form.identityValue = "Name";
    form.identityFolded = true;
    return form;
}

// A list of keys saved while another program holds the lock goes into a side
// file; another program's store, which has no form of the list, merges it
// into the list as the file holds it then (gamma added there): this
// program's change of Alpha (told without case), its removal of Beta and
// its Delta after alpha, each position's key written whole, with nothing of
// the entry that stood there before.
TEST(ProfileList, AListOfKeysInASideFileIsMergedByAProgramWithoutItsForm)
{
    const ListScope scope("ProfileListKeys", std::chrono::milliseconds(50), 0);
    const registry::ProfileListForm<Entry> form = NamedItems(scope.section);
    const std::vector<Entry> stored{{"Alpha", 1}, {"Beta", 1}};
    ASSERT_TRUE(registry::SaveProfileList(form, {}, stored));
    const std::string path = registry::SettingsStore::Instance().FilePath();
    {
        registry::SettingsStore other(path);
        other.SetString(scope.section + "\\Item3", "Name", "gamma");
        other.SetDword(scope.section + "\\Item3", "Size", 1);
        other.SetDword(scope.section + "\\Item2", "Size", 7); // Beta, removed here
        // A value of Beta's alone, which Delta, written at its position, lacks.
        other.SetString(scope.section + "\\Item2", "Extra", "Beta's");
        other.SetDword(scope.section, "Count", 3);
    }
    const int held = open((path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::vector<Entry> mine{{"alpha", 2}, {"Delta", 1}};
    const auto given = registry::SaveProfileList(form, stored, mine);
    ASSERT_EQ(flock(held, LOCK_UN), 0);
    close(held);
    const std::vector<Entry> merged{{"alpha", 2}, {"Delta", 1}, {"gamma", 1}};
    EXPECT_EQ(given, merged) << "as this program's memory holds it";
    ASSERT_EQ(registry::SettingsStore::Instance().SideFiles().size(), 1u);
    {
        registry::SettingsStore other(path);
        EXPECT_EQ(other.SetDword("ProfileListOther", "Step", 1), ERROR_SUCCESS);
        EXPECT_TRUE(other.SideFiles().empty());
    }
    registry::SettingsStore file(path);
    DWORD count = 0;
    EXPECT_EQ(file.GetDword(scope.section, "Count", count), ERROR_SUCCESS);
    EXPECT_EQ(count, merged.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
        const std::string key = scope.section + "\\Item" + std::to_string(i + 1);
        std::string name;
        DWORD size = 0;
        EXPECT_EQ(file.GetString(key, "Name", name), ERROR_SUCCESS);
        EXPECT_EQ(file.GetDword(key, "Size", size), ERROR_SUCCESS);
        EXPECT_EQ(Entry(name, int(size)), merged[i]) << key;
    }
    std::string extra;
    EXPECT_NE(file.GetString(scope.section + "\\Item2", "Extra", extra), ERROR_SUCCESS) << extra;
    EXPECT_FALSE(file.KeyExists(scope.section + "\\Item4"));
    WriteProfileString("ProfileListOther", nullptr, nullptr);
}

// Several programs save one list at once, each adding, changing, removing
// and reordering its own entries, some stopping a while inside the lock,
// with flock and where flock is refused, and with a wait that the stops
// outlast (those saves go into side files): afterwards the list holds every
// entry a program kept, once, with its last value, and none it removed.
TEST(ProfileList, ProgramsSavingOneListAtOnceLoseNothing)
{
    using std::chrono::milliseconds;
    for (const auto& [refused, wait] :
         {std::pair{0, milliseconds(10000)}, std::pair{ENOLCK, milliseconds(10000)},
          std::pair{0, milliseconds(2)}, std::pair{ENOLCK, milliseconds(2)}}) {
        const int flockError = refused;
        SCOPED_TRACE(testing::Message() << flockError << " " << wait.count() << " ms");
        const ListScope scope("ProfileListShared", wait, flockError);
        const registry::ProfileListForm<Entry> form = KeyedNumbers(scope.section);
        ASSERT_TRUE(registry::SaveProfileList(form, {}, {{"start-1", 0}, {"start-2", 0}}));
        testsupport::TempDir dir;
        constexpr int kPrograms = 4, kSaves = 10;
        std::vector<pid_t> programs;
        for (int p = 0; p < kPrograms; ++p)
            programs.push_back(Spawn([&, p] {
                std::mt19937 random(unsigned(p * 7919 + flockError));
                registry::SettingsStore::SetBeforeReplaceHookForTests([&random] {
                    if (random() % 3 == 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 15));
                });
                std::vector<Entry> stored = registry::LoadProfileList(form);
                std::map<std::string, int> kept;
                int added = 0;
                for (int save = 0; save < kSaves; ++save) {
                    std::vector<Entry> mine = stored;
                    std::vector<std::size_t> own;
                    for (std::size_t i = 0; i < mine.size(); ++i)
                        if (kept.contains(mine[i].first))
                            own.push_back(i);
                    const unsigned step = own.empty() ? 0 : random() % 4;
                    if (step == 0) {
                        const std::string key =
                            "p" + std::to_string(p) + "-" + std::to_string(++added);
                        mine.insert(mine.begin() + std::ptrdiff_t(random() % (mine.size() + 1)),
                                    {key, 0});
                        kept[key] = 0;
                    } else if (step == 1) {
                        Entry& entry = mine[own[random() % own.size()]];
                        kept[entry.first] = ++entry.second;
                    } else if (step == 2) {
                        const std::size_t at = own[random() % own.size()];
                        kept.erase(mine[at].first);
                        mine.erase(mine.begin() + std::ptrdiff_t(at));
                    } else {
                        std::rotate(mine.begin(), mine.begin() + 1, mine.end());
                    }
                    if (auto written = registry::SaveProfileList(form, stored, mine))
                        stored = std::move(*written);
                    // The others' turn.
                    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
                }
                std::ofstream out(dir.file("kept-" + std::to_string(p)));
                for (const auto& [key, value] : kept)
                    out << key << " " << value << "\n";
                return bool(out);
            }));
        for (const pid_t pid : programs)
            EXPECT_TRUE(EndedWell(pid));
        // What side files still hold goes into the file.
        registry::SettingsStore::SetLockWaitForTests(std::chrono::seconds(10));
        EXPECT_EQ(registry::SettingsStore::Instance().Rewrite(), ERROR_SUCCESS);
        EXPECT_TRUE(registry::SettingsStore::Instance().SideFiles().empty());
        std::map<std::string, int> expected{{"start-1", 0}, {"start-2", 0}};
        for (int p = 0; p < kPrograms; ++p) {
            std::ifstream in(dir.file("kept-" + std::to_string(p)));
            std::string key;
            int value = 0;
            while (in >> key >> value)
                expected[key] = value;
        }
        registry::SettingsStore file(registry::SettingsStore::Instance().FilePath());
        DWORD count = 0;
        ASSERT_EQ(file.GetDword(scope.section, "Count", count), ERROR_SUCCESS);
        std::map<std::string, int> found;
        for (DWORD n = 1; n <= count; ++n) {
            std::string key;
            DWORD value = 0;
            EXPECT_EQ(file.GetString(scope.section, "Key" + std::to_string(n), key), ERROR_SUCCESS)
                << "a hole at " << n;
            EXPECT_EQ(file.GetDword(scope.section, "Value" + std::to_string(n), value),
                      ERROR_SUCCESS)
                << "a position written in part at " << n;
            EXPECT_FALSE(found.contains(key)) << key << " twice";
            found[key] = int(value);
        }
        EXPECT_EQ(found, expected) << "entries lost, back or with an old value";
        std::string beyond;
        EXPECT_NE(file.GetString(scope.section, "Key" + std::to_string(count + 1), beyond),
                  ERROR_SUCCESS);
    }
}

} // namespace

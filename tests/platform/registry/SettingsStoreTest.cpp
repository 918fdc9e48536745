#include "platform/registry/SettingsStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

using registry::SettingsStore;
using registry::Value;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(LONG (SettingsStore::*list)(std::string_view,
                                                           std::vector<std::string>&) const,
                               const SettingsStore& store, std::string_view path)
{
    std::vector<std::string> names;
    EXPECT_EQ((store.*list)(path, names), ERROR_SUCCESS) << path;
    return names;
}

std::string AllBytes()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s += char(i);
    return s;
}

} // namespace

TEST(SettingsStore, EveryValueRoundTripsByteExact)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("sub/Clasmont.conf");
    struct Case
    {
        const char* key;
        std::string name;
        Value value;
    };
    const std::vector<Case> cases = {
        {"Settings", "Zero", Value::Dword(0)},
        {"Settings", "Max", Value::Dword(0xFFFFFFFF)},
        {"Settings", "Text", Value::String("plain text")},
        {"Settings", "Empty", Value::String("")},
        {"Settings", "", Value::String("the default value")},
        {"Settings", "Escapes", Value::String("q\"b\\s/n\nr\rt\t]#;=")},
        {"Settings", "Nul and controls", Value::String(std::string("a\0b\x01\x7f", 5))},
        {"Settings", "Unicode", Value::String("Åsa Ørsted 東京 \xF0\x9F\x93\xB7")},
        {"Settings", "Bad UTF-8", Value::String("\xC3(\xFF\xED\xA0\x80\xF0\x9F")},
        {"Settings", "Path", Value::String("%HOME%\\x", REG_EXPAND_SZ)},
        {"Window State", "Placement", Value::Binary(AllBytes().data(), 256)},
        {"Window State", "Nothing", Value::Binary(nullptr, 0)},
        {"Window State", "Multi", Value{REG_MULTI_SZ, std::string("a\0b\0\0", 5)}},
        {"Print\\Cutter\\X", "name = \"odd\"\n", Value::Dword(7)},
        {"Odd [key]/With ]brackets", "x", Value::Dword(1)},
        {"", "At the top", Value::Dword(2)},
    };
    {
        SettingsStore store(path);
        for (const auto& c : cases)
            ASSERT_EQ(store.SetValue(c.key, c.name, c.value), ERROR_SUCCESS) << c.name;
        ASSERT_EQ(store.CreateKey("Empty\\Key"), ERROR_SUCCESS);
    }
    SettingsStore reopened(path);
    EXPECT_TRUE(reopened.LoadProblems().empty()) << testsupport::ReadFileBytes(path);
    for (const auto& c : cases) {
        Value v;
        ASSERT_EQ(reopened.QueryValue(c.key, c.name, v), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
    EXPECT_TRUE(reopened.KeyExists("Empty/Key"));
    EXPECT_EQ(Names(&SettingsStore::EnumSubKeys, reopened, "Odd [key]"),
              std::vector<std::string>{"With ]brackets"});

    // Readable: keys joined by "/", one line per value.
    const std::string text = testsupport::ReadFileBytes(path);
    EXPECT_NE(text.find("[Print/Cutter/X]\n"), std::string::npos);
    EXPECT_NE(text.find("\"Zero\" = dword:0\n"), std::string::npos);
    EXPECT_NE(text.find("\"Text\" = string:\"plain text\"\n"), std::string::npos);
}

TEST(SettingsStore, TypedReadsDoNotConvert)
{
    testsupport::TempDir dir;
    SettingsStore store(dir.file("s.conf"));
    store.SetDword("S", "Number", 42);
    store.SetString("S", "Text", "42");
    store.SetBinary("S", "Bytes", "\x01\x02", 2);
    store.SetValue("S", "Expand", Value::String("x", REG_EXPAND_SZ));

    struct Case
    {
        const char* name;
        int read; // 0 dword, 1 string, 2 binary
        LONG result;
        DWORD storedType;
    } cases[] = {
        {"Number", 0, ERROR_SUCCESS, REG_DWORD},
        {"Text", 0, ERROR_UNSUPPORTED_TYPE, REG_SZ},
        {"Bytes", 0, ERROR_UNSUPPORTED_TYPE, REG_BINARY},
        {"Number", 1, ERROR_UNSUPPORTED_TYPE, REG_DWORD},
        {"Text", 1, ERROR_SUCCESS, REG_SZ},
        {"Expand", 1, ERROR_SUCCESS, REG_EXPAND_SZ},
        {"Text", 2, ERROR_UNSUPPORTED_TYPE, REG_SZ},
        {"Bytes", 2, ERROR_SUCCESS, REG_BINARY},
        {"Missing", 0, ERROR_FILE_NOT_FOUND, REG_NONE},
        {"Missing", 1, ERROR_FILE_NOT_FOUND, REG_NONE},
    };
    for (const auto& c : cases) {
        DWORD type = 99, number = 0;
        std::string text;
        std::vector<BYTE> bytes;
        const LONG rc = c.read == 0   ? store.GetDword("S", c.name, number, &type)
                        : c.read == 1 ? store.GetString("S", c.name, text, &type)
                                      : store.GetBinary("S", c.name, bytes, &type);
        EXPECT_EQ(rc, c.result) << c.name << " read " << c.read;
        EXPECT_EQ(type, c.storedType) << c.name << " read " << c.read;
    }
    DWORD number = 0;
    EXPECT_EQ(store.GetDword("s", "NUMBER", number), ERROR_SUCCESS) << "names ignore case";
    EXPECT_EQ(number, 42u);
    EXPECT_EQ(store.SetValue("S", "Short", Value{REG_DWORD, "abc"}), ERROR_INVALID_PARAMETER);
}

TEST(SettingsStore, EnumerationAndDeletion)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("s.conf");
    {
        SettingsStore store(path);
        for (const char* key : {"Workspaces\\Workspace2", "Workspaces/workspace1\\Inner",
                                "Workspaces\\Workspace3", "Other"})
            store.CreateKey(key);
        store.SetString("Workspaces/Workspace2", "Code", "B");
        store.SetString("Workspaces/Workspace2", "Description", "second");
        store.SetDword("Workspaces", "Count", 3);
        store.SetDword("Workspaces", "Enabled", 1);
        store.SetDword("Workspaces", "Count", 2); // a rewrite keeps its place

        EXPECT_EQ(Names(&SettingsStore::EnumSubKeys, store, "Workspaces"),
                  (std::vector<std::string>{"workspace1", "Workspace2", "Workspace3"}));
        EXPECT_EQ(Names(&SettingsStore::EnumValues, store, "Workspaces"),
                  (std::vector<std::string>{"Count", "Enabled"}));
        std::vector<std::string> none;
        EXPECT_EQ(store.EnumSubKeys("Missing", none), ERROR_FILE_NOT_FOUND);

        EXPECT_EQ(store.DeleteKey("Workspaces\\Workspace1"), ERROR_ACCESS_DENIED)
            << "a key with subkeys goes only as a tree";
        EXPECT_EQ(store.DeleteKey("Workspaces\\Workspace3"), ERROR_SUCCESS);
        EXPECT_EQ(store.DeleteTree("WORKSPACES\\workspace2"), ERROR_SUCCESS);
        EXPECT_EQ(store.DeleteTree("Workspaces\\Workspace2"), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(store.DeleteValue("Workspaces", "Enabled"), ERROR_SUCCESS);
        EXPECT_EQ(store.DeleteValue("Workspaces", "Enabled"), ERROR_FILE_NOT_FOUND);
    }
    SettingsStore reopened(path);
    EXPECT_EQ(Names(&SettingsStore::EnumSubKeys, reopened, "Workspaces"),
              std::vector<std::string>{"workspace1"});
    EXPECT_TRUE(reopened.KeyExists("Workspaces/Workspace1/Inner"));
    EXPECT_EQ(Names(&SettingsStore::EnumValues, reopened, "Workspaces"),
              std::vector<std::string>{"Count"});
    EXPECT_EQ(reopened.DeleteTree("Workspaces"), ERROR_SUCCESS);
    EXPECT_FALSE(reopened.KeyExists("Workspaces/Workspace1/Inner"));
    EXPECT_TRUE(reopened.KeyExists("Other"));
}

TEST(SettingsStore, DamagedFileKeepsGoodValuesAndACopy)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    const std::string damaged = "# comment\n"
                                "[Settings]\n"
                                "\"Good1\" = dword:5\n"
                                "\"Bad escape\" = string:\"a\\qb\"\n"
                                "\"Too big\" = dword:4294967296\n"
                                "\"Unknown kind\" = float:1.5\n"
                                "\"Odd hex\" = binary:abc\n"
                                "\"Unterminated = string:\"x\n"
                                "\x01\x02garbage\xFF\n"
                                "\r\n"
                                "[Broken\\q]\n"
                                "\"Lost\" = dword:1\n"
                                "[Settings]\n"
                                "\"Good2\" = string:\"kept\"\r\n"
                                "\"Cut off\" = string:\"no end";
    testsupport::WriteFileBytes(path, damaged);

    SettingsStore store(path);
    DWORD number = 0;
    std::string text;
    EXPECT_EQ(store.GetDword("Settings", "Good1", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(store.GetString("Settings", "Good2", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "kept");
    Value lost;
    for (const char* gone : {"Bad escape", "Too big", "Unknown kind", "Odd hex", "Cut off"})
        EXPECT_EQ(store.QueryValue("Settings", gone, lost), ERROR_FILE_NOT_FOUND) << gone;
    EXPECT_FALSE(store.KeyExists("Broken"));
    EXPECT_EQ(store.LoadProblems().size(), 8u);

    const std::string copy = store.DamagedCopyPath();
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(fs::path(copy).parent_path(), fs::path(path).parent_path());
    EXPECT_EQ(testsupport::ReadFileBytes(copy), damaged);
    EXPECT_EQ(testsupport::ReadFileBytes(path), damaged) << "nothing is written before a change";

    ASSERT_EQ(store.SetDword("Settings", "Good3", 3), ERROR_SUCCESS);
    EXPECT_EQ(testsupport::ReadFileBytes(copy), damaged);
    SettingsStore reopened(path);
    EXPECT_TRUE(reopened.LoadProblems().empty());
    EXPECT_EQ(Names(&SettingsStore::EnumValues, reopened, "Settings"),
              (std::vector<std::string>{"Good1", "Good2", "Good3"}));
}

TEST(SettingsStore, WritesAreAtomicAndFailuresReported)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("folder/Clasmont.conf");
    {
        SettingsStore store(path);
        ASSERT_EQ(store.SetDword("S", "A", 1), ERROR_SUCCESS);
        ASSERT_EQ(store.SetDword("S", "B", 2), ERROR_SUCCESS);
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.file("folder")))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Clasmont.conf", "Clasmont.conf.lock"}))
        << "no temporary file is left";
    EXPECT_EQ((fs::status(path).permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write);

    // A folder that cannot exist: the write fails, says so, and keeps the value.
    testsupport::WriteFileBytes(dir.file("plain"), "x");
    SettingsStore broken(dir.file("plain/Clasmont.conf"));
    EXPECT_EQ(broken.SetDword("S", "A", 1), ENOTDIR);
    EXPECT_NE(broken.LastWriteError().find("plain"), std::string::npos);
    DWORD value = 0;
    EXPECT_EQ(broken.GetDword("S", "A", value), ERROR_SUCCESS);
    // Once the folder can be made the change is written.
    fs::remove(dir.file("plain"));
    EXPECT_EQ(broken.Flush(), ERROR_SUCCESS);
    EXPECT_EQ(SettingsStore(dir.file("plain/Clasmont.conf")).GetDword("S", "A", value),
              ERROR_SUCCESS);

    // A settings path that cannot be read is never replaced.
    fs::create_directories(dir.file("unreadable.conf/inside"));
    SettingsStore unreadable(dir.file("unreadable.conf"));
    EXPECT_FALSE(unreadable.LoadProblems().empty());
    EXPECT_NE(unreadable.SetDword("S", "A", 1), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(dir.file("unreadable.conf/inside")));
}

TEST(SettingsStore, BatchWritesOnceAtTheEnd)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("s.conf");
    SettingsStore store(path);
    {
        SettingsStore::Batch batch(store);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&store, t] {
                for (int i = 0; i < 50; ++i)
                    store.SetDword("T" + std::to_string(t), std::to_string(i), DWORD(i));
            });
        for (auto& th : threads)
            th.join();
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(batch.Finish(), ERROR_SUCCESS);
    }
    SettingsStore reopened(path);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(Names(&SettingsStore::EnumValues, reopened, "T" + std::to_string(t)).size(), 50u);
}

// Two programs over one file: each write applies only the changes its store
// made, deletions included, to the file as it is then, so neither drops what
// the other wrote or brings back what the other deleted; after its write a
// store sees the other's values.
TEST(SettingsStore, StoresOverOneFileKeepEachOthersChanges)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    testsupport::WriteFileBytes(path, "[Shared]\n"
                                      "\"Old\" = dword:1\n"
                                      "\"Gone\" = dword:2\n"
                                      "[Dropped]\n"
                                      "\"x\" = dword:1\n"
                                      "[Dropped/Inner]\n");
    SettingsStore a(path), b(path);
    ASSERT_EQ(a.SetDword("A", "One", 1), ERROR_SUCCESS);
    ASSERT_EQ(b.SetDword("B", "Two", 2), ERROR_SUCCESS);
    ASSERT_EQ(a.DeleteValue("Shared", "Gone"), ERROR_SUCCESS);
    ASSERT_EQ(b.DeleteTree("Dropped"), ERROR_SUCCESS);
    ASSERT_EQ(a.SetDword("Shared", "Old", 10), ERROR_SUCCESS);
    ASSERT_EQ(b.SetString("Shared", "New", "n"), ERROR_SUCCESS);
    {
        SettingsStore::Batch batch(a);
        a.SetDword("A", "Batched", 3);
        a.SetDword("A", "Batched", 4);
        a.DeleteValue("A", "One");
        a.SetDword("A", "One", 5);
        ASSERT_EQ(b.SetDword("B", "Three", 3), ERROR_SUCCESS);
    }
    DWORD value = 0;
    EXPECT_EQ(a.GetDword("B", "Three", value), ERROR_SUCCESS) << "a write reads the file again";
    // What b deletes of a's values stays deleted when a writes again.
    ASSERT_EQ(b.DeleteValue("A", "One"), ERROR_SUCCESS);
    ASSERT_EQ(a.SetDword("A", "Later", 6), ERROR_SUCCESS);

    SettingsStore reopened(path);
    EXPECT_TRUE(reopened.LoadProblems().empty());
    EXPECT_EQ(Names(&SettingsStore::EnumValues, reopened, "A"),
              (std::vector<std::string>{"Batched", "Later"}));
    EXPECT_EQ(Names(&SettingsStore::EnumValues, reopened, "B"),
              (std::vector<std::string>{"Two", "Three"}));
    EXPECT_EQ(Names(&SettingsStore::EnumValues, reopened, "Shared"),
              (std::vector<std::string>{"Old", "New"}));
    EXPECT_FALSE(reopened.KeyExists("Dropped"));
    EXPECT_EQ(reopened.GetDword("A", "Batched", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 4u);
    EXPECT_EQ(reopened.GetDword("Shared", "Old", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 10u);
}

// An Exclusive reads the file again when it starts, and no other store writes
// until it ends: a count read in it and set again loses no one's entry.
TEST(SettingsStore, AnExclusiveHoldsOtherWritesUntilItEnds)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    SettingsStore a(path), b(path);
    ASSERT_EQ(b.SetDword("List", "Count", 1), ERROR_SUCCESS);
    std::atomic<bool> written = false;
    std::thread other;
    {
        SettingsStore::Exclusive exclusive(a);
        DWORD count = 0;
        ASSERT_EQ(a.GetDword("List", "Count", count), ERROR_SUCCESS);
        EXPECT_EQ(count, 1u);
        other = std::thread([&] {
            EXPECT_EQ(b.SetString("List", "Other", "b"), ERROR_SUCCESS);
            written = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(written) << "another store's write waits";
        a.SetDword("List", "Count", count + 1);
        a.SetString("List", std::to_string(count + 1), "a");
        DWORD onDisk = 0;
        EXPECT_EQ(SettingsStore(path).GetDword("List", "Count", onDisk), ERROR_SUCCESS);
        EXPECT_EQ(onDisk, 1u) << "nothing is written before the end";
        EXPECT_EQ(exclusive.Finish(), ERROR_SUCCESS);
    }
    other.join();
    SettingsStore reopened(path);
    EXPECT_EQ(Names(&SettingsStore::EnumValues, reopened, "List"),
              (std::vector<std::string>{"Count", "2", "Other"}));
}

// Programs that write at once take turns: every change of every one is in the
// file afterwards.
TEST(SettingsStore, ProgramsWritingAtOnceLoseNothing)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    constexpr int kPrograms = 4, kValues = 20;
    std::vector<pid_t> children;
    for (int p = 0; p < kPrograms; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SettingsStore store(path);
            bool ok = true;
            for (int i = 0; i < kValues; ++i)
                ok &= store.SetDword("P" + std::to_string(p), std::to_string(i), DWORD(i)) ==
                      ERROR_SUCCESS;
            ok &= store.DeleteValue("P" + std::to_string(p), "0") == ERROR_SUCCESS;
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    SettingsStore reopened(path);
    for (int p = 0; p < kPrograms; ++p)
        EXPECT_EQ(Names(&SettingsStore::EnumValues, reopened, "P" + std::to_string(p)).size(),
                  std::size_t(kValues - 1))
            << p;
}

// A file damaged when the store starts is kept aside once, however often the
// store writes; damaged anew by someone else, it is kept again before the
// next write replaces it, and its readable values stay.
TEST(SettingsStore, AFileDamagedAnewIsKeptAgain)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    const auto copies = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir.file("")))
            if (entry.path().filename().string().find(".damaged-") != std::string::npos)
                found.push_back(testsupport::ReadFileBytes(entry.path().string()));
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::string first = "[S]\n\"Good\" = dword:1\nbroken line\n";
    testsupport::WriteFileBytes(path, first);
    SettingsStore store(path);
    ASSERT_EQ(store.SetDword("S", "Mine", 1), ERROR_SUCCESS);
    ASSERT_EQ(store.SetDword("S", "Mine", 2), ERROR_SUCCESS);
    EXPECT_EQ(copies(), std::vector<std::string>{first});

    const std::string again = testsupport::ReadFileBytes(path) + "\"Theirs\" = dword:3\n[bad\n";
    testsupport::WriteFileBytes(path, again);
    ASSERT_EQ(store.SetDword("S", "Mine", 3), ERROR_SUCCESS);
    auto expected = std::vector<std::string>{first, again};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(copies(), expected);
    SettingsStore reopened(path);
    EXPECT_TRUE(reopened.LoadProblems().empty());
    EXPECT_EQ(Names(&SettingsStore::EnumValues, reopened, "S"),
              (std::vector<std::string>{"Good", "Mine", "Theirs"}));
}

TEST(SettingsStore, DefaultPathFollowsTheEnvironment)
{
    const char* names[] = {"VELMOR_SETTINGS", "XDG_CONFIG_HOME", "HOME"};
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        if (const char* v = getenv(names[i]))
            saved[i] = v;
    struct Case
    {
        const char* velmor;
        const char* xdg;
        const char* expected;
    } cases[] = {
        {"/tmp/t.conf", "/x", "/tmp/t.conf"},
        {nullptr, "/x/cfg", "/x/cfg/Harrowick/Clasmont.conf"},
        {nullptr, "relative", "/home/u/.config/Harrowick/Clasmont.conf"},
        {nullptr, nullptr, "/home/u/.config/Harrowick/Clasmont.conf"},
    };
    setenv("HOME", "/home/u", 1);
    for (const auto& c : cases) {
        c.velmor ? setenv("VELMOR_SETTINGS", c.velmor, 1) : unsetenv("VELMOR_SETTINGS");
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(SettingsStore::DefaultPath(), c.expected);
    }
    for (int i = 0; i < 3; ++i)
        saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);
}

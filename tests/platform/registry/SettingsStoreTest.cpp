#include "platform/registry/SettingsStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(files, std::vector<std::string>{"Clasmont.conf"}) << "no temporary file is left";
    EXPECT_EQ((fs::status(path).permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write);

    // A folder that cannot exist: the write fails, says so, and keeps the value.
    testsupport::WriteFileBytes(dir.file("plain"), "x");
    SettingsStore broken(dir.file("plain/Clasmont.conf"));
    EXPECT_EQ(broken.SetDword("S", "A", 1), ENOTDIR);
    EXPECT_NE(broken.LastWriteError().find("plain"), std::string::npos);
    DWORD value = 0;
    EXPECT_EQ(broken.GetDword("S", "A", value), ERROR_SUCCESS);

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

#include "platform/registry/SettingsStore.h"
#include "platform/storage/FileLock.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <csignal>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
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

// Two programs over one file, the second started before the first changed
// anything: what the second writes as it read it (or as it wrote it before,
// or as it held it when it started) is no change of its, and leaves what the
// first set or deleted; what it changes itself is written.
TEST(SettingsStore, AValueIsAChangeOnlyWhenItDiffersFromWhatThisStoreReadOrWrote)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    testsupport::WriteFileBytes(path, "[S]\n"
                                      "\"Metric\" = dword:0\n"
                                      "\"Rows\" = string:\"Front\"\n"
                                      "\"Mine\" = dword:1\n");
    SettingsStore a(path), b(path);
    DWORD number = 0;
    std::string text;
    ASSERT_EQ(b.GetDword("S", "Metric", number), ERROR_SUCCESS);
    ASSERT_EQ(b.GetString("S", "Rows", text), ERROR_SUCCESS);
    ASSERT_EQ(b.GetDword("S", "Mine", number), ERROR_SUCCESS);
    ASSERT_EQ(b.SetDword("S", "Written", 5), ERROR_SUCCESS);
    {
        // What b's savers write of what it has just read.
        SettingsStore::Baseline baseline(b);
        ASSERT_EQ(b.SetDword("S", "Unread", 2), ERROR_SUCCESS);
    }
    Value known;
    EXPECT_EQ(b.QueryKnownValue("S", "Unread", known), ERROR_SUCCESS);
    EXPECT_EQ(SettingsStore(path).GetDword("S", "Unread", number), ERROR_FILE_NOT_FOUND)
        << "a baseline writes nothing";

    ASSERT_EQ(a.SetDword("S", "Metric", 1), ERROR_SUCCESS);
    ASSERT_EQ(a.DeleteValue("S", "Rows"), ERROR_SUCCESS);
    ASSERT_EQ(a.SetDword("S", "Written", 6), ERROR_SUCCESS);
    ASSERT_EQ(a.SetDword("S", "Unread", 3), ERROR_SUCCESS);
    ASSERT_EQ(a.SetDword("S", "Mine", 7), ERROR_SUCCESS);
    // b reads the file again (another value of its is written), and then its
    // end writes every value as it holds it, one of them changed.
    ASSERT_EQ(b.SetDword("Other", "x", 1), ERROR_SUCCESS);
    ASSERT_EQ(b.GetDword("S", "Metric", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 1u) << "the other program's value is read after a write";
    ASSERT_EQ(b.QueryKnownValue("S", "Written", known), ERROR_SUCCESS);
    EXPECT_EQ(known.AsDword(), 5u) << "what b wrote, not what it holds now";
    {
        SettingsStore::Batch end(b);
        EXPECT_EQ(b.SetDword("S", "Metric", 0), ERROR_SUCCESS) << "b reads 1 now: 0 is its change";
        b.SetString("S", "Rows", "Front");
        b.SetDword("S", "Written", 5);
        b.SetDword("S", "Unread", 2);
        b.SetDword("S", "Mine", 8);
    }

    SettingsStore reopened(path);
    EXPECT_EQ(reopened.GetDword("S", "Metric", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(reopened.GetString("S", "Rows", text), ERROR_FILE_NOT_FOUND)
        << "deleted by a, written back unchanged by b";
    EXPECT_EQ(reopened.GetDword("S", "Written", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 6u) << "set by a, written back as b wrote it before";
    EXPECT_EQ(reopened.GetDword("S", "Unread", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 3u) << "set by a, written back as b held it at its start";
    EXPECT_EQ(reopened.GetDword("S", "Mine", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 8u) << "changed by b";
}

namespace {

// Runs body in a child process; its result is the child's exit status.
pid_t Spawn(const std::function<bool()>& body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body() ? 0 : 1);
    return pid;
}

void ExpectEnded(pid_t pid)
{
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Sets the lock's wait and flock's answer for one test.
struct LockScope
{
    LockScope(std::chrono::milliseconds wait, int flockError)
    {
        SettingsStore::SetLockWaitForTests(wait);
        SettingsStore::SetFlockErrorForTests(flockError);
    }
    ~LockScope()
    {
        SettingsStore::SetLockWaitForTests(std::chrono::seconds(10));
        SettingsStore::SetFlockErrorForTests(0);
    }
};

// Writes a first value into the store's file, then holds its lock as another
// program would (flock on another open file); the descriptor, -1 on failure.
int HoldTheLock(SettingsStore& store)
{
    if (store.SetDword("S", "First", 1) != ERROR_SUCCESS)
        return -1;
    const int held = open((store.FilePath() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    if (held >= 0 && flock(held, LOCK_EX) != 0) {
        close(held);
        return -1;
    }
    return held;
}

} // namespace

// Programs that write at once take turns: every change of every one is in the
// file afterwards, also on a file system that refuses flock.
TEST(SettingsStore, ProgramsWritingAtOnceLoseNothing)
{
    for (const int flockError : {0, ENOLCK, EOPNOTSUPP}) {
        SCOPED_TRACE(flockError);
        const LockScope scope(std::chrono::seconds(10), flockError);
        testsupport::TempDir dir;
        const std::string path = dir.file("Clasmont.conf");
        constexpr int kPrograms = 4, kValues = 20;
        std::vector<pid_t> children;
        for (int p = 0; p < kPrograms; ++p) {
            children.push_back(Spawn([&] {
                SettingsStore store(path);
                bool ok = true;
                for (int i = 0; i < kValues; ++i)
                    ok &= store.SetDword("P" + std::to_string(p), std::to_string(i), DWORD(i)) ==
                          ERROR_SUCCESS;
                ok &= store.DeleteValue("P" + std::to_string(p), "0") == ERROR_SUCCESS;
                return ok;
            }));
            ASSERT_GT(children.back(), 0);
        }
        for (pid_t pid : children)
            ExpectEnded(pid);
        SettingsStore reopened(path);
        for (int p = 0; p < kPrograms; ++p)
            EXPECT_EQ(Names(&SettingsStore::EnumValues, reopened, "P" + std::to_string(p)).size(),
                      std::size_t(kValues - 1))
                << p;
        EXPECT_FALSE(fs::exists(path + ".locked")) << "the lock file goes with its write";
    }
}

// Where flock is refused the lock is a file made only when missing: while a
// living program of this host holds it a write waits for it, then puts its
// change into a side file; one left by a
// program that is gone (or whose id another process has now) is taken over
// at once, one that says nothing when it is a little old, and any lock file
// (also one of another host, whose programs cannot be asked) when it is
// older than any write holds it.
TEST(SettingsStore, ALockFileOfAProgramThatIsGoneIsTakenOver)
{
    // The wait is long beside a write, also on a busy machine: a write that
    // takes a lock over never comes near it.
    const LockScope scope(std::chrono::milliseconds(1500), ENOLCK);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const pid_t gone = Spawn([] { return true; });
    ExpectEnded(gone);
    struct Case
    {
        std::string text;
        int ageSeconds;
        bool waits;
    } cases[] = {
        {std::to_string(getpid()) + " " + host + " 0\n", 0, true},
        {std::to_string(getpid()) + " " + host + " 0\n", 120, false},
        {std::to_string(gone) + " " + host + " 0\n", 0, false},
        {std::to_string(getpid()) + " " + host + " 1\n", 0, false}, // another start
        {"1 another-host 0\n", 0, true},
        {"1 another-host 0\n", 30, true},
        {"1 another-host 0\n", 120, false},
        {"", 0, true},
        {"", 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " aged " + std::to_string(c.ageSeconds));
        testsupport::TempDir dir;
        const std::string path = dir.file("Clasmont.conf");
        testsupport::WriteFileBytes(path + ".locked", c.text);
        const timespec aged = {std::time(nullptr) - c.ageSeconds, 0};
        const timespec times[2] = {aged, aged};
        ASSERT_EQ(utimensat(AT_FDCWD, (path + ".locked").c_str(), times, 0), 0);
        SettingsStore store(path);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(store.SetDword("S", "A", 1), ERROR_SUCCESS);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(took >= std::chrono::milliseconds(1500), c.waits);
        EXPECT_EQ(fs::exists(path + ".locked"), c.waits)
            << "a taken-over lock goes after the write";
        // A lock not taken over is not written past: the change waits in a
        // side file, which every read of the settings reads.
        EXPECT_EQ(fs::exists(path), !c.waits);
        EXPECT_EQ(store.SideFiles().size(), c.waits ? 1u : 0u);
        DWORD value = 0;
        EXPECT_EQ(SettingsStore(path).GetDword("S", "A", value), ERROR_SUCCESS);
    }
}

// A holder removes at its end only the lock file it made: one that another
// program made after taking the holder's over stays that program's.
TEST(SettingsStore, AHolderDoesNotRemoveALockFileMadeByAnotherProgram)
{
    const LockScope scope(std::chrono::milliseconds(400), ENOLCK);
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    const std::string locked = path + ".locked";
    const std::string theirs = "1 another-host 0\n";
    SettingsStore store(path);
    SettingsStore::Exclusive exclusive(store);
    ASSERT_TRUE(fs::is_regular_file(locked));
    ASSERT_TRUE(fs::remove(locked));
    testsupport::WriteFileBytes(locked, theirs);
    store.SetDword("S", "A", 1);
    EXPECT_EQ(exclusive.Finish(), ERROR_SUCCESS);
    ASSERT_TRUE(fs::exists(locked));
    EXPECT_EQ(testsupport::ReadFileBytes(locked), theirs);
}

// A lock another program does not let go of (a stopped one) is waited for
// once: the later writes of the store do not wait until it has had the lock
// again; then a lock held again is waited for again. None of them goes into
// the file without the lock: they wait in side files, which the first write
// that has the lock merges into the file and removes.
TEST(SettingsStore, AfterAWaitForTheLockRanOutLaterWritesDoNotWait)
{
    using namespace std::chrono;
    const LockScope scope(milliseconds(300), 0);
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    SettingsStore store(path);
    const int held = HoldTheLock(store);
    ASSERT_GE(held, 0);
    const auto timed = [&](const std::function<void()>& write) {
        const auto start = steady_clock::now();
        write();
        return duration_cast<milliseconds>(steady_clock::now() - start);
    };
    EXPECT_GE(timed([&] { store.SetDword("S", "A", 1); }), milliseconds(300));
    EXPECT_LT(timed([&] {
                  store.SetDword("S", "B", 1);
                  SettingsStore::Exclusive(store).Finish();
                  store.SetDword("S", "C", 1);
              }),
              milliseconds(300));
    EXPECT_EQ(Names(&SettingsStore::EnumValues, SettingsStore(path), "S").size(), 4u)
        << "a reader reads the side files";
    struct stat st = {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, std::intmax_t(testsupport::ReadFileBytes(path).size()));
    EXPECT_EQ(testsupport::ReadFileBytes(path).find("\"A\""), std::string::npos)
        << "written without the lock";
    EXPECT_FALSE(store.SideFiles().empty());
    ASSERT_EQ(flock(held, LOCK_UN), 0);
    store.SetDword("S", "D", 1);
    EXPECT_TRUE(store.SideFiles().empty());
    EXPECT_NE(testsupport::ReadFileBytes(path).find("\"C\""), std::string::npos);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    EXPECT_GE(timed([&] { store.SetDword("S", "E", 1); }), milliseconds(300));
    close(held);
    EXPECT_EQ(Names(&SettingsStore::EnumValues, SettingsStore(path), "S").size(), 6u);
}

// A program whose changes go into several side files names each of them. A
// write that has the lock removes the temporary side files left by a crash:
// those whose maker is gone from this host, and those older than any write
// takes; a fresh one of another host and one of a living maker stay.
TEST(SettingsStore, EverySideFileIsNamedAndTheTemporaryOnesLeftByACrashGo)
{
    using namespace std::chrono;
    const LockScope scope(milliseconds(50), 0);
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    SettingsStore store(path);
    const int held = HoldTheLock(store);
    ASSERT_GE(held, 0);
    testing::internal::CaptureStderr();
    store.SetDword("S", "A", 1);
    store.SetDword("S", "B", 1);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::vector<std::string> sides = store.SideFiles();
    EXPECT_EQ(sides.size(), 2u);
    for (const std::string& side : sides)
        EXPECT_NE(said.find(side), std::string::npos) << side << " is not named in:\n" << said;

    const pid_t ended = Spawn([] { return true; });
    ExpectEnded(ended);
    const auto temporary = [&](const std::string& host, pid_t pid, unsigned long long start) {
        const std::string name = path + ".side-00000000000000000001-" + host + "-" +
                                 std::to_string(pid) + "-" + std::to_string(start) + "-1.tmp";
        testsupport::WriteFileBytes(name, "# Clasmont settings changes\n");
        return name;
    };
    const std::string host = storage::HostName();
    const std::string ofEnded = temporary(host, ended, 1);
    const std::string ofThis = temporary(host, getpid(), storage::ProcessStart(getpid()));
    const std::string ofAnotherHost = temporary("elsewhere", 4242, 1);
    const std::string oldOfAnotherHost = temporary("elsewhere", 4243, 1);
    const timespec times[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, oldOfAnotherHost.c_str(), times, 0), 0);
    ASSERT_EQ(flock(held, LOCK_UN), 0);
    close(held);
    ASSERT_EQ(store.SetDword("S", "C", 1), ERROR_SUCCESS);
    EXPECT_TRUE(store.SideFiles().empty());
    EXPECT_FALSE(fs::exists(ofEnded));
    EXPECT_FALSE(fs::exists(oldOfAnotherHost));
    EXPECT_TRUE(fs::exists(ofThis));
    EXPECT_TRUE(fs::exists(ofAnotherHost));
    EXPECT_EQ(Names(&SettingsStore::EnumValues, SettingsStore(path), "S").size(), 4u);
}

// A brief try for the lock that found it held by another program lets no
// write through: a rewrite on another thread waits for the lock, and the
// changes made under the try wait for a write that has it.
TEST(SettingsStore, ABriefTryThatFoundTheLockHeldLetsNoWriteThrough)
{
    using namespace std::chrono;
    const LockScope scope(milliseconds(5000), 0);
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    SettingsStore store(path);
    ASSERT_EQ(store.SetDword("S", "First", 1), ERROR_SUCCESS);
    const int held = open((path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    struct stat before = {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    std::atomic<bool> tried{false};
    std::thread brief([&] {
        SettingsStore::Exclusive exclusive(store, milliseconds(0));
        EXPECT_TRUE(exclusive.Busy());
        store.SetDword("S", "Brief", 1);
        tried = true;
        std::this_thread::sleep_for(milliseconds(300));
    });
    while (!tried)
        std::this_thread::sleep_for(milliseconds(1));
    std::thread rewrite([&] { EXPECT_EQ(store.Rewrite(), ERROR_SUCCESS); });
    std::this_thread::sleep_for(milliseconds(700));
    struct stat during = {};
    ASSERT_EQ(stat(path.c_str(), &during), 0);
    EXPECT_EQ(during.st_ino, before.st_ino) << "written while another program held the lock";
    ASSERT_EQ(flock(held, LOCK_UN), 0);
    rewrite.join();
    brief.join();
    close(held);
    DWORD value = 0;
    EXPECT_EQ(SettingsStore(path).GetDword("S", "Brief", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
}

namespace {

bool WaitForFile(const std::string& path)
{
    for (int i = 0; i < 2000 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return fs::exists(path);
}

// An end's steps: its job on top of the recent files and recorded as kept,
// in one read, change and write.
bool EndKeepingJob(SettingsStore& store, const std::string& job)
{
    SettingsStore::Exclusive exclusive(store);
    store.PutOnTop("Recent File List", "File", 4, job);
    store.AddNumbered("Kept Jobs", Value::String(job));
    return exclusive.Finish() == ERROR_SUCCESS;
}

// A program whose end keeps "x.hvj", stopped once at the hook that setHook
// sets: it makes the file paused there, and goes on once go is there.
pid_t SpawnEndStoppedOnce(void (*setHook)(std::function<void()>), const std::string& path,
                          const std::string& paused, const std::string& go)
{
    return Spawn([=] {
        bool once = true;
        setHook([&] {
            if (std::exchange(once, false)) {
                testsupport::WriteFileBytes(paused, "");
                WaitForFile(go);
            }
        });
        SettingsStore store(path);
        return EndKeepingJob(store, "x.hvj");
    });
}

} // namespace

// A program is stopped (a debugger, Ctrl+Z) at its end while it holds the
// lock, after it read the file; another program ends meanwhile, and each
// records a kept job under the first free number and puts it on top of the
// recent files. The other cannot have the lock and puts its steps into a
// side file; the stopped one, resumed, finds it just before it replaces the
// file and does them too. Where flock is refused and the lock file of the
// stopped one is old enough to be taken over, the other writes the file and
// the resumed one, whose lock is gone, puts its own steps into a side file,
// which the next write merges. Every record and recent file stays, each
// under a number of its own.
TEST(SettingsStore, AProgramStoppedWhileItHoldsTheLockWritesOverNothing)
{
    for (const int flockError : {0, ENOLCK}) {
        SCOPED_TRACE(flockError);
        const LockScope scope(std::chrono::milliseconds(300), flockError);
        testsupport::TempDir dir;
        const std::string path = dir.file("Clasmont.conf");
        const std::string paused = dir.file("paused"), go = dir.file("go");
        {
            SettingsStore first(path);
            ASSERT_EQ(first.SetString("Recent File List", "File1", "old.hvj"), ERROR_SUCCESS);
        }
        const pid_t stopped =
            SpawnEndStoppedOnce(&SettingsStore::SetBeforeReplaceHookForTests, path, paused, go);
        ASSERT_TRUE(WaitForFile(paused));
        if (flockError) {
            const timespec aged = {std::time(nullptr) - 120, 0};
            const timespec times[2] = {aged, aged};
            ASSERT_EQ(utimensat(AT_FDCWD, (path + ".locked").c_str(), times, 0), 0);
        }
        {
            SettingsStore other(path);
            EXPECT_TRUE(EndKeepingJob(other, "y.hvj"));
        }
        testsupport::WriteFileBytes(go, "");
        ExpectEnded(stopped);
        // A start reads what side files hold; its first write merges them.
        SettingsStore start(path);
        const auto kept = Names(&SettingsStore::EnumValues, start, "Kept Jobs");
        EXPECT_EQ(kept.size(), 2u);
        ASSERT_EQ(start.SetDword("S", "Started", 1), ERROR_SUCCESS);
        EXPECT_TRUE(start.SideFiles().empty());
        SettingsStore file(path);
        std::multiset<std::string> records, recent;
        for (const std::string& name : Names(&SettingsStore::EnumValues, file, "Kept Jobs")) {
            std::string record;
            file.GetString("Kept Jobs", name, record);
            records.insert(record);
        }
        for (const char* name : {"File1", "File2", "File3", "File4"}) {
            std::string entry;
            if (file.GetString("Recent File List", name, entry) == ERROR_SUCCESS)
                recent.insert(entry);
        }
        EXPECT_EQ(records, (std::multiset<std::string>{"x.hvj", "y.hvj"}));
        EXPECT_EQ(recent, (std::multiset<std::string>{"old.hvj", "x.hvj", "y.hvj"}));
    }
}

// The same, with the program stopped once it looked for side files the last
// time, right before its rename: the other program's side file, made then,
// goes into the file by the resumed program's own write, not by a later one.
TEST(SettingsStore, ASideFileMadeWhileTheHolderIsAboutToRenameIsMergedByIt)
{
    for (const int flockError : {0, ENOLCK}) {
        SCOPED_TRACE(flockError);
        const LockScope scope(std::chrono::milliseconds(300), flockError);
        testsupport::TempDir dir;
        const std::string path = dir.file("Clasmont.conf");
        const std::string paused = dir.file("paused"), go = dir.file("go");
        const pid_t stopped =
            SpawnEndStoppedOnce(&SettingsStore::SetBeforeRenameHookForTests, path, paused, go);
        ASSERT_TRUE(WaitForFile(paused));
        {
            SettingsStore other(path);
            EXPECT_TRUE(EndKeepingJob(other, "y.hvj"));
            EXPECT_EQ(other.SideFiles().size(), 1u);
        }
        testsupport::WriteFileBytes(go, "");
        ExpectEnded(stopped);
        // No side file is left: what a store reads is the file itself.
        SettingsStore file(path);
        EXPECT_TRUE(file.SideFiles().empty());
        std::multiset<std::string> records;
        for (const std::string& name : Names(&SettingsStore::EnumValues, file, "Kept Jobs")) {
            std::string record;
            file.GetString("Kept Jobs", name, record);
            records.insert(record);
        }
        EXPECT_EQ(records, (std::multiset<std::string>{"x.hvj", "y.hvj"}));
    }
}

// A write whose changes went in, and whose round after the rename (for a side
// file made in the last moment) cannot write (a size limit, as a full disk),
// has not failed: it says nothing of the settings being lost, and the side
// file waits for the next write.
TEST(SettingsStore, ARoundAfterTheRenameThatCannotWriteLeavesTheWriteDone)
{
    const LockScope scope(std::chrono::milliseconds(300), 0);
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    const pid_t child = Spawn([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        bool once = true;
        SettingsStore::SetBeforeRenameHookForTests([&] {
            if (!std::exchange(once, false))
                return;
            SettingsStore other(path);
            other.SetString("Theirs", "Long", std::string(8192, 'x'));
            // The file as this write makes it fits, the side file's value no more.
            struct rlimit limit
            {
            };
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        SettingsStore store(path);
        const bool done = store.SetDword("Mine", "Value", 7) == ERROR_SUCCESS &&
                          store.LastWriteError().empty() && store.SideFiles().size() == 1;
        SettingsStore::SetBeforeRenameHookForTests({});
        return done;
    });
    ExpectEnded(child);
    SettingsStore file(path);
    DWORD value = 0;
    EXPECT_EQ(file.GetDword("Mine", "Value", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
}

namespace {

// The records kept under "Kept Jobs", as a store over the file reads them.
std::multiset<std::string> KeptRecords(const SettingsStore& store)
{
    std::multiset<std::string> records;
    for (const std::string& name : Names(&SettingsStore::EnumValues, store, "Kept Jobs")) {
        std::string record;
        store.GetString("Kept Jobs", name, record);
        records.insert(record);
    }
    return records;
}

// Puts a kept job's record into a side file, as a program does while another
// holds the lock (when held is false, this test holds it first).
bool KeepJobAside(const std::string& path, const std::string& job, bool held = false)
{
    SettingsStore holder(path);
    const int lock = held ? -1 : HoldTheLock(holder);
    if (!held && lock < 0)
        return false;
    SettingsStore other(path);
    const bool aside = other.AddNumbered("Kept Jobs", Value::String(job)) == ERROR_SUCCESS &&
                       other.SideFiles().size() == 1;
    if (lock >= 0)
        close(lock);
    return aside;
}

} // namespace

// A write whose rename is done and whose folder cannot be synced after it
// (the folder may not be read, as on a file system that refuses the sync),
// in its first round or in the round after the rename that merges a side
// file made in the last moment, is done: it is not called failed, the side
// files it merged go, and what it wrote is not written again. The next
// write adds no kept-job record twice.
TEST(SettingsStore, AWriteWhoseFolderCannotBeSyncedAfterItsRenameIsDone)
{
    const LockScope scope(std::chrono::milliseconds(300), 0);
    for (const int failingRound : {1, 2}) {
        SCOPED_TRACE(failingRound);
        testsupport::TempDir dir;
        const std::string folder = dir.file("settings");
        const std::string path = folder + "/Clasmont.conf";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
            ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        }
        const int failed = testsupport::RunAsOrdinaryUser([&]() -> int {
            if (failingRound == 1 && !KeepJobAside(path, "y.hvj"))
                return 10;
            int round = 0;
            SettingsStore::SetBeforeRenameHookForTests([&] {
                ++round;
                if (failingRound == 2 && round == 1 && !KeepJobAside(path, "y.hvj", true))
                    std::abort();
                if (round == failingRound)
                    chmod(folder.c_str(), 0300);
            });
            SettingsStore store(path);
            testing::internal::CaptureStderr();
            const LONG rc = store.AddNumbered("Kept Jobs", Value::String("x.hvj"));
            const std::string said = testing::internal::GetCapturedStderr();
            SettingsStore::SetBeforeRenameHookForTests({});
            chmod(folder.c_str(), 0700);
            if (round != failingRound)
                return 11;
            if (store.SetDword("S", "Later", 1) != ERROR_SUCCESS)
                return 12;
            if (KeptRecords(SettingsStore(path)) != std::multiset<std::string>{"x.hvj", "y.hvj"})
                return 1;
            if (rc != ERROR_SUCCESS || !store.LastWriteError().empty())
                return 2;
            if (said.find("cannot be synced") == std::string::npos ||
                said.find("wait for the next write") != std::string::npos ||
                said.find("cannot write") != std::string::npos)
                return 3;
            return store.SideFiles().empty() ? 0 : 4;
        });
        if (failed == testsupport::kNoOrdinaryUser)
            GTEST_SKIP() << "no ordinary user to become here";
        EXPECT_EQ(failed, 0);
    }
}

// A program that merged a side file holding a kept job's record and ended
// right after its rename, before it removed the side file: the record is in
// the file and in the side file. The next start reads it once and its write
// merges it no second time; what notes the record goes with the write after
// the side file is gone.
TEST(SettingsStore, ASideFileMergedAgainAddsNoRecordTwice)
{
    const LockScope scope(std::chrono::milliseconds(300), 0);
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    ASSERT_TRUE(KeepJobAside(path, "y.hvj"));
    const pid_t ended = Spawn([&] {
        SettingsStore::SetAfterRenameHookForTests([] { _exit(0); });
        SettingsStore store(path);
        store.AddNumbered("Kept Jobs", Value::String("x.hvj"));
        return false;
    });
    ExpectEnded(ended);
    SettingsStore start(path);
    EXPECT_EQ(start.SideFiles().size(), 1u);
    EXPECT_EQ(KeptRecords(start), (std::multiset<std::string>{"x.hvj", "y.hvj"}));
    ASSERT_EQ(start.SetDword("S", "Started", 1), ERROR_SUCCESS);
    EXPECT_TRUE(start.SideFiles().empty());
    EXPECT_EQ(KeptRecords(SettingsStore(path)), (std::multiset<std::string>{"x.hvj", "y.hvj"}));
    ASSERT_EQ(start.SetDword("S", "Again", 1), ERROR_SUCCESS);
    EXPECT_EQ(testsupport::ReadFileBytes(path).find("added-from"), std::string::npos);
    EXPECT_EQ(KeptRecords(SettingsStore(path)), (std::multiset<std::string>{"x.hvj", "y.hvj"}));
}

// A lock file that is not the user's (left by a run under another user, which
// the user may not open) is replaced by one of the user's; one that cannot be
// had in any way is said once on stderr, and the settings are written.
TEST(SettingsStore, ALockFileNotTheUsersIsReplacedAndNoLockAtAllIsSaidOnce)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    const std::string lock = path + ".lock";
    testsupport::WriteFileBytes(lock, "");
    // Root opens any file: there the file belongs to someone else; anyone
    // else cannot open a file without permissions.
    if (geteuid() == 0)
        ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
    else
        ASSERT_EQ(chmod(lock.c_str(), 0), 0);
    {
        SettingsStore store(path);
        ASSERT_EQ(store.SetDword("S", "A", 1), ERROR_SUCCESS);
    }
    struct stat st;
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const LockScope scope(std::chrono::milliseconds(100), ENOLCK);
    fs::create_directories(path + ".locked");
    SettingsStore store(path);
    testing::internal::CaptureStderr();
    for (const char* name : {"B", "C", "D"})
        EXPECT_EQ(store.SetDword("S", name, 1), ERROR_SUCCESS);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("without the lock"), std::string::npos) << said;
    EXPECT_EQ(said.find("without the lock"), said.rfind("without the lock")) << said;
    EXPECT_EQ(Names(&SettingsStore::EnumValues, SettingsStore(path), "S").size(), 4u);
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

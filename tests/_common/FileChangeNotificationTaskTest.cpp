#include "FileChangeNotificationTask.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Callbacks carry a 32-bit value: it selects the signal to set.
threading::Event g_Changed[2] = {threading::Event(false, false), threading::Event(false, false)};
std::atomic<std::uint32_t> g_LastUserData{0};

void OnChange(std::uint32_t userData)
{
    g_LastUserData = userData;
    g_Changed[userData & 1].Set();
}

// Waits for a callback; generous, since a loaded machine may be slow.
bool Changed(int which = 1)
{
    return g_Changed[which].Wait(5000);
}

// Lets the callbacks of earlier steps pass, until things are quiet.
void Settle(int which = 1)
{
    while (g_Changed[which].Wait(300)) {
    }
}

void WriteFile(const fs::path& path, const char* text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The watch is set up by the watching thread: touch a file until a callback
// shows that it is in place.
bool Primed(const fs::path& folder, int which = 1)
{
    for (int i = 0; i < 50; ++i) {
        WriteFile(folder / ".prime", "x");
        if (g_Changed[which].Wait(100)) {
            Settle(which);
            return true;
        }
    }
    return false;
}

} // namespace

TEST(FileChangeNotificationTask, WatchesWholeTrees)
{
    testsupport::TempDir dir;
    const fs::path root = dir.path();
    const fs::path sub = root / "sub";
    fs::create_directories(sub / "deeper");
    WriteFile(sub / "existing.txt", "old");

    CFileChangeNotificationTask task(&OnChange, 1);
    task.AddFolder(root.c_str());
    task.Start();
    ASSERT_TRUE(task.IsWatching());
    ASSERT_TRUE(Primed(root));

    WriteFile(sub / "deeper" / "new.txt", "a");
    EXPECT_TRUE(Changed()) << "create";
    Settle();
    fs::rename(sub / "deeper" / "new.txt", sub / "renamed.txt");
    EXPECT_TRUE(Changed()) << "rename";
    Settle();
    {
        std::ofstream rewrite(sub / "existing.txt", std::ios::binary | std::ios::app);
        rewrite << "more";
    }
    EXPECT_TRUE(Changed()) << "rewrite";
    Settle();
    fs::remove(sub / "renamed.txt");
    EXPECT_TRUE(Changed()) << "delete";
    Settle();

    // Reading gives no callback.
    {
        std::ifstream read(sub / "existing.txt");
        std::string text;
        read >> text;
        EXPECT_EQ(text, "oldmore");
    }
    EXPECT_FALSE(g_Changed[1].Wait(500)) << "read";

    // A folder made after the start is watched as well.
    fs::create_directory(sub / "later");
    EXPECT_TRUE(Changed()) << "new folder";
    Settle();
    WriteFile(sub / "later" / "file.txt", "b");
    EXPECT_TRUE(Changed()) << "file in new folder";
    EXPECT_EQ(g_LastUserData, 1u);

    task.Stop();
    EXPECT_FALSE(task.IsWatching());
    Settle();
    WriteFile(sub / "after-stop.txt", "c");
    EXPECT_FALSE(g_Changed[1].Wait(300)) << "after stop";
}

TEST(FileChangeNotificationTask, FolderListTakesEffectAtStart)
{
    testsupport::TempDir first, second;
    CFileChangeNotificationTask task(&OnChange, 0);
    task.Start(); // empty list: nothing starts
    EXPECT_FALSE(task.IsWatching());
    task.Stop(); // and stopping nothing is fine

    task.AddFolder(first.path().c_str());
    task.Start();
    ASSERT_TRUE(Primed(first.path(), 0));
    task.AddFolder(second.path().c_str());
    WriteFile(fs::path(second.path()) / "ignored.txt", "x");
    EXPECT_FALSE(g_Changed[0].Wait(500));

    task.Stop();
    task.Start();
    ASSERT_TRUE(Primed(second.path(), 0));
    WriteFile(fs::path(second.path()) / "seen.txt", "x");
    EXPECT_TRUE(Changed(0));
    task.Stop();
    Settle(0);
}

TEST(FileChangeNotificationTask, UnwatchableFoldersStillStopCleanly)
{
    CFileChangeNotificationTask task(nullptr, 7);
    task.AddFolder("/nonexistent/velmor/folder");
    task.Start();
    EXPECT_TRUE(task.IsWatching()); // waits for the stop alone
    task.Stop();
    EXPECT_FALSE(task.IsWatching());
}

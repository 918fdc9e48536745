// What a start says about the settings file: damaged (with the copy kept
// beside it), unreadable, or not writable, with why; nothing when all is well.
#include "Velmor/shell/SettingsProblems.h"

#include "TestSupport.h"
#include "Velmor/shell/ShellResources.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/FormatMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ProblemCase
{
    const char* name;
    // The file's bytes; none for no file.
    const char* bytes;
    // Made before the store reads: the settings folder is a file, read only,
    // or the file is unreadable.
    enum Setting
    {
        Fine,
        FolderIsAFile,
        ReadOnlyFolder,
        Unreadable
    } setting;
    // What the start says.
    enum Said
    {
        Nothing,
        Damaged,
        DamagedNotKept,
        NotWritable,
        NotRead
    } said;
    // The reason, where one is said.
    const char* why;
};

class SettingsProblemsTest : public testing::TestWithParam<ProblemCase>
{
};

TEST_P(SettingsProblemsTest, AStartSaysWhatIsWrongWithTheFile)
{
    const ProblemCase& c = GetParam();
    // Permissions bind only an ordinary user.
    if ((c.setting == ProblemCase::ReadOnlyFolder || c.setting == ProblemCase::Unreadable) &&
        ::geteuid() == 0)
        GTEST_SKIP() << "root may write whatever the permissions";
    testsupport::TempDir dir;
    std::string folder = dir.file("config");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    if (c.setting == ProblemCase::FolderIsAFile) {
        testsupport::WriteFileBytes(dir.file("plain"), "");
        folder = dir.file("plain");
    }
    const std::string path = folder + "/Clasmont.conf";
    if (c.bytes)
        testsupport::WriteFileBytes(path, c.bytes);
    if (c.setting == ProblemCase::Unreadable)
        ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    if (c.setting == ProblemCase::ReadOnlyFolder)
        ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    const registry::SettingsStore store(path);
    const std::string notice = SettingsProblemsNotice(store);
    ::chmod(folder.c_str(), 0700);
    const std::string copy = store.DamagedCopyPath();
    EXPECT_EQ(copy.empty(), c.said != ProblemCase::Damaged);
    if (!copy.empty())
        EXPECT_EQ(testsupport::ReadFileBytes(copy), c.bytes);
    const std::string lines = "line 3: unreadable value";
    switch (c.said) {
    case ProblemCase::Nothing:
        EXPECT_EQ(notice, "");
        break;
    case ProblemCase::Damaged:
        EXPECT_EQ(notice, FormatString(IDS_SETTINGS_DAMAGED, {path, copy, lines}));
        break;
    case ProblemCase::DamagedNotKept:
        EXPECT_EQ(notice, FormatString(IDS_SETTINGS_DAMAGED_NOT_KEPT, {path, lines}));
        break;
    case ProblemCase::NotWritable: {
        // A file where the folder should be is said of the folder.
        const std::string why = c.setting == ProblemCase::FolderIsAFile
                                    ? "cannot create the folder " + folder + ": " + c.why
                                    : "cannot write " + path + ": " + c.why;
        EXPECT_EQ(notice, FormatString(IDS_SETTINGS_NOT_WRITABLE, {why}));
        break;
    }
    case ProblemCase::NotRead:
        EXPECT_EQ(notice, FormatString(IDS_SETTINGS_NOT_READ, {path, c.why}));
        break;
    }
}

constexpr const char* kSound = "[Settings]\n\"UseMetricUnits\" = dword:1\n";
constexpr const char* kDamaged = "[Settings]\n\"UseMetricUnits\" = dword:1\noops\n";

using P = ProblemCase;
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsProblemsTest,
    testing::Values(
        P{"Sound", kSound, P::Fine, P::Nothing, ""}, P{"Missing", nullptr, P::Fine, P::Nothing, ""},
        P{"Damaged", kDamaged, P::Fine, P::Damaged, ""},
        P{"FolderIsAFile", nullptr, P::FolderIsAFile, P::NotWritable, "Not a directory"},
        P{"ReadOnlyFolder", kSound, P::ReadOnlyFolder, P::NotWritable, "Permission denied"},
        P{"DamagedInAReadOnlyFolder", kDamaged, P::ReadOnlyFolder, P::DamagedNotKept, ""},
        P{"Unreadable", kSound, P::Unreadable, P::NotRead, "Permission denied"}),
    [](const testing::TestParamInfo<ProblemCase>& info) { return info.param.name; });

// A full disk is said at the start as a folder that may not be written is:
// the check writes a block at least, and as much as the file holds, and
// leaves nothing behind. The disk is a limit on the size of a file.
TEST(SettingsProblems, AFullDiskIsSaidAtTheStart)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    const auto said = [&](rlim_t room) {
        return testsupport::RunWithFileSizeLimit(room, [&] {
            return SettingsWriteProblem(path) ==
                           "cannot write " + path + ": " + std::strerror(EFBIG)
                       ? 1
                       : 0;
        });
    };
    // No file yet, and room for less than a block.
    EXPECT_EQ(said(512), 1);
    // Room for a block, not for the file as it is.
    testsupport::WriteFileBytes(path, kSound + std::string(40000, '#') + "\n");
    EXPECT_EQ(said(16384), 1);
    EXPECT_EQ(said(1 << 20), 0);
    EXPECT_EQ(SettingsWriteProblem(path), "");
    EXPECT_EQ(testsupport::ReadFileBytes(path), kSound + std::string(40000, '#') + "\n");
    // The settings file alone: no probe is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A write that failed since the start, where one would not fail now, is said
// with the store's own words.
TEST(SettingsProblems, AFailedWriteIsSaidInItsWords)
{
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.file("config"), "");
    registry::SettingsStore store(dir.file("config/Clasmont.conf"));
    EXPECT_NE(store.SetDword("Settings", "UseMetricUnits", 1), ERROR_SUCCESS);
    ASSERT_FALSE(store.LastWriteError().empty());
    ASSERT_EQ(::unlink(dir.file("config").c_str()), 0);
    EXPECT_EQ(SettingsProblemsNotice(store),
              FormatString(IDS_SETTINGS_NOT_WRITABLE, {store.LastWriteError()}));
}

// A read-only file in a folder of the user's is replaced by each write, as
// any file is, and keeps its permissions: nothing is said.
TEST(SettingsProblems, AReadOnlyFileIsWrittenAndNothingIsSaid)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write whatever the permissions";
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    testsupport::WriteFileBytes(path, "[Settings]\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    registry::SettingsStore store(path);
    EXPECT_EQ(SettingsProblemsNotice(store), "");
    EXPECT_EQ(store.SetDword("Settings", "UseMetricUnits", 1), ERROR_SUCCESS);
    EXPECT_EQ(registry::SettingsStore(path).LoadProblems(), std::vector<std::string>{});
    DWORD metric = 0;
    EXPECT_EQ(registry::SettingsStore(path).GetDword("Settings", "UseMetricUnits", metric),
              ERROR_SUCCESS);
    EXPECT_EQ(metric, 1u);
}

// Once its copy is kept, a damaged file is written back with the values that
// could be read: the next start finds it sound, says nothing and keeps no
// second copy. The write waits for another program's lock on a thread of its
// own, not on the caller's.
TEST(SettingsProblems, ADamagedFileIsWrittenBackOnceItsCopyIsKept)
{
    using namespace std::chrono_literals;
    testsupport::TempDir dir;
    const std::string path = dir.file("Clasmont.conf");
    testsupport::WriteFileBytes(path, kDamaged);
    registry::SettingsStore store(path);
    ASSERT_FALSE(store.DamagedCopyPath().empty());
    // Another program holds the lock.
    const int held = ::open((path + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto begun = std::chrono::steady_clock::now();
    std::future<LONG> written = WriteBackDamagedSettings(store);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 1s);
    EXPECT_EQ(written.wait_for(300ms), std::future_status::timeout);
    EXPECT_EQ(testsupport::ReadFileBytes(path), kDamaged);
    // Meanwhile the caller's calls on the settings go on.
    const auto asked = std::chrono::steady_clock::now();
    DWORD metric = 0;
    EXPECT_EQ(store.GetDword("Settings", "UseMetricUnits", metric), ERROR_SUCCESS);
    EXPECT_FALSE(store.LoadProblems().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    ::close(held);
    EXPECT_EQ(written.get(), ERROR_SUCCESS);

    const registry::SettingsStore next(path);
    EXPECT_TRUE(next.LoadProblems().empty());
    EXPECT_EQ(next.DamagedCopyPath(), "");
    EXPECT_EQ(SettingsProblemsNotice(next), "");
    metric = 0;
    EXPECT_EQ(next.GetDword("Settings", "UseMetricUnits", metric), ERROR_SUCCESS);
    EXPECT_EQ(metric, 1u);
    int copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        copies += entry.path().filename().string().starts_with("Clasmont.conf.damaged-") ? 1 : 0;
    EXPECT_EQ(copies, 1);

    // A sound file is not written.
    testsupport::WriteFileBytes(path, kSound);
    registry::SettingsStore sound(path);
    EXPECT_EQ(WriteBackDamagedSettings(sound).wait_for(0s), std::future_status::ready);
}

} // namespace

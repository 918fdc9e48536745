#include "Velmor/shell/RecentFileList.h"

#include "TestSupport.h"
#include "platform/registry/SettingsStore.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>

namespace {

using registry::SettingsStore;

// Whether another program could take the settings' lock now.
bool SettingsLockIsFree()
{
    const std::string lock = SettingsStore::Instance().FilePath() + ".lock";
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

class RecentFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsStore::Instance().DeleteTree("");
        CRecentFileList::Instance() = CRecentFileList();
    }
    void TearDown() override
    {
        CRecentFileList::SetRealPathForTests({});
        CRecentFileList::Instance() = CRecentFileList();
        SettingsStore::Instance().DeleteTree("");
    }
};

// A file named by another path (a link) moves up instead of standing twice;
// every real path is found while another program could still write the
// settings, also when the file is added while the settings are held (as at
// an end that keeps a job).
TEST_F(RecentFiles, RealPathsAreFoundBeforeTheSettingsAreHeld)
{
    testsupport::TempDir dir;
    const std::string job = dir.file("job.hvj"), link = dir.file("link.hvj");
    testsupport::WriteFileBytes(job, "x");
    std::filesystem::create_symlink(job, link);
    int found = 0, whileHeld = 0;
    CRecentFileList::SetRealPathForTests([&](const std::string& path) {
        ++found;
        whileHeld += SettingsLockIsFree() ? 0 : 1;
        return QFileInfo(QString::fromStdString(path)).canonicalFilePath().toStdString();
    });
    CRecentFileList& list = CRecentFileList::Instance();
    list.Add(job);
    list.Add(dir.file("other.hvj"));
    list.Add(link);
    EXPECT_EQ(list.GetFiles(), (std::vector<std::string>{link, dir.file("other.hvj")}));

    const std::string kept = dir.file("kept.hvj");
    list.PrepareAdd(kept);
    {
        SettingsStore::Exclusive held;
        list.Add(kept);
    }
    EXPECT_EQ(list.GetFiles().front(), kept);
    EXPECT_GT(found, 0);
    EXPECT_EQ(whileHeld, 0);
}

} // namespace

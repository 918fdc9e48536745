// Replacing a file through a temporary file beside it: the target changes only
// on a complete commit, never becomes a half file, and is never something that
// is not a regular file.
#include "platform/storage/SafeSave.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::size_t FilesIn(const std::string& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

TEST(SafeSaveTest, TargetChangesOnlyOnCommitAndKeepsItsPermissions)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("job.hvj");
    testsupport::WriteFileBytes(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);

    {
        storage::SafeSave save(target);
        ASSERT_EQ(save.Open(), 0);
        EXPECT_EQ(storage::FolderOfPath(save.TempPath()), dir.path());
        ASSERT_EQ(write(save.Fd(), "half", 4), 4);
        EXPECT_EQ(testsupport::ReadFileBytes(target), "old");
        // Dropped without a commit: the old file stays, the temporary goes.
    }
    EXPECT_EQ(testsupport::ReadFileBytes(target), "old");
    EXPECT_EQ(FilesIn(dir.path()), 1u);

    storage::SafeSave save(target);
    ASSERT_EQ(save.Open(), 0);
    ASSERT_EQ(write(save.Fd(), "new", 3), 3);
    ASSERT_EQ(save.Commit(), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(target), "new");
    EXPECT_EQ(FilesIn(dir.path()), 1u);
    struct stat st
    {
    };
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(save.Commit(), EBADF) << "a second commit has nothing to commit";
}

// A commit that must replace only the file meant: what another program does
// to the target between the caller's last look and the commit is kept, on a
// file system with the exchange of names and on one without.
TEST(SafeSaveTest, CommitExchangingReplacesOnlyTheFileMeant)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("job.hvj");
    const auto copyOver = [&] { testsupport::WriteFileBytes(target, "other"); };
    const auto moveOver = [&] {
        testsupport::WriteFileBytes(dir.file("side"), "other");
        std::filesystem::rename(dir.file("side"), target);
    };
    const struct
    {
        const char* name;
        std::function<int()> meanwhile; // before the exchange; its error the exchange's
        int result;
        const char* left;   // at the target
        bool askedAtTarget; // whether the file meant was looked for at the target's name
    } cases[] = {
        {"nothing", [] { return 0; }, 0, "new", false},
        {"copied over", [&] { return copyOver(), 0; }, ESTALE, "other", false},
        {"moved over", [&] { return moveOver(), 0; }, ESTALE, "other", false},
        {"deleted", [&] { return std::filesystem::remove(target), 0; }, 0, "new", false},
        {"no exchange", [] { return EINVAL; }, 0, "new", true},
        {"no exchange, copied over", [&] { return copyOver(), ENOSYS; }, ESTALE, "other", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFileBytes(target, "old");
        storage::SafeSave save(target);
        ASSERT_EQ(save.Open(), 0);
        save.Write("new", 3);
        storage::SetBeforeExchangeHookForTests([&](const std::string&) { return c.meanwhile(); });
        std::vector<std::string> asked;
        const int result = save.CommitExchanging([&](const std::string& path) {
            asked.push_back(path);
            return testsupport::ReadFileBytes(path) == "old";
        });
        storage::SetBeforeExchangeHookForTests(nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(testsupport::ReadFileBytes(target), c.left);
        EXPECT_EQ(FilesIn(dir.path()), 1u);
        EXPECT_TRUE(save.DisplacedPath().empty());
        if (std::string_view(c.name) != "deleted") {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0] == target, c.askedAtTarget) << asked[0];
        }
    }

    // The exchange back refused: the file displaced is kept where it is.
    testsupport::WriteFileBytes(target, "mine");
    storage::SafeSave save(target);
    ASSERT_EQ(save.Open(), 0);
    save.Write("new", 3);
    EXPECT_EQ(save.CommitExchanging([&](const std::string&) {
        std::filesystem::rename(target, dir.file("moved"));
        return false;
    }),
              ENOENT);
    ASSERT_EQ(save.DisplacedPath().rfind(target + ".other-", 0), 0u) << save.DisplacedPath();
    EXPECT_EQ(testsupport::ReadFileBytes(save.DisplacedPath()), "mine");
    EXPECT_EQ(FilesIn(dir.path()), 2u);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("moved")), "new");
}

TEST(SafeSaveTest, NewFileGetsTheUsualPermissions)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("new.pdf");
    const mode_t old = umask(022);
    storage::SafeSave save(target);
    ASSERT_EQ(save.Open(), 0);
    ASSERT_EQ(save.Commit(), 0);
    umask(old);
    struct stat st
    {
    };
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(SafeSaveTest, RefusesTargetsThatAreNoRegularFiles)
{
    testsupport::TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        std::string target;
        int err;
    } cases[] = {{"/dev/null", EINVAL}, {fifo, EINVAL}, {dir.path(), EISDIR}};
    for (const auto& c : cases) {
        storage::SafeSave save(c.target);
        EXPECT_EQ(save.Open(), c.err) << c.target;
        EXPECT_EQ(save.TempPath(), "") << c.target;
    }
    EXPECT_EQ(FilesIn(dir.path()), 1u) << "no temporary file is left beside the pipe";
}

TEST(SafeSaveTest, FailedCommitLeavesTheTargetAndNoTemporary)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("job.hvj");
    testsupport::WriteFileBytes(target, "old");
    storage::SafeSave save(target);
    ASSERT_EQ(save.Open(), 0);
    // The target turns into a folder before the commit: the rename is refused.
    ASSERT_EQ(unlink(target.c_str()), 0);
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    EXPECT_EQ(save.Commit(), EISDIR);
    EXPECT_EQ(FilesIn(dir.path()), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(target));
}

// A copy replaces its target only when it is whole: a source that cannot be
// read, a pipe, or a disk that fills leave the target as it was.
TEST(SafeSaveTest, CopyReplacingIsWholeOrNothing)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("job.hvj"), source = dir.file("source");
    const std::string fifo = dir.file("pipe");
    testsupport::WriteFileBytes(target, "old");
    testsupport::WriteFileBytes(source, std::string(300000, 's'));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(storage::CopyReplacing(dir.file("none"), target), ENOENT);
    EXPECT_EQ(storage::CopyReplacing(fifo, target), EINVAL);
    EXPECT_EQ(storage::CopyReplacing(dir.path(), target), EISDIR);
    EXPECT_EQ(testsupport::RunWithFileSizeLimit(
                  100000, [&] { return storage::CopyReplacing(source, target); }),
              EFBIG);
    EXPECT_EQ(testsupport::ReadFileBytes(target), "old");
    EXPECT_EQ(FilesIn(dir.path()), 3u);

    ASSERT_EQ(storage::CopyReplacing(source, target), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(target), std::string(300000, 's'));
    ASSERT_EQ(storage::CopyReplacing(target, target), 0) << "a file copied onto itself";
    EXPECT_EQ(testsupport::ReadFileBytes(target), std::string(300000, 's'));
    EXPECT_EQ(FilesIn(dir.path()), 3u);
}

// Write keeps the first failure for Commit: later writes do nothing, and the
// target stays as it was.
TEST(SafeSaveTest, WriteFailureIsReportedOnceByCommit)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("settings.conf");
    testsupport::WriteFileBytes(target, "old");
    EXPECT_EQ(testsupport::RunWithFileSizeLimit(100000,
                                                [&] {
                                                    storage::SafeSave save(target);
                                                    if (save.Open() != 0)
                                                        return -1;
                                                    const std::string piece(60000, 'x');
                                                    save.Write(piece.data(), piece.size());
                                                    save.Write(piece.data(), piece.size());
                                                    save.Write("end", 3);
                                                    return save.Commit();
                                                }),
              EFBIG);
    EXPECT_EQ(testsupport::ReadFileBytes(target), "old");
    EXPECT_EQ(FilesIn(dir.path()), 1u);

    storage::SafeSave save(target);
    EXPECT_EQ(save.Commit(), EBADF) << "nothing opened";
    save.Write("x", 1);
    EXPECT_EQ(save.Commit(), EBADF);
    ASSERT_EQ(save.Open(), 0) << "a new open starts without the old failure";
    save.Write("new", 3);
    EXPECT_EQ(save.Commit(), 0);
    EXPECT_TRUE(save.Replaced());
    EXPECT_EQ(testsupport::ReadFileBytes(target), "new");
}

// A whole file moved over the target takes its place and its permissions; a
// target that is no regular file is refused and from stays.
TEST(SafeSaveTest, MoveReplacingKeepsTheTargetsPermissions)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("job.hvj"), from = dir.file("untitled.tmp");
    testsupport::WriteFileBytes(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    testsupport::WriteFileBytes(from, "new");
    ASSERT_EQ(chmod(from.c_str(), 0600), 0);

    EXPECT_EQ(storage::MoveReplacing(from, dir.path()), EISDIR);
    EXPECT_EQ(testsupport::ReadFileBytes(from), "new");
    ASSERT_EQ(storage::MoveReplacing(from, target), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(target), "new");
    EXPECT_FALSE(std::filesystem::exists(from));
    struct stat st
    {
    };
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A move onto a new name never replaces a file there, on the same file system
// or across two (where the copy takes the name only once it is whole); the
// moved file gets the permissions of a new file, not the private ones of a
// temporary.
TEST(SafeSaveTest, MoveToNewNameNeverReplacesAFile)
{
    testsupport::TempDir dir;
    QTemporaryDir shm(QStringLiteral("/dev/shm/velmor-XXXXXX"));
    std::vector<std::string> folders{dir.path()};
    struct stat here
    {
    }, there{};
    if (shm.isValid() && stat(dir.path().c_str(), &here) == 0 &&
        stat(shm.path().toLocal8Bit().constData(), &there) == 0 && here.st_dev != there.st_dev)
        folders.push_back(shm.path().toStdString());
    const mode_t mask = umask(022);
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const std::string from = dir.file("~hk1.tmp"), taken = folder + "/taken.hvj",
                          to = folder + "/new.hvj";
        testsupport::WriteFileBytes(from, "job");
        ASSERT_EQ(chmod(from.c_str(), 0600), 0);
        testsupport::WriteFileBytes(taken, "other");
        EXPECT_EQ(storage::MoveToNewName(from, taken), EEXIST);
        EXPECT_EQ(testsupport::ReadFileBytes(taken), "other");
        EXPECT_EQ(testsupport::ReadFileBytes(from), "job");
        ASSERT_EQ(storage::MoveToNewName(from, to), 0);
        EXPECT_EQ(testsupport::ReadFileBytes(to), "job");
        EXPECT_FALSE(std::filesystem::exists(from));
        struct stat st
        {
        };
        ASSERT_EQ(stat(to.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"new.hvj", "taken.hvj"}));
        std::filesystem::remove(to);
        std::filesystem::remove(taken);
    }
    umask(mask);
}

// Each way of replacing a file keeps the old file's permissions and group, so
// that a job shared in a group's folder stays the group's; a new file gets
// the permissions the umask allows, whatever those of the file written first.
TEST(SafeSaveTest, ReplacingKeepsModeAndGroupAndANewFileFollowsTheUmask)
{
    // A group other than the user's, where the user may give one.
    gid_t other = getegid();
    if (geteuid() == 0)
        other = getegid() + 4321;
    enum class Way
    {
        Save,
        Move,
        Copy
    };
    struct Case
    {
        Way way;
        bool exists;
        mode_t umask, expected;
    };
    const Case cases[] = {
        {Way::Save, true, 077, 0664},  {Way::Move, true, 077, 0664},  {Way::Copy, true, 077, 0664},
        {Way::Save, false, 002, 0664}, {Way::Move, false, 002, 0664}, {Way::Copy, false, 027, 0640},
        {Way::Move, false, 027, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "way " << int(c.way) << ", exists " << c.exists
                                        << ", umask " << std::oct << c.umask);
        testsupport::TempDir dir;
        const std::string target = dir.file("job.hvj"), from = dir.file("~hk.tmp");
        if (c.exists) {
            testsupport::WriteFileBytes(target, "old");
            ASSERT_EQ(chmod(target.c_str(), 0664), 0);
            ASSERT_EQ(chown(target.c_str(), uid_t(-1), other), 0);
        }
        testsupport::WriteFileBytes(from, "new");
        ASSERT_EQ(chmod(from.c_str(), 0600), 0);
        testsupport::UmaskScope mask(c.umask);
        if (c.way == Way::Save) {
            storage::SafeSave save(target);
            ASSERT_EQ(save.Open(), 0);
            save.Write("new", 3);
            ASSERT_EQ(save.Commit(), 0);
        } else if (c.way == Way::Move) {
            ASSERT_EQ(storage::MoveReplacing(from, target), 0);
        } else {
            ASSERT_EQ(storage::CopyReplacing(from, target), 0);
        }
        EXPECT_EQ(testsupport::ReadFileBytes(target), "new");
        struct stat st
        {
        };
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_EQ(st.st_gid, c.exists ? other : getegid());
    }
}

} // namespace

// A writer killed part way leaves its temporary beside the target; the next
// save to that name removes the temporaries that no writer holds, and leaves
// those still being written and every other name.
TEST(SafeSaveTest, ASaveRemovesTheAbandonedTemporariesOfItsTarget)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("class.hgt");
    testsupport::WriteFileBytes(target, "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        storage::SafeSave killed(target);
        if (killed.Open() == 0)
            killed.Write("half", 4);
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(FilesIn(dir.path()), 2u) << "the killed writer's temporary";

    const std::string kept[] = {"class.hgt.tmp-abc",    "class.hgt.tmp-abcdefg",
                                "other.hgt.tmp-abcdef", "class.hgtx.tmp-abcdef",
                                "class.hgt.tmp-folder", "class.hgt.tmp-linked"};
    for (const std::string& name : kept)
        testsupport::WriteFileBytes(dir.file(name), "kept");
    std::filesystem::remove(dir.file("class.hgt.tmp-folder"));
    std::filesystem::create_directory(dir.file("class.hgt.tmp-folder"));
    std::filesystem::remove(dir.file("class.hgt.tmp-linked"));
    std::filesystem::create_symlink(dir.file("class.hgt.tmp-abc"),
                                    dir.file("class.hgt.tmp-linked"));
    testsupport::WriteFileBytes(dir.file("class.hgt.tmp-Ab12Cd"), "abandoned too");

    // A save still being written, its temporary held: it stays.
    storage::SafeSave writing(target);
    ASSERT_EQ(writing.Open(), 0);

    storage::SafeSave save(target);
    ASSERT_EQ(save.Open(), 0);
    save.Write("new", 3);
    ASSERT_EQ(save.Commit(), 0);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.insert(e.path().filename().string());
    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert("class.hgt");
    expected.insert(std::filesystem::path(writing.TempPath()).filename().string());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(testsupport::ReadFileBytes(target), "new");

    // Once it is committed, it is no temporary any more.
    writing.Write("newer", 5);
    ASSERT_EQ(writing.Commit(), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(target), "newer");
    EXPECT_EQ(FilesIn(dir.path()), std::size(kept) + 1);
}

// A sweep of another program that took a new temporary's lock and was
// stopped before removing it keeps no save waiting: the save leaves that
// file to the sweep and makes another, in a bounded time.
TEST(SafeSaveTest, ASweepStoppedHoldingANewTemporaryKeepsNoSaveWaiting)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("class.hgt");
    std::string swept;
    int sweeper = -1;
    storage::SetTemporaryMadeHookForTests([&](const std::string& path) {
        if (!swept.empty())
            return;
        swept = path;
        // The sweep's own opening of the file, as another process has it.
        sweeper = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        flock(sweeper, LOCK_EX | LOCK_NB);
    });
    const auto start = std::chrono::steady_clock::now();
    storage::SafeSave save(target);
    const int opened = save.Open();
    storage::SetTemporaryMadeHookForTests(nullptr);
    ASSERT_EQ(opened, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(save.TempPath(), swept);
    save.Write("new", 3);
    ASSERT_EQ(save.Commit(), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(target), "new");
    // The sweep goes on: the file is its to remove.
    EXPECT_TRUE(std::filesystem::exists(swept));
    close(sweeper);
}

// A run lists its folder once, at its first save there, on whichever thread:
// each save still removes its own target's abandoned temporaries that the
// listing found, and nothing else; one left after the listing stays until a
// save outside the run.
TEST(SafeSaveTest, ARunListsItsFolderOnceAndRemovesOnlyTheAbandonedTemporariesOfItsNames)
{
    testsupport::TempDir dir;
    const auto save = [](const std::string& target) {
        storage::SafeSave save(target);
        ASSERT_EQ(save.Open(), 0);
        save.Write("new", 3);
        ASSERT_EQ(save.Commit(), 0);
    };
    const auto names = [&dir] {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.insert(e.path().filename().string());
        return names;
    };
    for (const char* name : {"a.png.tmp-Ab12Cd", "b.png.tmp-Ef34Gh", "c.png.tmp-Ij56Kl",
                             "b.png.tmp-abcdefg", "b.pngx.tmp-abcdef"})
        testsupport::WriteFileBytes(dir.file(name), "left");
    storage::SafeSave writing(dir.file("b.png"));
    ASSERT_EQ(writing.Open(), 0);
    const std::string held = std::filesystem::path(writing.TempPath()).filename().string();

    storage::SweepRun run;
    {
        const storage::SweepRun::Scope scope(run);
        save(dir.file("a.png"));
        testsupport::WriteFileBytes(dir.file("a.png.tmp-Later1"), "left later");
        testsupport::WriteFileBytes(dir.file("b.png.tmp-Later2"), "left later");
        std::thread other([&] {
            const storage::SweepRun::Scope scope(run);
            save(dir.file("b.png"));
        });
        other.join();
        save(dir.file("a.png"));
    }
    EXPECT_EQ(names(), (std::set<std::string>{"a.png", "b.png", "c.png.tmp-Ij56Kl",
                                              "b.png.tmp-abcdefg", "b.pngx.tmp-abcdef", held,
                                              "a.png.tmp-Later1", "b.png.tmp-Later2"}));

    save(dir.file("a.png"));
    save(dir.file("b.png"));
    EXPECT_EQ(names(), (std::set<std::string>{"a.png", "b.png", "c.png.tmp-Ij56Kl",
                                              "b.png.tmp-abcdefg", "b.pngx.tmp-abcdef", held}));
}

// A file renamed or exchanged into place is written, also when its folder
// cannot be synced after: every way of putting a file in place gives success,
// leaves the new file at its name and notes it once, with the sync's error,
// for the program to say; a folder synced later notes nothing.
TEST(SafeSaveTest, AFileInPlaceIsDoneWhenItsFolderCannotBeSynced)
{
    testsupport::TempDir dir;
    const auto saved = [](const std::string& target, auto commit) {
        storage::SafeSave save(target);
        if (save.Open() != 0)
            return -1;
        save.Write("new", 3);
        return commit(save);
    };
    const struct
    {
        const char* road;
        bool targetThere;
        std::function<int(const std::string& target)> put;
    } roads[] = {
        {"Commit", true,
         [&](const std::string& t) { return saved(t, [](auto& s) { return s.Commit(); }); }},
        {"CommitNew", false,
         [&](const std::string& t) { return saved(t, [](auto& s) { return s.CommitNew(); }); }},
        {"CommitExchanging", true,
         [&](const std::string& t) {
             return saved(t, [](auto& s) {
                 return s.CommitExchanging([](const std::string&) { return true; });
             });
         }},
        {"CopyReplacing", true,
         [&](const std::string& t) {
             testsupport::WriteFileBytes(t + ".from", "new");
             return storage::CopyReplacing(t + ".from", t);
         }},
        {"MoveReplacing", true,
         [&](const std::string& t) {
             testsupport::WriteFileBytes(t + ".from", "new");
             return storage::MoveReplacing(t + ".from", t);
         }},
        {"MoveToNewName", false,
         [&](const std::string& t) {
             testsupport::WriteFileBytes(t + ".from", "new");
             return storage::MoveToNewName(t + ".from", t);
         }},
    };
    storage::TakeFoldersNotSynced();
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        const std::string target = dir.file(road.road);
        if (road.targetThere)
            testsupport::WriteFileBytes(target, "old");
        std::vector<std::string> asked;
        storage::SetFolderSyncHookForTests([&](const std::string& folder) {
            asked.push_back(folder);
            return EIO;
        });
        const int put = road.put(target);
        storage::SetFolderSyncHookForTests({});
        EXPECT_EQ(put, 0);
        EXPECT_FALSE(asked.empty());
        EXPECT_EQ(testsupport::ReadFileBytes(target), "new");
        if (std::string_view(road.road).starts_with("Move"))
            EXPECT_FALSE(std::filesystem::exists(target + ".from"));
        const std::vector<storage::FolderNotSynced> noted = storage::TakeFoldersNotSynced();
        ASSERT_EQ(noted.size(), 1u);
        EXPECT_EQ(noted[0].file, target);
        EXPECT_EQ(noted[0].error, EIO);
        EXPECT_EQ(noted[0].Text(), target + " is written, but its folder cannot be synced (" +
                                       std::strerror(EIO) +
                                       "): a power cut may still undo this write");
        EXPECT_FALSE(storage::AnyFolderNotSynced());
        if (!road.targetThere)
            std::filesystem::remove(target);
        EXPECT_EQ(road.put(target), 0) << "synced";
        EXPECT_TRUE(storage::TakeFoldersNotSynced().empty());
        std::filesystem::remove(target);
    }
}

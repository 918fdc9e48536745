// The folder of kept jobs names what the settings could not record: its own
// records, with the mark of a file that may lack the last changes, and the job
// files no record names, until a start has named them.
#include "Velmor/shell/KeptJobsRecord.h"

#include "TestSupport.h"
#include "platform/storage/FileLock.h"
#include "platform/storage/Storage.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;
using keptjobs::MakeRecord;

// A job file kept in the folder; its path.
std::string KeptFile(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    testsupport::WriteFileBytes(path, "job");
    return path;
}

// A job file an end kept, with its mark: of this program's settings unless
// others are given. Padding makes it larger.
std::string MarkedFile(const std::string& path, bool whole = true,
                       const std::string& settings = keptjobs::OwnSettings(),
                       std::size_t padding = 0)
{
    ComPtr<IStorage> root;
    EXPECT_EQ(StgCreateDocfile(
                  path, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                  root.put()),
              S_OK);
    EXPECT_EQ(keptjobs::WriteMark(root.get(), {settings, "2026-01-02T03:04:05Z", whole}), S_OK);
    if (padding > 0) {
        ComPtr<IStream> stream;
        EXPECT_EQ(root->CreateStream("pad", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                     0, stream.put()),
                  S_OK);
        const std::string bytes(padding, 'j');
        EXPECT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), nullptr), S_OK);
    }
    EXPECT_EQ(root->Commit(0), S_OK);
    return path;
}

std::vector<std::string> Sorted(std::vector<std::string> strings)
{
    std::ranges::sort(strings);
    return strings;
}

TEST(KeptJobsRecord, TheFolderNamesWhatNoStartHasNamed)
{
    testsupport::TempDir dir;
    const std::string folder = dir.file("Kept jobs");
    const auto kept = [&](const std::string& name) { return KeptFile(folder, name); };
    ASSERT_TRUE(keptjobs::RecordsToName(folder, {}).empty());
    // The settings took a, not c (a new job's file, not whole) nor d (kept
    // elsewhere); e stands in the folder without any record; a temporary
    // file of a copy is no job.
    ASSERT_TRUE(keptjobs::RecordInFolder(folder, MakeRecord(folder + "/c kept.hvj", false)));
    const std::string a = kept("a kept.hvj"), c = kept("c kept.hvj"), e = kept("e kept.hvj");
    kept("~hk1234.tmp");
    const std::string b = dir.file("b.hvj"), d = dir.file("line\nbreak \\ d.hvj");
    ASSERT_TRUE(keptjobs::RecordInFolder(folder, MakeRecord(d, true)));
    const Strings first = keptjobs::RecordsToName(folder, {a, MakeRecord(b, false)});
    EXPECT_EQ(first, (Strings{a, "partly:" + b, "partly:" + c, d, "notkept:" + e}));
    EXPECT_EQ(keptjobs::KeptAs(first[2]), keptjobs::Kept::Partly);
    EXPECT_EQ(keptjobs::KeptAs(first[4]), keptjobs::Kept::NotKept);
    EXPECT_EQ(keptjobs::RecordPath(first[4]), e);

    // What is kept while the notice is up is named next time; the settings'
    // record of a named file that could not be deleted is not named again.
    ASSERT_TRUE(keptjobs::RecordInFolder(folder, MakeRecord(dir.file("later.hvj"), true)));
    const std::string f = kept("f kept.hvj");
    keptjobs::MarkNamed(folder, first);
    EXPECT_EQ(keptjobs::RecordsToName(folder, {a}),
              (Strings{dir.file("later.hvj"), "notkept:" + f}));
    keptjobs::MarkNamed(folder, keptjobs::RecordsToName(folder, {a}));
    EXPECT_TRUE(keptjobs::RecordsToName(folder, {a}).empty());

    // A job kept later under the name of a named file that is gone since (the
    // name holds the time to the second) is named again.
    ASSERT_EQ(std::remove(a.c_str()), 0);
    kept("a kept.hvj");
    keptjobs::ForgetNamed(folder, a);
    EXPECT_EQ(keptjobs::RecordsToName(folder, {a}), Strings{a});
}

// A folder kept before the named files were (none yet): its job files were
// named under the settings' records, and only the records are named now. A
// job file that comes later without a record is named.
TEST(KeptJobsRecord, AFolderFromBeforeNamesOnlyItsRecords)
{
    testsupport::TempDir dir;
    const std::string folder = dir.file("Kept jobs");
    const auto kept = [&](const std::string& name) { return KeptFile(folder, name); };
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    kept("old kept.hvj");
    const std::string pending = kept("pending kept.hvj"), unrecorded = kept("unrecorded kept.hvj");
    ASSERT_TRUE(keptjobs::RecordInFolder(folder, MakeRecord(unrecorded, false)));
    const Strings first = keptjobs::RecordsToName(folder, {pending});
    EXPECT_EQ(first, (Strings{pending, "partly:" + unrecorded}));
    keptjobs::MarkNamed(folder, first);
    const std::string later = kept("later kept.hvj");
    EXPECT_EQ(keptjobs::RecordsToName(folder, {}), Strings{"notkept:" + later});
}

// An end whose kept file the folder did not take leaves it under a kept
// job's name where it was written (the folder of job files, the temporary
// folder). A start moves the files this program's settings kept (marked, or
// named by a record) into the folder, a record following its file, and names
// each once by its mark. A file under a kept job's name that no end marked
// (the user's own job) stays and is named once as not kept; another settings'
// kept job is left alone; the job files of the place and the live jobs'
// temporary files stay. One the folder cannot take (a full disk on the way
// across file systems) is named where it is, once.
TEST(KeptJobsRecord, KeptFilesElsewhereGoIntoTheFolderOrAreNamedWhereTheyAre)
{
    testsupport::TempDir dir;
    const std::string folder = dir.file("Kept jobs"), place = dir.file("files");
    for (const std::string& made : {folder, place})
        ASSERT_TRUE(std::filesystem::create_directories(made));
    const std::string a = MarkedFile(place + "/a kept 2026-01-02 03-04-05.hvj");
    const std::string b = MarkedFile(place + "/b kept 2026-01-02 03-04-06.hvj", false);
    const std::string c = MarkedFile(place + "/c kept 2026-01-02 03-04-07 (2).hvj", false);
    const std::string mine = place + "/mine kept 2026-01-02 03-04-08.hvj";
    {
        ComPtr<IStorage> job;
        ASSERT_EQ(StgCreateDocfile(
                      mine, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE,
                      0, job.put()),
                  S_OK);
        ASSERT_EQ(job->Commit(0), S_OK);
    }
    const std::string theirs =
        MarkedFile(place + "/theirs kept 2026-01-02 03-04-09.hvj", true, dir.file("other.conf"));
    KeptFile(place, "job.hvj");
    KeptFile(place, "~hk1234.tmp");
    KeptFile(folder, "c kept 2026-01-02 03-04-07 (2).hvj");
    const auto in = [&](const std::string& path) { return folder + path.substr(place.size()); };
    const std::string c2 = folder + "/c kept 2026-01-02 03-04-07 (2) (2).hvj";
    const Strings first = keptjobs::RecordsToName(folder, {MakeRecord(b, false)}, {place});
    EXPECT_EQ(first, (Strings{"partly:" + in(b), in(a), "partly:" + c2, "notkept:" + mine}));
    EXPECT_EQ(std::filesystem::exists(a) + std::filesystem::exists(b) + std::filesystem::exists(c),
              0);
    for (const std::string& stays : {mine, theirs, place + "/job.hvj", place + "/~hk1234.tmp"})
        EXPECT_TRUE(std::filesystem::exists(stays)) << stays;
    // The moved files are the folder's, until a start named them.
    EXPECT_EQ(Sorted(keptjobs::RecordsToName(folder, {}, {place})), Sorted(first));
    keptjobs::MarkNamed(folder, first);
    EXPECT_TRUE(keptjobs::RecordsToName(folder, {}, {place}).empty());
    EXPECT_TRUE(std::filesystem::exists(mine));

    // Across file systems the move is a copy, which a full disk refuses.
    const std::string shm = "/dev/shm";
    struct stat here
    {
    }, there{};
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat(shm.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to keep a file in";
    QTemporaryDir other(QString::fromStdString(shm + "/Clasmont-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const std::string otherPath = other.path().toStdString();
    const std::string far = MarkedFile(otherPath + "/far kept 2026-01-02 03-04-08.hvj", true,
                                       keptjobs::OwnSettings(), 100000);
    const Strings named{far};
    // The file that stays is said on stderr with the cause in words.
    EXPECT_EQ(testsupport::RunWithFileSizeLimit(
                  16384,
                  [&] {
                      testing::internal::CaptureStderr();
                      const Strings records = keptjobs::RecordsToName(folder, {}, {otherPath});
                      const std::string said = testing::internal::GetCapturedStderr();
                      keptjobs::MarkNamed(folder, records);
                      if (said.find(far + " stays where it is: There is no space left on the "
                                          "disk.\n") == std::string::npos) {
                          std::fprintf(stderr, "%s", said.c_str());
                          return 2;
                      }
                      return records == named ? 1 : 0;
                  }),
              1);
    EXPECT_TRUE(std::filesystem::exists(far));
    EXPECT_TRUE(keptjobs::RecordsToName(folder, {}, {otherPath}).empty());
}

// A kept file that a program has open (the user opened it from the recent
// files and works in it) stays where it is and is not named; a start after
// it is closed moves it into the folder.
TEST(KeptJobsRecord, AKeptFileOpenInAProgramStaysWhereItIs)
{
    testsupport::TempDir dir;
    const std::string folder = dir.file("Kept jobs"), place = dir.file("files");
    for (const std::string& made : {folder, place})
        ASSERT_TRUE(std::filesystem::create_directories(made));
    const std::string name = "/a kept 2026-01-02 03-04-05.hvj";
    ComPtr<IStorage> root;
    ASSERT_EQ(
        StgCreateDocfile(place + name,
                         STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                         root.put()),
        S_OK);
    ASSERT_EQ(keptjobs::WriteMark(root.get(), keptjobs::MarkNow(true)), S_OK);
    ASSERT_EQ(root->Commit(0), S_OK);
    EXPECT_TRUE(keptjobs::RecordsToName(folder, {}, {place}).empty());
    EXPECT_TRUE(std::filesystem::exists(place + name));
    root = nullptr;
    EXPECT_EQ(keptjobs::RecordsToName(folder, {}, {place}), Strings{folder + name});
    EXPECT_FALSE(std::filesystem::exists(place + name));
}

// An end that could write no record left its copy where it wrote it (a
// folder of job files that a later start does not look into) and a pointer
// to it in the temporary folder: a start names it, moves it into the folder
// and lets the pointer go once the folder's records name it. Another
// settings' pointer is left alone.
TEST(KeptJobsRecord, APointerNamesACopyKeptWhereNoStartLooks)
{
    testsupport::TempDir dir;
    const std::string folder = dir.file("Kept jobs"), temp = dir.file("tmp"),
                      old = dir.file("old files");
    for (const std::string& made : {temp, old})
        ASSERT_TRUE(std::filesystem::create_directories(made));
    const std::string name = "/x kept 2026-01-02 03-04-05.hvj";
    const std::string kept = MarkedFile(old + name, false);
    ASSERT_TRUE(keptjobs::LeavePointer(temp, MakeRecord(kept, false)));
    const std::string theirs = temp + "/Clasmont kept job other 1 2 3.pointer";
    testsupport::WriteFileBytes(theirs, dir.file("other.conf") + "\n" + kept + "\n");
    const Strings first = keptjobs::RecordsToName(folder, {}, {temp});
    EXPECT_EQ(first, Strings{"partly:" + folder + name});
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp), {}), 1);
    EXPECT_TRUE(std::filesystem::exists(theirs));
    EXPECT_EQ(keptjobs::RecordsToName(folder, {}, {temp}), first);
    keptjobs::MarkNamed(folder, first);
    EXPECT_TRUE(keptjobs::RecordsToName(folder, {}, {temp}).empty());
}

// A record in the folder of a file kept elsewhere: a start moves the file in,
// tells the move (so that the recent files follow it), and the record names
// the new path from then on; the old one is never named again.
TEST(KeptJobsRecord, AMovedFileIsNamedByItsNewPathOnly)
{
    testsupport::TempDir dir;
    const std::string folder = dir.file("Kept jobs"), place = dir.file("files");
    ASSERT_TRUE(std::filesystem::create_directories(place));
    const std::string name = "/a kept 2026-01-02 03-04-05.hvj";
    const std::string old = MarkedFile(place + name, false);
    ASSERT_TRUE(keptjobs::RecordInFolder(folder, MakeRecord(old, false)));
    std::vector<std::pair<std::string, std::string>> moved;
    const Strings first = keptjobs::RecordsToName(folder, {}, {place}, keptjobs::kLockWait, &moved);
    EXPECT_EQ(first, Strings{"partly:" + folder + name});
    EXPECT_EQ(moved, (std::vector<std::pair<std::string, std::string>>{{old, folder + name}}));
    EXPECT_EQ(keptjobs::RecordsToName(folder, {}, {place}), first);
    keptjobs::MarkNamed(folder, first);
    EXPECT_TRUE(keptjobs::RecordsToName(folder, {}, {place}).empty());
}

// A folder that cannot take the named files (a full disk; here ".named" is a
// folder): the temporary folder keeps them, so that the next start does not
// name the jobs again; once the folder takes them, the file there goes. Where
// neither can, the caller is told. A job kept later under a named file's name
// is named again, wherever the name was kept.
TEST(KeptJobsRecord, NamedFilesTheFolderCannotTakeAreKeptInTheTemporaryFolder)
{
    testsupport::TempDir dir;
    const std::string folder = dir.file("Kept jobs"), temp = dir.file("tmp");
    for (const std::string& made : {folder + "/.named", temp})
        ASSERT_TRUE(std::filesystem::create_directories(made));
    const std::string a = MarkedFile(folder + "/a kept 2026-01-02 03-04-05.hvj");
    const auto mark = [&](const Strings& named, const std::string& fallback) {
        bool nowhere = false;
        EXPECT_TRUE(keptjobs::MarkNamed(folder, named, keptjobs::kLockWait, fallback, &nowhere));
        return nowhere;
    };
    ASSERT_EQ(keptjobs::RecordsToName(folder, {}, {temp}), Strings{a});
    EXPECT_FALSE(mark({a}, temp));
    EXPECT_TRUE(keptjobs::RecordsToName(folder, {}, {temp}).empty());
    // The settings' record of it, which a full home could not delete.
    EXPECT_TRUE(keptjobs::RecordsToName(folder, {a}, {temp}).empty());
    // A job kept again under its name.
    EXPECT_TRUE(keptjobs::ForgetNamed(folder, a, keptjobs::kLockWait, temp));
    EXPECT_EQ(keptjobs::RecordsToName(folder, {}, {temp}), Strings{a});
    EXPECT_FALSE(mark({a}, temp));
    // Neither the folder nor the place elsewhere (a file here) takes b's.
    const std::string b = MarkedFile(folder + "/b kept 2026-01-02 03-04-06.hvj");
    testsupport::WriteFileBytes(dir.file("no folder"), "");
    EXPECT_EQ(keptjobs::RecordsToName(folder, {}, {temp}), Strings{b});
    EXPECT_TRUE(mark({b}, dir.file("no folder")));
    EXPECT_EQ(keptjobs::RecordsToName(folder, {}, {temp}), Strings{b});
    // The folder takes them again, and the file elsewhere goes.
    ASSERT_TRUE(std::filesystem::remove(folder + "/.named"));
    EXPECT_FALSE(mark({b}, temp));
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    EXPECT_TRUE(keptjobs::RecordsToName(folder, {}, {temp}).empty());
}

// A full disk while the folder's records are written: an append that does
// not fit and a rewrite after a start named some leave the records as they
// were, each line whole.
TEST(KeptJobsRecord, AFullDiskLeavesTheRecordsAsTheyWere)
{
    testsupport::TempDir dir;
    const std::string folder = dir.file("Kept jobs");
    const std::string big = dir.file(std::string(3000, 'b') + ".hvj");
    const std::string small = dir.file("small.hvj");
    ASSERT_TRUE(keptjobs::RecordInFolder(folder, big));
    ASSERT_TRUE(keptjobs::RecordInFolder(folder, small));
    // The append crosses the limit: a part of its line could be written.
    EXPECT_EQ(testsupport::RunWithFileSizeLimit(
                  4096, [&] { return keptjobs::RecordInFolder(folder, big + "2") ? 1 : 0; }),
              0);
    // What is left after small goes is more than any file may take.
    EXPECT_EQ(testsupport::RunWithFileSizeLimit(1024,
                                                [&] {
                                                    keptjobs::MarkNamed(folder, {small});
                                                    return 0;
                                                }),
              0);
    EXPECT_EQ(keptjobs::RecordsToName(folder, {}), (Strings{big, small}));
    ASSERT_TRUE(keptjobs::RecordInFolder(folder, MakeRecord(small + "2", false)));
    EXPECT_EQ(keptjobs::RecordsToName(folder, {}), (Strings{big, small, "partly:" + small + "2"}));
}

// Two programs that keep records and name them at the same time lose none of
// each other's records nor named files.
TEST(KeptJobsRecord, ProgramsWritingAtOnceLoseNothing)
{
    testsupport::TempDir dir;
    const std::string folder = dir.file("Kept jobs");
    ASSERT_TRUE(keptjobs::RecordsToName(folder, {}).empty());
    constexpr int kRounds = 40;
    const auto file = [&](const std::string& name, int i) {
        return folder + "/" + name + std::to_string(i) + ".hvj";
    };
    // Each keeps a record of a file, which it names, and one of its own.
    const auto run = [&](const std::string& name) {
        for (int i = 0; i < kRounds; ++i) {
            testsupport::WriteFileBytes(file(name, i), "job");
            if (!keptjobs::RecordInFolder(folder, file(name, i)) ||
                !keptjobs::RecordInFolder(folder, dir.file(name + std::to_string(i))))
                return false;
            keptjobs::MarkNamed(folder, {file(name, i)});
        }
        return true;
    };
    const pid_t child = testsupport::Fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(run("theirs") ? 0 : 1);
    EXPECT_TRUE(run("ours"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Strings records = keptjobs::RecordsToName(folder, {});
    std::ranges::sort(records);
    Strings expected;
    for (const std::string name : {"ours", "theirs"})
        for (int i = 0; i < kRounds; ++i)
            expected.push_back(dir.file(name + std::to_string(i)));
    std::ranges::sort(expected);
    EXPECT_EQ(records, expected);
}

// Another program holds the folder's lock and is stopped (Ctrl+Z, a
// debugger): by flock, or where flock is refused by the lock file. No call
// waits longer than it is given; a record at an end is written all the same,
// the rewrites that could drop the holder's records skip (the records are
// named again), and once the holder is gone all goes as before.
class KeptJobsLockTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override { storage::FileLock::SetFlockErrorForTests(GetParam()); }
    void TearDown() override
    {
        storage::FileLock::SetFlockErrorForTests(0);
        if (m_Holder > 0) {
            ::kill(m_Holder, SIGKILL);
            ::waitpid(m_Holder, nullptr, 0);
        }
    }
    // A child that takes the folder's lock and stops.
    void HoldStopped(const std::string& folder)
    {
        m_Holder = testsupport::Fork();
        ASSERT_GE(m_Holder, 0);
        if (m_Holder == 0) {
            const storage::FileLock lock(folder + "/.lock", folder + "/.locked",
                                         std::chrono::milliseconds(0));
            if (!lock.Held())
                ::_exit(1);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(m_Holder, &status, WUNTRACED), m_Holder);
        ASSERT_TRUE(WIFSTOPPED(status));
    }
    void EndHolder()
    {
        ::kill(m_Holder, SIGKILL);
        ::waitpid(std::exchange(m_Holder, 0), nullptr, 0);
    }

    pid_t m_Holder = 0;
};

TEST_P(KeptJobsLockTest, AStoppedHolderKeepsNoCallWaiting)
{
    using namespace std::chrono_literals;
    testsupport::TempDir dir;
    const std::string folder = dir.file("Kept jobs");
    ASSERT_TRUE(keptjobs::RecordInFolder(folder, dir.file("before.hvj")));
    const std::string named = KeptFile(folder, "named kept.hvj");
    keptjobs::MarkNamed(folder, {"notkept:" + named});
    const std::string file = KeptFile(folder, "file kept.hvj");
    HoldStopped(folder);

    QElapsedTimer spent;
    spent.start();
    EXPECT_TRUE(keptjobs::RecordInFolder(folder, dir.file("end.hvj"), 300ms));
    const Strings records = keptjobs::RecordsToName(folder, {}, {}, 0ms);
    const Strings expected{dir.file("before.hvj"), dir.file("end.hvj"), "notkept:" + file};
    EXPECT_EQ(records, expected);
    EXPECT_FALSE(keptjobs::MarkNamed(folder, records, 0ms));
    EXPECT_FALSE(keptjobs::ForgetNamed(folder, named, 100ms));
    EXPECT_LT(spent.elapsed(), 2000);
    EXPECT_EQ(keptjobs::RecordsToName(folder, {}, {}, 0ms), expected);

    EndHolder();
    EXPECT_TRUE(keptjobs::MarkNamed(folder, records, 0ms));
    EXPECT_TRUE(keptjobs::RecordsToName(folder, {}, {}, 0ms).empty());
    EXPECT_TRUE(keptjobs::ForgetNamed(folder, named, 0ms));
    EXPECT_EQ(keptjobs::RecordsToName(folder, {}, {}, 0ms), Strings{"notkept:" + named});
}

// Two starts at once never both take a kept file: only the holder of the
// folder's lock moves one, and while another program holds it the file waits,
// unnamed, for a later start.
TEST_P(KeptJobsLockTest, AKeptFileElsewhereMovesOnlyWithTheLock)
{
    using namespace std::chrono_literals;
    testsupport::TempDir dir;
    const std::string folder = dir.file("Kept jobs"), place = dir.file("files");
    for (const std::string& made : {folder, place})
        ASSERT_TRUE(std::filesystem::create_directories(made));
    const std::string name = "/a kept 2026-01-02 03-04-05.hvj";
    MarkedFile(place + name);
    HoldStopped(folder);
    EXPECT_TRUE(keptjobs::RecordsToName(folder, {}, {place}, 0ms).empty());
    EXPECT_TRUE(std::filesystem::exists(place + name));
    EndHolder();
    EXPECT_EQ(keptjobs::RecordsToName(folder, {}, {place}, 0ms), Strings{folder + name});
    EXPECT_FALSE(std::filesystem::exists(place + name));
}

INSTANTIATE_TEST_SUITE_P(Locks, KeptJobsLockTest, testing::Values(0, ENOLCK),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param ? "FlockRefused" : "Flock";
                         });

} // namespace

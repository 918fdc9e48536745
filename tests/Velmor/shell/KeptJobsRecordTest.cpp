// The folder of kept jobs names what the settings could not record: its own
// records, with the mark of a file that may lack the last changes, and the job
// files no record names, until a start has named them.
#include "Velmor/shell/KeptJobsRecord.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    EXPECT_EQ(first, (Strings{a, "partly:" + b, "partly:" + c, d, "unrecorded:" + e}));
    EXPECT_EQ(keptjobs::KeptAs(first[2]), keptjobs::Kept::Partly);
    EXPECT_EQ(keptjobs::KeptAs(first[4]), keptjobs::Kept::Unrecorded);
    EXPECT_EQ(keptjobs::RecordPath(first[4]), e);

    // What is kept while the notice is up is named next time; the settings'
    // record of a named file that could not be deleted is not named again.
    ASSERT_TRUE(keptjobs::RecordInFolder(folder, MakeRecord(dir.file("later.hvj"), true)));
    const std::string f = kept("f kept.hvj");
    keptjobs::MarkNamed(folder, first);
    EXPECT_EQ(keptjobs::RecordsToName(folder, {a}),
              (Strings{dir.file("later.hvj"), "unrecorded:" + f}));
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
    EXPECT_EQ(keptjobs::RecordsToName(folder, {}), Strings{"unrecorded:" + later});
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
    const pid_t child = ::fork();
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

} // namespace

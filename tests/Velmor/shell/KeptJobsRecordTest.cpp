// The folder of kept jobs names what the settings could not record: its own
// records, with the mark of a file that may lack the last changes, and the job
// files no record names, until a start has named them.
#include "Velmor/shell/KeptJobsRecord.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;
using keptjobs::MakeRecord;

TEST(KeptJobsRecord, TheFolderNamesWhatNoStartHasNamed)
{
    testsupport::TempDir dir;
    const std::string folder = dir.file("Kept jobs");
    const auto kept = [&](const std::string& name) {
        const std::string path = folder + "/" + name;
        testsupport::WriteFileBytes(path, "job");
        return path;
    };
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
}

} // namespace

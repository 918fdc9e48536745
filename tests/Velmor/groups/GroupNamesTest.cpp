/*
 * Checks a table of named rows that each hold a list of entries: where rows go in, how entry lists
 * grow and shrink, which indexes are refused, how copies share rows until one is written, and
 * which bytes the stored form holds. The tests draw on TwoRows for a small known table. Refused
 * calls run through Failure, whose text is compared whole. The stored form is checked in both
 * directions, against bytes listed by hand and by reading them back.
 */
#include "Velmor/groups/GroupNames.h"

#include "tests/Velmor/subjects/SubjectsTestSupport.h"

#include <gtest/gtest.h>

using namespace subjectstest;

namespace {

// Both rows start without entries, so a test that reads an entry has to append one first.
GroupNames TwoRows()
{
    GroupNames n;
    n.AppendRow({"Front", 0, {}});
    n.AppendRow({"Back", 7, {}});
    return n;
}

std::vector<std::string> Captions(const GroupNames& n)
{
    std::vector<std::string> c;
    for (int r = 0; r < n.GetRowCount(); ++r)
        c.push_back(n.GetRowCaption(r));
    return c;
}

} // namespace

TEST(GroupNamesTest, InsertRowPlacesBeforeTheIndexOrAppends)
{
    GroupNames a = TwoRows();
    a.InsertRow(0, {"New", 0, {}});
    EXPECT_EQ(Captions(a), (std::vector<std::string>{"New", "Front", "Back"}));
    GroupNames b = TwoRows();
    b.InsertRow(2, {"New", 0, {}});
    EXPECT_EQ(Captions(b), (std::vector<std::string>{"Front", "Back", "New"}));
    GroupNames c = TwoRows();
    // Index 2 equals the row count and still appends, so 3 is the first index refused. The refused
    // call must leave the two rows as they were.
    EXPECT_EQ(Failure([&] { c.InsertRow(3, {"New", 0, {}}); }), "my 80070057 GroupNames(54)");
    EXPECT_EQ(c.GetRowCount(), 2);
}

TEST(GroupNamesTest, EntriesAndBadIndexes)
{
    GroupNames n = TwoRows();
    EXPECT_EQ(n.AppendEntry(0, {GroupNameEntry::Text, "Ann", {}}), 0);
    EXPECT_EQ(n.AppendEntry(0, {GroupNameEntry::Subject, "", "12"}), 1);
    // Growing from two entries to five fills positions 2 to 4 with default entries. Shrinking to
    // one cuts from the end, so Ann at position 0 stays.
    n.SetEntryCount(0, 5);
    EXPECT_EQ(n.GetEntryCount(0), 5);
    EXPECT_EQ(n.GetEntry(0, 4), GroupNameEntry());
    n.SetEntryCount(0, 1);
    EXPECT_EQ(n.GetEntryCount(0), 1);
    EXPECT_EQ(n.GetEntry(0, 0).text, "Ann");
    n.SetEntry(0, 0, {GroupNameEntry::Empty, "", {}});
    EXPECT_EQ(n.GetEntry(0, 0).kind, GroupNameEntry::Empty);

    // Row 0 now holds one entry and row 1 none, so (0, 1) and (1, 0) lie just past the end.
    // SetEntry tells a bad row from a bad position by the number in its text.
    const std::pair<std::function<void()>, const char*> failures[] = {
        {[&] { n.AppendEntry(2, {}); }, "my 80070057 GroupNames(62)"},
        {[&] { n.SetEntry(2, 0, {}); }, "my 80070057 GroupNames(89)"},
        {[&] { n.SetEntry(0, 1, {}); }, "my 80070057 GroupNames(91)"},
        {[&] { n.GetRow(-1); }, "my 80070057 GroupNames(120)"},
        {[&] { n.GetEntryCount(2); }, "my 80070057 GroupNames(120)"},
        {[&] { n.GetEntry(1, 0); }, "my 80070057 GroupNames(128)"},
    };
    for (const auto& [call, text] : failures)
        EXPECT_EQ(Failure(call), text);
}

TEST(GroupNamesTest, WritingACopyLeavesTheSharedRows)
{
    GroupNames a = TwoRows();
    a.AppendEntry(1, {GroupNameEntry::Text, "x", {}});
    GroupNames b = a;
    EXPECT_TRUE(b.SharesBodyWith(a));
    // The rows are still shared here, so the write has to give b its own first, or a would read
    // "y" too.
    b.SetEntry(1, 0, {GroupNameEntry::Text, "y", {}});
    b.AppendRow({"Third", 0, {}});
    EXPECT_EQ(a.GetEntry(1, 0).text, "x");
    EXPECT_EQ(a.GetRowCount(), 2);
    GroupNames c = a;
    c.Clear();
    EXPECT_EQ(c.GetRowCount(), 0);
    EXPECT_EQ(a.GetRowCount(), 2);
}

TEST(GroupNamesTest, StoredForm)
{
    const auto write = [](const GroupNames& n) {
        return Written([&](mzr::Archive& ar) { WriteGroupNames(ar, n); });
    };
    EXPECT_EQ(write(GroupNames()), Cat({{0x00, 0x01}, U32(0)}));

    GroupNames n;
    n.AppendRow({"Row", 3, {}});
    // Only the field that belongs to the kind is stored: text for Text, the subject for Subject,
    // neither for Empty. Kind 9 is none of these and still survives as its bare number.
    n.AppendEntry(0, {GroupNameEntry::Empty, "dropped", "dropped"});
    n.AppendEntry(0, {GroupNameEntry::Text, "Ann", "dropped"});
    n.AppendEntry(0, {GroupNameEntry::Subject, "dropped", "S1"});
    n.AppendEntry(0, {9, "", {}});
    const Bytes stored = Cat({{0x00, 0x01},
                              U32(1),
                              {0x00, 0x01},
                              Str("Row"),
                              U32(3),
                              U32(4),
                              {0x00, 0x01},
                              U32(0),
                              {0x00, 0x01},
                              U32(1),
                              Str("Ann"),
                              {0x00, 0x01},
                              U32(2),
                              Id("S1"),
                              {0x00, 0x01},
                              U32(9)});
    EXPECT_EQ(write(n), stored);

    // Starting from two rows shows that reading replaces the old content instead of adding to it.
    GroupNames back = TwoRows();
    EXPECT_EQ(ReadBack(stored, [&](mzr::Archive& ar) { ReadGroupNames(ar, back); }), 0u);
    EXPECT_EQ(write(back), stored);
    EXPECT_EQ(back.GetEntry(0, 3).kind, 9);
    EXPECT_EQ(back.GetEntry(0, 1).subject, CObjectID());

    struct Case
    {
        std::size_t at;
        const char* failure;
    };
    // Each offset is the second byte of a version pair: the table's at 1, the row's at 7 and the
    // first entry's at 21, after 2 + 4 + 2 + 4 + 4 + 4 = 20 bytes.
    for (const Case& c :
         {Case{1, "archive 7 GroupNames(206)"}, Case{7, "archive 7 GroupNames(143)"},
          Case{21, "archive 7 GroupNames(170)"}}) {
        Bytes bad = stored;
        bad[c.at] = 0x02;
        EXPECT_EQ(
            Failure([&] { ReadBack(bad, [&](mzr::Archive& ar) { ReadGroupNames(ar, back); }); }),
            c.failure);
    }
    // Without its last byte the record ends inside the kind of the fourth entry.
    EXPECT_EQ(Failure([&] {
                  ReadBack(Bytes(stored.begin(), stored.end() - 1),
                           [&](mzr::Archive& ar) { ReadGroupNames(ar, back); });
              }),
              "archive 3");
}

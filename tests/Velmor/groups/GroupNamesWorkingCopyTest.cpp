// The rows of names as the names mode edits them: each edit's rows, the
// index of placed subjects following every move, and the count rule.
#include "Velmor/groups/GroupNamesWorkingCopy.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

// Leaves the text at its default, as Text below leaves the subject, so an entry built here differs
// from another of its kind only in the value passed in.
GroupNameEntry Subject(const std::string& id)
{
    GroupNameEntry e;
    e.kind = GroupNameEntry::Subject;
    e.subject = CObjectID(id);
    return e;
}

GroupNameEntry Text(const std::string& text)
{
    GroupNameEntry e;
    e.kind = GroupNameEntry::Text;
    e.text = text;
    return e;
}

// Rows "A: a b" and "B: c - t:x": subjects a, b, c, an empty position and a text.
GroupNamesWorkingCopy Fixture()
{
    GroupNames names;
    names.AppendRow({"A", 0, {}});
    names.AppendEntry(0, Subject("a"));
    names.AppendEntry(0, Subject("b"));
    names.AppendRow({"B", 0, {}});
    names.AppendEntry(1, Subject("c"));
    names.AppendEntry(1, GroupNameEntry());
    names.AppendEntry(1, Text("x"));
    GroupNamesWorkingCopy copy;
    copy.Load(names);
    return copy;
}

// "A: a b | B: c - t:x"
std::string Describe(const GroupNamesWorkingCopy& copy)
{
    std::ostringstream out;
    for (std::int32_t r = 0; r < copy.GetRowCount(); ++r) {
        // A row without entries prints just its caption and colon, so an unnamed empty row shows
        // as ":".
        out << (r ? " | " : "") << copy.GetRow(r).caption << ":";
        for (std::int32_t p = 0; p < copy.GetEntryCount(r); ++p) {
            const GroupNameEntry& e = copy.GetEntry(r, p);
            // Any kind other than Subject and Text prints as "-".
            out << " "
                << (e.kind == GroupNameEntry::Subject ? e.subject.Text()
                    : e.kind == GroupNameEntry::Text  ? "t:" + e.text
                                                      : std::string("-"));
        }
    }
    return out.str();
}

// Every subject's index entries are exactly where the rows hold it.
void ExpectIndexInStep(const GroupNamesWorkingCopy& copy)
{
    for (std::int32_t r = 0; r < copy.GetRowCount(); ++r)
        for (std::int32_t p = 0; p < copy.GetEntryCount(r); ++p) {
            const GroupNameEntry& e = copy.GetEntry(r, p);
            if (e.kind != GroupNameEntry::Subject)
                continue;
            // Counts the subject's places by scanning all rows without the index, so the index is
            // measured against the rows themselves. A subject placed twice must give 2 here and
            // two places there.
            std::int32_t count = 0;
            for (std::int32_t r2 = 0; r2 < copy.GetRowCount(); ++r2)
                for (std::int32_t p2 = 0; p2 < copy.GetEntryCount(r2); ++p2)
                    count += copy.GetEntry(r2, p2).kind == GroupNameEntry::Subject &&
                             copy.GetEntry(r2, p2).subject == e.subject;
            const auto places = copy.PlacesOf(e.subject.Text());
            EXPECT_EQ(std::int32_t(places.size()), count) << e.subject.Text();
            for (const auto& [row, position] : places)
                EXPECT_EQ(copy.GetEntry(row, position).subject, e.subject);
        }
}

// The edit runs on a fresh Fixture, and rows is the text Describe must give afterwards. The name
// labels a failure.
struct EditCase
{
    const char* name;
    std::function<void(GroupNamesWorkingCopy&)> edit;
    const char* rows;
};

} // namespace

// The cases share no state, so their order does not matter and a new one can go anywhere. Each is
// checked for its rows, its modified flag, its index and a round trip through Build and Load.
TEST(GroupNamesWorkingCopy, EachEditGivesItsRowsAndKeepsTheIndexInStep)
{
    const EditCase cases[] = {
        {"insert before", [](auto& c) { c.InsertPosition(0, 1); }, "A: a - b | B: c - t:x"},
        {"insert at the end", [](auto& c) { c.InsertPosition(0, 2); }, "A: a b - | B: c - t:x"},
        {"delete two",
         [](auto& c) {
             // Positions come unsorted and with 2 given twice. They refer to the row as it was
             // before the call, and a repeat counts once: c and t:x go, and the empty position
             // between them stays.
             c.DeletePositions(1, {2, 0, 2});
         },
         "A: a b | B: -"},
        {"empty", [](auto& c) { c.EmptyPositions(0, {0}); }, "A: - b | B: c - t:x"},
        {"move name down", [](auto& c) { c.SwapPositions(0, 0, 1); }, "A: b a | B: c - t:x"},
        {"move row", [](auto& c) { c.SwapRows(0, 1); }, "B: c - t:x | A: a b"},
        {"remove a row with names", [](auto& c) { EXPECT_FALSE(c.RemoveRow(0)); },
         "A: a b | B: c - t:x"},
        {"count then remove",
         [](auto& c) {
             // RemoveRow refuses a row that still holds names, as the case above shows, so both
             // positions of row A have to go first.
             c.DeletePositions(0, {0, 1});
             EXPECT_TRUE(c.RemoveRow(0));
         },
         "B: c - t:x"},
        {"place twice", [](auto& c) { c.SetEntry(1, 1, Subject("a")); }, "A: a b | B: c a t:x"},
        {"typing beyond the end appends", [](auto& c) { c.SetEntry(3, 1, Text("y")); },
         "A: a b | B: c - t:x | : | : - t:y"},
        {"fill with the missing",
         [](auto& c) {
             // Unplaced drops c and a, which the rows already hold, and keeps the first d of two,
             // leaving d and e in the order given.
             c.AppendSubjects(0, c.Unplaced({"c", "d", "a", "e", "d"}));
         },
         "A: a b d e | B: c - t:x"},
    };
    for (const EditCase& test : cases) {
        SCOPED_TRACE(test.name);
        GroupNamesWorkingCopy copy = Fixture();
        EXPECT_FALSE(copy.IsModified());
        test.edit(copy);
        EXPECT_EQ(Describe(copy), test.rows);
        // The flag must agree with a visible change, so the refused row removal has to leave the
        // copy unmodified.
        EXPECT_EQ(copy.IsModified(), Describe(copy) != Describe(Fixture()));
        ExpectIndexInStep(copy);
        // What is written back is what was edited.
        GroupNamesWorkingCopy reread;
        reread.Load(copy.Build());
        EXPECT_EQ(Describe(reread), test.rows);
    }
}

// Follows one subject through a row swap and a position swap, then places it a second time.
TEST(GroupNamesWorkingCopy, DuplicateMarksFollowMovedEntries)
{
    GroupNamesWorkingCopy copy = Fixture();
    copy.SwapRows(0, 1);
    copy.SwapPositions(1, 0, 1); // row "A" now b a
    copy.SetEntry(0, 1, Subject("a"));
    EXPECT_EQ(copy.PlacedCount("a"), 2);
    // The places come in row and position order, not in the order of placing: (0, 1) was set last
    // and is listed first.
    EXPECT_EQ(copy.PlacesOf("a"), (std::vector<GroupNamesWorkingCopy::Place>{{0, 1}, {1, 1}}));
    copy.EmptyPositions(1, {1});
    EXPECT_EQ(copy.PlacesOf("a"), (std::vector<GroupNamesWorkingCopy::Place>{{0, 1}}));
}

TEST(GroupNamesWorkingCopy, SettingTheSameEntryChangesNothing)
{
    GroupNamesWorkingCopy copy = Fixture();
    EXPECT_FALSE(copy.SetEntry(0, 0, Subject("a")));
    EXPECT_FALSE(copy.SetEntry(1, 1, GroupNameEntry()));
    // Both entries are texts reading "x" and differ only in a field their kind does not use, so
    // setting this one must report no change.
    GroupNameEntry stale = Text("x");
    stale.subject = CObjectID("ignored"); // a text's subject does not count
    EXPECT_FALSE(copy.SetEntry(1, 2, stale));
    EXPECT_FALSE(copy.IsModified());
    EXPECT_TRUE(copy.SetEntry(1, 2, Text("y")));
    EXPECT_TRUE(copy.IsModified());
}

TEST(GroupNamesWorkingCopy, TheCountNeverDropsAnOccupiedPosition)
{
    GroupNames names;
    names.AppendRow({"R", 0, {}});
    // The row has five positions with s at index 2, so two empty ones follow it and can be cut.
    names.SetEntryCount(0, 5);
    names.SetEntry(0, 2, Subject("s"));
    GroupNamesWorkingCopy copy;
    copy.Load(names);
    EXPECT_EQ(copy.ApplyCount(0, 5), 5);
    EXPECT_FALSE(copy.IsModified());
    // Asking for 2 would cut off s at index 2, so the count becomes 2 + 1 = 3 and only the two
    // empty positions behind it go.
    EXPECT_EQ(copy.ApplyCount(0, 2), 3); // raised to the last occupied position
    EXPECT_EQ(Describe(copy), "R: - - s");
    // A count beyond the bound gets the bound, never fewer than the names.
    EXPECT_EQ(copy.ApplyCount(0, 200000), kMaxGroupNamePositions);
    // The positions added up to the bound are empty, so the count can fall straight back to 3.
    EXPECT_EQ(copy.ApplyCount(0, 3), 3);
    // With s gone nothing holds the count up, so it can reach 0 and the row can then be removed.
    copy.EmptyPositions(0, {2});
    EXPECT_EQ(copy.ApplyCount(0, 0), 0);
    EXPECT_TRUE(copy.RemoveRow(0));
}

/*
 * Exercises the table of detail fields: lookups by id, name and kind, shared copies, merging and
 * the stored form. Names prints a table's order as one text to compare. Failure gives what a call
 * raised as text, empty when nothing was raised, and Written and ReadBack pass a table through an
 * archive. Much of this checks that the indexes stay in step with the records.
 */
#include "Velmor/subjects/DetailsFields.h"

#include "SubjectsTestSupport.h"
#include "Velmor/subjects/SubjectsStrings.h"

#include <gtest/gtest.h>

using namespace subjectstest;

namespace {

DetailField Field(const std::string& id, const std::string& name, std::int32_t special = 0,
                  std::int32_t type = dftText)
{
    DetailField f;
    f.id = id;
    f.name = name;
    f.type = type;
    f.special = special;
    return f;
}

std::string Names(const DetailFieldTable& t)
{
    std::string all;
    for (std::size_t i = 0; i < t.GetCount(); ++i)
        all += (i ? "," : "") + t.GetAt(i).name;
    return all;
}

} // namespace

TEST(DetailsFieldsTest, LookupsIgnoreCaseAndAbsentEntriesRaiseTheirPositions)
{
    DetailFieldTable t;
    t.Add(Field("1", "LastName", dskLastName));
    t.Add(Field("2", "Note"));
    t.Add(Field("3", "Other")); // two fields of kind 0 are fine

    EXPECT_EQ(t.GetIdByName("LASTNAME"), "1");
    EXPECT_EQ(t.GetIdByName("lastname"), "1");
    EXPECT_EQ(t.GetIdBySpecial(dskLastName), "1");
    EXPECT_EQ(t.GetField("2").name, "Note");
    // Kind 0 is not found through the kind index, which is why two fields may share it.
    EXPECT_FALSE(t.HasSpecial(0));
    EXPECT_TRUE(t.HasName("note"));

    EXPECT_EQ(Failure([&] { t.GetField("9"); }), "my 80070057 DetailsFields(40)");
    EXPECT_EQ(Failure([&] { t.GetIdByName("x"); }), "my 80070057 DetailsFields(52)");
    EXPECT_EQ(Failure([&] { t.GetIdBySpecial(dskUnique); }), "my 80070057 DetailsFields(62)");
    // Three fields take the indexes 0 to 2, so 3 is the first past the end.
    EXPECT_EQ(Failure([&] { t.GetAt(3); }), "invalid vector<T> subscript");
    EXPECT_EQ(Failure([&] { t.RemoveAt(3); }), "invalid vector<T> subscript");
}

TEST(DetailsFieldsTest, AddRefusesDuplicateNamesAndKindsLeavingTheTableAsItWas)
{
    DetailFieldTable t;
    t.Add(Field("1", "LastName", dskLastName));
    EXPECT_EQ(Failure([&] { t.Add(Field("2", "lastname")); }), "my 80070057 DetailsFields(92)");
    EXPECT_EQ(Failure([&] { t.Add(Field("2", "Surname", dskLastName)); }),
              "my 80070057 DetailsFields(94)");
    // A refused field must leave no trace, neither a record nor an entry for its id.
    EXPECT_EQ(Names(t), "LastName");
    EXPECT_FALSE(t.HasId("2"));
}

TEST(DetailsFieldsTest, CopiesShareUntilWrittenAndDeepCopiesIndexTheirOwnRecords)
{
    DetailFieldTable a;
    a.Add(Field("1", "First", dskFirstName));
    DetailFieldTable b = a;
    EXPECT_TRUE(b.SharesBodyWith(a));

    // The first write gives b a body of its own, so a does not see the new field.
    b.Add(Field("2", "Second"));
    EXPECT_FALSE(b.SharesBodyWith(a));
    EXPECT_EQ(Names(a), "First");
    EXPECT_EQ(Names(b), "First,Second");
    // b's indexes point to b's records: removing through them leaves a intact.
    EXPECT_NE(&a.GetField("1"), &b.GetField("1"));
    EXPECT_EQ(&b.GetField("1"), &b.GetAt(0));
    b.Remove(b.GetField("1"));
    EXPECT_EQ(Names(b), "Second");
    EXPECT_FALSE(b.HasSpecial(dskFirstName));
    EXPECT_TRUE(a.HasSpecial(dskFirstName));
    EXPECT_EQ(&a.GetField("1"), &a.GetAt(0));

    // The id index has to be emptied with the records, or HasId would still answer for a field
    // that is gone.
    a.RemoveAll();
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_FALSE(a.HasId("1"));
}

TEST(DetailsFieldsTest, RemovingOneOfTwoFieldsOfOneIdKeepsTheOthersIndexEntry)
{
    DetailFieldTable t;
    // Ids may repeat, unlike names. The entry for X belongs to A, so removing B must not drop it.
    t.Add(Field("X", "A"));
    t.Add(Field("X", "B"));
    EXPECT_EQ(t.GetField("X").name, "A"); // the index keeps the first
    t.RemoveAt(1);
    EXPECT_EQ(t.GetField("X").name, "A");
}

TEST(DetailsFieldsTest, MergeReplacesBySameIdOrNameAndStopsAtAKindClash)
{
    DetailFieldTable t;
    t.Add(Field("1", "id"));
    t.Add(Field("2", "Name", dskWholeName));
    t.Add(Field("3", "Keep", dskLastName));

    DetailFieldTable other;
    other.Add(Field("9", "ID"));
    other.Add(Field("2", "Full name", dskWholeName));
    other.Add(Field("7", "Family", dskLastName)); // clashes with "Keep"
    other.Add(Field("8", "Never"));

    // ID replaces id by name, ignoring case, and goes to the end: Name, Keep, ID. Full name then
    // replaces Name by its id 2: Keep, ID, Full name. Family shares the kind of Keep but neither
    // id nor name, so adding it fails and Never is not reached. Unlike a failed Add, a failed
    // merge keeps what it did before.
    EXPECT_EQ(Failure([&] { t.MergeFrom(other); }), "my 80070057 DetailsFields(94)");
    EXPECT_EQ(Names(t), "Keep,ID,Full name");
    EXPECT_EQ(t.GetIdByName("id"), "9");

    DetailFieldTable self = t;
    // Source and target are one table, so the merge must not lose records that it has still to
    // read.
    self.MergeFrom(self);
    EXPECT_TRUE(self.IsEqual(t));
}

TEST(DetailsFieldsTest, StoredFormOfATable)
{
    DetailFieldTable t;
    t.Add(Field("X", "A"));
    const Bytes stored = Written([&](mzr::Archive& ar) { WriteDetailFieldTable(ar, t); });
    // Spelling out the bytes pins the stored form; a round trip alone would still pass if writer
    // and reader changed together.
    EXPECT_EQ(stored, (Bytes{0x00, 0x01, 0x01, 0, 0, 0, 0x00, 0x01, 0x00, 0x01, 0x01, 0x58,
                             0x01, 0x41, 0,    0, 0, 0, 0x00, 0x00, 0,    0,    0,    0}));

    DetailField full = Field("17", "Birth", dskBirthdate, dftDate);
    full.extraText1 = "one";
    full.extraText2 = "two";
    t.Add(full);
    DetailFieldTable back;
    // Old must be gone afterwards: reading replaces the content instead of adding to it.
    back.Add(Field("old", "Old"));
    const Bytes two = Written([&](mzr::Archive& ar) { WriteDetailFieldTable(ar, t); });
    EXPECT_EQ(ReadBack(two, [&](mzr::Archive& ar) { ReadDetailFieldTable(ar, back); }), 0u);
    EXPECT_TRUE(back.IsEqual(t));
    EXPECT_EQ(back.GetIdBySpecial(dskBirthdate), "17");
}

TEST(DetailsFieldsTest, DamagedTablesFailWithTheirPositionsKeepingWhatWasRead)
{
    // The reads share one table. The last one meets A again and does not fail on a duplicate name,
    // so a read empties the table first.
    DetailFieldTable t;
    auto read = [&](const Bytes& b) {
        return Failure(
            [&] { ReadBack(b, [&](mzr::Archive& ar) { ReadDetailFieldTable(ar, t); }); });
    };
    const Bytes a = Cat({{0x00, 0x01}, Id("X"), Str("A"), U32(0), Str(""), Str(""), U32(0)});
    const Bytes dupName = Cat({{0x00, 0x01}, Id("Y"), Str("a"), U32(0), Str(""), Str(""), U32(0)});

    EXPECT_EQ(read({0x00, 0x02, 0, 0, 0, 0}), "archive 7 DetailsFields(336)");
    EXPECT_EQ(read({0xFF, 0x01, 0, 0, 0, 0}), "");
    EXPECT_EQ(read(Cat({{0x00, 0x01}, U32(1), {0x00, 0x02}})), "archive 7 DetailsFields(315)");
    EXPECT_EQ(read(Cat({{0x00, 0x01}, U32(1), {0x00, 0x01, 0x00, 0x02}})),
              "archive 7 ObjectID(74)");
    // The names A and a differ in case alone, so the second field is refused as in Add and the
    // first stays.
    EXPECT_EQ(read(Cat({{0x00, 0x01}, U32(2), a, dupName})), "my 80070057 DetailsFields(92)");
    EXPECT_EQ(Names(t), "A");
    // An absurd count runs into the end of the data.
    EXPECT_EQ(read(Cat({{0x00, 0x01}, U32(0xFFFFFFFF), a})), "archive 3");
    EXPECT_EQ(Names(t), "A");
}

TEST(DetailsFieldsTest, DisplayNamesOfTypesAndKinds)
{
    EXPECT_EQ(LoadString(DetailFieldTypeStringId(dftYesNo)), "yes/no");
    EXPECT_EQ(LoadString(DetailFieldTypeStringId(dftGraphic)), "graphic");
    EXPECT_EQ(LoadString(DetailSpecialKindStringId(dskNone)), "[none]");
    EXPECT_EQ(LoadString(DetailSpecialKindStringId(dskOrder)), "order field");
    EXPECT_EQ(DetailSpecialKindStringId(8), 0u);
}

/*
 * Exercises a list of subject records that can be walked in two orders: 0 is the order of adding
 * and 1 the order of labels, which leaves out subjects with an empty label. The tests change
 * records through the list and check that the label index, the identifier index and the walks
 * still agree. Others compare stored bytes across record versions and check that value bodies and
 * identifiers are shared rather than copied. Failures are compared as text holding the error code
 * and the position that raised it.
 */
#include "Velmor/subjects/ItemsList.h"

#include "SubjectsTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace subjectstest;

namespace {

SubjectRecord Subject(const std::string& id, const std::string& label)
{
    SubjectRecord s;
    s.id = id;
    s.label = label;
    return s;
}

// The version is stored low byte first, so 0x0201 becomes the bytes 01 02. The tail takes the
// auxiliary fields, which the cases below supply only for version 0x0201.
Bytes SubjectBytes(std::uint16_t version, const std::string& id, const Bytes& tail = {})
{
    return Cat({{std::uint8_t(version), std::uint8_t(version >> 8)},
                Id(id),
                Str("L"),
                kNoValues,
                kNoDetails,
                tail});
}

} // namespace

TEST(ItemsListTest, LabelsAreFoundWithoutCaseInTheOrderTheyWereIndexed)
{
    CItemsList list;
    list.AddSubject(Subject("1", "Smith"));
    list.AddSubject(Subject("2", "SMITH"));
    list.AddSubject(Subject("3", ""));
    list.AddSubject(Subject("4", "Adams"));
    EXPECT_EQ(Join(list.FindByLabel("smith")), "1,2");
    EXPECT_EQ(Join(list.FindByLabel("")), "");
    // Subject 3 has an empty label and is missing from this walk; Adams sorts ahead of the two
    // Smiths, which keep the order they were added in.
    EXPECT_EQ(Walk(list, 1), "4,1,2");

    // Setting the same label again still indexes the subject anew, so 1 moves behind 2 among the
    // equal labels.
    list.SetLabel("1", "Smith");
    EXPECT_EQ(Join(list.FindByLabel("SMITH")), "2,1");
    list.SetLabel("2", "");
    EXPECT_EQ(Join(list.FindByLabel("smith")), "1");
    list.RemoveSubject("1");
    EXPECT_EQ(Walk(list, 1), "4");
    EXPECT_EQ(Walk(list, 0), "2,3,4");
    // Only subject 4 still has a label, so the inner Next already runs off the end; stepping on
    // from that ended position must stay invalid instead of failing.
    EXPECT_FALSE(list.Next(list.Next(list.Begin(1))).valid);
}

TEST(ItemsListTest, FailuresNameTheirPositions)
{
    CItemsList list;
    EXPECT_EQ(Failure([&] { list.Begin(2); }), "my 80070057 ItemsList(109)");
    // On an empty list Begin gives a position without a record, and it is GetAt that refuses it.
    EXPECT_EQ(Failure([&] { list.GetAt(list.Begin(0)); }), "my 80070006 ItemsList(74)");
    list.AddSubject(Subject("1", "a"));
    ListPosition pos = list.Begin(0);
    // A valid position is given an order that does not exist. GetAt and Next each check the order
    // themselves and answer with different codes.
    pos.order = 5;
    EXPECT_EQ(Failure([&] { list.GetAt(pos); }), "my 8000FFFF ItemsList(82)");
    EXPECT_EQ(Failure([&] { list.Next(pos); }), "my 80070057 ItemsList(125)");
    // GetSubject, SetValue and SetRetouch report the same position for an unknown identifier,
    // whereas SetLabel and RemoveSubject each report their own.
    EXPECT_EQ(Failure([&] { list.GetSubject("x"); }), "my 80070057 ItemsList(151)");
    EXPECT_EQ(Failure([&] { list.SetValue("x", "f", Variant()); }), "my 80070057 ItemsList(151)");
    EXPECT_EQ(Failure([&] { list.SetRetouch("x", true); }), "my 80070057 ItemsList(151)");
    EXPECT_EQ(Failure([&] { list.SetLabel("x", "a"); }), "my 80070057 ItemsList(184)");
    EXPECT_EQ(Failure([&] { list.RemoveSubject("x"); }), "my 80070057 ItemsList(310)");
    // A second record under a listed identifier could not be reached by it.
    EXPECT_EQ(Failure([&] { list.AddSubject(Subject("1", "b")); }), "my 80070057 ItemsList(0)");
    EXPECT_EQ(Walk(list, 0), "1");
    // The refused record must not leave its label behind in the label index either.
    EXPECT_EQ(Join(list.FindByLabel("b")), "");
}

TEST(ItemsListTest, ValuesAreSharedAndEmptyValuesRemove)
{
    CItemsList list;
    list.AddSubject(Subject("10", "x"));
    list.AddSubject(Subject("9", "y"));
    DetailValues values;
    values.SetValue("f", Variant::FromI4(1));
    list.SetValues("10", values);
    // SetValues takes over the body of the given values without copying it. The change below must
    // therefore split the two, or removing "f" from the subject would also remove it from the
    // caller's values.
    EXPECT_TRUE(list.GetSubject("10").values.SharesBodyWith(values));
    // An empty Variant removes the value instead of storing an empty one.
    list.SetValue("10", "f", Variant());
    EXPECT_FALSE(list.GetSubject("10").values.HasValue("f"));
    EXPECT_TRUE(values.HasValue("f"));
    EXPECT_TRUE(list.SetRetouch("9", true).retouch);
    EXPECT_TRUE(list.HasSubject("9"));
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(ItemsListTest, RecordVersionsCarryRetouchAndTheAuxiliaryFields)
{
    // Each case gives the stored bytes, the fields expected after reading and the version expected
    // when the same record is written again. The written version follows from the content, not
    // from the version read: 0x01FE comes back as 0x0100, and 0x0201 with empty auxiliary fields
    // comes back as 0x0101, which still carries the retouch mark.
    struct Case
    {
        const char* name;
        Bytes stored;
        bool retouch;
        const char* auxText;
        bool auxFlag;
        std::uint16_t writtenVersion;
    } cases[] = {
        {"plain", SubjectBytes(0x0100, "1"), false, "", false, 0x0100},
        {"retouched", SubjectBytes(0x0101, "1"), true, "", false, 0x0101},
        {"minor version", SubjectBytes(0x01FE, "1"), false, "", false, 0x0100},
        {"aux kept", SubjectBytes(0x0201, "1", Cat({Str("aux"), U32(1)})), true, "aux", true,
         0x0201},
        {"empty aux", SubjectBytes(0x0201, "1", Cat({Str(""), U32(0)})), true, "", false, 0x0101},
    };
    for (const Case& c : cases) {
        SubjectRecord r;
        EXPECT_EQ(ReadBack(c.stored, [&](mzr::Archive& ar) { ReadSubjectRecord(ar, r); }), 0u)
            << c.name;
        EXPECT_EQ(r.retouch, c.retouch) << c.name;
        EXPECT_EQ(r.auxText, c.auxText) << c.name;
        EXPECT_EQ(r.auxFlag, c.auxFlag) << c.name;
        const Bytes written = Written([&](mzr::Archive& ar) { WriteSubjectRecord(ar, r); });
        EXPECT_EQ(written[0] | (written[1] << 8), c.writtenVersion) << c.name;
        // Whole records are compared only where the version survives, because a changed version
        // also changes the bytes, as when empty auxiliary fields are dropped.
        if (c.writtenVersion == (c.stored[0] | (c.stored[1] << 8))) {
            EXPECT_EQ(written, c.stored) << c.name;
        }
    }
    SubjectRecord r;
    EXPECT_EQ(Failure([&] {
                  ReadBack(SubjectBytes(0x0300, "1"),
                           [&](mzr::Archive& ar) { ReadSubjectRecord(ar, r); });
              }),
              "archive 7 ItemsList(354)");
}

TEST(ItemsListTest, ListsRoundTripInStoredOrderAndKeepWhatWasReadBeforeAFailure)
{
    CItemsList list;
    SubjectRecord s = Subject("10", "Ten");
    s.values.SetValue("F", Variant::FromString("v"));
    DetailField extra;
    extra.id = "E";
    extra.name = "Extra";
    s.details.fields.Add(extra);
    list.AddSubject(s);
    SubjectRecord nine = Subject("9", "Nine");
    nine.values.SetValue("F", Variant::FromString("w"));
    list.AddSubject(nine);
    const Bytes stored = Written([&](mzr::Archive& ar) { WriteItemsList(ar, list); });

    CItemsList back;
    // Reading replaces the contents, so "old" must be gone afterwards. The walk gives 10 before 9,
    // which shows that the stored order is kept and identifiers are not sorted.
    back.AddSubject(Subject("old", ""));
    EXPECT_EQ(ReadBack(stored, [&](mzr::Archive& ar) { ReadItemsList(ar, back); }), 0u);
    EXPECT_EQ(Walk(back, 0), "10,9");
    EXPECT_EQ(back.GetSubject("10").details.fields.GetCount(), 1u);
    EXPECT_EQ(back.GetSubject("9").values.GetValue("F").bstrVal().ToUtf8(), "w");
    // The records read together keep a field's identifier once.
    EXPECT_TRUE(back.GetSubject("10").values.GetMap().at(0).first.SharesBlockWith(
        back.GetSubject("9").values.GetMap().at(0).first));
    EXPECT_EQ(Written([&](mzr::Archive& ar) { WriteItemsList(ar, back); }), stored);

    auto read = [&](const Bytes& b) {
        return Failure([&] { ReadBack(b, [&](mzr::Archive& ar) { ReadItemsList(ar, back); }); });
    };
    EXPECT_EQ(read({0x00, 0x02, 0, 0, 0, 0}), "archive 7 ItemsList(387)");
    // The count claims a million records but only one follows. The read fails when the data ends,
    // and the list then holds that one record in place of its former contents.
    EXPECT_EQ(read(Cat({{0x00, 0x01}, U32(1000000), SubjectBytes(0x0100, "1")})), "archive 3");
    EXPECT_EQ(Walk(back, 0), "1");
}

TEST(ItemsListTest, IdentifiersInAnyOrderAreFoundAndNeverListedTwice)
{
    CItemsList list;
    for (const char* id : {"5", "3", "7", "1", "6"})
        list.AddSubject(Subject(id, std::string("n") + id));
    // A duplicate is refused both as a named record and as a temporary, and neither attempt may
    // change the walk or the label already listed.
    const SubjectRecord copy = Subject("3", "again");
    EXPECT_EQ(Failure([&] { list.AddSubject(copy); }), "my 80070057 ItemsList(0)");
    EXPECT_EQ(Failure([&] { list.AddSubject(Subject("7", "again")); }), "my 80070057 ItemsList(0)");
    EXPECT_EQ(Walk(list, 0), "5,3,7,1,6");
    for (const char* id : {"1", "3", "5", "6", "7"})
        EXPECT_EQ(list.GetSubject(id).label, std::string("n") + id);
}

// A save writes every subject, most of which never had details: writing
// them, or reading their values, makes none of them a body of its own (one
// each, at a season's size, held the memory of a second list).
TEST(ItemsListTest, WritingSubjectsWithoutDetailsMakesThemNoBody)
{
    CItemsList list;
    list.AddSubject(Subject("1", "a"));
    EXPECT_FALSE(Written([&](mzr::Archive& ar) { WriteItemsList(ar, list); }).empty());
    const SubjectRecord& written = list.GetSubject("1");
    EXPECT_FALSE(written.values.HasValue("f"));
    // Asking for a missing value gives an empty Variant and must not create an entry for it.
    EXPECT_TRUE(written.details.values.GetValue("f").IsEmpty());
    EXPECT_EQ(written.details.fields.GetCount(), 0u);
    EXPECT_FALSE(written.details.fields.HasId("f"));
    // A body made by any of those reads would now be shared by a copy.
    const SubjectRecord copy = written;
    EXPECT_FALSE(copy.values.SharesBodyWith(written.values));
    EXPECT_FALSE(copy.details.values.SharesBodyWith(written.details.values));
    EXPECT_FALSE(copy.details.fields.SharesBodyWith(written.details.fields));
}

// The identifier index is a hash table that moves entries back when one
// leaves: after removals in any order, across its growth and with the list
// swapped away and back, every listed subject is found and no removed one is.
TEST(ItemsListTest, RemovedSubjectsLeaveEveryOtherOneFound)
{
    CItemsList list;
    std::vector<std::string> ids;
    // Two of every three identifiers are scattered ones with an "S" and the rest are plain
    // numbers: 1 gives "S7919", 2 gives "S5831" and 3 gives "3". All are distinct, since 10007 is
    // prime and larger than any i, so no AddSubject is refused as a duplicate.
    for (int i = 0; i < 3000; ++i)
        ids.push_back(i % 3 ? "S" + std::to_string(i * 7919 % 10007) : std::to_string(i));
    for (const std::string& id : ids)
        list.AddSubject(Subject(id, ""));
    std::set<std::string> listed(ids.begin(), ids.end());
    // Every other one, from the middle outwards, then a run at the start.
    for (std::size_t step = 0; step < ids.size() / 2; step += 2) {
        // With 3000 identifiers this removes the even places from 1500 up to 2998 and the odd ones
        // from 1499 down to 1, which makes 1500 removals.
        for (std::size_t at : {ids.size() / 2 + step, ids.size() / 2 - step - 1}) {
            list.RemoveSubject(ids[at]);
            listed.erase(ids[at]);
        }
    }
    // The even places of the lower half are still listed, so these 99 removals hit present
    // subjects and leave 1401. Place 0 is never removed and place 1 always is, which the checks
    // further down rely on.
    for (std::size_t at = 2; at < 200; at += 2) {
        list.RemoveSubject(ids[at]);
        listed.erase(ids[at]);
    }
    CItemsList other;
    other.AddSubject(Subject("elsewhere", ""));
    // The identifier index has to travel with the records: after the swap this list finds only
    // what the other one held.
    list.SwapRecords(other);
    EXPECT_TRUE(list.HasSubject("elsewhere"));
    EXPECT_FALSE(list.HasSubject(ids[0]));
    list.SwapRecords(other);

    ASSERT_EQ(std::size_t(list.GetCount()), listed.size());
    // Goes through removed and remaining identifiers alike, so a lost entry and a leftover one
    // both show up.
    for (const std::string& id : ids)
        EXPECT_EQ(list.HasSubject(id), listed.count(id) == 1) << id;
    for (const std::string& id : listed)
        EXPECT_EQ(list.GetSubject(id).id, id);
    // A removed identifier can be listed again, a listed one still cannot.
    list.AddSubject(Subject(ids[1], "back"));
    EXPECT_EQ(list.GetSubject(ids[1]).label, "back");
    EXPECT_EQ(Failure([&] { list.AddSubject(Subject(ids[0], "")); }), "my 80070057 ItemsList(0)");
}

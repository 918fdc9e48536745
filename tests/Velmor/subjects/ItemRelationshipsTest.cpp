/*
 * Checks a table of text-carrying relations between first and second objects, where each call
 * names the second object before the first. One test follows a relation's text and the failures of
 * looking up a missing one, another the listing orders and bulk removals. The last compares the
 * stored bytes exactly, reads them back, and then feeds in damaged input.
 */
#include "Velmor/subjects/ItemRelationships.h"

#include "SubjectsTestSupport.h"

#include <gtest/gtest.h>

using namespace subjectstest;

TEST(ItemRelationshipsTest, TextsAreKeptUnlessReplaced)
{
    CItemRelationships r;
    r.SetRelation("s", "f", std::string("Row 2"));
    // Leaving the text out keeps the text of an existing relation; a new relation, such as "t"
    // below, starts with an empty one.
    r.SetRelation("s", "f");
    EXPECT_EQ(r.GetRelationText("s", "f"), "Row 2");
    r.SetRelation("s", "f", std::string("Row 3"));
    EXPECT_EQ(r.GetRelationText("s", "f"), "Row 3");
    r.SetRelation("t", "f");
    EXPECT_EQ(r.GetRelationText("t", "f"), "");

    // The two lookups fail at different positions: "g" is not known as a first object, while "f"
    // is known but has no relation to "u".
    EXPECT_EQ(Failure([&] { r.GetRelationText("s", "g"); }), "my 80070057 ItemRelationships(69)");
    EXPECT_EQ(Failure([&] { r.GetRelationText("u", "f"); }), "my 80070057 ItemRelationships(74)");
}

TEST(ItemRelationshipsTest, OrdersAndRemovals)
{
    CItemRelationships r;
    r.SetRelation("10", "f");
    r.SetRelation("9", "f");
    r.SetRelation("9", "B");
    r.SetRelation("9", "A");
    // Seconds come in numeric order, so 9 precedes 10 although it was added later; the firsts
    // below come in the order they were related, not alphabetically.
    EXPECT_EQ(Join(r.GetSeconds("f")), "9,10");
    EXPECT_EQ(Join(r.GetFirsts("9")), "f,B,A");
    r.RemoveAllOfSecond("9");
    EXPECT_EQ(Join(r.GetFirsts("9")), "");
    EXPECT_FALSE(r.HasRelation("9", "f"));
    EXPECT_TRUE(r.HasRelation("10", "f"));
    r.RemoveAllOfFirst("f");
    EXPECT_EQ(Join(r.GetFirsts("10")), "");
    EXPECT_EQ(r.ByFirst().size(), 3u); // related objects stay, without relations
}

TEST(ItemRelationshipsTest, StoredFormKeepsEmptyEntriesThatTheNextReadDrops)
{
    CItemRelationships r;
    r.SetRelation("10", "f", std::string("b"));
    r.SetRelation("9", "f", std::string("a"));
    r.SetRelation("1", "g");
    r.RemoveRelation("1", "g");
    const Bytes stored = Written([&](mzr::Archive& ar) { WriteItemRelationships(ar, r); });
    EXPECT_EQ(stored, Cat({{0x00, 0x01},
                           U32(2),
                           Id("f"),
                           U32(2),
                           Id("9"),
                           Str("a"),
                           Id("10"),
                           Str("b"),
                           Id("g"),
                           U32(0)}));

    CItemRelationships back;
    EXPECT_EQ(ReadBack(stored, [&](mzr::Archive& ar) { ReadItemRelationships(ar, back); }), 0u);
    EXPECT_EQ(back.GetRelationText("10", "f"), "b");
    EXPECT_EQ(back.ByFirst().count("g"), 0u);

    EXPECT_EQ(Failure([&] {
                  ReadBack({0x00, 0x02, 0, 0, 0, 0},
                           [&](mzr::Archive& ar) { ReadItemRelationships(ar, back); });
              }),
              "archive 7 ItemRelationships(184)");
    EXPECT_EQ(Failure([&] {
                  // The inner count promises 0x10000000 relations but a single identifier follows,
                  // so the read must end with the archive's own failure when the data runs out.
                  ReadBack(Cat({{0x00, 0x01}, U32(1), Id("f"), U32(0x10000000), Id("s")}),
                           [&](mzr::Archive& ar) { ReadItemRelationships(ar, back); });
              }),
              "archive 3");
}

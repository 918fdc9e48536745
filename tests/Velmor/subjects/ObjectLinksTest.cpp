/*
 * Tests three link tables that can be searched from both sides: one owner with many members, many
 * to many, and one to one. The tests first link and unlink in memory, then compare the stored
 * bytes and read them back, including repeated pairs and damaged streams. The last test holds a
 * table read from a stream against one built by single Link calls, since both ways must give the
 * same answers and orders.
 */
#include "Velmor/subjects/ObjectLinks.h"

#include "SubjectsTestSupport.h"

#include <gtest/gtest.h>

using namespace subjectstest;

TEST(ObjectLinksTest, OneManyMovesMembersBetweenOwners)
{
    CObjectLinksOneMany links;
    EXPECT_TRUE(links.IsEmpty());
    // The member comes first and the owner second. Repeating a pair changes nothing, and linking a
    // member to another owner takes it away from the former one.
    links.Link("m", "a");
    links.Link("m", "a");
    EXPECT_EQ(Join(links.GetMembers("a")), "m");
    links.Link("m", "b");
    EXPECT_EQ(links.GetOwner("m"), "b");
    EXPECT_EQ(Join(links.GetMembers("a")), "");
    EXPECT_EQ(Join(links.GetMembers("b")), "m");

    links.Link("x", "10");
    links.Link("y", "9");
    links.Link("z", "10");
    // Owner "a" lost its only member to "b" and is no longer listed; an owner exists only as long
    // as it has members.
    EXPECT_EQ(Join(links.GetOwners()), "b,9,10"); // "b" counts as the number 0
    EXPECT_EQ(Join(links.GetMembers("10")), "x,z");
    links.UnlinkOwner("10");
    EXPECT_EQ(links.GetOwner("x"), "");
    EXPECT_EQ(Join(links.GetOwners()), "b,9");
    links.UnlinkMember("m");
    // Unlinking a member that was never linked does nothing and does not fail.
    links.UnlinkMember("never");
    EXPECT_EQ(Join(links.GetOwners()), "9");
    links.RemoveAll();
    EXPECT_TRUE(links.IsEmpty());
}

TEST(ObjectLinksTest, ManyManyHoldsEachPairOnce)
{
    CObjectLinksManyMany links;
    links.Link("s", "f");
    links.Link("s", "f");
    links.Link("t", "f");
    links.Link("s", "g");
    EXPECT_TRUE(links.IsLinked("s", "f"));
    // The two sides are distinct: the second object is given first, and swapping the arguments
    // asks about another pair.
    EXPECT_FALSE(links.IsLinked("f", "s"));
    EXPECT_EQ(Join(links.GetSeconds("f")), "s,t");
    EXPECT_EQ(Join(links.GetFirsts("s")), "f,g");
    links.Unlink("s", "f");
    EXPECT_FALSE(links.IsLinked("s", "f"));
    // After the single Unlink, "f" still has "t", which this call removes. Only the pair of "s"
    // and "g" is left for UnlinkAllOfSecond to clear.
    links.UnlinkAllOfFirst("f");
    EXPECT_EQ(Join(links.GetSeconds("f")), "");
    links.UnlinkAllOfSecond("s");
    EXPECT_TRUE(links.IsEmpty());
}

TEST(ObjectLinksTest, StoredForms)
{
    CObjectLinksOneMany tree;
    tree.Link("10", "A");
    tree.Link("9", "B");
    const Bytes oneMany = Written([&](mzr::Archive& ar) { WriteObjectLinksOneMany(ar, tree); });
    // Pairs are written member first, in numeric order of the members, so 9 precedes 10 although
    // it was linked later.
    EXPECT_EQ(oneMany, Cat({{0x00, 0x01}, U32(2), Id("9"), Id("B"), Id("10"), Id("A")}));
    CObjectLinksOneMany treeBack;
    EXPECT_EQ(ReadBack(oneMany, [&](mzr::Archive& ar) { ReadObjectLinksOneMany(ar, treeBack); }),
              0u);
    EXPECT_EQ(treeBack.GetOwner("10"), "A");

    CObjectLinksManyMany subjects;
    subjects.Link("2", "f1");
    subjects.Link("1", "f2");
    subjects.Link("1", "f1");
    const Bytes manyMany =
        Written([&](mzr::Archive& ar) { WriteObjectLinksManyMany(ar, subjects); });
    // Pairs are sorted by the second object, but the firsts of one second keep their link order:
    // "1" has f2 before f1, and reading must preserve that.
    EXPECT_EQ(manyMany,
              Cat({{0x00, 0x01}, U32(3), Id("1"), Id("f2"), Id("1"), Id("f1"), Id("2"), Id("f1")}));
    CObjectLinksManyMany subjectsBack;
    ReadBack(manyMany, [&](mzr::Archive& ar) { ReadObjectLinksManyMany(ar, subjectsBack); });
    EXPECT_EQ(Join(subjectsBack.GetFirsts("1")), "f2,f1");
    // A folder stored with each of its subjects is held once, by both sides.
    const auto& forward = subjectsBack.Links().Forward();
    const auto& f1 = *forward.begin();
    EXPECT_EQ(f1.first.View(), "f1");
    EXPECT_TRUE(f1.first.SharesBlockWith(std::next(forward.begin())->first));
    // Forward is keyed by the first object and Reverse by the second, so the "f1" found here as a
    // value must be the same block as the two keys above.
    EXPECT_TRUE(f1.first.SharesBlockWith(subjectsBack.Links().Reverse().find("2")->second));
    EXPECT_EQ(Written([&](mzr::Archive& ar) { WriteObjectLinksManyMany(ar, subjectsBack); }),
              manyMany);

    const Bytes oneOne = Cat({{0x00, 0x01}, U32(1), Id("F"), Id("img")});
    CObjectLinksOneOne pictures;
    ReadBack(oneOne, [&](mzr::Archive& ar) { ReadObjectLinksOneOne(ar, pictures); });
    EXPECT_EQ(pictures.GetFirst("img"), "F");
    // A one-to-one table can be written by the one-to-many writer and gives the same bytes, with
    // the first object in the member's place.
    EXPECT_EQ(Written([&](mzr::Archive& ar) { WriteObjectLinksOneMany(ar, pictures); }), oneOne);
    pictures.UnlinkFirst("F");
    EXPECT_EQ(pictures.GetFirst("img"), "");
}

TEST(ObjectLinksTest, PairsListedTwiceAreEnteredOnce)
{
    // A member with two owners: the later owner alone lists it.
    CObjectLinksOneMany tree;
    ReadBack(Cat({{0x00, 0x01}, U32(2), Id("m"), Id("a"), Id("m"), Id("b")}),
             [&](mzr::Archive& ar) { ReadObjectLinksOneMany(ar, tree); });
    EXPECT_EQ(tree.GetOwner("m"), "b");
    EXPECT_EQ(Join(tree.GetMembers("a")), "");
    EXPECT_EQ(Join(tree.GetMembers("b")), "m");

    CObjectLinksManyMany subjects;
    ReadBack(Cat({{0x00, 0x01}, U32(2), Id("s"), Id("f"), Id("s"), Id("f")}),
             [&](mzr::Archive& ar) { ReadObjectLinksManyMany(ar, subjects); });
    // A single Unlink has to empty the table; a pair entered twice by the read would leave one
    // behind.
    subjects.Unlink("s", "f");
    EXPECT_TRUE(subjects.IsEmpty());

    CObjectLinksOneOne pictures;
    ReadBack(Cat({{0x00, 0x01}, U32(2), Id("F"), Id("i"), Id("G"), Id("i")}),
             [&](mzr::Archive& ar) { ReadObjectLinksOneOne(ar, pictures); });
    // Both pairs name "i", and the later one wins. The earlier "F" must also vanish from the other
    // direction, hence the single entry.
    EXPECT_EQ(pictures.GetFirst("i"), "G");
    EXPECT_EQ(pictures.SecondOf().size(), 1u);
}

TEST(ObjectLinksTest, DamagedStreamsFailKeepingThePairsReadBefore)
{
    CObjectLinksOneMany a;
    CObjectLinksManyMany b;
    CObjectLinksOneOne c;
    a.Link("keep", "x");
    // The version bytes read as 0x0200, which each reader refuses under its own name. The refusal
    // comes before the table is cleared, so "keep" is still linked.
    const Bytes badVersion = {0x00, 0x02, 0, 0, 0, 0};
    EXPECT_EQ(Failure([&] {
                  ReadBack(badVersion, [&](mzr::Archive& ar) { ReadObjectLinksOneMany(ar, a); });
              }),
              "archive 7 ObjectLinksOneMany(150)");
    EXPECT_EQ(a.GetOwner("keep"), "x");
    EXPECT_EQ(Failure([&] {
                  ReadBack(badVersion, [&](mzr::Archive& ar) { ReadObjectLinksManyMany(ar, b); });
              }),
              "archive 7 ObjectLinksManyMany(150)");
    EXPECT_EQ(Failure([&] {
                  ReadBack(badVersion, [&](mzr::Archive& ar) { ReadObjectLinksOneOne(ar, c); });
              }),
              "archive 7 ObjectLinksOneOne(111)");

    // The count is huge, but the data ends after one full pair and the member "n" of a second.
    const Bytes truncated = Cat({{0x00, 0x01}, U32(0x7FFFFFFF), Id("m"), Id("o"), Id("n")});
    EXPECT_EQ(Failure([&] {
                  ReadBack(truncated, [&](mzr::Archive& ar) { ReadObjectLinksOneMany(ar, a); });
              }),
              "archive 3");
    EXPECT_EQ(a.GetOwner("m"), "o");
    // Here the version was accepted, so the old links were cleared before the pairs were read; the
    // complete pair "m" and "o" stays despite the failure.
    EXPECT_EQ(a.GetOwner("keep"), "");
    EXPECT_EQ(Failure([&] {
                  // The bytes 00 05 stand where the owner's identifier should begin, so the
                  // failure comes from reading the identifier, not the table.
                  ReadBack(Cat({{0x00, 0x01}, U32(1), Id("m"), {0x00, 0x05}}),
                           [&](mzr::Archive& ar) { ReadObjectLinksOneMany(ar, a); });
              }),
              "archive 7 ObjectID(74)");
}

TEST(ObjectLinksTest, StoredTablesReadAsLinkedOneByOne)
{
    // Pairs as stored (keys in order) and out of order, owners numbered and
    // lettered, a pair twice and a member moving between owners.
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const Pairs inOrder = {{"1", "10"}, {"2", "9"}, {"3", "10"}, {"4", "B"},
                           {"5", "9"},  {"6", "A"}, {"7", "10"}, {"A1", "9"}};
    // Of these ten pairs eight are different. In the one-to-many table member 3 moves from A to 9,
    // while the many-to-many table keeps both of its pairs, each once.
    const Pairs mixed = {{"7", "10"}, {"2", "9"}, {"5", "9"}, {"1", "10"}, {"2", "9"},
                         {"3", "A"},  {"3", "9"}, {"6", "A"}, {"4", "B"},  {"3", "9"}};
    const auto stored = [](const Pairs& pairs) {
        Bytes bytes = Cat({{0x00, 0x01}, U32(std::uint32_t(pairs.size()))});
        for (const auto& [a, b] : pairs)
            bytes = Cat({bytes, Id(a), Id(b)});
        return bytes;
    };
    for (const Pairs* pairs : {&inOrder, &mixed}) {
        // Each table is built twice from the same pairs, once by Link in the given order and once
        // from the stream. The linked one serves as the expected answer.
        CObjectLinksOneMany oneByOne, read;
        CObjectLinksManyMany manyByOne, manyRead;
        for (const auto& [a, b] : *pairs) {
            oneByOne.Link(a, b);
            manyByOne.Link(a, b);
        }
        ReadBack(stored(*pairs), [&](mzr::Archive& ar) { ReadObjectLinksOneMany(ar, read); });
        ReadBack(stored(*pairs), [&](mzr::Archive& ar) { ReadObjectLinksManyMany(ar, manyRead); });

        EXPECT_EQ(Join(read.GetOwners()), Join(oneByOne.GetOwners()));
        for (const char* owner : {"9", "10", "A", "B"}) {
            EXPECT_EQ(Join(read.GetMembers(owner)), Join(oneByOne.GetMembers(owner))) << owner;
            EXPECT_EQ(Join(manyRead.GetSeconds(owner)), Join(manyByOne.GetSeconds(owner))) << owner;
        }
        for (const auto& [a, b] : *pairs) {
            EXPECT_EQ(read.GetOwner(a), oneByOne.GetOwner(a)) << a;
            EXPECT_EQ(Join(manyRead.GetFirsts(a)), Join(manyByOne.GetFirsts(a))) << a;
        }
        // Comparing the number of entries and the written bytes also covers differences that the
        // lookups by owner and member might not show.
        EXPECT_EQ(manyRead.Links().Forward().size(), manyByOne.Links().Forward().size());
        EXPECT_EQ(Written([&](mzr::Archive& ar) { WriteObjectLinksManyMany(ar, manyRead); }),
                  Written([&](mzr::Archive& ar) { WriteObjectLinksManyMany(ar, manyByOne); }));
    }
}

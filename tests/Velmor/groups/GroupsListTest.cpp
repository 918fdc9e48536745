/*
 * Pins down how the groups list answers lookups, how groups and lists are stored, and how the
 * copies defaults persist. Links from an image to its groups are tested by replacing, removing and
 * clearing groups and asking again. Stored forms are tested by spelling out the expected bytes,
 * comparing them with the writer's output and feeding them to the reader, intact or damaged.
 * Failures are compared as whole texts, so these change together with the code that raises them.
 */
#include "Velmor/groups/GroupsList.h"

#include "platform/registry/Profile.h"
#include "tests/Velmor/subjects/SubjectsTestSupport.h"

#include <gtest/gtest.h>

using namespace subjectstest;

namespace {

Group WithImages(std::initializer_list<const char*> images)
{
    Group g;
    for (const char* i : images)
        g.images.Add({i, "", {}});
    return g;
}

std::vector<std::string> Ids(const SharedStringVector& v)
{
    return *v;
}

Bytes GroupBytes(const Group& g)
{
    return Written([&](mzr::Archive& ar) { WriteGroup(ar, g); });
}

} // namespace

TEST(GroupsListTest, IdsComeInIdentifierOrder)
{
    GroupsList list;
    EXPECT_TRUE(Ids(list.GetIds()).empty());
    list.SetGroup("10", Group());
    list.SetGroup("9", Group());
    list.SetGroup("A", Group());
    // Neither the order of adding nor plain text order, which would put 10 first: A comes before
    // the numbers, and 9 before 10.
    EXPECT_EQ(Ids(list.GetIds()), (std::vector<std::string>{"A", "9", "10"}));
}

TEST(GroupsListTest, ImageLinksFollowTheGroups)
{
    GroupsList list;
    list.SetGroup("1", WithImages({"a", "b"}));
    list.SetGroup("2", WithImages({"b"}));
    EXPECT_EQ(Ids(list.GetGroupsWithImage("b")), (std::vector<std::string>{"1", "2"}));

    // Drop a, add c: only those two links change.
    Group changed = WithImages({"b", "c"});
    changed.name = "renamed";
    list.SetGroup("1", changed);
    EXPECT_TRUE(Ids(list.GetGroupsWithImage("a")).empty());
    EXPECT_EQ(Ids(list.GetGroupsWithImage("b")), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Ids(list.GetGroupsWithImage("c")), (std::vector<std::string>{"1"}));
    EXPECT_EQ(list.GetGroup("1").name, "renamed");
    EXPECT_TRUE(list.GetGroup("1").images.SharesBodyWith(changed.images));

    // An image held twice by a group links it once, and leaves no link behind.
    list.SetGroup("3", WithImages({"d", "d"}));
    EXPECT_EQ(Ids(list.GetGroupsWithImage("d")), (std::vector<std::string>{"3"}));
    // Shrinks the two entries to one and then to none, so both the partial and the full removal of
    // a repeated id run before the link is checked.
    list.SetGroup("3", WithImages({"d"}));
    list.SetGroup("3", WithImages({}));
    EXPECT_TRUE(Ids(list.GetGroupsWithImage("d")).empty());

    list.RemoveGroup("2");
    EXPECT_EQ(Ids(list.GetGroupsWithImage("b")), (std::vector<std::string>{"1"}));
    // Group 2 is gone by now, so removing it again and looking it up both fail with an error
    // rather than passing quietly.
    EXPECT_EQ(Failure([&] { list.RemoveGroup("2"); }), "my 80070057 GroupsList(191)");
    EXPECT_EQ(Failure([&] { list.GetGroup("2"); }), "my 80070057 GroupsList(182)");
    EXPECT_EQ(Ids(list.GetIds()), (std::vector<std::string>{"1", "3"}));
    list.Clear();
    EXPECT_TRUE(Ids(list.GetGroupsWithImage("c")).empty());
}

TEST(GroupsListTest, PrimaryImage)
{
    const Group empty;
    EXPECT_FALSE(empty.images.HasImages());
    EXPECT_TRUE(empty.images.GetPrimary().image.IsEmpty());
    const Group g = WithImages({"5", "6", "5"});
    EXPECT_EQ(g.images.GetPrimary().image, CObjectID("5"));
    EXPECT_EQ(Ids(g.images.GetImageIds()), (std::vector<std::string>{"5", "6", "5"}));
}

TEST(GroupsListTest, GroupRecordVersionFollowsTheCopiesRule)
{
    Group g;
    g.name = "N";
    g.images.Add({"7", "t", "L"});
    g.names.AppendRow({"R", 0, {}});
    g.design = "Team";
    g.value = 5;
    g.details.SetValue("F", Variant(std::int32_t(3)));
    // Leaves out the record's own version so that the same bytes can follow 00 01 and 00 02. The
    // image list, the names and the details each carry a version and a count of 1; the image and
    // name entries carry a version of their own, the details entry does not.
    const Bytes body = Cat({Str("N"),     {0x00, 0x01}, U32(1),       {0x00, 0x01}, Id("7"),
                            Str("t"),     Id("L"),      {0x00, 0x01}, U32(1),       {0x00, 0x01},
                            Str("R"),     U32(0),       U32(0),       Id("Team"),   U32(5),
                            {0x00, 0x01}, U32(1),       Id("F"),      {0x03, 0x00}, U32(3)});
    EXPECT_EQ(GroupBytes(g), Cat({{0x00, 0x01}, body}));

    // Any non-zero field, the reserved one included, makes version 2 with the rule.
    for (const GroupCopies& copies : {GroupCopies{3, 2, 1, 0}, GroupCopies{0, 0, 0, 9}}) {
        g.copies = copies;
        // The rule follows the unchanged body with its own version 00 01. For {0, 0, 0, 9} it is
        // then zero up to the last four bytes, which hold the 9.
        const Bytes withCopies =
            Cat({{0x00, 0x02},
                 body,
                 {0x00, 0x01},
                 U32(std::uint32_t(copies.from)),
                 {std::uint8_t(copies.count), 0, std::uint8_t(copies.extra), 0},
                 U32(std::uint32_t(copies.reserved))});
        EXPECT_EQ(GroupBytes(g), withCopies);
        Group back;
        EXPECT_EQ(ReadBack(withCopies, [&](mzr::Archive& ar) { ReadGroup(ar, back); }), 0u);
        EXPECT_EQ(back.copies, copies);
        EXPECT_EQ(GroupBytes(back), withCopies);
    }

    const Bytes v101 = Cat({{0x01, 0x01}, body});
    Group back;
    EXPECT_EQ(Failure([&] { ReadBack(v101, [&](mzr::Archive& ar) { ReadGroup(ar, back); }); }),
              "archive 7 Group(42)");
    Bytes badEntry = Cat({{0x00, 0x01}, body});
    // Steps over the record version (2), the name N (2), the image list's version (2) and the
    // count (4), then 1 more: byte 11, the second version byte of the first image entry.
    badEntry[2 + 2 + 2 + 4 + 1] = 0x02;
    EXPECT_EQ(Failure([&] { ReadBack(badEntry, [&](mzr::Archive& ar) { ReadGroup(ar, back); }); }),
              "archive 7 GroupImages(58)");
}

TEST(GroupsListTest, ListStoredForm)
{
    GroupsList list;
    list.SetGroup("2", WithImages({"a"}));
    list.SetGroup("10", WithImages({"b"}));
    const Bytes stored = Written([&](mzr::Archive& ar) { list.Write(ar); });
    EXPECT_EQ(stored, Cat({{0x00, 0x01},
                           U32(2),
                           Id("2"),
                           GroupBytes(list.GetGroup("2")),
                           Id("10"),
                           GroupBytes(list.GetGroup("10"))}));

    // A repeated id replaces the earlier group, links included.
    const Bytes repeated = Cat({{0x00, 0x01},
                                U32(2),
                                Id("2"),
                                GroupBytes(WithImages({"a"})),
                                Id("2"),
                                GroupBytes(WithImages({"c"}))});
    GroupsList back;
    // Must be gone afterwards: Read replaces what the list held.
    back.SetGroup("old", Group());
    EXPECT_EQ(ReadBack(repeated, [&](mzr::Archive& ar) { back.Read(ar); }), 0u);
    EXPECT_EQ(Ids(back.GetIds()), (std::vector<std::string>{"2"}));
    EXPECT_TRUE(Ids(back.GetGroupsWithImage("a")).empty());
    EXPECT_EQ(Ids(back.GetGroupsWithImage("c")), (std::vector<std::string>{"2"}));

    Bytes badVersion = stored;
    badVersion[1] = 0x02;
    EXPECT_EQ(Failure([&] { ReadBack(badVersion, [&](mzr::Archive& ar) { back.Read(ar); }); }),
              "archive 7 GroupsList(330)");
    // The version is refused before the held groups are touched: still one group, where stored has
    // two.
    EXPECT_EQ(back.GetIds().GetCount(), 1u);
    // A cut stream keeps the groups read before the cut.
    EXPECT_EQ(Failure([&] {
                  // One byte short cuts into group 10, the last record; group 2 was read whole
                  // before it.
                  ReadBack(Bytes(stored.begin(), stored.end() - 1),
                           [&](mzr::Archive& ar) { back.Read(ar); });
              }),
              "archive 3");
    EXPECT_EQ(Ids(back.GetIds()), (std::vector<std::string>{"2"}));
}

TEST(GroupsListTest, CopiesDefaultsInTheRegistry)
{
    GroupCopies& d = GetGroupCopiesDefaults();
    d = {3, 4, 5, 0};
    // A null entry name deletes the whole section, so the load finds no stored value.
    WriteProfileString("Page Defaults", nullptr, nullptr);
    LoadGroupCopiesDefaults(); // nothing stored: the values in memory stay
    EXPECT_EQ(d, (GroupCopies{3, 4, 5, 0}));
    SaveGroupCopiesDefaults();
    d.Clear();
    // With memory cleared, 3 and 4 can only come from the save, and 2 replaces the saved 5.
    WriteProfileInt("Page Defaults", "CopiesExtra", 2);
    LoadGroupCopiesDefaults();
    EXPECT_EQ(d, (GroupCopies{3, 4, 2, 0}));
    d.Clear();
}

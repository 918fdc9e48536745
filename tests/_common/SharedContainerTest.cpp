/*
 * Tests copy-on-write handles and a two-way map of ids. Copying a handle shares one counted body,
 * and MakeUnique gives write access, cloning the body first if others share it and the handle's
 * flag is set. The map keeps a forward and a reverse side, which Link and Unlink must change
 * together.
 */
#include "IdBiMultimap.h"
#include "SharedContainer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using Strings = std::vector<std::string>;

TEST(SharedContainer, WriteThroughCopyClonesTheBody)
{
    SharedStringVector first;
    first.MakeUnique() = {"a", "b"};
    SharedStringVector copy(first);
    EXPECT_TRUE(copy.SharesBodyWith(first));
    EXPECT_EQ(first.ShareCount(), 2);

    copy.MakeUnique().push_back("c");
    EXPECT_EQ(*first, (Strings{"a", "b"}));
    EXPECT_EQ(*copy, (Strings{"a", "b", "c"}));
    EXPECT_EQ(first.ShareCount(), 1);
    EXPECT_EQ(copy.ShareCount(), 1);

    // Writing through the first handle leaves the copy alone as well.
    SharedStringVector second = first;
    first.MakeUnique()[0] = "z";
    EXPECT_EQ(*second, (Strings{"a", "b"}));

    // A sole owner writes in place.
    const std::string* before = &first.GetAt(0);
    first.MakeUnique()[1] = "y";
    EXPECT_EQ(&first.GetAt(0), before);
}

TEST(SharedContainer, AssignmentSharesAndKeepsFlag)
{
    SharedIntVector a, b;
    a.MakeUnique() = {1, 2};
    // The flag belongs to the handle, so the assignment below takes over the body of a but not its
    // flag.
    b.SetCopyOnWrite(false);
    b = a;
    EXPECT_EQ(a.ShareCount(), 2);
    a = a;
    b = a;
    EXPECT_EQ(a.ShareCount(), 2);
    EXPECT_FALSE(b.CopyOnWrite());
    // With the flag clear, b writes into the shared body.
    b.MakeUnique().push_back(3);
    EXPECT_EQ(a.GetCount(), 3u);

    SharedIntVector c;
    c.MakeUnique() = {9};
    // The old body {9} is given up. The count of 3 is a, b and c, and c sees the 3 that b pushed.
    c = a;
    EXPECT_EQ(a.ShareCount(), 3);
    EXPECT_EQ(c.GetAt(2), 3);
}

TEST(SharedContainer, ReadAccessOnNeverUsedHandle)
{
    SharedStringSet set;
    // No body exists until the first access, and even a read creates one.
    EXPECT_EQ(set.ShareCount(), 0);
    EXPECT_TRUE(set.GetBody().empty());
    EXPECT_EQ(set.ShareCount(), 1);

    SharedStringVector v;
    EXPECT_EQ(v.GetCount(), 0u);
    v.MakeUnique().push_back("x");
    try {
        v.GetAt(1);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
}

TEST(IdBiMultimap, LinkFindAndUnlinkMatchExactText)
{
    IdBiMultimap links;
    links.Link("2", "10");
    EXPECT_EQ(*links.FindPartners("2"), (Strings{"10"}));
    // Partners are looked up from the first id to the second only. An unknown id gives an empty
    // list.
    EXPECT_TRUE(links.FindPartners("10")->empty());
    links.Unlink("2", "10");
    EXPECT_TRUE(links.Forward().empty());
    EXPECT_TRUE(links.Reverse().empty());

    // "2" and "02" have the same number but are different keys.
    links.Link("2", "A");
    links.Link("02", "B");
    links.Link("2", "C");
    links.Link("2", "A");
    // Repeated pairs are kept, in the order they were linked.
    EXPECT_EQ(*links.FindPartners("2"), (Strings{"A", "C", "A"}));
    EXPECT_EQ(*links.FindPartners("02"), (Strings{"B"}));
    EXPECT_TRUE(links.FindPartners("002")->empty());

    links.Unlink("2", "A");
    EXPECT_EQ(*links.FindPartners("2"), (Strings{"C", "A"}));
    // Unlink removed one of the two equal pairs, the earlier one, on both sides.
    EXPECT_EQ(links.Reverse().count("A"), 1u);
    links.Unlink("02", "C"); // no such pair
    EXPECT_EQ(links.Forward().size(), 3u);
    links.Clear();
    EXPECT_TRUE(links.Forward().empty());
}

/*
 * Checks that Reset returns a changed sort specification to the default-constructed one, in which
 * every key has kind 0 and is ascending, and that copies compare equal.
 */
#include "Velmor/subjects/ItemsSort.h"

#include <gtest/gtest.h>

TEST(ItemsSortTest, ResetGivesTheDefaultSpecification)
{
    CItemsSort sort;
    for (const ItemsSortKey& key : sort.keys) {
        EXPECT_EQ(key.kind, 0);
        EXPECT_TRUE(key.ascending);
    }
    sort.keys[0] = {kSortBySubject, 0, "Lastname", false};
    sort.keys[3].kind = kSortByComparer;
    EXPECT_FALSE(sort.IsEqual(CItemsSort()));
    CItemsSort copy = sort;
    EXPECT_TRUE(copy.IsEqual(sort));
    sort.Reset();
    EXPECT_TRUE(sort.IsEqual(CItemsSort()));
}

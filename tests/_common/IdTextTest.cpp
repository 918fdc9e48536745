#include "IdText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

TEST(IdText, CopiesShareOneBlockAndOutliveTheirSource)
{
    IdText copy;
    {
        const IdText first("ZYXH16Z6V3D3OUQV54ST2NYU9");
        copy = first;
        EXPECT_TRUE(copy.SharesBlockWith(first));
    }
    IdText moved(std::move(copy));
    EXPECT_EQ(moved.View(), "ZYXH16Z6V3D3OUQV54ST2NYU9");
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(std::string(moved), "ZYXH16Z6V3D3OUQV54ST2NYU9");

    // Equality is by bytes, whether or not the blocks are one.
    EXPECT_EQ(IdText("a"), IdText("a"));
    EXPECT_FALSE(IdText("a") == IdText("A"));
    EXPECT_EQ(IdText(""), IdText());
}

TEST(IdText, AnOpenPoolGivesEqualTextsOneBlock)
{
    EXPECT_FALSE(IdText::Shared("folder").SharesBlockWith(IdText::Shared("folder")));

    std::vector<IdText> kept;
    {
        const IdTextPool pool;
        // Enough texts to make the pool grow several times: each keeps its
        // block, and asking again finds it.
        for (int i = 0; i < 1000; ++i)
            kept.push_back(IdText::Shared("id" + std::to_string(i)));
        {
            const IdTextPool inner; // joins the open pool
            for (int i = 0; i < 1000; ++i) {
                const IdText again = IdText::Shared("id" + std::to_string(i));
                ASSERT_TRUE(again.SharesBlockWith(kept[std::size_t(i)])) << i;
            }
        }
        EXPECT_TRUE(IdText::Shared("id7").SharesBlockWith(kept[7]));
        EXPECT_FALSE(IdText::Shared("id7").SharesBlockWith(kept[8]));
    }
    // The pool is closed: what it gave out stays readable, new texts are
    // blocks of their own.
    std::set<std::string> texts(kept.begin(), kept.end());
    EXPECT_EQ(texts.size(), 1000u);
    EXPECT_EQ(kept[999].View(), "id999");
    EXPECT_FALSE(IdText::Shared("id7").SharesBlockWith(kept[7]));
}

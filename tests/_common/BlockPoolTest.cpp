#include "BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

// Blocks from small chunks and from large ones (past 2 MiB of blocks) are
// aligned and never overlap each other or a chunk's own header; given-back
// blocks are taken again before the pool grows; ReleaseAll gives back all.
TEST(BlockPoolTest, BlocksAreDistinctAlignedAndReusedBeforeThePoolGrows)
{
    constexpr std::size_t kSize = 168;
    BlockPool pool(kSize);
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 20000; ++i) {
        auto* block = static_cast<unsigned char*>(pool.Take());
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
        std::memset(block, i & 0xFF, kSize);
        blocks.push_back(block);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i)
        for (std::size_t at : {std::size_t(0), kSize - 1})
            ASSERT_EQ(blocks[i][at], i & 0xFF) << i;
    const std::size_t grown = pool.ChunkBytes();
    EXPECT_GT(grown, std::size_t(2) << 20);

    std::set<void*> given;
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        pool.Give(blocks[i]);
        given.insert(blocks[i]);
    }
    std::set<void*> again;
    for (std::size_t i = 0; i < given.size(); ++i)
        again.insert(pool.Take());
    EXPECT_EQ(again, given);
    EXPECT_EQ(pool.ChunkBytes(), grown);

    BlockPool other(kSize);
    other.Swap(pool);
    EXPECT_EQ(pool.ChunkBytes(), 0u);
    EXPECT_EQ(other.ChunkBytes(), grown);
    other.ReleaseAll();
    EXPECT_EQ(other.ChunkBytes(), 0u);
    EXPECT_NE(other.Take(), nullptr);
}

#include "raster/large_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "raster/fitz_engine.h"

namespace dravlin::raster {
namespace {

constexpr size_t MiB = size_t{1} << 20;

// The blocks waiting are process-wide: each test starts and ends with none,
// and none kept.
class LargeBlocks : public ::testing::Test {
protected:
    void SetUp() override { keep_large_blocks(0); }
    void TearDown() override { keep_large_blocks(0); }
};

TEST_F(LargeBlocks, AFreedBlockServesTheNextOfAboutItsSizeOnAnyThread) {
    keep_large_blocks(64 * MiB);
    size_t capacity = 0;
    void* first = take_large_block(10 * MiB, &capacity);
    ASSERT_NE(first, nullptr);
    EXPECT_GE(capacity, 10 * MiB);
    std::memset(first, 0x5a, 10 * MiB);
    give_large_block(first, capacity);
    EXPECT_EQ(large_blocks_waiting(), capacity);
    // Far smaller: it would hold more than it needs; a fresh block instead.
    size_t small_capacity = 0;
    void* small = take_large_block(2 * MiB, &small_capacity);
    EXPECT_NE(small, first);
    give_large_block(small, small_capacity);
    // About its size, on another thread: the same block, resident still.
    void* again = nullptr;
    size_t again_capacity = 0;
    std::thread([&] { again = take_large_block(9 * MiB, &again_capacity); }).join();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again_capacity, capacity);
    EXPECT_EQ(static_cast<unsigned char*>(again)[0], 0x5a);
    give_large_block(again, again_capacity);
    release_large_blocks();
    EXPECT_EQ(large_blocks_waiting(), 0u);
}

TEST_F(LargeBlocks, WhatWaitsIsBounded) {
    keep_large_blocks(5 * MiB);
    for (int i = 0; i < 4; ++i) {
        size_t capacity = 0;
        void* block = take_large_block(2 * MiB, &capacity);
        ASSERT_NE(block, nullptr);
        give_large_block(block, capacity);
        EXPECT_LE(large_blocks_waiting(), 5 * MiB);
    }
    // A bound smaller than what waits lets it all go.
    keep_large_blocks(1 * MiB);
    EXPECT_EQ(large_blocks_waiting(), 0u);
    // Nothing waits without a bound.
    keep_large_blocks(0);
    size_t capacity = 0;
    void* block = take_large_block(2 * MiB, &capacity);
    give_large_block(block, capacity);
    EXPECT_EQ(large_blocks_waiting(), 0u);
}

TEST_F(LargeBlocks, AResizedBlockKeepsItsBytesAndGivesBackWhatItNoLongerNeeds) {
    size_t capacity = 0;
    auto* block = static_cast<unsigned char*>(take_large_block(4 * MiB, &capacity));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < 4 * MiB; i += 4096) block[i] = static_cast<unsigned char>(i / 4096);
    block = static_cast<unsigned char*>(resize_large_block(block, 16 * MiB, &capacity));
    ASSERT_NE(block, nullptr);
    EXPECT_GE(capacity, 16 * MiB);
    block = static_cast<unsigned char*>(resize_large_block(block, 2 * MiB, &capacity));
    ASSERT_NE(block, nullptr);
    EXPECT_LT(capacity, 3 * MiB);
    for (size_t i = 0; i < 2 * MiB; i += 4096) EXPECT_EQ(block[i], static_cast<unsigned char>(i / 4096)) << i;
    give_large_block(block, capacity);
}

// MuPDF's blocks, small and large, through every change of size between
// the two kinds: the bytes are kept and the count of what MuPDF holds comes
// back to where it was.
TEST_F(LargeBlocks, MupdfsBlocksMoveBetweenHeapAndMappedBlocksIntact) {
    keep_large_blocks(32 * MiB);
    const std::shared_ptr<FitzEngine> engine = FitzEngine::get();
    ASSERT_TRUE(engine);
    fz_context* ctx = engine->base();
    const size_t before = engine->in_use();
    const size_t sizes[] = {1000, 3 * MiB, 3 * MiB + 12345, 8 * MiB, 5 * MiB, 200, 2 * MiB, 64};
    auto* block = static_cast<unsigned char*>(fz_malloc(ctx, 100));
    std::memset(block, 7, 100);
    size_t kept = 100;  // bytes known to be 7
    for (size_t next : sizes) {
        block = static_cast<unsigned char*>(fz_realloc(ctx, block, next));
        kept = std::min(kept, next);
        for (size_t i = 0; i < kept; ++i) ASSERT_EQ(block[i], 7) << "at " << i << " after " << next;
        std::memset(block, 7, next);
        kept = next;
        EXPECT_EQ(engine->in_use(), before + next);
    }
    fz_free(ctx, block);
    EXPECT_EQ(engine->in_use(), before);
}

}  // namespace
}  // namespace dravlin::raster

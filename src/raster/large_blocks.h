// MuPDF's large blocks (the pixmaps of bands, groups and masks, decoded
// images) shared by all the drawing threads. The C library's heap keeps a
// freed block in the arena of the thread that freed it, where only that
// thread finds it again: with many threads drawing, each arena grows to the
// largest band its thread drew, and the process holds the sum. Large blocks
// are mapped from the system instead, and a freed one waits here for the
// next large block of about its size, on any thread, so that it is neither
// faulted in afresh nor held twice. What waits is bounded; past the bound,
// and whenever the drawing must give memory back, it goes to the system.
#pragma once

#include <cstddef>

namespace dravlin::raster {

// Blocks from this size up are large.
constexpr size_t kLargeBlock = size_t{1} << 20;

// A mapped block of at least `size` bytes (size >= kLargeBlock), one that
// waits when one fits; *capacity says how large it is. Null when the system
// has no memory for it.
void* take_large_block(size_t size, size_t* capacity);

// `block`, of `*capacity` bytes, made a block of at least `size` bytes
// (size >= kLargeBlock), its bytes kept up to the shorter of the two; it may
// move. *capacity says how large it is now. Null, `block` untouched, when
// the system has no memory for it.
void* resize_large_block(void* block, size_t size, size_t* capacity);

// `block`, of `capacity` bytes, is no longer used: it waits for the next
// large block, or goes to the system when the blocks waiting would hold
// more than large_blocks_kept() with it.
void give_large_block(void* block, size_t capacity);

// What the blocks waiting may hold at most (default 0: none waits).
void keep_large_blocks(size_t bytes);

// Bytes of the blocks waiting: resident, and free for new blocks.
size_t large_blocks_waiting();

// The blocks waiting go to the system.
void release_large_blocks();

}  // namespace dravlin::raster

/*
 * Large blocks are mapped straight from the system, and freed ones wait in one list that all
 * threads share under a single mutex. Taking a block removes it and its bytes from the list, so
 * the caller alone holds it until it is given back with the capacity last reported. Blocks leaving
 * the list for the system are unmapped after the lock is released, so other threads don't wait on
 * those calls.
 */
#include "raster/large_blocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace dravlin::raster {

namespace {

struct Waiting {
    void* block;
    size_t capacity;
};

std::mutex g_guard;
std::vector<Waiting> g_waiting;  // the most recently freed last
size_t g_waiting_bytes = 0;
size_t g_keep = 0;

size_t pages_of(size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

// A waiting block this large is not taken for a smaller one than this: it
// would hold a quarter more than the block needs.
bool fits(size_t capacity, size_t size) { return capacity >= size && capacity - size <= capacity / 4; }

}  // namespace

void* take_large_block(size_t size, size_t* capacity) {
    {
        std::lock_guard<std::mutex> hold(g_guard);
        // The most recently freed block that fits: its pages are the likeliest
        // to be resident still.
        for (size_t i = g_waiting.size(); i-- > 0;) {
            // A 5 MiB block serves a 4 MiB request, 1 MiB over against 1.25 allowed; an 8 MiB
            // block is passed over for 5 MiB.
            if (!fits(g_waiting[i].capacity, size)) continue;
            const Waiting found = g_waiting[i];
            g_waiting.erase(g_waiting.begin() + static_cast<std::ptrdiff_t>(i));
            g_waiting_bytes -= found.capacity;
            *capacity = found.capacity;
            // A reused block still holds its former bytes, whereas a fresh anonymous mapping reads
            // as zeros.
            return found.block;
        }
    }
    const size_t mapped = pages_of(size);
    void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    *capacity = mapped;
    return block;
}

void* resize_large_block(void* block, size_t size, size_t* capacity) {
    const size_t mapped = pages_of(size);
    if (mapped == *capacity) return block;
    // The kernel may move the mapping, after which the old address is invalid; on failure the old
    // mapping stays as it was.
    void* moved = mremap(block, *capacity, mapped, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) return nullptr;
    *capacity = mapped;
    return moved;
}

void give_large_block(void* block, size_t capacity) {
    std::vector<Waiting> gone;
    {
        std::lock_guard<std::mutex> hold(g_guard);
        g_waiting.push_back({block, capacity});
        g_waiting_bytes += capacity;
        // The oldest go first.
        size_t oldest = 0;
        // The new block is counted first, so one larger than the bound pushes out everything,
        // itself included. With a bound of 8 MiB and 5 and 2 waiting, giving 4 makes 11: the 5
        // goes and 6 stay.
        while (g_waiting_bytes > g_keep && oldest < g_waiting.size()) {
            gone.push_back(g_waiting[oldest]);
            g_waiting_bytes -= g_waiting[oldest].capacity;
            ++oldest;
        }
        g_waiting.erase(g_waiting.begin(), g_waiting.begin() + static_cast<std::ptrdiff_t>(oldest));
    }
    for (const Waiting& w : gone) munmap(w.block, w.capacity);
}

void keep_large_blocks(size_t bytes) {
    {
        std::lock_guard<std::mutex> hold(g_guard);
        g_keep = bytes;
    }
    // The call locks the mutex itself, so it must come after the scope above ends. Going over the
    // new bound releases every waiting block, not just the excess.
    if (large_blocks_waiting() > bytes) release_large_blocks();
}

size_t large_blocks_waiting() {
    std::lock_guard<std::mutex> hold(g_guard);
    return g_waiting_bytes;
}

void release_large_blocks() {
    std::vector<Waiting> gone;
    {
        std::lock_guard<std::mutex> hold(g_guard);
        gone.swap(g_waiting);
        g_waiting_bytes = 0;
    }
    for (const Waiting& w : gone) munmap(w.block, w.capacity);
}

}  // namespace dravlin::raster

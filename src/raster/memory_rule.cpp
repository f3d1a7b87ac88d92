#include "raster/memory_rule.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "raster/fitz_engine.h"
#include "raster/large_blocks.h"
#include "raster/xps_document.h"

namespace dravlin::raster {

namespace {

// Heap slack (freed blocks the heap keeps), thread stacks and what else no
// count sees: 6 MiB and a sixteenth of the budget. MuPDF may hold the
// budget less that, what the job started with and the one band buffer.
size_t margin_of(size_t budget) { return 6 * kMiB + budget / 16; }
// Bands are drawn beside others within a tighter room: the budget less 8 MiB
// and a twelfth of it, for what a band may take beyond its estimate while
// others are drawn. (Were MuPDF's share that much tighter, one page of the
// corpus would no longer be drawn at 64 MiB.)
size_t beside_margin_of(size_t budget) { return 8 * kMiB + budget / 12; }
constexpr size_t kLeastMupdfLimit = 16 * kMiB;

size_t room_within(size_t budget, size_t start, size_t margin) {
    return budget > start + margin ? budget - start - margin : 0;
}

size_t resident_of(const char* statm) {
    FILE* f = std::fopen(statm, "re");
    if (f == nullptr) return 0;
    unsigned long size = 0, resident = 0;
    const int n = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    return n == 2 ? static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

class SystemMemory final : public MemorySource {
public:
    size_t peer_resident() override {
        const pid_t parent = getppid();
        if (parent <= 1) return 0;
        char path[40];
        std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(parent));
        return resident_of(path);
    }
    size_t own_resident() override { return resident_of("/proc/self/statm"); }
    size_t drawing_in_use() override {
        const std::shared_ptr<FitzEngine> engine = FitzEngine::current();
        return engine ? engine->in_use() : 0;
    }
    size_t drawing_in_bands() override { return FitzEngine::watched_in_use(); }
    size_t heap_free() override { return mallinfo2().fordblks + large_blocks_waiting(); }
};

}  // namespace

void set_job_memory(size_t budget) {
    FitzEngine::set_job_memory(budget, budget);
    keep_large_blocks(budget / 16);
}

bool failed_for_memory(const std::string& failure) { return failure == FitzEngine::over_budget_text(); }

MemorySource& system_memory() {
    static SystemMemory memory;
    return memory;
}

MemoryRule::MemoryRule(size_t budget, size_t peer, size_t own, int cores) : budget_(budget), own_start_(own) {
    start_ = peer + own;
    room_ = room_within(budget, start_, beside_margin_of(budget));
    mupdf_room_ = room_within(budget, start_, margin_of(budget));
    // A worker draws into a band buffer of its own; the store and one band's
    // pixmaps take their part of the room first.
    const size_t for_buffers = room_ > store_bytes(budget) ? room_ - store_bytes(budget) : 0;
    const size_t buffers = for_buffers / kBandBytes;
    workers_ = static_cast<int>(std::clamp<size_t>(buffers, 1, static_cast<size_t>(std::max(cores, 1))));
}

MemoryRule MemoryRule::at_start(size_t budget, MemorySource& source, int cores) {
    return MemoryRule(budget, source.peer_resident(), source.own_resident(), cores);
}

size_t MemoryRule::store_bytes(size_t budget) { return std::clamp(budget / 4, 8 * kMiB, 256 * kMiB); }

size_t MemoryRule::mupdf_limit() const {
    return std::max(mupdf_room_ > kBandBytes ? mupdf_room_ - kBandBytes : 0, kLeastMupdfLimit);
}

namespace {

// What the drawing holds by the counts, and by this process's resident
// memory beyond what it held at the start; the larger counts. What the
// bands being drawn have taken so far is in MuPDF's count and in the
// resident memory already: of what they may take, only the rest is added,
// and of that only what the heap's free blocks cannot hold makes the
// process grow.
size_t held_of(const DrawingHeld& held, size_t need, size_t start_own) {
    const size_t bands = std::max(held.expected, held.in_bands);
    const size_t counted = held.mupdf - std::min(held.in_bands, held.mupdf) + held.buffers + held.coded + bands + need;
    const size_t grown = held.own > start_own ? held.own - start_own : 0;
    const size_t to_take = bands - held.in_bands + need;
    const size_t live = grown + held.fresh + (to_take > held.heap_free ? to_take - held.heap_free : 0);
    return std::max(counted, live);
}

}  // namespace

bool MemoryRule::may_draw(const DrawingHeld& held, size_t need, int drawing) const {
    if (drawing == 0) return true;
    return held_of(held, need, own_at_start()) <= room_;
}

bool MemoryRule::let_go_idle(const DrawingHeld& held, size_t need) const {
    return held_of(held, need, own_at_start()) > room_;
}

}  // namespace dravlin::raster

#include "raster/fitz_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "raster/large_blocks.h"
#include "raster/memory_ceiling.h"
#include "raster/memory_rule.h"

namespace dravlin::raster {

namespace {

// The job's budget, and what MuPDF may hold of it, until the job says: a
// process that draws no job (a tool probing or writing a document) may
// take up to 1 GiB.
constexpr size_t kNoJobLimit = size_t{1} << 30;
std::atomic<size_t> g_job_budget{kDefaultMemoryBudget};
std::atomic<size_t> g_job_limit{kNoJobLimit};
std::atomic<bool> g_job_set{false};

std::mutex g_engine_guard;
std::weak_ptr<FitzEngine> g_engine;

// Every block MuPDF gets carries its size in a header in front of it, so
// that a free gives back to the budget what the allocation took, and for a
// large block what was mapped for it (0 for a block from the heap). The
// header keeps the block aligned as malloc's own are.
constexpr size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= 2 * sizeof(size_t), "the header holds a block's size and capacity");

void ignore_message(void*, const char*) {}

void make_quiet(fz_context* ctx) {
    fz_set_error_callback(ctx, ignore_message, nullptr);
    fz_set_warning_callback(ctx, ignore_message, nullptr);
}

size_t& size_of(void* block) { return *reinterpret_cast<size_t*>(static_cast<char*>(block) - kHeader); }
size_t& capacity_of(void* block) {
    return *reinterpret_cast<size_t*>(static_cast<char*>(block) - kHeader + sizeof(size_t));
}

// Whether a block of `size` bytes, with its header, is a large block.
bool is_large(size_t size) { return size >= kLargeBlock - kHeader; }

// A block of `size` bytes with its header, from the heap or, when large,
// from the large blocks; null when there is no memory for it.
void* new_block(size_t size) {
    char* raw = nullptr;
    size_t capacity = 0;
    if (is_large(size)) {
        raw = static_cast<char*>(take_large_block(kHeader + size, &capacity));
    } else {
        raw = static_cast<char*>(std::malloc(kHeader + size));
    }
    if (raw == nullptr) return nullptr;
    void* block = raw + kHeader;
    size_of(block) = size;
    capacity_of(block) = capacity;
    return block;
}

void drop_block(void* block) {
    char* raw = static_cast<char*>(block) - kHeader;
    const size_t capacity = capacity_of(block);
    if (capacity != 0) {
        give_large_block(raw, capacity);
    } else {
        std::free(raw);
    }
}

// `old` made `size` bytes long, its bytes kept up to the shorter of the
// two; null, `old` untouched, when there is no memory for it.
void* resize_block(void* old, size_t size) {
    const size_t capacity = capacity_of(old);
    if (capacity == 0 && !is_large(size)) {
        char* raw = static_cast<char*>(std::realloc(static_cast<char*>(old) - kHeader, kHeader + size));
        if (raw == nullptr) return nullptr;
        void* block = raw + kHeader;
        size_of(block) = size;
        return block;
    }
    if (capacity != 0 && is_large(size)) {
        size_t resized = capacity;
        char* raw = static_cast<char*>(resize_large_block(static_cast<char*>(old) - kHeader, kHeader + size, &resized));
        if (raw == nullptr) return nullptr;
        void* block = raw + kHeader;
        size_of(block) = size;
        capacity_of(block) = resized;
        return block;
    }
    void* block = new_block(size);
    if (block == nullptr) return nullptr;
    std::memcpy(block, old, std::min(size, size_of(old)));
    drop_block(old);
    return block;
}

// This thread's allocations: bytes taken and not given back (negative when
// it frees blocks others took), the most of it since the watch began, and
// where the watch began.
thread_local int64_t t_held = 0;
thread_local int64_t t_peak = 0;
thread_local int64_t t_start = 0;
thread_local bool t_watched = false;

// What the watched threads took since their watches began and hold still,
// all together.
std::atomic<int64_t> g_watched{0};

void thread_took(size_t bytes) {
    t_held += static_cast<int64_t>(bytes);
    if (t_held > t_peak) t_peak = t_held;
    if (t_watched) g_watched.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed);
}

void thread_gave(size_t bytes) {
    t_held -= static_cast<int64_t>(bytes);
    if (t_watched) g_watched.fetch_sub(static_cast<int64_t>(bytes), std::memory_order_relaxed);
}

}  // namespace

const char* FitzEngine::over_budget_text() {
    if (!g_job_set) return "it needs more than 1 GiB of memory";
    thread_local std::string text;
    text = "it needs more memory than the job's budget of " + std::to_string((g_job_budget.load() + kMiB - 1) / kMiB) +
           " MiB allows";
    return text.c_str();
}

void FitzEngine::set_job_memory(size_t budget, size_t limit) {
    g_job_budget = budget;
    g_job_limit = limit;
    g_job_set = true;
    if (const std::shared_ptr<FitzEngine> engine = current()) engine->limit_ = limit;
}

void FitzEngine::set_limit(size_t limit) {
    g_job_limit = limit;
    if (const std::shared_ptr<FitzEngine> engine = current()) engine->limit_ = limit;
}

std::shared_ptr<FitzEngine> FitzEngine::current() {
    std::lock_guard<std::mutex> hold(g_engine_guard);
    return g_engine.lock();
}

void FitzEngine::start_watch() {
    if (t_watched) stop_watch();
    t_start = t_held;
    t_peak = t_held;
    t_watched = true;
}

void FitzEngine::stop_watch() {
    if (!t_watched) return;
    t_watched = false;
    g_watched.fetch_sub(t_held - t_start, std::memory_order_relaxed);
}

size_t FitzEngine::watched_peak() { return static_cast<size_t>(t_peak - t_start); }

size_t FitzEngine::watched_left() { return t_held > t_start ? static_cast<size_t>(t_held - t_start) : 0; }

size_t FitzEngine::watched_in_use() {
    const int64_t held = g_watched.load(std::memory_order_relaxed);
    return held > 0 ? static_cast<size_t>(held) : 0;
}

uint64_t FitzEngine::refusals() const { return refusals_.load() + ceiling_refusals(); }

bool FitzEngine::reserve(size_t size) {
    size_t used = used_.load();
    do {
        const size_t limit = limit_.load(std::memory_order_relaxed);
        if (size > limit || used > limit - size) {
            ++refusals_;
            return false;
        }
    } while (!used_.compare_exchange_weak(used, used + size));
    return true;
}

void* FitzEngine::budget_malloc(void* user, size_t size) {
    auto* engine = static_cast<FitzEngine*>(user);
    if (!engine->reserve(size)) return nullptr;
    void* block = new_block(size);
    if (block == nullptr) {
        engine->used_ -= size;
        if (is_large(size)) note_refused(size);  // mapped apart from malloc, which tells its own
        return nullptr;
    }
    thread_took(size);
    return block;
}

void* FitzEngine::budget_realloc(void* user, void* old, size_t size) {
    if (old == nullptr) return budget_malloc(user, size);
    auto* engine = static_cast<FitzEngine*>(user);
    const size_t before = size_of(old);
    if (size > before && !engine->reserve(size - before)) return nullptr;
    void* block = resize_block(old, size);
    if (block == nullptr) {
        if (size > before) engine->used_ -= size - before;
        if (is_large(size)) note_refused(size);
        return nullptr;
    }
    if (size < before) engine->used_ -= before - size;
    thread_gave(before);
    thread_took(size);
    return block;
}

void FitzEngine::budget_free(void* user, void* block) {
    if (block == nullptr) return;
    static_cast<FitzEngine*>(user)->used_ -= size_of(block);
    thread_gave(size_of(block));
    drop_block(block);
}

std::shared_ptr<FitzEngine> FitzEngine::get() {
    std::lock_guard<std::mutex> hold(g_engine_guard);
    std::shared_ptr<FitzEngine> engine = g_engine.lock();
    if (engine) return engine;
    engine.reset(new FitzEngine());
    engine->limit_ = g_job_limit.load();
    engine->lock_calls_ = {engine.get(), &FitzEngine::lock, &FitzEngine::unlock};
    engine->alloc_calls_ = {engine.get(), &FitzEngine::budget_malloc, &FitzEngine::budget_realloc,
                            &FitzEngine::budget_free};
    engine->ctx_ = fz_new_context(&engine->alloc_calls_, &engine->lock_calls_,
                                  MemoryRule::store_bytes(g_job_budget.load()));
    if (!engine->ctx_) return nullptr;
    make_quiet(engine->ctx_);
    bool registered = true;
    fz_try(engine->ctx_) {
        fz_register_document_handlers(engine->ctx_);
    }
    fz_catch(engine->ctx_) {
        registered = false;
    }
    if (!registered) return nullptr;
    g_engine = engine;
    return engine;
}

FitzEngine::~FitzEngine() {
    if (ctx_) fz_drop_context(ctx_);
}

fz_context* FitzEngine::clone() const {
    fz_context* ctx = fz_clone_context(ctx_);
    if (ctx) make_quiet(ctx);
    return ctx;
}

void FitzEngine::empty_store() const {
    fz_context* ctx = clone();
    if (ctx == nullptr) return;
    fz_empty_store(ctx);
    fz_drop_context(ctx);
}

void FitzEngine::lock(void* user, int lock) {
    static_cast<FitzEngine*>(user)->locks_[lock].lock();
}

void FitzEngine::unlock(void* user, int lock) {
    static_cast<FitzEngine*>(user)->locks_[lock].unlock();
}

}  // namespace dravlin::raster

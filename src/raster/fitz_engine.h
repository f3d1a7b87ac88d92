// The MuPDF context shared by the XPS documents and render targets of the
// process: one base context with its locks, quiet (MuPDF's warnings and
// errors are not printed), and the clones that worker threads render with.
// Every allocation MuPDF makes is counted against one memory budget: a
// document or a page that needs more fails as one that cannot be read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

extern "C" {
#include <mupdf/fitz.h>
}

namespace dravlin::raster {

class FitzEngine {
public:
    // The engine of the process, made on first use and kept while anyone
    // holds it, its store sized for the job's memory budget (see
    // set_job_memory); null when MuPDF cannot make a context.
    static std::shared_ptr<FitzEngine> get();
    // The engine if there is one now; null otherwise.
    static std::shared_ptr<FitzEngine> current();

    // The job's memory budget (the default until it is set): the store of an
    // engine made from now on is sized from it, and MuPDF may hold at the
    // most `limit` bytes at once (documents, decoded images, display lists
    // and pixmaps together) in the engine there is and those to come.
    static void set_job_memory(size_t budget, size_t limit);

    // Changes what MuPDF may hold at once, for the engine there is and
    // those to come.
    static void set_limit(size_t limit);

    // The most MuPDF may hold at once.
    size_t limit() const { return limit_.load(std::memory_order_relaxed); }
    ~FitzEngine();
    FitzEngine(const FitzEngine&) = delete;
    FitzEngine& operator=(const FitzEngine&) = delete;

    // The base context. Used only by the thread that opens documents,
    // loads pages and builds display lists.
    fz_context* base() const { return ctx_; }

    // A context for another thread, sharing the store and the locks; the
    // caller drops it with fz_drop_context before the engine goes. Null on
    // failure.
    fz_context* clone() const;

    // Empties MuPDF's store of what nothing else holds, from any thread.
    // MuPDF makes room in its store for an allocation the budget refused
    // only while the store and the allocation together stay within the
    // store's size: a large one beside a full store finds none, and fails.
    void empty_store() const;

    // How many allocations the budget has refused so far, MuPDF's and
    // those of the process's memory ceiling (memory_ceiling.h). MuPDF makes
    // room in its store and tries again after a refusal, so a refusal alone
    // is no failure; a piece of work that failed while the count changed
    // failed for want of memory.
    uint64_t refusals() const;

    // Refuses the piece of work under way for want of memory: an image
    // whose decoder would need more than MuPDF may hold, before it starts.
    void refuse() { ++refusals_; }

    // The words for a failure that the budget caused.
    static const char* over_budget_text();

    // Bytes MuPDF holds now, on all threads.
    size_t in_use() const { return used_.load(std::memory_order_relaxed); }

    // What this thread's allocations took at the most since its last
    // start_watch(): bytes allocated by it and not freed, beyond those at
    // the start. Blocks freed by another thread than the one that took them
    // make it an estimate.
    static void start_watch();
    static size_t watched_peak();
    // Of what the watch saw taken, the bytes this thread still holds (what
    // it left in the store, mostly).
    static size_t watched_left();
    // Ends this thread's watch (start_watch ends the one before).
    static void stop_watch();
    // What the threads being watched took since their watches began and
    // hold now, all together: the pixmaps of the bands being drawn.
    static size_t watched_in_use();

private:
    FitzEngine() = default;
    static void lock(void* user, int lock);
    static void unlock(void* user, int lock);
    static void* budget_malloc(void* user, size_t size);
    static void* budget_realloc(void* user, void* old, size_t size);
    static void budget_free(void* user, void* block);
    bool reserve(size_t size);

    std::mutex locks_[FZ_LOCK_MAX];
    fz_locks_context lock_calls_{};
    fz_alloc_context alloc_calls_{};
    std::atomic<size_t> used_{0};
    std::atomic<size_t> limit_{0};
    std::atomic<uint64_t> refusals_{0};
    fz_context* ctx_ = nullptr;
};

}  // namespace dravlin::raster

// The MuPDF context shared by the XPS documents and render targets of the
// process: one base context with its locks, quiet (MuPDF's warnings and
// errors are not printed), and the clones that worker threads render with.
#pragma once

#include <memory>
#include <mutex>

extern "C" {
#include <mupdf/fitz.h>
}

namespace dravlin::platform {

class FitzEngine {
public:
    // The engine of the process, made on first use and kept while anyone
    // holds it; null when MuPDF cannot make a context.
    static std::shared_ptr<FitzEngine> get();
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

private:
    FitzEngine() = default;
    static void lock(void* user, int lock);
    static void unlock(void* user, int lock);

    std::mutex locks_[FZ_LOCK_MAX];
    fz_locks_context lock_calls_{};
    fz_context* ctx_ = nullptr;
};

}  // namespace dravlin::platform

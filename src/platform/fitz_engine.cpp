#include "platform/fitz_engine.h"

#include <malloc.h>

namespace dravlin::platform {

namespace {

// MuPDF's store of decoded images, fonts and display lists, kept small so
// that a page's render stays within its memory budget.
constexpr size_t kStoreBytes = 16u << 20;

// Blocks from this size up (band buffers, MuPDF's pixmaps and decoded
// images) are mapped from the system and go back to it when freed, instead
// of staying in a thread's heap arena after the page that needed them.
constexpr int kMapFromBytes = 1 << 20;

void ignore_message(void*, const char*) {}

void make_quiet(fz_context* ctx) {
    fz_set_error_callback(ctx, ignore_message, nullptr);
    fz_set_warning_callback(ctx, ignore_message, nullptr);
}

}  // namespace

std::shared_ptr<FitzEngine> FitzEngine::get() {
    static std::mutex guard;
    static std::weak_ptr<FitzEngine> current;
    std::lock_guard<std::mutex> hold(guard);
    std::shared_ptr<FitzEngine> engine = current.lock();
    if (engine) return engine;
    mallopt(M_MMAP_THRESHOLD, kMapFromBytes);
    engine.reset(new FitzEngine());
    engine->lock_calls_ = {engine.get(), &FitzEngine::lock, &FitzEngine::unlock};
    engine->ctx_ = fz_new_context(nullptr, &engine->lock_calls_, kStoreBytes);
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
    current = engine;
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

void FitzEngine::lock(void* user, int lock) {
    static_cast<FitzEngine*>(user)->locks_[lock].lock();
}

void FitzEngine::unlock(void* user, int lock) {
    static_cast<FitzEngine*>(user)->locks_[lock].unlock();
}

}  // namespace dravlin::platform

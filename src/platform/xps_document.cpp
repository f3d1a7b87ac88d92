// XPS documents and the render target on MuPDF.
//
// A page is made a display list once, on the caller's thread. Its pixels are
// then MuPDF's render of the target's 512-row bands, each band drawn into a
// buffer of its own: worker threads draw the bands ahead of the caller, who
// copies them out in order, so a page never needs the whole target in
// memory. A few band buffers (kSlots) serve the page as a ring; band j lives
// in slot j % kSlots.

#include "platform/xps_document.h"

#include <algorithm>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fitz_engine.h"
#include "platform/text.h"

namespace dravlin::platform {

namespace {

constexpr int kWorkers = 2;
constexpr int kSlots = 2;  // the band being copied out and the next one; a third costs a band of memory for little speed
constexpr float kScale = 600.0f / 72.0f;  // MuPDF's points to 600 dpi pixels
constexpr size_t kBandBytes = size_t{kTargetWidth} * 4 * kBandRows;  // one band buffer

int band_top(int band) { return band * kBandRows; }
int band_bottom(int band) { return std::min(band_top(band) + kBandRows, kTargetHeight); }

// Draws rows band_top .. band_bottom of the page, the target's full width,
// into `samples` (kTargetWidth * 4 bytes a row: blue, green, red, alpha,
// premultiplied), starting from transparent. Always the full width: MuPDF's
// pixels near a band's right edge, and some inside it, depend on the band's
// width. False when MuPDF fails or the cookie aborts, with MuPDF's reason
// in `reason` (capacity bytes) when it failed.
bool draw_band(fz_context* ctx, fz_display_list* list, fz_matrix ctm, int band,
               unsigned char* samples, fz_cookie* cookie, char* reason, size_t capacity) {
    fz_irect box = {0, band_top(band), kTargetWidth, band_bottom(band)};
    fz_pixmap* pixmap = nullptr;
    fz_device* device = nullptr;
    bool drawn = true;
    fz_var(pixmap);
    fz_var(device);
    fz_try(ctx) {
        pixmap = fz_new_pixmap_with_bbox_and_data(ctx, fz_device_bgr(ctx), box, nullptr, 1, samples);
        fz_clear_pixmap(ctx, pixmap);
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        // The scale goes into the run, not the device: the scissor is
        // compared with the objects after this matrix.
        fz_run_display_list(ctx, list, device, ctm, fz_rect_from_irect(box), cookie);
        fz_close_device(ctx, device);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, device);
        fz_drop_pixmap(ctx, pixmap);
    }
    fz_catch(ctx) {
        drawn = false;
        fz_strlcpy(reason, fz_caught_message(ctx), capacity);
    }
    return drawn && !cookie->abort;
}

// The page's placement on the target: top-left corner on pixel (0, 0), 600
// dpi; a landscape page on a portrait raster turned a quarter turn
// counter-clockwise (its top along the sheet's left edge).
fz_matrix page_placement(fz_rect bounds, int raster_width, int raster_height) {
    fz_matrix ctm = fz_scale(kScale, kScale);
    bool landscape_page = bounds.x1 - bounds.x0 > bounds.y1 - bounds.y0;
    if (landscape_page && raster_width < raster_height) ctm = fz_concat(ctm, fz_rotate(270));
    fz_rect placed = fz_transform_rect(bounds, ctm);
    return fz_concat(ctm, fz_translate(-placed.x0, -placed.y0));
}

// Loads the page and records it as a display list; null, with MuPDF's
// reason in `reason`, when it cannot be loaded or recorded. *bounds
// receives the page's bounds.
fz_display_list* record_page(fz_context* ctx, fz_document* doc, int page_number, fz_rect* bounds,
                             char* reason, size_t capacity) {
    fz_page* page = nullptr;
    fz_display_list* list = nullptr;
    fz_var(page);
    fz_var(list);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, page_number);
        *bounds = fz_bound_page(ctx, page);
        list = fz_new_display_list_from_page(ctx, page);
    }
    fz_always(ctx) {
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        fz_drop_display_list(ctx, list);
        list = nullptr;
        fz_strlcpy(reason, fz_caught_message(ctx), capacity);
    }
    return list;
}

// Opens the open file `file` with MuPDF's XPS handler alone, whatever the
// file's name or content; null when it is no XPS package, with MuPDF's
// reason in `reason` (capacity bytes). The document reads `file`, which
// must stay open as long as it lives.
fz_document* open_xps(fz_context* ctx, FILE* file, int* pages, char* reason, size_t capacity) {
    fz_document* doc = nullptr;
    fz_stream* stream = nullptr;
    fz_var(doc);
    fz_var(stream);
    fz_try(ctx) {
        const fz_document_handler* xps = fz_recognize_document(ctx, ".xps");
        if (!xps || !xps->open_with_stream) fz_throw(ctx, FZ_ERROR_GENERIC, "no XPS handler");
        stream = fz_open_file_ptr_no_close(ctx, file);
        doc = xps->open_with_stream(ctx, stream);
        *pages = fz_count_pages(ctx, doc);
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx) {
        fz_drop_document(ctx, doc);
        doc = nullptr;
        fz_strlcpy(reason, fz_caught_message(ctx), capacity);
    }
    return doc;
}

// Opens `path` for reading without waiting on it (a FIFO would block an
// ordinary open until a writer came); null, with the reason in `reason`,
// when it cannot be opened or is not a regular file.
FILE* open_regular_file(const char* path, std::string* reason) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *reason = "not a regular file";
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        *reason = std::strerror(errno);
        close(fd);
    }
    return file;
}

// The reason of a failed piece of work: the budget's words when it refused
// memory meanwhile (MuPDF's own message then only says which allocation
// failed), else MuPDF's.
std::string failure_reason(const FitzEngine& engine, uint64_t refusals_before, const char* mupdf) {
    return engine.refusals() != refusals_before ? FitzEngine::over_budget_text() : mupdf;
}

// The page's bounds in points; false, with MuPDF's reason in `reason`, when
// it cannot be loaded.
bool bound_page(fz_context* ctx, fz_document* doc, int page_number, fz_rect* bounds, char* reason,
                size_t capacity) {
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, page_number);
        *bounds = fz_bound_page(ctx, page);
    }
    fz_always(ctx) {
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        fz_strlcpy(reason, fz_caught_message(ctx), capacity);
        return false;
    }
    return true;
}

}  // namespace

struct XpsDocumentImpl {
    std::shared_ptr<FitzEngine> engine;
    FILE* file = nullptr;  // what the document reads; closed after it
    fz_document* doc = nullptr;
    int pages = 0;

    ~XpsDocumentImpl() {
        if (doc) fz_drop_document(engine->base(), doc);
        if (file) fclose(file);
    }
};

XpsDocument::XpsDocument(std::unique_ptr<XpsDocumentImpl> impl) : impl_(std::move(impl)) {}
XpsDocument::~XpsDocument() = default;

std::unique_ptr<XpsDocument> XpsDocument::open(const char16_t* path, std::string* reason) {
    if (!path) return nullptr;
    auto impl = std::make_unique<XpsDocumentImpl>();
    impl->engine = FitzEngine::get();
    if (!impl->engine) {
        if (reason) *reason = "MuPDF could not be started";
        return nullptr;
    }
    std::string why;
    impl->file = open_regular_file(utf16_to_utf8(path).c_str(), &why);
    if (!impl->file) {
        if (reason) *reason = why;
        return nullptr;
    }
    char mupdf[256] = "";
    const uint64_t refusals = impl->engine->refusals();
    impl->doc = open_xps(impl->engine->base(), impl->file, &impl->pages, mupdf, sizeof mupdf);
    if (!impl->doc || impl->pages < 0) {
        if (reason) *reason = failure_reason(*impl->engine, refusals, mupdf);
        return nullptr;
    }
    return std::unique_ptr<XpsDocument>(new XpsDocument(std::move(impl)));
}

bool XpsDocument::page_size(int page, float* width, float* height, std::string* reason) const {
    if (page < 0 || page >= impl_->pages) {
        if (reason) *reason = "no such page";
        return false;
    }
    fz_rect bounds{};
    char why[256] = "";
    const uint64_t refusals = impl_->engine->refusals();
    if (!bound_page(impl_->engine->base(), impl_->doc, page, &bounds, why, sizeof why)) {
        if (reason) *reason = failure_reason(*impl_->engine, refusals, why);
        return false;
    }
    *width = bounds.x1 - bounds.x0;
    *height = bounds.y1 - bounds.y0;
    return true;
}

int XpsDocument::page_count() const { return impl_->pages; }

namespace {

enum class SlotState { Idle, Queued, Drawing, Ready, Failed };

// One band buffer. Its state, band and cookie change under the target's
// mutex; its pixels belong to whoever has it in the Drawing state, and to
// the caller's thread otherwise.
struct BandSlot {
    SlotState state = SlotState::Idle;
    int band = -1;
    std::unique_ptr<unsigned char[]> pixels;  // kBandBytes, null until obtained
    fz_cookie cookie{};
    std::string failure;  // why a Failed band was not drawn
};

}  // namespace

struct RenderTargetImpl {
    std::shared_ptr<FitzEngine> engine;
    std::vector<fz_context*> worker_contexts;
    std::vector<std::thread> workers;

    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    BandSlot slots[kSlots];

    // The page: set by render() while no band is drawn, read by the drawing.
    fz_display_list* list = nullptr;
    std::string failure;  // why the page or one of its bands could not be had
    fz_matrix ctm = fz_identity;
    int ahead_bands = 0; // bands that hold rows of the page's raster: drawn ahead

    void work(fz_context* ctx);
    void draw(std::unique_lock<std::mutex>& lock, fz_context* ctx, BandSlot& slot);
    void stop_drawing(std::unique_lock<std::mutex>& lock);
    void assign(std::unique_lock<std::mutex>& lock, BandSlot& slot, int band);
    void queue_from(std::unique_lock<std::mutex>& lock, int band);
    BandSlot& wait_band(std::unique_lock<std::mutex>& lock, int band);
};

// Draws `slot`, which the calling thread has just put in the Drawing state;
// the lock is released meanwhile.
void RenderTargetImpl::draw(std::unique_lock<std::mutex>& lock, fz_context* ctx, BandSlot& slot) {
    fz_display_list* page = list;
    fz_matrix placement = ctm;
    int band = slot.band;
    unsigned char* pixels = slot.pixels.get();
    lock.unlock();
    const uint64_t refusals = engine->refusals();
    char why[256] = "";
    bool drawn = draw_band(ctx, page, placement, band, pixels, &slot.cookie, why, sizeof why);
    // MuPDF draws what it can of a page and counts what failed: a part left
    // out for want of memory fails the band; other faults stay MuPDF's to
    // pass over.
    const bool over_budget = engine->refusals() != refusals;
    if (drawn && slot.cookie.errors > 0 && over_budget) drawn = false;
    lock.lock();
    slot.state = drawn ? SlotState::Ready : SlotState::Failed;
    if (!drawn) slot.failure = over_budget ? FitzEngine::over_budget_text() : why;
    changed.notify_all();
}

// A worker draws the lowest queued band until the target goes.
void RenderTargetImpl::work(fz_context* ctx) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        BandSlot* next = nullptr;
        for (BandSlot& slot : slots) {
            if (slot.state == SlotState::Queued && (!next || slot.band < next->band)) next = &slot;
        }
        if (stopping) return;
        if (!next) {
            changed.wait(lock);
            continue;
        }
        next->state = SlotState::Drawing;
        draw(lock, ctx, *next);
    }
}

// Aborts every band being drawn, waits for them and forgets all bands.
void RenderTargetImpl::stop_drawing(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        bool drawing = false;
        for (BandSlot& slot : slots) {
            if (slot.state == SlotState::Drawing) {
                slot.cookie.abort = 1;
                drawing = true;
            }
        }
        if (!drawing) break;
        changed.wait(lock);
    }
    for (BandSlot& slot : slots) {
        slot.state = SlotState::Idle;
        slot.band = -1;
    }
}

// Gives `slot` to `band` and queues it; a band still being drawn in it is
// aborted first. A buffer that cannot be obtained makes the band Failed.
void RenderTargetImpl::assign(std::unique_lock<std::mutex>& lock, BandSlot& slot, int band) {
    while (slot.state == SlotState::Drawing) {
        slot.cookie.abort = 1;
        changed.wait(lock);
    }
    slot.band = band;
    slot.cookie = fz_cookie{};
    if (!slot.pixels) {
        slot.pixels.reset(new (std::nothrow) unsigned char[kBandBytes]);
    }
    slot.state = slot.pixels ? SlotState::Queued : SlotState::Failed;
    if (!slot.pixels) slot.failure = "no memory for a band of the page";
    changed.notify_all();
}

// Makes sure `band`, and the page's bands after it as many as there are
// slots, are drawn or on their way.
void RenderTargetImpl::queue_from(std::unique_lock<std::mutex>& lock, int band) {
    int end = std::max(band + 1, std::min(band + kSlots, ahead_bands));
    for (int b = band; b < end; ++b) {
        BandSlot& slot = slots[b % kSlots];
        if (slot.band != b) assign(lock, slot, b);
    }
}

// The slot of `band`, drawn (Ready) or given up (Failed). A band that no
// worker has taken yet is drawn on the calling thread.
BandSlot& RenderTargetImpl::wait_band(std::unique_lock<std::mutex>& lock, int band) {
    queue_from(lock, band);
    BandSlot& slot = slots[band % kSlots];
    for (;;) {
        if (slot.state == SlotState::Ready || slot.state == SlotState::Failed) return slot;
        if (slot.state == SlotState::Queued) {
            slot.state = SlotState::Drawing;
            draw(lock, engine->base(), slot);
        } else {
            changed.wait(lock);
        }
    }
}

RenderTarget::RenderTarget() : impl_(std::make_unique<RenderTargetImpl>()) {
    RenderTargetImpl& t = *impl_;
    t.engine = FitzEngine::get();
    if (!t.engine) return;
    // Room first, so that a started worker is always recorded.
    t.workers.reserve(kWorkers);
    t.worker_contexts.reserve(kWorkers);
    for (int i = 0; i < kWorkers; ++i) {
        fz_context* ctx = t.engine->clone();
        if (!ctx) break;
        try {
            t.workers.emplace_back([&t, ctx] { t.work(ctx); });
        } catch (const std::system_error&) {
            fz_drop_context(ctx);
            break;
        }
        t.worker_contexts.push_back(ctx);
    }
}

RenderTarget::~RenderTarget() {
    RenderTargetImpl& t = *impl_;
    {
        std::unique_lock<std::mutex> lock(t.mutex);
        t.stopping = true;
        t.stop_drawing(lock);
        t.changed.notify_all();
    }
    for (std::thread& worker : t.workers) worker.join();
    for (fz_context* ctx : t.worker_contexts) fz_drop_context(ctx);
    if (t.list) fz_drop_display_list(t.engine->base(), t.list);
}

bool RenderTarget::render(XpsDocument& doc, int page, int raster_width, int raster_height) {
    RenderTargetImpl& t = *impl_;
    std::unique_lock<std::mutex> lock(t.mutex);
    t.stop_drawing(lock);
    t.failure.clear();
    if (!t.engine) {
        t.failure = "MuPDF could not be started";
        return false;
    }
    fz_context* ctx = t.engine->base();
    if (t.list) fz_drop_display_list(ctx, t.list);
    t.list = nullptr;
    XpsDocumentImpl& d = *doc.impl();
    if (page < 0 || page >= d.pages) {
        t.failure = "no such page";
        return false;
    }

    fz_rect bounds = fz_empty_rect;
    char why[256] = "";
    const uint64_t refusals = t.engine->refusals();
    t.list = record_page(ctx, d.doc, page, &bounds, why, sizeof why);
    if (!t.list) {
        t.failure = failure_reason(*t.engine, refusals, why);
        return false;
    }
    t.ctm = page_placement(bounds, raster_width, raster_height);
    int rows = std::clamp(raster_height, 0, kTargetHeight);
    t.ahead_bands = (rows + kBandRows - 1) / kBandRows;
    if (t.ahead_bands > 0) t.queue_from(lock, 0);
    return true;
}

const std::string& RenderTarget::failure() const { return impl_->failure; }

bool RenderTarget::copy_pixels(int x, int y, int w, int h, uint8_t* buffer, size_t stride,
                               size_t buffer_size) {
    if (x < 0 || y < 0 || w < 0 || h < 0) return false;
    if (w == 0 || h == 0) return true;
    size_t row_bytes = static_cast<size_t>(w) * 4;
    size_t need = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(h - 1), stride, &need) ||
        __builtin_add_overflow(need, row_bytes, &need) || !buffer || need > buffer_size) {
        return false;
    }

    RenderTargetImpl& t = *impl_;
    std::unique_lock<std::mutex> lock(t.mutex);
    // Columns of the rectangle inside the target: x .. right.
    int right = static_cast<int>(std::min<int64_t>(int64_t{x} + w, kTargetWidth));
    bool drawn_page = t.list && x < kTargetWidth;
    size_t inside_bytes = drawn_page ? static_cast<size_t>(right - x) * 4 : 0;

    bool copied = true;
    int64_t end = int64_t{y} + h;
    for (int64_t row = y; row < end;) {
        uint8_t* out = buffer + static_cast<size_t>(row - y) * stride;
        if (!drawn_page || row >= kTargetHeight) {
            for (; row < end; ++row, out += stride) std::memset(out, 0, row_bytes);
            break;
        }
        int band = static_cast<int>(row / kBandRows);
        int64_t stop = std::min<int64_t>(end, band_bottom(band));
        BandSlot& slot = t.wait_band(lock, band);
        bool ready = slot.state == SlotState::Ready;
        if (!ready && copied) t.failure = slot.failure;
        copied = copied && ready;
        lock.unlock();  // only this thread reassigns slots
        for (; row < stop; ++row, out += stride) {
            size_t inside = ready ? inside_bytes : 0;
            if (inside) {
                size_t offset = (static_cast<size_t>(row - band_top(band)) * kTargetWidth + x) * 4;
                std::memcpy(out, slot.pixels.get() + offset, inside);
            }
            std::memset(out + inside, 0, row_bytes - inside);
        }
        lock.lock();
        // A band copied down to its last row is taken to be done with: its
        // slot goes to the band kSlots ahead.
        if (stop == band_bottom(band) && band + kSlots < t.ahead_bands) {
            t.assign(lock, slot, band + kSlots);
        }
    }
    return copied;
}

}  // namespace dravlin::platform

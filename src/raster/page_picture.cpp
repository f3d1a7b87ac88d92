// Pages of XPS documents recorded as MuPDF display lists and drawn band by
// band. A page's display list is built once, on the document's thread,
// together with where its rows may have ink; any thread then draws its
// 512-row bands, each into a buffer of the target's full width (MuPDF's
// pixels along some edges depend on where a band starts and how wide it
// is, so every band is drawn as the same band of the same target).
// Painting touches only the rows' ink spans: the rest of a band is never
// cleared, drawn or read.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "raster/band_images.h"
#include "raster/fitz_engine.h"
#include "raster/ink_device.h"
#include "raster/memory_ceiling.h"
#include "raster/cookie_deadline.h"
#include "raster/page_time.h"
#include "raster/pdf_page_images.h"
#include "raster/recorded_images.h"
#include "raster/xps_document.h"
#include "raster/xps_document_impl.h"

namespace dravlin::raster {

namespace {

constexpr float kScale = 600.0f / 72.0f;  // MuPDF's points to 600 dpi pixels

int band_top(int band) { return band * kBandRows; }
int band_bottom(int band) { return std::min(band_top(band) + kBandRows, kTargetHeight); }

// The page's placement on the target: top-left corner on pixel (0, 0), 600
// dpi; a landscape page on a portrait raster turned a quarter turn
// counter-clockwise (its top along the sheet's left edge).
fz_matrix page_placement(fz_rect bounds, int raster_width, int raster_height) {
    fz_matrix ctm = fz_scale(kScale, kScale);
    const bool landscape_page = bounds.x1 - bounds.x0 > bounds.y1 - bounds.y0;
    if (landscape_page && raster_width < raster_height) ctm = fz_concat(ctm, fz_rotate(270));
    const fz_rect placed = fz_transform_rect(bounds, ctm);
    return fz_concat(ctm, fz_translate(-placed.x0, -placed.y0));
}

// A cell's placement on the target: the page's box moved to the origin,
// the plan's matrix into sheet points, 600 dpi.
fz_matrix cell_placement(const Placement& cell, fz_rect bounds, int raster_width, int raster_height) {
    if (cell.plain) return page_placement(bounds, raster_width, raster_height);
    const double* m = cell.matrix;
    const fz_matrix plan = {static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2]),
                            static_cast<float>(m[3]), static_cast<float>(m[4]), static_cast<float>(m[5])};
    return fz_concat(fz_concat(fz_translate(-bounds.x0, -bounds.y0), plan), fz_scale(kScale, kScale));
}

// Where a clipped cell whose page has `bounds` is cut: its clip box, or
// its whole box.
fz_rect clip_rect(const Placement& cell, fz_rect bounds) {
    if (!cell.clip_box) return bounds;
    const std::array<double, 4>& b = *cell.clip_box;
    return {bounds.x0 + static_cast<float>(b[0]), bounds.y0 + static_cast<float>(b[1]),
            bounds.x0 + static_cast<float>(b[2]), bounds.y0 + static_cast<float>(b[3])};
}

// Loads page `cell.page`, records it as a display list and marks its ink
// over `rows` rows into `spans`; null, with MuPDF's reason in `reason`, when
// it cannot. *ctm receives the page's placement. A clipped cell's list cuts
// what the page draws at its box (or its clip box). The recording and the marking stop at the
// next element once `cookie` says so (the list is then of no use).
fz_display_list* record_page(fz_context* ctx, fz_document* doc, const Placement& cell, int raster_width,
                             int raster_height, fz_matrix* ctm, InkSpan* spans, int rows, size_t* band_pixmaps,
                             fz_cookie* cookie, char* reason, size_t capacity) {
    fz_page* page = nullptr;
    fz_display_list* list = nullptr;
    fz_device* recorder = nullptr;
    fz_path* box = nullptr;
    fz_var(page);
    fz_var(list);
    fz_var(recorder);
    fz_var(box);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, cell.page);
        if (!pdf_page_images_fit(ctx, doc, cell.page))
            fz_throw(ctx, FZ_ERROR_MEMORY, "an image needs more memory than MuPDF may hold");
        const fz_rect bounds = fz_bound_page(ctx, page);
        *ctm = cell_placement(cell, bounds, raster_width, raster_height);
        // fz_new_display_list_from_page's steps, with the cookie passed on.
        list = fz_new_display_list(ctx, bounds);
        recorder = fz_new_list_device(ctx, list);
        hold_images_deflated(recorder);
        if (cell.clip) {
            const fz_rect cut = clip_rect(cell, bounds);
            box = fz_new_path(ctx);
            fz_rectto(ctx, box, cut.x0, cut.y0, cut.x1, cut.y1);
            fz_clip_path(ctx, recorder, box, 0, fz_identity, bounds);
        }
        fz_run_page(ctx, page, recorder, fz_identity, cookie);
        if (cell.clip) fz_pop_clip(ctx, recorder);
        fz_close_device(ctx, recorder);
        mark_ink(ctx, list, *ctm, kTargetWidth, spans, rows, band_pixmaps, cookie);
    }
    fz_always(ctx) {
        fz_drop_path(ctx, box);
        fz_drop_device(ctx, recorder);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        fz_drop_display_list(ctx, list);
        list = nullptr;
        fz_strlcpy(reason, fz_caught_message(ctx), capacity);
    }
    return list;
}

// Records the frames of a sheet, black strokes in sheet points, as a
// display list and marks their ink; null, with MuPDF's reason, when MuPDF
// fails. *ctm receives their placement.
fz_display_list* record_borders(fz_context* ctx, const std::vector<Border>& borders, fz_matrix* ctm, InkSpan* spans,
                                int rows, size_t* band_pixmaps, fz_cookie* cookie, char* reason, size_t capacity) {
    fz_display_list* list = nullptr;
    fz_device* recorder = nullptr;
    fz_path* path = nullptr;
    fz_stroke_state* stroke = nullptr;
    fz_var(list);
    fz_var(recorder);
    fz_var(path);
    fz_var(stroke);
    *ctm = fz_scale(kScale, kScale);
    fz_try(ctx) {
        list = fz_new_display_list(ctx, fz_infinite_rect);
        recorder = fz_new_list_device(ctx, list);
        const float black = 0;
        for (const Border& b : borders) {
            path = fz_new_path(ctx);
            fz_rectto(ctx, path, static_cast<float>(b.x0), static_cast<float>(b.y0), static_cast<float>(b.x1),
                      static_cast<float>(b.y1));
            stroke = fz_new_stroke_state(ctx);
            stroke->linewidth = static_cast<float>(b.line_width);
            fz_stroke_path(ctx, recorder, path, stroke, fz_identity, fz_device_gray(ctx), &black, 1,
                           fz_default_color_params);
            fz_drop_stroke_state(ctx, stroke);
            stroke = nullptr;
            fz_drop_path(ctx, path);
            path = nullptr;
        }
        fz_close_device(ctx, recorder);
        mark_ink(ctx, list, *ctm, kTargetWidth, spans, rows, band_pixmaps, cookie);
    }
    fz_always(ctx) {
        fz_drop_stroke_state(ctx, stroke);
        fz_drop_path(ctx, path);
        fz_drop_device(ctx, recorder);
    }
    fz_catch(ctx) {
        fz_drop_display_list(ctx, list);
        list = nullptr;
        fz_strlcpy(reason, fz_caught_message(ctx), capacity);
    }
    return list;
}

// What a sheet draws, in order: each of its pages, then its frames, each a
// display list with its placement on the target.
struct Layer {
    fz_display_list* list;
    fz_matrix ctm;
};

// Draws the band's box of each layer into `samples`, whose ink spans are
// transparent already; false, with MuPDF's reason, when MuPDF fails. MuPDF
// passes over some faults of a page and counts them in *cookie.
bool draw_box(fz_context* ctx, const std::vector<Layer>& layers, fz_irect box, bool rgb, unsigned char* samples,
              fz_cookie* cookie, char* reason, size_t capacity) {
    fz_pixmap* pixmap = nullptr;
    fz_device* device = nullptr;
    bool drawn = true;
    fz_var(pixmap);
    fz_var(device);
    fz_var(drawn);
    fz_try(ctx) {
        pixmap = fz_new_pixmap_with_bbox_and_data(ctx, rgb ? fz_device_rgb(ctx) : fz_device_bgr(ctx), box, nullptr, 1, samples);
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        draw_images_alone(device);
        // The scale goes into the run, not the device: the scissor is
        // compared with the objects after this matrix.
        for (const Layer& layer : layers) fz_run_display_list(ctx, layer.list, device, layer.ctm, fz_rect_from_irect(box), cookie);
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
    return drawn;
}

}  // namespace

// Drops the layers' lists with `ctx`.
void drop_layers(fz_context* ctx, std::vector<Layer>* layers) {
    for (const Layer& layer : *layers) fz_drop_display_list(ctx, layer.list);
    layers->clear();
}

struct PagePictureImpl {
    std::shared_ptr<FitzEngine> engine;
    std::vector<Layer> layers;
    std::vector<InkSpan> ink;           // for the raster's rows on the target
    std::vector<size_t> band_pixmaps;   // for each band, what MuPDF's own pixmaps on it may take
    mutable PageImages images;          // its images as its bands draw them
    int time_limit = kDefaultPageTimeLimit;  // seconds
    // What the page took in MuPDF so far: its recording and the bands drawn,
    // added up as each ends.
    mutable std::atomic<Clock::rep> spent{0};

    // The time the page may still take.
    Clock::duration left() const {
        return std::chrono::seconds(time_limit) - Clock::duration(spent.load(std::memory_order_relaxed));
    }
    void add_spent(Clock::duration d) const { spent.fetch_add(d.count(), std::memory_order_relaxed); }

    ~PagePictureImpl() {
        if (engine) images.clear(engine->base());
        if (engine) drop_layers(engine->base(), &layers);
    }
};

PagePicture::PagePicture(std::unique_ptr<PagePictureImpl> impl) : impl_(std::move(impl)) {}
PagePicture::~PagePicture() = default;

// The reading of one page into its display list, with its ink spans, on a
// thread of its own with a context of its own: some markup MuPDF reads
// without ever looking at the run's cookie (path data its parser does not
// get past), so the page's time bounds the wait for the reading too. The
// thread and the one waiting share this record; a thread left held keeps
// it, and its context, for as long as it runs.
struct Recording {
    std::shared_ptr<FitzEngine> engine;
    fz_document* doc = nullptr;
    SheetPlan sheet;
    int raster_width = 0;
    int raster_height = 0;
    Clock::time_point deadline;
    // The results, the waiter's once `done`.
    std::vector<Layer> layers;
    std::vector<InkSpan> ink;
    std::vector<size_t> band_pixmaps;
    bool failed = false;
    bool over_time = false;
    char why[256] = "";

    std::mutex guard;
    std::condition_variable finished;
    bool done = false;

    ~Recording() { drop_layers(engine->base(), &layers); }

    // Starts the reading; null when no thread or context could be had.
    static std::shared_ptr<Recording> start(const std::shared_ptr<FitzEngine>& engine, fz_document* doc,
                                            const SheetPlan& sheet, int raster_width, int raster_height,
                                            Clock::time_point deadline) {
        auto r = std::make_shared<Recording>();
        r->engine = engine;
        r->doc = doc;
        r->sheet = sheet;
        r->raster_width = raster_width;
        r->raster_height = raster_height;
        r->deadline = deadline;
        r->ink.resize(static_cast<size_t>(std::clamp(raster_height, 0, kTargetHeight)));
        r->band_pixmaps.assign(kTargetBands, 0);
        r->layers.reserve(sheet.cells.size() + 1);
        fz_context* ctx = engine->clone();
        if (ctx == nullptr) return nullptr;
        try {
            std::thread([r, ctx] { r->run(ctx); }).detach();
        } catch (const std::system_error&) {
            fz_drop_context(ctx);
            return nullptr;
        }
        return r;
    }

    // Records the sheet's pages, then its frames, as its layers; the first
    // that fails ends the recording.
    void record(fz_context* ctx, fz_cookie* cookie, std::vector<Layer>* made) {
        const int rows = static_cast<int>(ink.size());
        for (const Placement& cell : sheet.cells) {
            Layer layer{};
            layer.list = record_page(ctx, doc, cell, raster_width, raster_height, &layer.ctm, ink.data(), rows,
                                     band_pixmaps.data(), cookie, why, sizeof why);
            if (!layer.list) return;
            made->push_back(layer);
        }
        if (sheet.borders.empty()) return;
        Layer frames{};
        frames.list = record_borders(ctx, sheet.borders, &frames.ctm, ink.data(), rows, band_pixmaps.data(), cookie,
                                     why, sizeof why);
        if (frames.list) made->push_back(frames);
    }

    void run(fz_context* ctx) {
        fz_cookie cookie{};
        bool passed = false;
        std::vector<Layer> made;
        // An error outside MuPDF (no memory for the layers or the alarm)
        // fails the reading and never leaves the thread; a refusal of the
        // memory ceiling makes it the budget's (failure_reason).
        try {
            made.reserve(sheet.cells.size() + 1);
            const CookieDeadline alarm(&cookie, deadline);
            record(ctx, &cookie, &made);
            passed = alarm.passed();
        } catch (const std::exception&) {
            fz_strlcpy(why, kNoMemoryLeftText, sizeof why);
        }
        const bool whole = made.size() == sheet.cells.size() + (sheet.borders.empty() ? 0 : 1);
        fz_drop_context(ctx);
        std::lock_guard<std::mutex> hold(guard);
        layers = std::move(made);
        failed = !whole;
        over_time = passed;
        done = true;
        finished.notify_all();
    }

    // Whether the reading ended by `until`.
    bool wait(Clock::time_point until) {
        std::unique_lock<std::mutex> hold(guard);
        return finished.wait_until(hold, until, [this] { return done; });
    }
};

std::shared_ptr<const PagePicture> PagePicture::record(XpsDocument& doc, int page, int raster_width,
                                                       int raster_height, std::string* failure, int time_limit) {
    SheetPlan sheet;
    Placement cell;
    cell.page = page;
    cell.plain = true;
    sheet.cells.push_back(cell);
    return record_sheet(doc, sheet, raster_width, raster_height, failure, time_limit);
}

std::shared_ptr<const PagePicture> PagePicture::record_sheet(XpsDocument& doc, const SheetPlan& sheet,
                                                             int raster_width, int raster_height,
                                                             std::string* failure, int time_limit) {
    XpsDocumentImpl& d = *doc.impl();
    for (const Placement& cell : sheet.cells) {
        if (cell.page < 0 || cell.page >= d.pages) {
            *failure = "no such page";
            return nullptr;
        }
    }
    auto impl = std::make_unique<PagePictureImpl>();
    impl->engine = d.engine;
    impl->time_limit = time_limit;
    const uint64_t refusals = d.engine->refusals();
    const Clock::time_point start = Clock::now();
    const std::shared_ptr<Recording> recording =
        Recording::start(d.engine, d.doc, sheet, raster_width, raster_height, start + impl->left());
    if (!recording) {
        // Its context is MuPDF's memory, which the budget may refuse.
        *failure = failure_reason(*d.engine, refusals, "cannot start a thread to read the page");
        return nullptr;
    }
    if (!recording->wait(start + impl->left() + kHeldPastTime)) {
        // Held inside MuPDF: the recording's thread, its context and the
        // document are left as they are.
        d.held = true;
        *failure = over_time_text(time_limit);
        return nullptr;
    }
    impl->add_spent(Clock::now() - start);
    impl->layers = std::move(recording->layers);
    impl->ink = std::move(recording->ink);
    impl->band_pixmaps = std::move(recording->band_pixmaps);
    // MuPDF reads a page's markup whole before it can be stopped: a page
    // whose reading alone took its time is stopped here.
    if (recording->over_time || (!recording->failed && impl->left() <= Clock::duration::zero())) {
        *failure = over_time_text(time_limit);
        return nullptr;
    }
    if (recording->failed) {
        *failure = failure_reason(*d.engine, refusals, recording->why);
        return nullptr;
    }
    return std::shared_ptr<const PagePicture>(new PagePicture(std::move(impl)));
}

std::shared_ptr<const PagePicture> PagePicture::blank() {
    return std::shared_ptr<const PagePicture>(new PagePicture(std::make_unique<PagePictureImpl>()));
}

bool PagePicture::band_inked(int band) const {
    if (band < 0 || band >= kTargetBands) return false;
    for (int row = band_top(band); row < band_bottom(band); ++row) {
        if (!ink(row).empty()) return true;
    }
    return false;
}

size_t PagePicture::band_pixmap_bytes(int band) const {
    if (band < 0 || static_cast<size_t>(band) >= impl_->band_pixmaps.size()) return 0;
    return impl_->band_pixmaps[static_cast<size_t>(band)];
}

InkSpan PagePicture::ink(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= impl_->ink.size()) return {};
    return impl_->ink[static_cast<size_t>(row)];
}

Clock::duration PagePicture::time_left() const { return impl_->left(); }

std::string PagePicture::over_time_failure() const { return over_time_text(impl_->time_limit); }

struct BandPainterImpl {
    std::shared_ptr<FitzEngine> engine = FitzEngine::get();
    fz_context* ctx = engine ? engine->clone() : nullptr;
    size_t last_draw_memory = 0;

    ~BandPainterImpl() {
        if (ctx) fz_drop_context(ctx);
    }
};

BandPainter::BandPainter() : impl_(std::make_unique<BandPainterImpl>()) {}
BandPainter::~BandPainter() = default;

bool BandPainter::draw(const PagePicture& page, int band, uint8_t* pixels, std::string* failure, bool rgb) {
    if (!impl_->ctx) {
        *failure = "MuPDF could not be started";
        return false;
    }
    impl_->last_draw_memory = 0;
    // Nothing of the page reaches the band: it stays transparent.
    if (!page.band_inked(band)) return true;
    const int top = band_top(band);
    const int bottom = band_bottom(band);
    for (int row = top; row < bottom; ++row) {
        const InkSpan span = page.ink(row);
        if (span.empty()) continue;
        std::memset(pixels + static_cast<size_t>(row - top) * kBandStride + static_cast<size_t>(span.first) * 4, 0,
                    static_cast<size_t>(span.end - span.first) * 4);
    }
    const PagePictureImpl& p = *page.impl();
    fz_cookie cookie{};
    const uint64_t refusals = impl_->engine->refusals();
    char why[256] = "";
    FitzEngine::start_watch();
    const Clock::time_point start = Clock::now();
    bool drawn = false;
    bool over_time = false;
    {
        const CookieDeadline deadline(&cookie, start + p.left());
        const BandImages images(&p.images);
        drawn = draw_box(impl_->ctx, p.layers, {0, top, kTargetWidth, bottom}, rgb, pixels, &cookie, why, sizeof why);
        over_time = deadline.passed();
    }
    p.add_spent(Clock::now() - start);
    // What the band left in the store (an image decoded for it) is the
    // store's from now on, not what the next band takes.
    impl_->last_draw_memory = FitzEngine::watched_peak() - std::min(FitzEngine::watched_left(), FitzEngine::watched_peak());
    FitzEngine::stop_watch();
    if (over_time) {
        *failure = page.over_time_failure();
        return false;
    }
    // MuPDF draws what it can of a page and counts what failed: a part left
    // out for want of memory fails the band; other faults stay MuPDF's to
    // pass over.
    const bool over_budget = impl_->engine->refusals() != refusals;
    if (drawn && cookie.errors > 0 && over_budget) drawn = false;
    if (!drawn) *failure = over_budget ? FitzEngine::over_budget_text() : why;
    return drawn;
}

size_t BandPainter::last_draw_memory() const { return impl_->last_draw_memory; }

size_t BandPainter::memory_in_use() const { return impl_->engine ? impl_->engine->in_use() : 0; }

}  // namespace dravlin::raster

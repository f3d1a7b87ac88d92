// Pages of XPS documents recorded as MuPDF display lists and drawn band by
// band. A page's display list is built once, on the document's thread,
// together with where its rows may have ink; any thread then draws its
// 512-row bands, each into a buffer of the target's full width (MuPDF's
// pixels along some edges depend on where a band starts and how wide it
// is, so every band is drawn as the same band of the same target).
// Painting touches only the rows' ink spans: the rest of a band is never
// cleared, drawn or read.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "raster/fitz_engine.h"
#include "raster/ink_device.h"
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

// Loads the page, records it as a display list and marks its ink over
// `rows` rows into `spans`; null, with MuPDF's reason in `reason`, when it
// cannot. *ctm receives the page's placement.
fz_display_list* record_page(fz_context* ctx, fz_document* doc, int page_number, int raster_width,
                             int raster_height, fz_matrix* ctm, InkSpan* spans, int rows, size_t* band_pixmaps,
                             char* reason, size_t capacity) {
    fz_page* page = nullptr;
    fz_display_list* list = nullptr;
    fz_var(page);
    fz_var(list);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, page_number);
        *ctm = page_placement(fz_bound_page(ctx, page), raster_width, raster_height);
        list = fz_new_display_list_from_page(ctx, page);
        mark_ink(ctx, list, *ctm, kTargetWidth, spans, rows, band_pixmaps);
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

// Draws the band's box of `list` into `samples`, whose ink spans are
// transparent already; false, with MuPDF's reason, when MuPDF fails. MuPDF
// passes over some faults of a page and counts them in *cookie.
bool draw_box(fz_context* ctx, fz_display_list* list, fz_matrix ctm, fz_irect box, bool rgb, unsigned char* samples,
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
    return drawn;
}

}  // namespace

struct PagePictureImpl {
    std::shared_ptr<FitzEngine> engine;
    fz_display_list* list = nullptr;
    fz_matrix ctm = fz_identity;
    std::vector<InkSpan> ink;           // for the raster's rows on the target
    std::vector<size_t> band_pixmaps;   // for each band, what MuPDF's own pixmaps on it may take

    ~PagePictureImpl() {
        if (list) fz_drop_display_list(engine->base(), list);
    }
};

PagePicture::PagePicture(std::unique_ptr<PagePictureImpl> impl) : impl_(std::move(impl)) {}
PagePicture::~PagePicture() = default;

std::shared_ptr<const PagePicture> PagePicture::record(XpsDocument& doc, int page, int raster_width,
                                                       int raster_height, std::string* failure) {
    XpsDocumentImpl& d = *doc.impl();
    if (page < 0 || page >= d.pages) {
        *failure = "no such page";
        return nullptr;
    }
    auto impl = std::make_unique<PagePictureImpl>();
    impl->engine = d.engine;
    impl->ink.resize(static_cast<size_t>(std::clamp(raster_height, 0, kTargetHeight)));
    char why[256] = "";
    impl->band_pixmaps.assign(kTargetBands, 0);
    const uint64_t refusals = d.engine->refusals();
    impl->list = record_page(d.engine->base(), d.doc, page, raster_width, raster_height, &impl->ctm, impl->ink.data(),
                             static_cast<int>(impl->ink.size()), impl->band_pixmaps.data(), why, sizeof why);
    if (!impl->list) {
        *failure = failure_reason(*d.engine, refusals, why);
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
    bool drawn = draw_box(impl_->ctx, p.list, p.ctm, {0, top, kTargetWidth, bottom}, rgb, pixels, &cookie, why, sizeof why);
    // What the band left in the store (an image decoded for it) is the
    // store's from now on, not what the next band takes.
    impl_->last_draw_memory = FitzEngine::watched_peak() - std::min(FitzEngine::watched_left(), FitzEngine::watched_peak());
    FitzEngine::stop_watch();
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

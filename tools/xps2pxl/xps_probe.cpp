#include "xps_probe.h"

#include <cmath>

#include "platform/fitz_engine.h"

namespace dravlin::xps2pxl {

namespace {

// Points (1/72 in) to tenths of a millimetre.
int32_t tenths_of_mm(float points) {
    return static_cast<int32_t>(std::lround(points * 254.0 / 72.0));
}

// Opens `path` with MuPDF's XPS handler (as dravlin does) and counts its
// pages; null with `error` set when it cannot. No C++ object lives in the
// fz_try block.
fz_document* open_xps(fz_context* ctx, const char* path, int* pages, char* error, size_t capacity) {
    fz_document* doc = nullptr;
    fz_var(doc);
    fz_try(ctx) {
        const fz_document_handler* xps = fz_recognize_document(ctx, ".xps");
        if (!xps || !xps->open) fz_throw(ctx, FZ_ERROR_GENERIC, "no XPS handler");
        doc = xps->open(ctx, path);
        *pages = fz_count_pages(ctx, doc);
    }
    fz_catch(ctx) {
        fz_drop_document(ctx, doc);
        doc = nullptr;
        fz_strlcpy(error, fz_caught_message(ctx), capacity);
    }
    return doc;
}

// The page's size in points; false, with `error` set, when MuPDF cannot
// load it.
bool page_bounds(fz_context* ctx, fz_document* doc, int number, fz_rect* bounds, char* error,
                 size_t capacity) {
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, number);
        *bounds = fz_bound_page(ctx, page);
    }
    fz_always(ctx) {
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        fz_strlcpy(error, fz_caught_message(ctx), capacity);
        return false;
    }
    return true;
}

}  // namespace

XpsProbe probe_xps(const std::string& path) {
    XpsProbe probe;
    const auto engine = platform::FitzEngine::get();
    if (!engine) {
        probe.error = "MuPDF could not be started";
        return probe;
    }
    fz_context* ctx = engine->base();
    char error[256] = "";
    int pages = 0;
    fz_document* doc = open_xps(ctx, path.c_str(), &pages, error, sizeof error);
    if (!doc) {
        probe.error = error;
        return probe;
    }
    probe.opened = true;
    for (int i = 0; i < pages; ++i) {
        fz_rect bounds{};
        if (!page_bounds(ctx, doc, i, &bounds, error, sizeof error)) {
            probe.bad_page = i + 1;
            probe.error = error;
            break;
        }
        probe.pages.push_back({tenths_of_mm(bounds.x1 - bounds.x0), tenths_of_mm(bounds.y1 - bounds.y0)});
    }
    fz_drop_document(ctx, doc);
    return probe;
}

}  // namespace dravlin::xps2pxl

#include "support/reference_render.h"

#include <algorithm>

extern "C" {
#include <mupdf/fitz.h>
}

namespace dravlin::test {

namespace {

constexpr int kTargetWidth = 5216;
constexpr int kTargetHeight = 8400;
constexpr int kBandRows = 512;
// A store that holds nothing once it is let go: MuPDF then decodes every
// image anew for each draw of it, and no draw takes a tile another left.
constexpr size_t kStoreOfNothing = 1;

void ignore_message(void*, const char*) {}

// Draws every band of the page that holds rows of the W x H raster and
// writes its grey pixels into `grey`. False on any MuPDF error.
bool draw_grey(fz_context* ctx, const char* path, int page_number, int W, int H, bool rotate,
               uint8_t* grey) {
    fz_document* doc = nullptr;
    fz_page* page = nullptr;
    fz_display_list* list = nullptr;
    fz_pixmap* band = nullptr;
    fz_device* dev = nullptr;
    bool drawn = true;
    fz_var(doc);
    fz_var(page);
    fz_var(list);
    fz_var(band);
    fz_var(dev);
    fz_try(ctx) {
        doc = fz_open_document(ctx, path);
        page = fz_load_page(ctx, doc, page_number);
        fz_rect bounds = fz_bound_page(ctx, page);
        list = fz_new_display_list_from_page(ctx, page);

        fz_matrix ctm = fz_scale(600.0f / 72.0f, 600.0f / 72.0f);
        if (rotate && bounds.x1 - bounds.x0 > bounds.y1 - bounds.y0 && W < H) {
            ctm = fz_concat(ctm, fz_rotate(270));
        }
        fz_rect placed = fz_transform_rect(bounds, ctm);
        ctm = fz_concat(ctm, fz_translate(-placed.x0, -placed.y0));

        int rows = std::min(H, kTargetHeight);
        int cols = std::min(W, kTargetWidth);
        for (int top = 0; top < rows; top += kBandRows) {
            fz_irect box = {0, top, kTargetWidth, std::min(top + kBandRows, kTargetHeight)};
            band = fz_new_pixmap_with_bbox(ctx, fz_device_bgr(ctx), box, nullptr, 1);
            fz_clear_pixmap(ctx, band);
            dev = fz_new_draw_device(ctx, fz_identity, band);
            fz_run_display_list(ctx, list, dev, ctm, fz_rect_from_irect(box), nullptr);
            fz_close_device(ctx, dev);
            fz_drop_device(ctx, dev);
            dev = nullptr;
            const unsigned char* samples = fz_pixmap_samples(ctx, band);
            int stride = fz_pixmap_stride(ctx, band);
            for (int y = top; y < std::min(box.y1, rows); ++y) {
                const unsigned char* src = samples + static_cast<size_t>(y - top) * stride;
                for (int x = 0; x < cols; ++x) grey[static_cast<size_t>(y) * W + x] = grey_of_bgra(src + x * 4);
            }
            fz_drop_pixmap(ctx, band);
            band = nullptr;
        }
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, band);
        fz_drop_display_list(ctx, list);
        fz_drop_page(ctx, page);
        fz_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        drawn = false;
    }
    return drawn;
}

}  // namespace

uint8_t grey_of_bgra(const uint8_t* pixel) {
    int a = pixel[3];
    int b = (pixel[0] * a + (255 - a) * 255) / 255;
    int g = (pixel[1] * a + (255 - a) * 255) / 255;
    int r = (pixel[2] * a + (255 - a) * 255) / 255;
    return static_cast<uint8_t>((b * 117 + g * 601 + r * 306) >> 10);
}

std::vector<uint8_t> reference_grey_page(const std::string& xps_path, int page, int W, int H,
                                         bool rotate_landscape_rule) {
    if (W <= 0 || H <= 0) return {};
    std::vector<uint8_t> grey(static_cast<size_t>(W) * H, 255);
    fz_context* ctx = fz_new_context(nullptr, nullptr, kStoreOfNothing);
    if (!ctx) return {};
    fz_set_warning_callback(ctx, ignore_message, nullptr);
    fz_set_error_callback(ctx, ignore_message, nullptr);
    bool drawn = true;
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
    }
    fz_catch(ctx) {
        drawn = false;
    }
    drawn = drawn && draw_grey(ctx, xps_path.c_str(), page, W, H, rotate_landscape_rule, grey.data());
    fz_drop_context(ctx);
    if (!drawn) grey.clear();
    return grey;
}

}  // namespace dravlin::test

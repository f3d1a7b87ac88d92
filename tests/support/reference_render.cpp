/*
 * Renders document pages with MuPDF into an 8-bit grey raster at 600 dpi, as a reference to
 * compare against. reference_grey_page() wraps one page into a one-cell sheet for
 * reference_grey_sheet(), which makes a white raster and a MuPDF context and calls draw_grey().
 * That records each cell's page as a display list, replays the lists band by band into a BGRA
 * pixmap, and turns the pixels into grey with grey_of_bgra(). Any failure gives an empty vector,
 * never a partly drawn raster.
 */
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

void ignore_message(void*, const char*) {}

// One page of a sheet: its display list, its placement on the target, and
// its box (or its clip box) when it is cut there.
struct Drawn {
    fz_display_list* list = nullptr;
    fz_matrix ctm = fz_identity;
    fz_rect box = fz_infinite_rect;
    bool clip = false;
};

// The placement of a cell whose page has `bounds`, as the program places
// it: plain as reference_grey_page's rule places a page, else its matrix
// from the page's box into sheet points, then 600 dpi.
fz_matrix placement(const Placement& cell, fz_rect bounds, int W, int H) {
    // Page units are 1/72 inch, so one unit becomes 600/72, about 8.33 pixels. fz_concat applies
    // its first matrix first, which fixes the order of the steps below.
    fz_matrix ctm = fz_scale(600.0f / 72.0f, 600.0f / 72.0f);
    if (!cell.plain) {
        const double* m = cell.matrix;
        const fz_matrix plan = {static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2]),
                                static_cast<float>(m[3]), static_cast<float>(m[4]), static_cast<float>(m[5])};
        // The page's box is moved to the origin first, since the cell's matrix counts from the
        // box's corner and a box need not start at 0,0.
        return fz_concat(fz_concat(fz_translate(-bounds.x0, -bounds.y0), plan), ctm);
    }
    // Only a page wider than high on a raster higher than wide is turned. A 792 x 612 page scales
    // to 6600 x 5100 and becomes 5100 wide and 6600 high.
    if (bounds.x1 - bounds.x0 > bounds.y1 - bounds.y0 && W < H) ctm = fz_concat(ctm, fz_rotate(270));
    const fz_rect placed = fz_transform_rect(bounds, ctm);
    // The turn leaves the page at negative coordinates, so its placed box is moved back to start
    // at 0,0.
    return fz_concat(ctm, fz_translate(-placed.x0, -placed.y0));
}

// Draws every band of the sheet that holds rows of the W x H raster, each
// page's list in turn (cut at its box by a clip of the draw device where
// asked), then its frames stroked in black, and writes its grey pixels into
// `grey`. False on any MuPDF error.
bool draw_grey(fz_context* ctx, const char* path, const SheetPlan& sheet, int W, int H, uint8_t* grey) {
    const std::vector<Placement>& cells = sheet.cells;
    fz_document* doc = nullptr;
    fz_page* page = nullptr;
    fz_pixmap* band = nullptr;
    fz_device* dev = nullptr;
    fz_path* box = nullptr;
    std::vector<Drawn> drawn(cells.size());
    bool ok = true;
    // MuPDF reports errors by a long jump out of fz_try. fz_var keeps the values these locals were
    // given inside the block valid for the clean-up in fz_always.
    fz_var(doc);
    fz_var(page);
    fz_var(band);
    fz_var(dev);
    fz_var(box);
    fz_try(ctx) {
        doc = fz_open_document(ctx, path);
        for (size_t i = 0; i < cells.size(); ++i) {
            page = fz_load_page(ctx, doc, cells[i].page);
            drawn[i].box = fz_bound_page(ctx, page);
            // The placement uses the page's whole box, before a clip box replaces it below;
            // otherwise cutting a page would also shift it.
            drawn[i].ctm = placement(cells[i], drawn[i].box, W, H);
            drawn[i].clip = cells[i].clip;
            if (const auto& cut = cells[i].clip_box) {
                const fz_rect b = drawn[i].box;
                // The clip box counts from the corner of the page's box, so that corner is added
                // to get page coordinates.
                drawn[i].box = {b.x0 + static_cast<float>((*cut)[0]), b.y0 + static_cast<float>((*cut)[1]),
                                b.x0 + static_cast<float>((*cut)[2]), b.y0 + static_cast<float>((*cut)[3])};
            }
            drawn[i].list = fz_new_display_list_from_page(ctx, page);
            fz_drop_page(ctx, page);
            // Handles are set back to null as soon as they are dropped, so that fz_always does not
            // drop them a second time after a later error.
            page = nullptr;
        }
        // Rows and columns outside the target are not drawn and keep the white they were filled
        // with.
        int rows = std::min(H, kTargetHeight);
        int cols = std::min(W, kTargetWidth);
        for (int top = 0; top < rows; top += kBandRows) {
            // The band is always the target's full width and may reach below the raster; only
            // `rows` and `cols` limit what is copied. For H = 7016 the last band starts at row
            // 6656 and ends at 7168, and its rows from 7016 on are left out.
            fz_irect area = {0, top, kTargetWidth, std::min(top + kBandRows, kTargetHeight)};
            band = fz_new_pixmap_with_bbox(ctx, fz_device_bgr(ctx), area, nullptr, 1);
            // Clearing makes the band fully transparent; grey_of_bgra() turns what stays unpainted
            // into white.
            fz_clear_pixmap(ctx, band);
            dev = fz_new_draw_device(ctx, fz_identity, band);
            for (const Drawn& d : drawn) {
                if (d.clip) {
                    box = fz_new_path(ctx);
                    fz_rectto(ctx, box, d.box.x0, d.box.y0, d.box.x1, d.box.y1);
                    // The clip goes through the same matrix as the page, so it turns and scales
                    // with it. It must be popped after the list has run, or it would also cut the
                    // following cells and the frames.
                    fz_clip_path(ctx, dev, box, 0, d.ctm, fz_rect_from_irect(area));
                    fz_drop_path(ctx, box);
                    box = nullptr;
                }
                fz_run_display_list(ctx, d.list, dev, d.ctm, fz_rect_from_irect(area), nullptr);
                if (d.clip) fz_pop_clip(ctx, dev);
            }
            for (const Border& b : sheet.borders) {
                box = fz_new_path(ctx);
                fz_rectto(ctx, box, static_cast<float>(b.x0), static_cast<float>(b.y0), static_cast<float>(b.x1),
                          static_cast<float>(b.y1));
                fz_stroke_state stroke = fz_default_stroke_state;
                stroke.linewidth = static_cast<float>(b.line_width);
                const float black = 0;
                // Frame corners and line width are in sheet points and scaled here, so a line
                // width of 1 gives about 8.33 pixels. Frames come after all the pages and so lie
                // on top of them.
                fz_stroke_path(ctx, dev, box, &stroke, fz_scale(600.0f / 72.0f, 600.0f / 72.0f), fz_device_gray(ctx),
                               &black, 1, fz_default_color_params);
                fz_drop_path(ctx, box);
                box = nullptr;
            }
            // The device is closed to finish its drawing before the samples are read.
            fz_close_device(ctx, dev);
            fz_drop_device(ctx, dev);
            dev = nullptr;
            const unsigned char* samples = fz_pixmap_samples(ctx, band);
            int stride = fz_pixmap_stride(ctx, band);
            for (int y = top; y < std::min(area.y1, rows); ++y) {
                // The pixmap's first row is sheet row `top`, and its rows are `stride` bytes
                // apart, while the grey raster has W bytes per row without padding.
                const unsigned char* src = samples + static_cast<size_t>(y - top) * stride;
                for (int x = 0; x < cols; ++x) grey[static_cast<size_t>(y) * W + x] = grey_of_bgra(src + x * 4);
            }
            fz_drop_pixmap(ctx, band);
            band = nullptr;
        }
    }
    fz_always(ctx) {
        fz_drop_path(ctx, box);
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, band);
        for (const Drawn& d : drawn) fz_drop_display_list(ctx, d.list);
        fz_drop_page(ctx, page);
        fz_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        ok = false;
    }
    return ok;
}

}  // namespace

// Each colour is first laid over white by its alpha, then weighted. The weights add up to 1024, so
// the shift by 10 keeps the result in 0 to 255: alpha 0 gives 255, opaque black 0 and opaque pure
// red 76.
uint8_t grey_of_bgra(const uint8_t* pixel) {
    int a = pixel[3];
    int b = (pixel[0] * a + (255 - a) * 255) / 255;
    int g = (pixel[1] * a + (255 - a) * 255) / 255;
    int r = (pixel[2] * a + (255 - a) * 255) / 255;
    return static_cast<uint8_t>((b * 117 + g * 601 + r * 306) >> 10);
}

std::vector<uint8_t> reference_grey_sheet(const std::string& path, const SheetPlan& sheet, int W, int H) {
    if (W <= 0 || H <= 0) return {};
    std::vector<uint8_t> grey(static_cast<size_t>(W) * H, 255);
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) return {};
    fz_set_warning_callback(ctx, ignore_message, nullptr);
    fz_set_error_callback(ctx, ignore_message, nullptr);
    bool drawn = true;
    // Registering the handlers can raise a MuPDF error, which needs a surrounding fz_try;
    // draw_grey() has its own and reports by its result.
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
    }
    fz_catch(ctx) {
        drawn = false;
    }
    drawn = drawn && draw_grey(ctx, path.c_str(), sheet, W, H, grey.data());
    fz_drop_context(ctx);
    if (!drawn) grey.clear();
    return grey;
}

std::vector<uint8_t> reference_grey_page(const std::string& xps_path, int page, int W, int H,
                                         bool rotate_landscape_rule) {
    Placement cell;
    cell.page = page;
    cell.plain = true;
    // Without the rule, a plain placement with the page upright.
    if (!rotate_landscape_rule) {
        // The matrix branch of placement() never turns a page, and the identity matrix leaves only
        // the move to the origin and the scaling. A landscape page then stays landscape, and what
        // passes the raster's edge is not copied.
        cell.plain = false;
        const double upright[6] = {1, 0, 0, 1, 0, 0};
        std::copy(upright, upright + 6, cell.matrix);
    }
    SheetPlan sheet;
    sheet.cells.push_back(cell);
    return reference_grey_sheet(xps_path, sheet, W, H);
}

}  // namespace dravlin::test

/*
 * Replays a MuPDF display list into a device that draws nothing and only notes, for each pixel
 * row, the range of columns that objects may touch. The callbacks turn each object into its bounds
 * in device space, and mark merges these into the caller's spans. Masks, groups and tiles also
 * raise the caller's composes flag. Spans are only widened and the flag only set, so the caller
 * must initialise both before mark_ink.
 */
#include "platform/ink_device.h"

#include <algorithm>
#include <cmath>

namespace dravlin::platform {

namespace {

// Pixels beyond an object's bounds that anti-aliasing and rounding may still
// reach.
constexpr float kMargin = 2.0f;

// The base device must stay the first member: MuPDF passes the callbacks an fz_device pointer,
// which mark casts back to this type.
struct InkDevice {
    fz_device super;
    InkSpan* spans;
    int rows;
    int columns;
    int* composes;
};



// Takes the whole bounds of an object, even where a clip hides part of it, so a span may be wider
// than the real ink. Empty bounds are dropped before the margin could give them a size.
void mark(fz_device* dev, fz_rect r) {
    auto* ink = reinterpret_cast<InkDevice*>(dev);
    if (fz_is_empty_rect(r)) return;
    const int rows = ink->rows;
    // Limits the value before converting it, since converting a float outside the range of int is
    // undefined.
    const auto clamp = [](float v, int high) {
        if (!(v > 0)) return 0;  // also NaN
        return v >= static_cast<float>(high) ? high : static_cast<int>(v);
    };
    // The end is exclusive: bounds from 10.3 to 12.6 give 8 and 15, so rows 8 to 14 are marked.
    const int y0 = clamp(std::floor(r.y0 - kMargin), rows);
    const int y1 = clamp(std::ceil(r.y1 + kMargin), rows);
    const int x0 = clamp(std::floor(r.x0 - kMargin), ink->columns);
    const int x1 = clamp(std::ceil(r.x1 + kMargin), ink->columns);
    if (x0 >= x1) return;
    for (int y = y0; y < y1; ++y) {
        InkSpan& s = ink->spans[y];
        if (s.empty()) {
            s = {x0, x1};
        } else {
            // One span per row also covers the gap between objects: 10 to 20 and 50 to 60 become
            // 10 to 60.
            s.first = std::min(s.first, x0);
            s.end = std::max(s.end, x1);
        }
    }
}

// The flag is raised even when the area is empty and marks no row.
void mark_composed(fz_device* dev, fz_rect r) {
    *reinterpret_cast<InkDevice*>(dev)->composes = 1;
    mark(dev, r);
}

void fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_colorspace*,
               const float*, float, fz_color_params) {
    mark(dev, fz_bound_path(ctx, path, nullptr, ctm));
}

void stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                 fz_colorspace*, const float*, float, fz_color_params) {
    mark(dev, fz_bound_path(ctx, path, stroke, ctm));
}

void fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*, const float*,
               float, fz_color_params) {
    mark(dev, fz_bound_text(ctx, text, nullptr, ctm));
}

void stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                 fz_colorspace*, const float*, float, fz_color_params) {
    mark(dev, fz_bound_text(ctx, text, stroke, ctm));
}

void fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float, fz_color_params) {
    mark(dev, fz_bound_shade(ctx, shade, ctm));
}

// MuPDF draws an image in the unit square, so the transformed square bounds it.
void fill_image(fz_context*, fz_device* dev, fz_image*, fz_matrix ctm, float, fz_color_params) {
    mark(dev, fz_transform_rect(fz_unit_rect, ctm));
}

void fill_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix ctm, fz_colorspace*, const float*, float,
                     fz_color_params) {
    mark(dev, fz_transform_rect(fz_unit_rect, ctm));
}

void begin_mask(fz_context*, fz_device* dev, fz_rect area, int, fz_colorspace*, const float*, fz_color_params) {
    mark_composed(dev, area);
}

void begin_group(fz_context*, fz_device* dev, fz_rect area, fz_colorspace*, int, int, int, float) {
    mark_composed(dev, area);
}

// The area comes untransformed, unlike those of masks and groups. Marking all of it covers every
// repeat of the tile; returning 0 tells MuPDF that the tile is not cached, so its contents are
// replayed.
int begin_tile(fz_context*, fz_device* dev, fz_rect area, fz_rect, float, float, fz_matrix ctm, int) {
    mark_composed(dev, fz_transform_rect(area, ctm));
    return 0;
}

}  // namespace

// Expects room for `rows` spans. A MuPDF error is thrown on to the caller, which must be inside
// its own fz_try; the spans may then be only partly filled.
void mark_ink(fz_context* ctx, fz_display_list* list, fz_matrix ctm, int columns, InkSpan* spans, int rows,
              int* composes) {
    auto* dev = fz_new_derived_device(ctx, InkDevice);
    dev->spans = spans;
    dev->rows = rows;
    dev->columns = columns;
    dev->composes = composes;
    dev->super.fill_path = fill_path;
    dev->super.stroke_path = stroke_path;
    dev->super.fill_text = fill_text;
    dev->super.stroke_text = stroke_text;
    dev->super.fill_shade = fill_shade;
    dev->super.fill_image = fill_image;
    dev->super.fill_image_mask = fill_image_mask;
    dev->super.begin_mask = begin_mask;
    dev->super.begin_group = begin_group;
    dev->super.begin_tile = begin_tile;
    fz_device* device = &dev->super;
    fz_try(ctx) {
        fz_run_display_list(ctx, list, device, ctm, fz_infinite_rect, nullptr);
        fz_close_device(ctx, device);
    }
    // Runs after success and failure alike, so the device is dropped before any error is passed
    // on.
    fz_always(ctx) {
        fz_drop_device(ctx, device);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

}  // namespace dravlin::platform

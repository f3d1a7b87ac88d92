#include "raster/ink_device.h"

#include <algorithm>
#include <cmath>

#include "raster/image_decoding.h"

namespace dravlin::raster {

namespace {

// Pixels beyond an object's bounds that anti-aliasing and rounding may still
// reach.
constexpr float kMargin = 2.0f;

// Clips, groups, masks and tiles open at once that are followed; deeper
// ones are counted, and work within the deepest one followed.
constexpr int kDepth = 64;

// What MuPDF's pixmaps take, in bytes for each pixel they cover: a clip,
// group, mask or tile is drawn into a pixmap with alpha of its own (and a
// mask of the clip's shape) and composed; a shading is painted into a
// pixmap and converted into another; an image is painted from its decoded
// pixels, scaled into one more when it is drawn smaller.
enum class Pixmaps : size_t { Scope = 5, Image = 4, Shading = 8 };

struct Scope {
    fz_rect clip;  // where what is drawn inside may land
    fz_rect area;  // what its pixmaps cover
    size_t cell;   // a tile's: what the pixmap of its cell takes, on each band of `area`
};

struct InkDevice {
    fz_device super;
    InkSpan* spans;
    int rows;
    int columns;
    size_t* band_pixmaps;        // the most the pixmaps at one time take on each band
    size_t open[kTargetBands];   // what the open scopes' pixmaps take on each band
    Scope stack[kDepth];
    int depth;
    // An image's decoder would need more than MuPDF may hold: the page
    // fails once the run ends (MuPDF passes over an error inside the run).
    bool over_budget;
};

int clamp(float v, int high) {
    if (!(v > 0)) return 0;  // also NaN
    return v >= static_cast<float>(high) ? high : static_cast<int>(v);
}

// The pixel box of `r` on the target, widened by the margin; x0 >= x1 or
// y0 >= y1 when nothing of it is on the raster.
struct Box {
    int x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

Box box_of(const InkDevice* ink, fz_rect r) {
    // A path of no area (a rectangle of no width, a point) is still drawn:
    // MuPDF's rasterizer gives its pixel some coverage. Only a rectangle
    // of nothing (inverted, or NaN) has no ink.
    if (!fz_is_valid_rect(r)) return {0, 0, 0, 0};
    return {clamp(std::floor(r.x0 - kMargin), ink->columns), clamp(std::floor(r.y0 - kMargin), ink->rows),
            clamp(std::ceil(r.x1 + kMargin), ink->columns), clamp(std::ceil(r.y1 + kMargin), ink->rows)};
}

fz_rect current_clip(const InkDevice* ink) {
    return ink->depth == 0 ? fz_infinite_rect : ink->stack[std::min(ink->depth, kDepth) - 1].clip;
}

// Ink where `r` meets the clip: MuPDF draws nothing outside it.
void mark(fz_device* dev, fz_rect r) {
    auto* ink = reinterpret_cast<InkDevice*>(dev);
    const Box b = box_of(ink, fz_intersect_rect(r, current_clip(ink)));
    if (b.empty()) return;
    for (int y = b.y0; y < b.y1; ++y) {
        InkSpan& s = ink->spans[y];
        if (s.empty()) {
            s = {b.x0, b.x1};
        } else {
            s.first = std::min(s.first, b.x0);
            s.end = std::max(s.end, b.x1);
        }
    }
}

// Calls `with(band, bytes)` for each band that `area` covers, with what a
// pixmap of `per_pixel` bytes a pixel over it takes there.
template <typename With>
void for_bands(const InkDevice* ink, fz_rect area, size_t per_pixel, With with) {
    const Box b = box_of(ink, area);
    if (b.empty()) return;
    for (int band = b.y0 / kBandRows; band <= (b.y1 - 1) / kBandRows; ++band) {
        const int top = std::max(b.y0, band * kBandRows);
        const int bottom = std::min(b.y1, (band + 1) * kBandRows);
        with(band, static_cast<size_t>(bottom - top) * static_cast<size_t>(b.x1 - b.x0) * per_pixel);
    }
}

// An object drawn with a pixmap of its own, over `bounds` within the clip.
void charge(fz_device* dev, fz_rect bounds, Pixmaps pixmaps) {
    auto* ink = reinterpret_cast<InkDevice*>(dev);
    for_bands(ink, fz_intersect_rect(bounds, current_clip(ink)), static_cast<size_t>(pixmaps),
              [ink](int band, size_t bytes) {
                  ink->band_pixmaps[band] = std::max(ink->band_pixmaps[band], ink->open[band] + bytes);
              });
}

// A clip, group, mask or tile: MuPDF draws what falls in it into pixmaps
// over `area` (none for a rectangular clip).
void open_scope(fz_device* dev, fz_rect clip, fz_rect area, size_t cell = 0) {
    auto* ink = reinterpret_cast<InkDevice*>(dev);
    const fz_rect outer = current_clip(ink);
    if (ink->depth++ >= kDepth) return;
    Scope& scope = ink->stack[ink->depth - 1];
    scope.clip = fz_intersect_rect(clip, outer);
    scope.area = fz_intersect_rect(area, outer);
    scope.cell = cell;
    for_bands(ink, scope.area, static_cast<size_t>(Pixmaps::Scope), [ink, cell](int band, size_t bytes) {
        ink->open[band] += bytes + cell;
        ink->band_pixmaps[band] = std::max(ink->band_pixmaps[band], ink->open[band]);
    });
}

void close_scope(fz_device* dev) {
    auto* ink = reinterpret_cast<InkDevice*>(dev);
    if (ink->depth == 0) return;
    if (ink->depth-- > kDepth) return;
    const Scope& scope = ink->stack[ink->depth];
    for_bands(ink, scope.area, static_cast<size_t>(Pixmaps::Scope),
              [ink, &scope](int band, size_t bytes) { ink->open[band] -= bytes + scope.cell; });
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
    const fz_rect bounds = fz_bound_shade(ctx, shade, ctm);
    mark(dev, bounds);
    charge(dev, bounds, Pixmaps::Shading);
}

bool decoder_fits(fz_context* ctx, fz_image* image) { return decoder_may_hold(image_decoder_bytes(ctx, image)); }

// An image is decoded when the first band it reaches is drawn (and kept in
// MuPDF's store for the next ones while it fits): that band takes its
// decoded pixels too. An image whose decoder could not have its buffers
// fails the page, before anything decodes it.
void draw_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm) {
    auto* ink = reinterpret_cast<InkDevice*>(dev);
    if (!decoder_fits(ctx, image)) ink->over_budget = true;
    const fz_rect bounds = fz_transform_rect(fz_unit_rect, ctm);
    mark(dev, bounds);
    charge(dev, bounds, Pixmaps::Image);
    const Box first = box_of(ink, fz_intersect_rect(bounds, current_clip(ink)));
    if (first.empty()) return;
    const int band = first.y0 / kBandRows;
    const size_t decoded = static_cast<size_t>(image->w) * static_cast<size_t>(image->h) *
                           static_cast<size_t>(std::max<int>(image->n, 1) + 1);
    ink->band_pixmaps[band] = std::max(ink->band_pixmaps[band], ink->open[band] + decoded);
}

void fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float, fz_color_params) {
    draw_image(ctx, dev, image, ctm);
}

void fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace*, const float*,
                     float, fz_color_params) {
    draw_image(ctx, dev, image, ctm);
}

// A path walked to tell whether it is one rectangle on the raster's axes.
struct RectangleWalk {
    fz_matrix ctm;
    fz_point points[5];
    int count = 0;
    bool other = false;  // curves, more subpaths or corners than a rectangle has
};

void walk_point(void* arg, float x, float y) {
    auto* walk = static_cast<RectangleWalk*>(arg);
    if (walk->count == 5) {
        walk->other = true;
        return;
    }
    walk->points[walk->count++] = fz_transform_point_xy(x, y, walk->ctm);
}

void walk_move(fz_context*, void* arg, float x, float y) {
    auto* walk = static_cast<RectangleWalk*>(arg);
    if (walk->count != 0) walk->other = true;
    walk_point(arg, x, y);
}

void walk_line(fz_context*, void* arg, float x, float y) { walk_point(arg, x, y); }

void walk_curve(fz_context*, void* arg, float, float, float, float, float, float) {
    static_cast<RectangleWalk*>(arg)->other = true;
}

void walk_close(fz_context*, void*) {}

void walk_rect(fz_context* ctx, void* arg, float x0, float y0, float x1, float y1) {
    walk_move(ctx, arg, x0, y0);
    walk_line(ctx, arg, x1, y0);
    walk_line(ctx, arg, x1, y1);
    walk_line(ctx, arg, x0, y1);
}

// Whether `path` under `ctm` is a rectangle with sides along the raster's
// axes: MuPDF clips to such a path by narrowing its scissor, without
// pixmaps.
bool is_rectangle(fz_context* ctx, const fz_path* path, fz_matrix ctm) {
    static const fz_path_walker walker = {walk_move, walk_line, walk_curve, walk_close,
                                          nullptr,   nullptr,   nullptr,    walk_rect};
    RectangleWalk walk;
    walk.ctm = ctm;
    fz_walk_path(ctx, path, &walker, &walk);
    if (walk.other || walk.count < 4) return false;
    int corners = walk.count;
    if (corners == 5) {
        if (walk.points[4].x != walk.points[0].x || walk.points[4].y != walk.points[0].y) return false;
        corners = 4;
    }
    for (int i = 0; i < corners; ++i) {
        const fz_point a = walk.points[i];
        const fz_point b = walk.points[(i + 1) % corners];
        if (a.x != b.x && a.y != b.y) return false;
    }
    return true;
}

void clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_rect) {
    const fz_rect bounds = fz_bound_path(ctx, path, nullptr, ctm);
    open_scope(dev, bounds, is_rectangle(ctx, path, ctm) ? fz_empty_rect : bounds);
}

void clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_rect) {
    const fz_rect bounds = fz_bound_path(ctx, path, stroke, ctm);
    open_scope(dev, bounds, bounds);
}

void clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
    const fz_rect bounds = fz_bound_text(ctx, text, nullptr, ctm);
    open_scope(dev, bounds, bounds);
}

void clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_rect) {
    const fz_rect bounds = fz_bound_text(ctx, text, stroke, ctm);
    open_scope(dev, bounds, bounds);
}

void clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect) {
    if (!decoder_fits(ctx, image)) reinterpret_cast<InkDevice*>(dev)->over_budget = true;
    const fz_rect bounds = fz_transform_rect(fz_unit_rect, ctm);
    open_scope(dev, bounds, bounds);
}

// A mask stays open, as a clip, until its pop_clip.
void begin_mask(fz_context*, fz_device* dev, fz_rect area, int, fz_colorspace*, const float*, fz_color_params) {
    mark(dev, area);
    open_scope(dev, area, area);
}

void begin_group(fz_context*, fz_device* dev, fz_rect area, fz_colorspace*, int, int, int, float) {
    mark(dev, area);
    open_scope(dev, fz_infinite_rect, area);
}

int begin_tile(fz_context*, fz_device* dev, fz_rect area, fz_rect view, float, float, fz_matrix ctm, int) {
    const fz_rect covered = fz_transform_rect(area, ctm);
    mark(dev, covered);
    // The cell is drawn once, unclipped, into a pixmap of its own, which
    // then covers the area.
    const fz_rect cell = fz_transform_rect(view, ctm);
    const double cell_pixels = std::min(static_cast<double>(cell.x1 - cell.x0) * (cell.y1 - cell.y0),
                                        double{kTargetWidth} * kTargetHeight);
    const size_t cell_bytes = cell_pixels > 0 ? static_cast<size_t>(cell_pixels) * static_cast<size_t>(Pixmaps::Scope) : 0;
    open_scope(dev, fz_infinite_rect, covered, cell_bytes);
    return 0;
}

void end_scope(fz_context*, fz_device* dev) { close_scope(dev); }

}  // namespace

void mark_ink(fz_context* ctx, fz_display_list* list, fz_matrix ctm, int columns, InkSpan* spans, int rows,
              size_t* band_pixmaps, fz_cookie* cookie) {
    auto* dev = fz_new_derived_device(ctx, InkDevice);
    dev->spans = spans;
    dev->rows = rows;
    dev->columns = columns;
    dev->band_pixmaps = band_pixmaps;
    dev->super.fill_path = fill_path;
    dev->super.stroke_path = stroke_path;
    dev->super.fill_text = fill_text;
    dev->super.stroke_text = stroke_text;
    dev->super.fill_shade = fill_shade;
    dev->super.fill_image = fill_image;
    dev->super.fill_image_mask = fill_image_mask;
    dev->super.clip_path = clip_path;
    dev->super.clip_stroke_path = clip_stroke_path;
    dev->super.clip_text = clip_text;
    dev->super.clip_stroke_text = clip_stroke_text;
    dev->super.clip_image_mask = clip_image_mask;
    dev->super.pop_clip = end_scope;
    dev->super.begin_mask = begin_mask;
    dev->super.begin_group = begin_group;
    dev->super.end_group = end_scope;
    dev->super.begin_tile = begin_tile;
    dev->super.end_tile = end_scope;
    fz_device* device = &dev->super;
    fz_try(ctx) {
        fz_run_display_list(ctx, list, device, ctm, fz_infinite_rect, cookie);
        fz_close_device(ctx, device);
        if (dev->over_budget) fz_throw(ctx, FZ_ERROR_MEMORY, "an image needs more memory than MuPDF may hold");
    }
    fz_always(ctx) {
        fz_drop_device(ctx, device);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

}  // namespace dravlin::raster

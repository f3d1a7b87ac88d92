// A MuPDF device's image calls made to go through a swap first: each image
// it is given (to fill, to fill as a mask, to clip by) is replaced by what
// the swap makes of it, then handed to the device's own call. The device's
// other calls are left as they are.
#pragma once

#include <mutex>

extern "C" {
#include <mupdf/fitz.h>
}

namespace dravlin::raster {

// What an image drawn with `ctm` is handed on as: a new reference (the
// image itself, kept, or another); throws MuPDF's errors.
using ImageSwap = fz_image* (*)(fz_context* ctx, fz_image* image, fz_matrix ctm);

namespace image_hook {

// A kind of device's own image calls, the same for every device of that
// kind: those of the first device hooked with `Swap`.
struct Calls {
    decltype(fz_device::fill_image) fill_image;
    decltype(fz_device::fill_image_mask) fill_image_mask;
    decltype(fz_device::clip_image_mask) clip_image_mask;
};

template <ImageSwap Swap>
Calls& calls() {
    static Calls own{};
    return own;
}

template <ImageSwap Swap>
void fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha, fz_color_params cp) {
    fz_image* swapped = Swap(ctx, image, ctm);
    fz_try(ctx) {
        calls<Swap>().fill_image(ctx, dev, swapped, ctm, alpha, cp);
    }
    fz_always(ctx) {
        fz_drop_image(ctx, swapped);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

template <ImageSwap Swap>
void fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                     const float* color, float alpha, fz_color_params cp) {
    fz_image* swapped = Swap(ctx, image, ctm);
    fz_try(ctx) {
        calls<Swap>().fill_image_mask(ctx, dev, swapped, ctm, cs, color, alpha, cp);
    }
    fz_always(ctx) {
        fz_drop_image(ctx, swapped);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

template <ImageSwap Swap>
void clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
    fz_image* swapped = Swap(ctx, image, ctm);
    fz_try(ctx) {
        calls<Swap>().clip_image_mask(ctx, dev, swapped, ctm, scissor);
    }
    fz_always(ctx) {
        fz_drop_image(ctx, swapped);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

}  // namespace image_hook

// Makes `dev`'s image calls go through `Swap`. Every device hooked with the
// same swap must be of one kind (all draw devices, or all list devices).
// Never throws.
template <ImageSwap Swap>
void hook_images(fz_device* dev) {
    static std::once_flag once;
    std::call_once(once, [dev] {
        image_hook::calls<Swap>() = {dev->fill_image, dev->fill_image_mask, dev->clip_image_mask};
    });
    dev->fill_image = image_hook::fill_image<Swap>;
    dev->fill_image_mask = image_hook::fill_image_mask<Swap>;
    dev->clip_image_mask = image_hook::clip_image_mask<Swap>;
}

}  // namespace dravlin::raster

#include "raster/recorded_images.h"

#include "raster/image_hook.h"

namespace dravlin::raster {

namespace {

// The deflated copy of the uncompressed `samples` of `image`, its soft mask
// held deflated too; throws MuPDF's errors.
fz_image* deflated_copy(fz_context* ctx, fz_image* image, fz_buffer* samples) {
    unsigned char* packed = nullptr;
    fz_compressed_buffer* buffer = nullptr;
    fz_image* mask = nullptr;
    fz_image* copy = nullptr;
    fz_var(packed);
    fz_var(buffer);
    fz_var(mask);
    fz_var(copy);
    fz_try(ctx) {
        unsigned char* data = nullptr;
        const size_t size = fz_buffer_storage(ctx, samples, &data);
        size_t deflated = 0;
        packed = fz_new_deflated_data(ctx, &deflated, data, size, FZ_DEFLATE_BEST_SPEED);
        // MuPDF's block is as large as the samples could come out.
        packed = static_cast<unsigned char*>(fz_realloc(ctx, packed, deflated > 0 ? deflated : 1));
        buffer = fz_malloc_struct(ctx, fz_compressed_buffer);
        buffer->buffer = fz_new_buffer_from_data(ctx, packed, deflated);
        packed = nullptr;
        buffer->params.type = FZ_IMAGE_FLATE;
        buffer->params.u.flate.columns = image->w;
        buffer->params.u.flate.colors = image->n;
        buffer->params.u.flate.predictor = 1;
        buffer->params.u.flate.bpc = image->bpc;
        if (image->mask) mask = held_image(ctx, image->mask);
        // The copy takes the buffer, even when it throws.
        fz_compressed_buffer* taken = buffer;
        buffer = nullptr;
        copy = fz_new_image_from_compressed_buffer(
            ctx, image->w, image->h, image->bpc, image->colorspace, image->xres, image->yres, image->interpolate,
            image->imagemask, image->use_decode ? image->decode : nullptr,
            image->use_colorkey ? image->colorkey : nullptr, taken, mask);
        copy->invert_cmyk_jpeg = image->invert_cmyk_jpeg;
        copy->orientation = image->orientation;
    }
    fz_always(ctx) {
        fz_drop_image(ctx, mask);
    }
    fz_catch(ctx) {
        fz_free(ctx, packed);
        fz_drop_compressed_buffer(ctx, buffer);
        fz_rethrow(ctx);
    }
    return copy;
}

fz_image* held_as(fz_context* ctx, fz_image* image, fz_matrix) { return held_image(ctx, image); }

}  // namespace

fz_image* held_image(fz_context* ctx, fz_image* image) {
    fz_compressed_buffer* buffer = fz_compressed_image_buffer(ctx, image);
    // A decode array of Lab samples is taken apart when an image is made:
    // such an image is kept as it is.
    const bool lab = image->use_decode && fz_colorspace_is_lab_icc(ctx, image->colorspace);
    unsigned char* data = nullptr;
    if (buffer == nullptr || buffer->params.type != FZ_IMAGE_RAW || buffer->buffer == nullptr || lab ||
        fz_buffer_storage(ctx, buffer->buffer, &data) < kDeflatedSamples) {
        return fz_keep_image(ctx, image);
    }
    return deflated_copy(ctx, image, buffer->buffer);
}

void hold_images_deflated(fz_device* recorder) { hook_images<held_as>(recorder); }

}  // namespace dravlin::raster

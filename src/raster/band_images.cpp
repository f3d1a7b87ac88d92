#include "raster/band_images.h"

#include <cmath>
#include <new>

#include "raster/image_hook.h"

namespace dravlin::raster {

namespace {

// A stand-in: an image of the same size, colours and flags that decodes
// through the image it stands for, under a store key of its own.
struct StandIn {
    fz_image super;
    fz_image* image;  // a reference of the stand-in's own
};

fz_pixmap* stand_in_pixmap(fz_context* ctx, fz_image* image, fz_irect* subarea, int w, int h, int* l2factor) {
    fz_image* original = reinterpret_cast<StandIn*>(image)->image;
    return original->get_pixmap(ctx, original, subarea, w, h, l2factor);
}

size_t stand_in_size(fz_context*, fz_image*) { return sizeof(StandIn); }

void drop_stand_in(fz_context* ctx, fz_image* image) { fz_drop_image(ctx, reinterpret_cast<StandIn*>(image)->image); }

// A new stand-in for `image`; throws MuPDF's errors.
fz_image* new_stand_in(fz_context* ctx, fz_image* image) {
    fz_image* made = fz_new_image_of_size(ctx, image->w, image->h, image->bpc, image->colorspace, image->xres,
                                          image->yres, image->interpolate, image->imagemask, nullptr, nullptr,
                                          image->mask, sizeof(StandIn), stand_in_pixmap, stand_in_size,
                                          drop_stand_in);
    // What the drawing reads of an image is its own; the decoding reads the
    // original's.
    made->n = image->n;
    made->use_colorkey = image->use_colorkey;
    made->use_decode = image->use_decode;
    made->invert_cmyk_jpeg = image->invert_cmyk_jpeg;
    made->orientation = image->orientation;
    reinterpret_cast<StandIn*>(made)->image = fz_keep_image(ctx, image);
    return made;
}

// Whether MuPDF decodes `image` whole whatever part of it a draw needs.
bool decoded_whole(fz_context* ctx, fz_image* image) {
    const fz_compressed_buffer* buffer = fz_compressed_image_buffer(ctx, image);
    if (buffer == nullptr) return false;
    switch (buffer->params.type) {
        case FZ_IMAGE_BMP:
        case FZ_IMAGE_GIF:
        case FZ_IMAGE_JPX:
        case FZ_IMAGE_JXR:
        case FZ_IMAGE_PNG:
        case FZ_IMAGE_PNM:
        case FZ_IMAGE_TIFF:
            return true;
        default:
            return false;
    }
}

thread_local PageImages* t_page = nullptr;

// A reference to what `image` is drawn as with `ctm`; throws MuPDF's errors.
fz_image* drawn_as(fz_context* ctx, fz_image* image, fz_matrix ctm) {
    if (image->decoded || image->scalable) return fz_keep_image(ctx, image);
    if (t_page != nullptr && decoded_whole(ctx, image)) return t_page->stand_in(ctx, image, scale_down_factor(image, ctm));
    return new_stand_in(ctx, image);
}

}  // namespace

PageImages::~PageImages() = default;

void PageImages::clear(fz_context* ctx) {
    for (const Shared& s : shared_) fz_drop_image(ctx, s.stand_in);
    shared_.clear();
}

fz_image* PageImages::stand_in(fz_context* ctx, fz_image* image, int l2) {
    guard_.lock();
    for (const Shared& s : shared_) {
        if (s.image == image && s.l2 == l2) {
            fz_image* found = fz_keep_image(ctx, s.stand_in);
            guard_.unlock();
            return found;
        }
    }
    guard_.unlock();
    // Made outside the lock (MuPDF may throw past it); the first one listed
    // is the one all use.
    fz_image* made = new_stand_in(ctx, image);
    guard_.lock();
    for (const Shared& s : shared_) {
        if (s.image == image && s.l2 == l2) {
            fz_image* found = fz_keep_image(ctx, s.stand_in);
            guard_.unlock();
            fz_drop_image(ctx, made);
            return found;
        }
    }
    bool listed = true;
    try {
        // The stand-in keeps the image, so its address stays its own.
        shared_.push_back({image, l2, made});
    } catch (const std::bad_alloc&) {
        listed = false;  // this draw has a stand-in of its own
    }
    guard_.unlock();
    return listed ? fz_keep_image(ctx, made) : made;
}

BandImages::BandImages(PageImages* page) { t_page = page; }

BandImages::~BandImages() { t_page = nullptr; }

void draw_images_alone(fz_device* draw) { hook_images<drawn_as>(draw); }

int scale_down_factor(const fz_image* image, fz_matrix ctm) {
    // fz_get_pixmap_from_image's own reckoning: the largest factor that
    // keeps the image at least 2 pixels larger than drawn, at most 2^6.
    int w = static_cast<int>(sqrtf(ctm.a * ctm.a + ctm.b * ctm.b));
    int h = static_cast<int>(sqrtf(ctm.c * ctm.c + ctm.d * ctm.d));
    if (w > image->w) w = image->w;
    if (h > image->h) h = image->h;
    int l2 = 0;
    if (w > 0 && h > 0) {
        while ((image->w >> (l2 + 1)) >= w + 2 && (image->h >> (l2 + 1)) >= h + 2 && l2 < 6) ++l2;
    }
    return l2;
}

}  // namespace dravlin::raster

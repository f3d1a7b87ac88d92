// The images of a page as its recording holds them. A PDF file may hold an
// image's samples uncompressed, and MuPDF reads them whole into the image,
// which the page's display list keeps as long as the page lives: pages of
// such images take many times what their files' other images do (a page
// of nine 1600 x 1200 images 52 MiB). The recording holds each of them
// deflated instead: the same samples, decoded alike in whole or in part, so
// that the pixels drawn are the same; the uncompressed image is let go to
// MuPDF's store, which gives it up when it needs the room.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

namespace dravlin::raster {

// Uncompressed samples from this size up are held deflated.
constexpr size_t kDeflatedSamples = size_t{64} << 10;

// Makes the list device `recorder` hold the images it records as above.
// Never throws.
void hold_images_deflated(fz_device* recorder);

// What `image` is held as: a new reference to it, or to a deflated copy of
// its samples when they are uncompressed and at least kDeflatedSamples
// bytes; throws MuPDF's errors.
fz_image* held_image(fz_context* ctx, fz_image* image);

}  // namespace dravlin::raster

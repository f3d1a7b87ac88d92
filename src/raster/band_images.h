// The images of a page as its bands draw them. MuPDF decodes an image for
// the part of it a band needs (a subarea, in its own 512-row band), scaled
// down by a power of two to about the size it is drawn at, and keeps what it
// decoded in its store; a later draw of the same image takes a tile from the
// store when one fits: the whole image where it asked for a subarea, or one
// scaled down less than it asked for. The pixels then depend on which band
// decoded the image first and on what the store still holds (the cores, the
// budget): the tile is scaled from other pixels.
//
// So every image is drawn through a stand-in that MuPDF's store knows by a
// key of its own:
// - an image MuPDF can decode in part (raw, Flate, LZW, RLE, fax, JBIG2 and
//   JPEG samples) has a stand-in for each draw, dropped after it: the draw
//   decodes the image for itself, as if nothing had been drawn before;
// - an image MuPDF always decodes whole (PNG, TIFF, JPEG 2000, JPEG XR, GIF,
//   BMP, PNM) has one stand-in for each factor it is scaled down by, shared
//   by the page's bands: a tile taken from the store is then the one that
//   same decode makes;
// - an image decoded already (from pixels) never goes through the store.
// Either way a band's pixels are those of its draws with nothing kept from
// one draw to the next.
#pragma once

#include <mutex>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

namespace dravlin::raster {

// The stand-ins that the bands of one page share, made as they are first
// needed, by any band's thread.
class PageImages {
public:
    PageImages() = default;
    ~PageImages();
    PageImages(const PageImages&) = delete;
    PageImages& operator=(const PageImages&) = delete;

    // Drops the stand-ins with `ctx` (the context of the thread that owns
    // the page); called before the page's images go.
    void clear(fz_context* ctx);

    // A new reference to the shared stand-in of `image` scaled down by 2^l2,
    // made with `ctx` if there is none yet; throws MuPDF's errors.
    fz_image* stand_in(fz_context* ctx, fz_image* image, int l2);

private:
    struct Shared {
        fz_image* image;
        int l2;
        fz_image* stand_in;
    };
    std::mutex guard_;
    std::vector<Shared> shared_;
};

// While it lives, the draw devices made ready by draw_images_alone() on this
// thread draw the images of `page`.
class BandImages {
public:
    explicit BandImages(PageImages* page);
    ~BandImages();
    BandImages(const BandImages&) = delete;
    BandImages& operator=(const BandImages&) = delete;
};

// Makes the draw device `draw` draw every image through its stand-in, as
// above (of the page of the BandImages living on this thread). Never throws.
void draw_images_alone(fz_device* draw);

// The power of two by which MuPDF scales `image` down when it is drawn with
// `ctm`, as it reckons it.
int scale_down_factor(const fz_image* image, fz_matrix ctm);

}  // namespace dravlin::raster

// The XPS renderer: an XPS package opened read-only, its pages counted over
// the whole fixed document sequence, and a render target from which a page's
// pixels are copied out as the 600 dpi render would give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dravlin::platform {

constexpr int kTargetWidth = 5216;   // pixels, 8.69 in at 600 dpi
constexpr int kTargetHeight = 8400;  // pixels, 14 in at 600 dpi
constexpr int kBandRows = 512;       // the render target renders in bands of this many rows

struct XpsDocumentImpl;

class XpsDocument {
public:
    // Null when the file cannot be opened, is not a regular file (it is
    // opened without waiting, so a FIFO never blocks) or is not an XPS
    // package; then the reason goes into `reason` when it is given.
    static std::unique_ptr<XpsDocument> open(const char16_t* path, std::string* reason = nullptr);
    ~XpsDocument();
    XpsDocument(const XpsDocument&) = delete;
    XpsDocument& operator=(const XpsDocument&) = delete;

    // Pages of the whole fixed document sequence.
    int page_count() const;

    // The size of page `page` (0-based) in points, as MuPDF bounds it; false,
    // with MuPDF's reason in `reason` when given, when it cannot be loaded.
    bool page_size(int page, float* width, float* height, std::string* reason = nullptr) const;

    XpsDocumentImpl* impl() const { return impl_.get(); }

private:
    explicit XpsDocument(std::unique_ptr<XpsDocumentImpl> impl);
    std::unique_ptr<XpsDocumentImpl> impl_;
};

struct RenderTargetImpl;

// 5216 x 8400 pixels, 600 dpi, four bytes a pixel: blue, green, red, alpha,
// colour premultiplied by alpha. What falls outside the target is lost.
class RenderTarget {
public:
    RenderTarget();
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Lays out page `page` (0-based) of `doc` and makes it the target's
    // content, starting from transparent, with its top-left corner on pixel
    // (0, 0) and one XPS unit 6.25 pixels. A landscape page (wider than high)
    // on a portrait raster (raster_width < raster_height) is turned a quarter
    // turn counter-clockwise so that it starts at (0, 0). False when the page
    // cannot be loaded; the target is then transparent.
    bool render(XpsDocument& doc, int page, int raster_width, int raster_height);

    // Why the latest render() failed, or why a band copy_pixels() gave up
    // on could not be drawn; empty when nothing failed since render().
    const std::string& failure() const;

    // Copies the rectangle at (x, y), w x h pixels, into `buffer`, rows
    // `stride` bytes apart. The pixels are the page's render in the 512-row
    // bands of the target; pixels outside the target come out transparent
    // (all four bytes 0). False, with nothing copied, when the rectangle is
    // negative or the buffer is smaller than (h - 1) * stride + w * 4 bytes.
    // Also false when a band of the rectangle could not be drawn (no memory
    // for it, or MuPDF failed on it); its rows are then copied transparent.
    bool copy_pixels(int x, int y, int w, int h, uint8_t* buffer, size_t stride, size_t buffer_size);

private:
    std::unique_ptr<RenderTargetImpl> impl_;
};

}  // namespace dravlin::platform

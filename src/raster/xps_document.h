// The XPS renderer: an XPS package (or a PDF file, which MuPDF reads alike)
// opened read-only, its pages counted over the whole fixed document
// sequence, and its pages recorded and drawn at 600 dpi in the target's
// 512-row bands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <chrono>
#include <memory>
#include <string>

#include "jobinfo/sheet_plan.h"
#include "raster/page_time.h"

namespace dravlin::raster {

constexpr int kTargetWidth = 5216;   // pixels, 8.69 in at 600 dpi
constexpr int kTargetHeight = 8400;  // pixels, 14 in at 600 dpi
constexpr int kBandRows = 512;       // the target is drawn in bands of this many rows
constexpr int kTargetBands = (kTargetHeight + kBandRows - 1) / kBandRows;

struct XpsDocumentImpl;

// What a file is, as its first bytes tell: an XPS package (a ZIP archive)
// or a PDF file is opened with MuPDF's handler of that format alone.
enum class DocumentFormat : uint8_t { Unknown, Empty, Xps, Pdf };

class XpsDocument {
public:
    // Null when the file cannot be opened, is not a regular file (it is
    // opened without waiting, so a FIFO never blocks), is empty, is neither
    // an XPS package nor a PDF file, or cannot be read as the one it looks
    // like; then the reason goes into `reason` and what the file looked like
    // into `format`, when they are given. The pages of a PDF file are sized
    // by their crop box with /Rotate applied, as MuPDF bounds them.
    static std::unique_ptr<XpsDocument> open(const char16_t* path, std::string* reason = nullptr,
                                             DocumentFormat* format = nullptr);
    ~XpsDocument();
    XpsDocument(const XpsDocument&) = delete;
    XpsDocument& operator=(const XpsDocument&) = delete;

    // Pages of the whole fixed document sequence (of the PDF file).
    int page_count() const;

    DocumentFormat format() const;

    // Whether the reading of one of its pages was left held inside MuPDF
    // past its page's time (PagePicture::record): then no MuPDF work may be
    // done on the document, and the program ends with its job.
    bool held() const;

    // The size of page `page` (0-based) in points, as MuPDF bounds it; false,
    // with MuPDF's reason in `reason` when given, when it cannot be loaded.
    bool page_size(int page, float* width, float* height, std::string* reason = nullptr) const;

    XpsDocumentImpl* impl() const { return impl_.get(); }

private:
    explicit XpsDocument(std::unique_ptr<XpsDocumentImpl> impl);
    std::unique_ptr<XpsDocumentImpl> impl_;
};

// The columns [first, end) of a row of a page that may have ink; first ==
// end: none, the row is white.
struct InkSpan {
    int first = 0;
    int end = 0;
    bool empty() const { return first >= end; }
};

// One band as a painter draws it: the target's full width, kBandRows rows
// (fewer for the last band of the target), four bytes a pixel.
constexpr size_t kBandStride = size_t{kTargetWidth} * 4;
constexpr size_t kBandBytes = kBandStride * kBandRows;

struct PagePictureImpl;

// A page made ready to draw: loaded and recorded once, on the thread that
// opened its document; then drawn band by band on any threads, each with a
// BandPainter of its own, the same page by several at once. The page lies
// on the 5216 x 8400 target with its top-left corner on pixel (0, 0), one
// XPS unit 6.25 pixels; a landscape page (wider than high) on a portrait
// raster (raster_width < raster_height) is turned a quarter turn
// counter-clockwise so that it starts at (0, 0). What falls outside the
// target is lost.
class PagePicture {
public:
    // Page `page` (0-based) of `doc`; null, with the reason in *failure,
    // when it cannot be loaded or recorded. The page may take `time_limit`
    // seconds in MuPDF, its recording and the drawing of its bands added up
    // (see page_time.h): a recording past it fails, and so does every band
    // drawn past it.
    static std::shared_ptr<const PagePicture> record(XpsDocument& doc, int page, int raster_width,
                                                     int raster_height, std::string* failure,
                                                     int time_limit = kDefaultPageTimeLimit);
    // A sheet of a plan: its pages, each placed by its matrix (or as
    // record() places a page) and cut at its box when the plan says so,
    // drawn in the plan's order, and then its frames. A sheet without pages
    // is blank. Its pages' recordings share the page's time.
    static std::shared_ptr<const PagePicture> record_sheet(XpsDocument& doc, const SheetPlan& sheet,
                                                           int raster_width, int raster_height,
                                                           std::string* failure,
                                                           int time_limit = kDefaultPageTimeLimit);
    // A page with nothing on it.
    static std::shared_ptr<const PagePicture> blank();
    ~PagePicture();
    PagePicture(const PagePicture&) = delete;
    PagePicture& operator=(const PagePicture&) = delete;

    // Where row `row` of the target (from 0) may have ink; rows past the
    // raster's height have none.
    InkSpan ink(int row) const;

    // Whether any row of band `band` (target rows band * kBandRows on) may
    // have ink.
    bool band_inked(int band) const;

    // What MuPDF's own pixmaps may take while band `band` is drawn, as far
    // as the page's shadings, images, groups, masks and tiles on it tell: a
    // few bytes for each of their pixels on the band, summed.
    size_t band_pixmap_bytes(int band) const;

    // The time the page may still take in MuPDF, and the reason of a page
    // stopped at its limit ("it took more than S s").
    std::chrono::steady_clock::duration time_left() const;
    std::string over_time_failure() const;

    PagePictureImpl* impl() const { return impl_.get(); }

private:
    explicit PagePicture(std::unique_ptr<PagePictureImpl> impl);
    std::unique_ptr<PagePictureImpl> impl_;
};

struct BandPainterImpl;

// Draws bands of pages on the thread that owns it, with a MuPDF context of
// its own.
class BandPainter {
public:
    BandPainter();
    ~BandPainter();
    BandPainter(const BandPainter&) = delete;
    BandPainter& operator=(const BandPainter&) = delete;

    // Draws band `band` of `page` (target rows band * kBandRows on, the
    // target's full width) into `pixels` (kBandBytes, rows kBandStride
    // apart; blue, green, red, alpha, premultiplied): each row's ink span is
    // made transparent first, then drawn. Bytes outside the ink spans are
    // neither written nor read: the pixels there are transparent whatever
    // the bytes hold. The pixels are those of MuPDF's render of that 512-row
    // band alone. False, with the reason in *failure, when MuPDF fails on the
    // band, needs more memory than the job may have, or the page's time ran
    // out (the failure then says "it took more than S s").
    // With `rgb` the pixels are red, green, blue, alpha instead: the same
    // pixels, MuPDF's own order, without its conversion to blue first.
    bool draw(const PagePicture& page, int band, uint8_t* pixels, std::string* failure, bool rgb = false);

    // The most memory MuPDF took for the last draw beyond what it held
    // before: what a band of that page takes while it is drawn (images
    // decoded for it, pixmaps of groups and masks). 0 for a band without
    // ink.
    size_t last_draw_memory() const;

    // Bytes MuPDF holds now for the whole process: documents, recorded
    // pages, decoded images and the pixmaps of bands being drawn.
    size_t memory_in_use() const;

private:
    std::unique_ptr<BandPainterImpl> impl_;
};

}  // namespace dravlin::raster

// Checks the PCL XL session, page and image grammar of a stream read by
// read_stream, and collects its pages and their images:
//
//   BeginSession (Measure, UnitsPerMeasure)
//   OpenDataSource (SourceType, DataOrg = eBinaryLowByteFirst)
//   ( BeginPage (Orientation, MediaSize | CustomMediaSize + CustomMediaSizeUnits)
//       ... SetColorSpace (ColorSpace) ... SetCursor (Point) ...
//       ( BeginImage (ColorMapping, ColorDepth, SourceWidth, SourceHeight,
//                     DestinationSize)
//         ReadImage (StartLine, BlockHeight, CompressMode) + embedded data ...
//         EndImage )*
//     EndPage )*
//   CloseDataSource
//   EndSession
//
// Images must be 8-bit grey direct pixels (eGray, eDirectPixel, e8Bit) drawn
// at their source size; blocks follow on row by row and add up to the
// image's height; the data of an eNoCompression block is BlockHeight rows
// padded to 4 bytes, that of an eRLECompression block BlockHeight PackBits
// rows that each decode to exactly the padded row length, that of an
// eDeltaRowCompression block (the whole image in one block, the seed row
// starting as zeros) BlockHeight DeltaRow rows of the padded length; the
// data used up.
// Other operators are allowed inside a page (Comment and VendorUnique also
// between pages), never inside an image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pxlinspect/pxl_reader.h"

namespace dravlin::pxlinspect {

struct Image {
    size_t offset = 0;     // of its BeginImage
    int32_t x = 0, y = 0;  // the cursor position it is drawn at
    uint32_t width = 0, height = 0;
    size_t blocks = 0;     // ReadImage blocks
    // width × height grey bytes, top row first; filled only when the job
    // was checked with keep_pixels.
    std::vector<uint8_t> pixels;
};

struct Page {
    size_t offset = 0;                   // of its BeginPage
    std::vector<Attribute> attributes;   // those of BeginPage
    std::optional<uint32_t> copies;      // PageCopies of EndPage
    std::vector<Image> images;

    // The extent of the page's images: the largest x + width and y + height.
    // (An image drawn far right of the origin can reach past 2^32.)
    uint64_t raster_width() const;
    uint64_t raster_height() const;
};

struct Job {
    std::vector<Page> pages;     // every page begun, up to the first fault
    std::optional<Error> error;  // the stream's first fault, lexical or grammar
};

Job check_job(std::span<const uint8_t> bytes, const Stream& stream, bool keep_pixels);

// A page's images drawn in stream order on white (255), `raster_width()` ×
// `raster_height()` bytes; images need their pixels (keep_pixels).
struct Raster {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Largest raster page_raster makes, in pixels.
constexpr uint64_t kMaxRasterPixels = uint64_t{1} << 28;

// nullopt when the page's extent is above kMaxRasterPixels.
std::optional<Raster> page_raster(const Page& page);

}  // namespace dravlin::pxlinspect

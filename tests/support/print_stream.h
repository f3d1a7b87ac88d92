// The print stream the tests receive, read by the inspector's reader
// (pxlinspect_reader, which shares no code with the writer): its operators
// with their attributes and data, its trailer and its pages with their
// decoded images.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pxlinspect/pxl_names.h"
#include "pxlinspect/pxl_reader.h"

namespace dravlin::test {

namespace pxl = pxlinspect;

// One page as the tests check it: its images in stream order.
struct PxlPage {
    int copies = -1;              // PageCopies of EndPage; -1 without
    int width = 0;                // widest image
    int height = 0;               // rows covered down to the last image's end
    std::vector<uint8_t> grey;    // the images' rows one after the other
    std::vector<int> image_y;     // the cursor's y of each image
};

struct PxlStream {
    std::string bytes;         // what was read
    bool ok = false;           // read (and, for a whole stream, checked) to its end without fault
    bool ends_early = false;   // the one fault: the stream stops after a whole item of its PCL XL part
    std::string error;         // the first fault and its offset
    std::vector<pxl::Item> ops;  // the PCL XL operators in order
    std::string trailer;       // from the UEL that ends the PCL XL part on; empty without
    std::vector<PxlPage> pages;  // whole streams only

    // The embedded data after `op` (empty without).
    std::span<const uint8_t> data(const pxl::Item& op) const;
};

// An attribute number of `op`: element `i` of attribute `id`, -1 without.
int64_t attr(const pxl::Item& op, uint16_t id, size_t i = 0);

// The offset in the stream past `op` and its embedded data.
size_t item_end(const pxl::Item& op);

// A whole print stream: PJL header, stream header line, PCL XL, trailer;
// read and its session, page and image grammar checked.
PxlStream read_print_stream(std::string bytes);

// Bare PCL XL items, as a part of the stream sends them (read, no grammar
// check, no pages).
PxlStream read_pclxl_items(const std::string& items);

}  // namespace dravlin::test

// What xps2pxl learns of the input before it starts dravlin: whether MuPDF
// opens it as an XPS package, its page count and every page's size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravlin::xps2pxl {

struct PageSize {
    int32_t width;   // tenths of a millimetre
    int32_t height;
};

struct XpsProbe {
    bool opened = false;        // MuPDF opened it as an XPS package
    std::string error;          // MuPDF's reason when it did not
    std::vector<PageSize> pages;  // one per page, in order; a page MuPDF
                                  // cannot load has the size 0 x 0
};

XpsProbe probe_xps(const std::string& path);

}  // namespace dravlin::xps2pxl

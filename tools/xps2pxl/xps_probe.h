// What xps2pxl learns of the input before it starts dravlin: whether MuPDF
// opens it as an XPS package, its page count and every page's size. dravlin
// ends a job at a page that MuPDF cannot load, so such a page is found here.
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
    bool opened = false;          // MuPDF opened it as an XPS package
    std::string error;            // MuPDF's reason when it did not, or when
                                  // page bad_page could not be loaded
    int bad_page = 0;             // the first page (1-based) MuPDF cannot load
    std::vector<PageSize> pages;  // one per page, in order, up to bad_page
};

XpsProbe probe_xps(const std::string& path);

}  // namespace dravlin::xps2pxl

// What xps2pxl learns of the input before it starts dravlin: whether MuPDF
// opens it as an XPS package or a PDF file, its page count and every page's
// size. dravlin
// ends a job at a page that MuPDF cannot load, so such a page is found here,
// and so is a page whose size is no size a sheet can have.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravlin::xps2pxl {

struct PageSize {
    int32_t width;   // tenths of a millimetre
    int32_t height;
    // The same size in points, as MuPDF bounds the page: what pages are
    // laid out on sheets by.
    float width_pt = 0;
    float height_pt = 0;
};

// The sizes a page may have, in points (1/72 in), each side alike: from
// 10 mm up to 200 in (the largest page size a PDF may give).
constexpr float kMinPageSide = 28.35f;
constexpr float kMaxPageSide = 14400.0f;

// What the input looked like: the platform's DocumentFormat.
enum class InputFormat : uint8_t { Unknown, Empty, Xps, Pdf };

struct XpsProbe {
    bool opened = false;          // MuPDF opened it as an XPS package or a PDF file
    InputFormat format = InputFormat::Unknown;
    std::string error;            // MuPDF's reason when it did not, or why
                                  // page bad_page cannot be used
    int bad_page = 0;             // the first page (1-based) that cannot be used
    bool over_time = false;       // the probe did not end within its time
    std::vector<PageSize> pages;  // one per page, in order, up to bad_page
};

// The probe, in this process.
XpsProbe probe_xps(const std::string& path);

// Why the input called `name` cannot be printed, as the probe found it
// ("report.pdf is not a readable PDF file (...)", "page 3 of x.xps cannot be
// used (...)"); empty when it can.
std::string probe_failure(const XpsProbe& probe, const std::string& name);

// The probe in a child process of its own, which ends before this returns:
// MuPDF's code and memory stay out of this process (which stays small while
// dravlin runs), and a fault of MuPDF on a hostile file takes down only the
// child, which reads as a file that cannot be read. A probe that takes
// more than `seconds` (the time a page may take) is killed and gives a file
// that cannot be checked.
XpsProbe probe_xps_apart(const std::string& path, int seconds);

}  // namespace dravlin::xps2pxl

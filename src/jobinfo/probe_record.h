// What the front ends learn of a document before dravlin starts on it, as
// dravlin --probe finds it and writes it for them: whether MuPDF opens it as
// an XPS package or a PDF file, its page count and every page's size (a
// job ends at a page that MuPDF cannot load, so such a page is found
// first, as far as it is read for its size, and so is a page whose size is
// no size a sheet can have). Its answer is bytes on dravlin's standard
// output, read back by the front ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravlin {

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
    bool locked = false;          // a PDF file that needs a password (not opened)
    bool repaired = false;        // a PDF file MuPDF had to repair to read its pages
    std::vector<PageSize> pages;  // one per page, in order, up to bad_page
};

std::string encode_probe(const XpsProbe& probe);

// False, with *probe undefined, when `in` does not add up to an answer.
bool decode_probe(const std::string& in, XpsProbe* probe);

}  // namespace dravlin

// PDF files the tests write for themselves: pages of any size and /Rotate,
// each with ink along its four edges (a frame 10 points wide at the edge)
// and, near its top-left corner, one small square for each number of the
// page, so that a raster shows both what was cut and which page it is.
#pragma once

#include <string>
#include <vector>

namespace dravlin::test::pdf {

struct Page {
    double width;   // points
    double height;
    int rotate = 0;  // the page's /Rotate: 0, 90, 180 or 270
};

// The bytes of a PDF file of `pages`, in order.
std::string document(const std::vector<Page>& pages);

}  // namespace dravlin::test::pdf

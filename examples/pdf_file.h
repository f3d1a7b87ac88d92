// PDF files the project writes for itself: any objects made into a file,
// and the tests' pages of any size and /Rotate, each with ink along its four
// edges (a frame 10 points wide at the edge) and, near its top-left corner,
// one small square for each number of the page, so that a raster shows both
// what was cut and which page it is.
#pragma once

#include <string>
#include <vector>

namespace dravlin::pdf {

struct Page {
    double width;   // points
    double height;
    int rotate = 0;  // the page's /Rotate: 0, 90, 180 or 270
};

// The bytes of a PDF file of `pages`, in order.
std::string document(const std::vector<Page>& pages);

// The bytes of a PDF file of `objects`, numbered from 1 in order, the first
// of them the catalog: the header, the objects, their cross-reference table
// and the trailer.
std::string file(const std::vector<std::string>& objects);

}  // namespace dravlin::pdf

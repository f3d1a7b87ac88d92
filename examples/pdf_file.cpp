/*
 * Builds PDF files in memory as strings. Pages become a list of object bodies, and one shared step
 * numbers them by position, records their byte offsets and adds the cross-reference table.
 * References are written as plain numbers, so the order of pushing must agree with them.
 */
#include "pdf_file.h"
#include "decimal.h"

#include <cstdio>

namespace dravlin::pdf {

namespace {

std::string rect(double x, double y, double w, double h) {
    return decimal(x) + " " + decimal(y) + " " + decimal(w) + " " + decimal(h) + " re f\n";
}

// The page's content: the frame along its edges and its number as squares
// of 12 points, 8 apart, from 40 points in from the top-left corner.
std::string content(const Page& page, int number_of_page) {
    const double w = page.width;
    const double h = page.height;
    const double edge = 10;
    std::string c = "0 g\n";
    c += rect(0, 0, w, edge) + rect(0, h - edge, w, edge) + rect(0, 0, edge, h) + rect(w - edge, 0, edge, h);
    // PDF measures y upwards from the bottom, so h - 52 puts the top of a 12 point square 40
    // points below the page's top. Page 3 gets squares at x 40, 60 and 80.
    for (int i = 0; i < number_of_page; ++i) c += rect(40 + i * 20, h - 52, 12, 12);
    return c;
}

}  // namespace

std::string document(const std::vector<Page>& pages) {
    // Objects: 1 catalog, 2 page tree, then a page and its content for each
    // page (3 + 2i, 4 + 2i).
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + decimal(p.width) + " " + decimal(p.height) +
                          "] /Rotate " + std::to_string(p.rotate) + " /Resources << >> /Contents " +
                          std::to_string(4 + 2 * i) + " 0 R >>");
        const std::string stream = content(p, static_cast<int>(i) + 1);
        // The content ends in a newline that the length counts, so endstream starts on its own
        // line.
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream");
    }
    return file(objects);
}

std::string file(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended: the header line is 9 bytes, so object 1 is at
        // offset 9.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char line[32];
        // Each entry must be exactly 20 bytes, as readers compute its place; the space before the
        // newline fills the width.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace dravlin::pdf

/*
 * Builds benchmark input in memory and counts the pages of documents already on disk. The PDF
 * makers pass drawing operators to same_pages_pdf, which shares one content stream among its
 * pages, while the XPS makers hand markup to xps::package. The makers return the file's bytes and
 * leave writing them out to the caller.
 */
#include "documents.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "pdf_file.h"
#include "platform/text.h"
#include "raster/xps_document.h"
#include "xps_package.h"

namespace dravlin::bench {

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A file that cannot be opened gives an empty string, which text_letter_xps takes as a missing
// font.
std::string read_all(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A PDF file of `pages` Letter pages that all draw `content` (with the
// font /F1, Helvetica).
std::string same_pages_pdf(int pages, const std::string& content) {
    // The references rely on push order, as pdf::file numbers objects from 1: catalog 1, page tree
    // 2, font 3, content 4, pages from 5. Three pages give the kids 5, 6 and 7.
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(5 + i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // `content` has to end in a newline, because endstream follows it directly.
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    for (int i = 0; i < pages; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents 4 0 R >>");
    }
    return pdf::file(objects);
}

}  // namespace

std::string letter_pdf(int pages) {
    // The `0 g` after the grey box sets the fill back to black for the text.
    std::string content = "0.5 g 72 600 468 120 re f 0 g 4 w 36 36 540 720 re S\n";
    for (int i = 0; i < 30; ++i) {
        content += "BT /F1 11 Tf 72 " + std::to_string(560 - i * 16) +
                   " Td (The quick brown fox jumps over the lazy dog, line " + std::to_string(i) + ") Tj ET\n";
    }
    for (int i = 0; i < 8; ++i) {
        content += std::to_string(0.1 * i) + " g " + std::to_string(72 + i * 56) + " 60 48 48 re f\n";
    }
    return same_pages_pdf(pages, content);
}

std::string boxes_letter_pdf(int pages) {
    return same_pages_pdf(pages, "0 g 72 648 216 72 re f 72 72 72 72 re f 468 72 72 72 re f\n");
}

std::string boxes_letter_xps(int pages) {
    // The boxes of boxes_letter_pdf in 1/96 inch, measured from the top: its first has its left
    // edge at 72 points and its top at 720 of 792, so it starts at 96,96.
    const std::string box = "<Path Fill=\"#FF000000\" Data=\"M 96,96 L 384,96 L 384,192 L 96,192 Z "
                            "M 96,864 L 192,864 L 192,960 L 96,960 Z M 624,864 L 720,864 L 720,960 L 624,960 Z\"/>\n";
    return xps::package(std::vector<xps::Page>(static_cast<size_t>(pages), {"816", "1056", box}));
}

std::string blank_letter_xps() { return xps::package({{"816", "1056", ""}}); }

std::string text_letter_xps() {
    const std::string font = read_all(kFont);
    if (font.empty()) return {};
    std::string body;
    for (int i = 0; i < 40; ++i) {
        // FontUri has a leading slash and the part name below has none, yet both must name the
        // same part.
        body += "<Glyphs FontUri=\"/Resources/text.ttf\" FontRenderingEmSize=\"14\" OriginX=\"96\" OriginY=\"" +
                std::to_string(120 + i * 22) + "\" Fill=\"#FF000000\" UnicodeString=\"Line " + std::to_string(i + 1) +
                ": the quick brown fox jumps over the lazy dog, 0123456789.\"/>\n";
    }
    return xps::package({{"816", "1056", body}}, {{"Resources/text.ttf", font}});
}

int page_count(const std::string& path) {
    const std::u16string wide = platform::utf8_to_utf16(path);
    const auto doc = raster::XpsDocument::open(wide.c_str());
    return doc ? doc->page_count() : -1;
}

}  // namespace dravlin::bench

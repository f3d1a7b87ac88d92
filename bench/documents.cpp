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

std::string read_all(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string letter_pdf(int pages) {
    std::string content = "0.5 g 72 600 468 120 re f 0 g 4 w 36 36 540 720 re S\n";
    for (int i = 0; i < 30; ++i) {
        content += "BT /F1 11 Tf 72 " + std::to_string(560 - i * 16) +
                   " Td (The quick brown fox jumps over the lazy dog, line " + std::to_string(i) + ") Tj ET\n";
    }
    for (int i = 0; i < 8; ++i) {
        content += std::to_string(0.1 * i) + " g " + std::to_string(72 + i * 56) + " 60 48 48 re f\n";
    }
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(5 + i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    for (int i = 0; i < pages; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents 4 0 R >>");
    }
    return pdf::file(objects);
}

std::string blank_letter_xps() { return xps::package({{"816", "1056", ""}}); }

std::string text_letter_xps() {
    const std::string font = read_all(kFont);
    if (font.empty()) return {};
    std::string body;
    for (int i = 0; i < 40; ++i) {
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

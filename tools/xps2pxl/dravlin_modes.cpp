/*
 * Answers requests that arrive as a program name and two arguments: the probe of a file, or a PDF
 * of all or some of its pages. run_dravlin_mode picks the request and gathers its answer in one
 * string, which write_answer then sends to standard output. The PDF itself leaves by descriptor 3,
 * which must be open beforehand.
 */
#include "dravlin_modes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "raster/pdf_writer.h"
#include "platform/text.h"
#include "raster/xps_document.h"
#include "probe_answer.h"
#include "xps_probe.h"

namespace dravlin::xps2pxl {

namespace {

// The descriptor --write-pdf writes into.
constexpr int kPdfFd = 3;

bool write_answer(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried, while one that takes nothing counts as a failure, so
        // the loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The pages of "N,M,..." (numbers from 1) as 0-based numbers; nullopt for
// anything else.
std::optional<std::vector<int>> parse_pages(std::string_view text) {
    std::vector<int> pages;
    while (!text.empty()) {
        const size_t comma = std::min(text.find(','), text.size());
        int page = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + comma, page);
        // The whole piece must be a number from 1 up: "2x", "0" and the empty piece in "1,,2" are
        // refused.
        if (ec != std::errc() || end != text.data() + comma || page < 1) return std::nullopt;
        pages.push_back(page - 1);
        text.remove_prefix(comma);
        if (!text.empty()) {
            text.remove_prefix(1);
            if (text.empty()) return std::nullopt;
        }
    }
    return pages;
}

std::string pdf_answer(const char* path, const std::vector<int>& pages) {
    std::string reason;
    const std::u16string wide = platform::utf8_to_utf16(path);
    const std::unique_ptr<raster::XpsDocument> doc = raster::XpsDocument::open(wide.c_str(), &reason);
    if (doc && raster::write_as_pdf(*doc, kPdfFd, pages, &reason)) return "+";
    return "-" + reason;
}

}  // namespace

std::optional<int> run_dravlin_mode(int argc, const char* const* argv) {
    if (argc != 3) return std::nullopt;
    std::string answer;
    if (std::strcmp(argv[1], "--probe") == 0) {
        answer = encode_probe(probe_xps(argv[2]));
    } else if (std::strcmp(argv[1], "--write-pdf") == 0) {
        answer = pdf_answer(argv[2], {});
    } else if (std::strncmp(argv[1], "--write-pdf=", 12) == 0) {
        const auto pages = parse_pages(argv[1] + 12);
        // An empty list means the whole document to pdf_answer, so "--write-pdf=" is refused here.
        answer = pages && !pages->empty() ? pdf_answer(argv[2], *pages) : "-no such list of pages: " + std::string(argv[1] + 12);
    } else {
        return std::nullopt;
    }
    // A "-" answer still exits with 0: the status tells only whether the answer got out.
    return write_answer(answer) ? 0 : 1;
}

}  // namespace dravlin::xps2pxl

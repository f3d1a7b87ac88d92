#include "app/probe_mode.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <cstring>
#include <string>

#include "jobinfo/probe_record.h"
#include "platform/text.h"
#include "raster/indexed_zip.h"
#include "raster/xps_document.h"

namespace dravlin {

namespace {

// Points (1/72 in) to tenths of a millimetre; the side is within the page
// sizes, so the result fits.
int32_t tenths_of_mm(float points) {
    return static_cast<int32_t>(std::lround(points * 254.0 / 72.0));
}

bool is_page_side(float points) {
    return std::isfinite(points) && points >= kMinPageSide && points <= kMaxPageSide;
}

std::string size_text(float width, float height) {
    char text[128];
    std::snprintf(text, sizeof text, "its size, %g x %g points, is no page size: each side must be from 10 mm to 200 in",
                  static_cast<double>(width), static_cast<double>(height));
    return text;
}


bool write_answer(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

XpsProbe probe_xps(const std::string& path) {
    XpsProbe probe;
    const std::u16string wide = platform::utf8_to_utf16(path);
    raster::DocumentFormat format = raster::DocumentFormat::Unknown;
    const std::unique_ptr<raster::XpsDocument> document =
        raster::XpsDocument::open(wide.c_str(), &probe.error, &format, &probe.locked);
    probe.format = static_cast<InputFormat>(format);
    if (!document) {
        // An empty file or one of another kind: its format says it all.
        if (format == raster::DocumentFormat::Empty || format == raster::DocumentFormat::Unknown) {
            probe.error.clear();
        }
        return probe;
    }
    probe.opened = true;
    // An XPS page's size is in its FixedPage start tag: its markup is read
    // that far. What follows is left to its rendering, which fails a page
    // it cannot read at its turn.
    const raster::PageHeadsOnly heads;
    for (int i = 0; i < document->page_count(); ++i) {
        float width = 0;
        float height = 0;
        if (!document->page_size(i, &width, &height, &probe.error)) {
            probe.bad_page = i + 1;
            break;
        }
        if (!is_page_side(width) || !is_page_side(height)) {
            probe.bad_page = i + 1;
            probe.error = size_text(width, height);
            break;
        }
        probe.pages.push_back({tenths_of_mm(width), tenths_of_mm(height), width, height});
    }
    // Loading the pages may be what made MuPDF repair the file.
    probe.repaired = document->repaired();
    return probe;
}

std::optional<int> run_dravlin_mode(int argc, const char* const* argv) {
    if (argc != 3 || std::strcmp(argv[1], "--probe") != 0) return std::nullopt;
    return write_answer(encode_probe(probe_xps(argv[2]))) ? 0 : 1;
}

}  // namespace dravlin

#include "xps_probe.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/text.h"
#include "raster/xps_document.h"

namespace dravlin::xps2pxl {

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

}  // namespace

XpsProbe probe_xps(const std::string& path) {
    XpsProbe probe;
    const std::u16string wide = platform::utf8_to_utf16(path);
    raster::DocumentFormat format = raster::DocumentFormat::Unknown;
    const std::unique_ptr<raster::XpsDocument> document =
        raster::XpsDocument::open(wide.c_str(), &probe.error, &format);
    probe.format = static_cast<InputFormat>(format);
    if (!document) {
        // An empty file or one of another kind: its format says it all.
        if (format == raster::DocumentFormat::Empty || format == raster::DocumentFormat::Unknown) {
            probe.error.clear();
        }
        return probe;
    }
    probe.opened = true;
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
    return probe;
}

}  // namespace dravlin::xps2pxl

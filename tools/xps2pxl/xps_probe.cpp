#include "xps_probe.h"

#include <cmath>
#include <memory>

#include "platform/text.h"
#include "platform/xps_document.h"

namespace dravlin::xps2pxl {

namespace {

// Points (1/72 in) to tenths of a millimetre.
int32_t tenths_of_mm(float points) {
    return static_cast<int32_t>(std::lround(points * 254.0 / 72.0));
}

}  // namespace

XpsProbe probe_xps(const std::string& path) {
    XpsProbe probe;
    const std::u16string wide = platform::utf8_to_utf16(path);
    const std::unique_ptr<platform::XpsDocument> document =
        platform::XpsDocument::open(wide.c_str(), &probe.error);
    if (!document) return probe;
    probe.opened = true;
    for (int i = 0; i < document->page_count(); ++i) {
        float width = 0;
        float height = 0;
        if (!document->page_size(i, &width, &height, &probe.error)) {
            probe.bad_page = i + 1;
            break;
        }
        probe.pages.push_back({tenths_of_mm(width), tenths_of_mm(height)});
    }
    return probe;
}

}  // namespace dravlin::xps2pxl

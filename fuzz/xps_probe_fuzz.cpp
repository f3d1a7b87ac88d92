// dravlin's probe on any file: MuPDF opens it as an XPS package or a PDF
// file and bounds its pages (built as xps_probe_fuzz on XPS seeds and as
// pdf_probe_fuzz on PDF ones). The probe must agree with itself: no pages
// without an opened document, pages only up to the first one that cannot be
// used, each of those of a size a sheet can have, and only a PDF file
// needing a password or repaired, a locked one never opened.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "input_file.h"
#include "raster/fitz_engine.h"
#include "app/probe_mode.h"

namespace {

// The process's MuPDF engine, held from the start so that each input does
// not make and drop a context of its own.
std::shared_ptr<dravlin::raster::FitzEngine> engine;

// The probe's page sides, 10 mm to 200 in, in tenths of a millimetre.
constexpr int32_t kShortestSide = 100;
constexpr int32_t kLongestSide = 50800;

bool is_sheet_side(int32_t tenths) { return tenths >= kShortestSide && tenths <= kLongestSide; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine = dravlin::raster::FitzEngine::get();
    if (!engine) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static dravlin::fuzz::InputFile file;
    file.replace(std::span<const uint8_t>(data, size));
    const dravlin::XpsProbe probe = dravlin::probe_xps(file.path());
    if (!probe.opened && (probe.bad_page != 0 || !probe.pages.empty())) std::abort();
    const bool pdf = probe.format == dravlin::InputFormat::Pdf;
    if ((probe.locked && (probe.opened || !pdf)) || (probe.repaired && !pdf)) std::abort();
    if (probe.bad_page != 0 && probe.pages.size() != static_cast<size_t>(probe.bad_page - 1)) std::abort();
    for (const dravlin::PageSize& page : probe.pages) {
        if (!is_sheet_side(page.width) || !is_sheet_side(page.height)) std::abort();
    }
    return 0;
}

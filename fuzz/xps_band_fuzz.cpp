// Any file through the code that meets a page once the probe has passed
// it (built as xps_band_fuzz on XPS seeds and as pdf_band_fuzz on PDF
// ones): MuPDF opens it, the first page is recorded with its ink spans, its
// first band with ink is drawn and coded into ReadImage blocks. The band
// must keep to its ink spans (the bytes outside them are never written) and
// its blocks must cover its rows in order within the coded bytes.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "input_file.h"
#include "platform/text.h"
#include "raster/band_coding.h"
#include "raster/fitz_engine.h"
#include "raster/xps_document.h"

namespace {

using namespace dravlin::raster;

// The process's MuPDF engine, held from the start so that each input does
// not make and drop a context of its own, and never let go: a page's reading
// left held inside MuPDF (past its time, where MuPDF's parser does not get
// past some markup) goes on in its thread until the process ends.
std::shared_ptr<FitzEngine>* engine = nullptr;

// The documents whose reading was left held: never touched again, and kept
// here so that what they hold is not taken for a leak.
std::vector<std::unique_ptr<XpsDocument>> held_documents;

// Well within the fuzzer's time-out for one input.
constexpr int kPageSeconds = 3;
constexpr uint8_t kUntouched = 0xA5;

// Whether the band's bytes outside its rows' ink spans are as they were.
bool kept_to_ink(const PagePicture& page, int band, const std::vector<uint8_t>& pixels) {
    for (int line = 0; line < kBandRows; ++line) {
        const InkSpan span = page.ink(band * kBandRows + line);
        const uint8_t* row = pixels.data() + static_cast<size_t>(line) * kBandStride;
        for (int x = 0; x < kTargetWidth; ++x) {
            if (!span.empty() && x >= span.first && x < span.end) continue;
            for (int b = 0; b < 4; ++b)
                if (row[x * 4 + b] != kUntouched) return false;
        }
    }
    return true;
}

// Whether the blocks follow each other over all R rows and their bytes.
bool blocks_cover(const BandCode& code, int32_t R) {
    int32_t line = 0;
    int64_t offset = 0;
    for (const BandCode::Block& block : code.blocks) {
        if (block.startLine != line || block.rows == 0 || block.offset != offset || block.bytes < 0) return false;
        line += block.rows;
        offset += block.bytes;
    }
    return line == R && static_cast<size_t>(offset) == code.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine = new std::shared_ptr<FitzEngine>(FitzEngine::get());
    if (!*engine) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static dravlin::fuzz::InputFile file;
    static BandPainter painter;
    file.replace(std::span<const uint8_t>(data, size));
    const std::u16string path = dravlin::platform::utf8_to_utf16(file.path());
    std::unique_ptr<XpsDocument> document = XpsDocument::open(path.c_str());
    if (!document || document->page_count() < 1) return 0;
    std::string failure;
    const std::shared_ptr<const PagePicture> page =
        PagePicture::record(*document, 0, kTargetWidth, kTargetHeight, &failure, kPageSeconds);
    if (document->held()) {
        // Its time bounded the reading: the sound end, as in dravlin.
        if (failure.find("took more than") == std::string::npos) std::abort();
        held_documents.push_back(std::move(document));
        return 0;
    }
    if (!page) return 0;
    int band = 0;
    while (band < kTargetBands && !page->band_inked(band)) ++band;
    if (band == kTargetBands) return 0;
    std::vector<uint8_t> pixels(kBandBytes, kUntouched);
    if (!painter.draw(*page, band, pixels.data(), &failure)) return 0;
    if (!kept_to_ink(*page, band, pixels)) std::abort();
    const int32_t R = std::min(kBandRows, kTargetHeight - band * kBandRows);
    const GreySteps steps{};
    std::vector<uint8_t> row(kTargetWidth);
    auto* blocks = static_cast<uint8_t*>(std::malloc(size_t{kTargetWidth} * 2 * kBandRows));
    if (blocks == nullptr) std::abort();
    BandCode code;
    code_band({page.get(), pixels.data(), band * kBandRows, kTargetWidth, R}, steps, row.data(), blocks,
              malloc_band_buffer, &code);
    if (!blocks_cover(code, R)) std::abort();
    return 0;
}

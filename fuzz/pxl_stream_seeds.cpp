#include <cstdint>
#include <string>
#include <vector>

#include "pclxl/deltarow.h"
#include "pclxl/packbits.h"
#include "seeds.h"
#include "support/pxl_stream_builder.h"

namespace dravlin::fuzz {
namespace {

using test::StreamBuilder;

// `count` rows from row `first` on of a grey ramp `width` pixels wide, each
// padded to 4 bytes and coded by the program's PackBits coder.
std::vector<uint8_t> ramp_rows(uint16_t width, uint16_t first, uint16_t count) {
    const size_t padded = (size_t{width} + 3) / 4 * 4;
    std::vector<uint8_t> row(padded, 0);
    std::vector<uint8_t> code;
    for (uint16_t r = first; r < first + count; ++r) {
        for (size_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>((x / 4 + r) * 16);
        const size_t at = code.size();
        code.resize(at + padded + (padded + 127) / 128);
        code.resize(at + img_TiffEncode(code.data() + at, row.data(), static_cast<int32_t>(padded)));
    }
    return code;
}

// The same ramp's rows DeltaRow-coded by the program's coder, each against
// the one before (zeros before the first).
std::vector<uint8_t> ramp_delta_rows(uint16_t width, uint16_t count) {
    const size_t padded = (size_t{width} + 3) / 4 * 4;
    std::vector<uint8_t> seed(padded, 0), row(padded, 0);
    std::vector<uint8_t> code;
    for (uint16_t r = 0; r < count; ++r) {
        for (size_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>((x / 4 + r / 2) * 16);
        const size_t at = code.size();
        code.resize(at + delta_row_bound(padded));
        code.resize(at + delta_row_encode(code.data() + at, row.data(), seed.data(), static_cast<int32_t>(padded)));
        seed = row;
    }
    return code;
}

Seed seed(std::string name, const StreamBuilder& b) {
    return {std::move(name), std::string(b.bytes.begin(), b.bytes.end())};
}

// The job's start and one page of 3 copies with an 8 x 2 image at `x`, `y`.
StreamBuilder one_image_page(int16_t x, int16_t y) {
    StreamBuilder b;
    b.job_start().page_start().begin_image(x, y, 8, 2).read_image(0, 2, 1, ramp_rows(8, 0, 2)).op(0xB2);
    b.end_page(3);
    return b;
}

}  // namespace

std::vector<Seed> pxl_stream_seeds() {
    std::vector<Seed> seeds;
    StreamBuilder minimal = one_image_page(0, 0);
    minimal.job_end();
    seeds.push_back(seed("one-page-one-image", minimal));

    // A ramp in three blocks, two coded and one not, then a comment and a
    // page of custom size without images.
    StreamBuilder blocks = one_image_page(0, 0);
    blocks.page_start().begin_image(16, 4, 37, 9);
    blocks.read_image(0, 4, 1, ramp_rows(37, 0, 4));
    blocks.read_image(4, 2, 0, std::vector<uint8_t>(2 * 40, 0x7F));
    blocks.read_image(6, 3, 1, ramp_rows(37, 6, 3)).op(0xB2).end_page(1);
    blocks.text(0x81, "between pages").op(0x47);
    blocks.ubyte(0x28, 1).real32_xy(0x2F, 2100.0f, 2970.0f).ubyte(0x30, 2).op(0x43).op(0x44);
    blocks.job_end();
    seeds.push_back(seed("blocks-and-a-custom-page", blocks));

    // A DeltaRow image beside a PackBits one.
    StreamBuilder delta = one_image_page(0, 0);
    delta.page_start().begin_image(0, 2, 37, 6).read_image(0, 6, 3, ramp_delta_rows(37, 6)).op(0xB2).end_page(1);
    delta.job_end();
    seeds.push_back(seed("deltarow-image", delta));

    StreamBuilder off_page = one_image_page(-4, -1);
    off_page.job_end();
    seeds.push_back(seed("image-past-the-origin", off_page));

    // The stream header ended by a lone LF, and embedded data with a 1-byte
    // length after an operator the inspector does not know.
    StreamBuilder forms;
    forms.uel().pjl("@PJL ENTER LANGUAGE=PCLXL").raw(") HP-PCL XL;2;1;\n");
    forms.ubyte(0x86, 0).uint16_xy(0x89, 600, 600).op(0x41).ubyte(0x88, 0).ubyte(0x82, 1).op(0x48);
    forms.page_start().op(0xBE).u8(0xFB).u8(3).raw("abc").op(0x44).job_end();
    seeds.push_back(seed("other-legal-forms", forms));

    // Streams that stop inside an image's data and after the PJL header.
    StreamBuilder cut = one_image_page(0, 0);
    cut.bytes.resize(cut.size() - 12);
    seeds.push_back(seed("cut-inside-image-data", cut));
    StreamBuilder header_only;
    header_only.uel().pjl("@PJL JOB NAME=\"x\"").pjl("@PJL SET COPIES=2").pjl("@PJL ENTER LANGUAGE=PCLXL").header();
    seeds.push_back(seed("pjl-header-only", header_only));
    return seeds;
}

}  // namespace dravlin::fuzz

/*
 * Turns the raw bytes of a print stream into the PxlStream the tests assert on. Both entry points
 * store the bytes first and let read_into parse them into operators, trailer and reader fault.
 * read_print_stream then runs the job check over the same parse, which fills the pages and settles
 * the final error and ok. read_pclxl_items wraps bare items in a minimal job and stops after the
 * parse.
 */
#include "support/print_stream.h"

#include <algorithm>
#include <utility>

#include "pxlinspect/pxl_job.h"

namespace dravlin::test {
namespace {

constexpr char kUel[] = "\x1b%-12345X";
constexpr char kHeaderStart[] = ") HP-PCL XL;3;0;";

std::span<const uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string describe(const pxl::Error& error) {
    return "at offset " + std::to_string(error.offset) + ": " + error.message;
}

// Reads `out.bytes`; `ok` is left to the caller.
pxl::Stream read_into(PxlStream& out) {
    pxl::Stream stream = pxl::read_stream(as_bytes(out.bytes));
    for (const pxl::Item& item : stream.items) {
        if (item.kind == pxl::ItemKind::Operator) out.ops.push_back(item);
    }
    if (stream.error) {
        out.error = describe(*stream.error);
        // A fault reported at the very end, inside the PCL XL part: the stream
        // stops after a whole item (a cut item is reported at its start).
        out.ends_early = stream.error->offset == out.bytes.size() && !out.ops.empty() && stream.pclxl_end == 0;
    } else {
        out.trailer = out.bytes.substr(stream.pclxl_end);
    }
    return stream;
}

PxlPage page_of(const pxl::Page& page) {
    PxlPage out;
    out.copies = page.copies ? static_cast<int>(*page.copies) : -1;
    for (const pxl::Image& image : page.images) {
        out.width = std::max(out.width, static_cast<int>(image.width));
        // Each image overwrites this, so the last one counts: images at y 0 and 128 with 128 and
        // 72 rows give 200.
        out.height = image.y + static_cast<int>(image.height);
        out.image_y.push_back(image.y);
        out.grey.insert(out.grey.end(), image.pixels.begin(), image.pixels.end());
    }
    return out;
}

}  // namespace

// The span points into this object's bytes, so `op` must come from this stream and the span must
// not outlive it.
std::span<const uint8_t> PxlStream::data(const pxl::Item& op) const {
    if (!op.has_data) return {};
    return as_bytes(bytes).subspan(op.data_offset, op.data_length);
}

int64_t attr(const pxl::Item& op, uint16_t id, size_t i) {
    const pxl::Attribute* a = pxl::find_attribute(op.attributes, id);
    return a == nullptr || a->value.elements.size() <= i ? -1 : static_cast<int64_t>(a->value.elements[i]);
}

// Without data an operator is its one tag byte: offset 120 gives 121.
size_t item_end(const pxl::Item& op) { return op.has_data ? op.data_offset + op.data_length : op.offset + 1; }

PxlStream read_print_stream(std::string bytes) {
    PxlStream out;
    out.bytes = std::move(bytes);
    const pxl::Stream stream = read_into(out);
    const pxl::Job job = pxl::check_job(as_bytes(out.bytes), stream, true);
    for (const pxl::Page& page : job.pages) out.pages.push_back(page_of(page));
    // The first fault: the grammar's when it comes before the reader's.
    const bool same_fault = job.error && stream.error && job.error->offset == stream.error->offset &&
                            job.error->message == stream.error->message;
    // A different fault from the job check clears the flag, since the early stop is then not the
    // one fault.
    out.ends_early = out.ends_early && same_fault;
    if (job.error) out.error = describe(*job.error);
    out.ok = !job.error;
    // The program writes protocol class 3.0 and ends the header line by 00 0A.
    for (const pxl::Item& item : stream.items) {
        if (item.kind != pxl::ItemKind::StreamHeader) continue;
        if (!item.text.starts_with(kHeaderStart) || !item.text.ends_with('\0')) {
            out.ok = out.ends_early = false;
            out.error = "stream header line \"" + item.text + "\" is not " + kHeaderStart + "... ended by 00 0A";
        }
    }
    return out;
}

PxlStream read_pclxl_items(const std::string& items) {
    PxlStream out;
    // The NUL needs the explicit length 2, or the literal would end before it. The wrapper puts 54
    // bytes ahead of `items`, so the first item has offset 54.
    out.bytes = std::string(kUel) + "@PJL ENTER LANGUAGE=PCLXL\r\n" + kHeaderStart + std::string("\0\n", 2) + items + kUel +
                "@PJL EOJ\r\n" + kUel;
    const pxl::Stream stream = read_into(out);
    out.ok = !stream.error;
    return out;
}

}  // namespace dravlin::test

// Follows a PJL + PCL XL print stream as it passes, piece by piece,
// without keeping it: counts its pages (every EndPage operator of the PCL
// XL part, with the PageCopies value given before it), and knows the last
// point where the stream may be cut and still be ended as a whole job, and
// what of the session, page and image is open there. The stream is read as
// the binary little-endian binding; it is not checked beyond what finding
// the operators needs (pxlinspect does that).
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace dravlin {

// What of the PCL XL stream is open at a point of it.
struct StreamFrame {
    bool pclxl = false;        // past the PCL XL stream header line
    bool session = false;      // inside BeginSession ... EndSession
    bool session_ended = false; // past EndSession
    bool data_source = false;  // inside OpenDataSource ... CloseDataSource
    bool page = false;         // inside BeginPage ... EndPage
    bool image = false;        // inside BeginImage ... EndImage
    uint32_t image_width = 0;  // the open image's SourceWidth and SourceHeight
    uint32_t image_height = 0;
    uint32_t image_rows = 0;   // its rows given by ReadImage blocks so far
};

class PageCounter {
public:
    // Called for every page: its number from 1 and its copy count (1 when
    // the page gave none).
    using PageCall = std::function<void(uint64_t page, uint32_t copies)>;

    explicit PageCounter(PageCall on_page = {}) : on_page_(std::move(on_page)) {}

    // The next piece of the stream.
    void feed(std::string_view bytes);

    uint64_t pages() const { return pages_; }
    // The bytes fed so far.
    uint64_t fed() const { return offset_; }
    // The stream's bytes up to the last point where it may be cut: after a
    // whole PJL line, the stream header line, a whole PCL XL operator, or a
    // ReadImage with its embedded data (the items of an operator, and a
    // ReadImage until its data has passed, are no such point); and what is
    // open there. A stream that cannot be read is cut before the fault.
    uint64_t whole() const { return whole_; }
    const StreamFrame& frame() const { return frame_; }
    // False once the PCL XL part held a byte that is no item of the binding;
    // the count then stops there.
    bool readable() const { return state_ != State::Unreadable; }

private:
    enum class State {
        Pjl,           // before the PCL XL stream header line
        StreamHeader,  // inside it, up to its line feed
        Tag,           // at the next PCL XL item
        Skip,          // inside a value or embedded data: `left_` bytes
        Value,         // gathering the `left_` bytes of a scalar value
        ArrayLength,   // gathering an array's element count
        Length,        // gathering an embedded data length
        AttributeId,   // gathering an attribute id
        Done,          // past the PCL XL part
        Unreadable,
    };

    void take_tag(uint8_t tag);
    void take_byte(uint8_t b);
    void finish_gathered();
    void take_operator(uint8_t op);
    // The embedded data, or the ReadImage without any, ended before byte `at`.
    void end_of_data(uint64_t at);
    // The last scalar value given for `attribute` before the operator being
    // read, 0 when none was.
    uint64_t attribute(uint8_t id) const { return given_[id] ? values_[id] : 0; }

    PageCall on_page_;
    State state_ = State::Pjl;
    std::string_view::size_type pjl_matched_ = 0;  // bytes of the header's start seen at a line start
    bool line_start_ = true;
    uint64_t pages_ = 0;

    uint64_t left_ = 0;         // bytes still to skip or gather
    uint64_t gathered_ = 0;     // little-endian number being gathered
    unsigned gathered_bytes_ = 0;
    unsigned element_size_ = 0; // of the array whose length is gathered
    uint8_t value_tag_ = 0;     // tag of the last scalar value
    uint64_t last_value_ = 0;   // and its value
    uint32_t page_copies_ = 1;  // PageCopies of the page being read

    uint64_t offset_ = 0;       // bytes fed so far
    uint64_t whole_ = 0;
    StreamFrame frame_;
    bool in_data_ = false;      // Skip is passing embedded data
    bool read_image_ = false;   // a ReadImage waits for its data
    uint32_t block_rows_ = 0;   // and the rows it brings
    // The scalar attributes given since the last operator.
    std::array<uint64_t, 256> values_{};
    std::bitset<256> given_;
};

}  // namespace dravlin

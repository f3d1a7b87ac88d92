// Counts the pages of a PJL + PCL XL print stream as it passes, piece by
// piece, without keeping it: every EndPage operator of the PCL XL part, with
// the PageCopies value given before it. The stream is read as the binary
// little-endian binding; it is not checked beyond what finding the operators
// needs (pxlinspect does that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace dravlin::xps2pxl {

class PageCounter {
public:
    // Called for every page: its number from 1 and its copy count (1 when
    // the page gave none).
    using PageCall = std::function<void(uint64_t page, uint32_t copies)>;

    explicit PageCounter(PageCall on_page = {}) : on_page_(std::move(on_page)) {}

    // The next piece of the stream.
    void feed(std::string_view bytes);

    uint64_t pages() const { return pages_; }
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
};

}  // namespace dravlin::xps2pxl

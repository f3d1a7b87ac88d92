/*
 * Reads the stream as a byte-driven state machine. feed jumps over runs that need no reading and
 * hands every other byte to take_byte, which acts on the current state; take_tag chooses the next
 * state from an item's tag, and finish_gathered uses a number once its last byte is in. Everything
 * known so far lives in members, so a piece may end anywhere, even inside a number. A value comes
 * before the attribute id that names it, so the last scalar is held until that id arrives.
 */
#include "page_counter.h"

#include <algorithm>

namespace dravlin::xps2pxl {

namespace {

// The start of the line that switches from PJL to PCL XL.
constexpr std::string_view kStreamHeader = ") HP-PCL XL";

constexpr uint8_t kEscape = 0x1B;  // starts the exit sequence after the PCL XL part
constexpr uint8_t kOpEndPage = 0x44;
constexpr uint16_t kAttrPageCopies = 0x31;

// Bytes of one element of the scalar, array, _xy and _box types (tags
// 0xC0..0xC5, 0xC8..0xCD, 0xD0..0xD5, 0xE0..0xE5), 0 for the unused tags.
constexpr unsigned kElementSize[6] = {1, 2, 4, 2, 4, 4};

bool is_white_space(uint8_t b) { return b == 0x00 || (b >= 0x09 && b <= 0x0D) || b == 0x20; }

}  // namespace

void PageCounter::feed(std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        if (state_ == State::Done || state_ == State::Unreadable) return;
        // Embedded data (the image rows, most of the stream) is passed over
        // as a whole.
        if (state_ == State::Skip) {
            // The run may outlast this piece: with 1000 bytes to skip and 300 here, 700 stay in
            // left_ for the next call.
            const uint64_t skipped = std::min<uint64_t>(left_, bytes.size() - at);
            at += static_cast<size_t>(skipped);
            left_ -= skipped;
            if (left_ == 0) state_ = State::Tag;
            continue;
        }
        take_byte(static_cast<uint8_t>(bytes[at++]));
    }
}

void PageCounter::take_byte(uint8_t b) {
    switch (state_) {
        case State::Pjl:
            // A match can begin only at a line start. The header text holds no line feed, so a
            // byte that breaks a match need not be tried again as the start of another.
            if (line_start_ && pjl_matched_ < kStreamHeader.size() &&
                b == static_cast<uint8_t>(kStreamHeader[pjl_matched_])) {
                if (++pjl_matched_ == kStreamHeader.size()) state_ = State::StreamHeader;
                return;
            }
            line_start_ = b == '\n';
            pjl_matched_ = 0;
            return;
        case State::StreamHeader:
            if (b == '\n') state_ = State::Tag;
            return;
        case State::Tag:
            take_tag(b);
            return;
        case State::Skip:  // passed over in feed, never byte by byte
            return;
        case State::ArrayLength:
            // take_tag leaves left_ at 0 to mark that the count's tag is still to come; once that
            // tag sets it to 1 or 2, later bytes fall through to the gathering below.
            if (gathered_bytes_ == 0 && left_ == 0) {
                // The element count's own tag: ubyte or uint16.
                if (b != 0xC0 && b != 0xC1) {
                    state_ = State::Unreadable;
                    return;
                }
                left_ = b == 0xC0 ? 1 : 2;
                gathered_ = 0;
                return;
            }
            [[fallthrough]];
        case State::Value:
        case State::Length:
        case State::AttributeId:
            // The lowest byte comes first: 0x34 then 0x12 gives 0x1234. At most four bytes are
            // gathered, so the shift stays within 24 bits.
            gathered_ |= uint64_t{b} << (8 * gathered_bytes_++);
            if (--left_ == 0) finish_gathered();
            return;
        case State::Done:
        case State::Unreadable:
            return;
    }
}

void PageCounter::take_tag(uint8_t tag) {
    if (is_white_space(tag)) return;
    gathered_ = 0;
    gathered_bytes_ = 0;
    if (tag == kEscape) {
        state_ = State::Done;
    } else if (tag >= 0x40 && tag <= 0xBF) {
        if (tag == kOpEndPage) {
            ++pages_;
            if (on_page_) on_page_(pages_, page_copies_);
            // A copy count holds for one page only; the next page starts again from 1.
            page_copies_ = 1;
        }
    } else if (tag >= 0xC0 && tag <= 0xC5) {
        value_tag_ = tag;
        left_ = kElementSize[tag - 0xC0];
        state_ = State::Value;
    } else if (tag >= 0xC8 && tag <= 0xCD) {
        element_size_ = kElementSize[tag - 0xC8];
        left_ = 0;
        state_ = State::ArrayLength;
    } else if (tag >= 0xD0 && tag <= 0xD5) {
        // A pair has two elements and a box four: tag 0xD1 skips 2 * 2 = 4 bytes, tag 0xE1 skips 4
        // * 2 = 8.
        left_ = 2 * kElementSize[tag - 0xD0];
        state_ = State::Skip;
    } else if (tag >= 0xE0 && tag <= 0xE5) {
        left_ = 4 * kElementSize[tag - 0xE0];
        state_ = State::Skip;
    } else if (tag == 0xF8 || tag == 0xF9) {
        left_ = tag == 0xF8 ? 1 : 2;
        state_ = State::AttributeId;
    } else if (tag == 0xFA || tag == 0xFB) {
        left_ = tag == 0xFA ? 4 : 1;
        state_ = State::Length;
    } else {
        state_ = State::Unreadable;
    }
}

void PageCounter::finish_gathered() {
    const uint64_t value = gathered_;
    gathered_ = 0;
    gathered_bytes_ = 0;
    switch (state_) {
        case State::Value:
            last_value_ = value;
            state_ = State::Tag;
            return;
        case State::ArrayLength:
            // Three elements of two bytes leave 6 bytes to skip. A count has at most 16 bits, so
            // the product cannot overflow.
            left_ = value * element_size_;
            state_ = left_ > 0 ? State::Skip : State::Tag;
            return;
        case State::Length:
            left_ = value;
            state_ = left_ > 0 ? State::Skip : State::Tag;
            return;
        case State::AttributeId:
            // The bytes C1 05 00 F8 31 arrive here with last_value_ 5 and set five copies.
            if (value == kAttrPageCopies && (value_tag_ == 0xC0 || value_tag_ == 0xC1)) {
                page_copies_ = static_cast<uint32_t>(last_value_);
            }
            // Forgets the scalar's tag, so that a following attribute whose value was an array or
            // a pair is not given this number.
            value_tag_ = 0;
            state_ = State::Tag;
            return;
        default:
            return;
    }
}

}  // namespace dravlin::xps2pxl

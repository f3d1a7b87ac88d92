/*
 * Follows a print stream with a state machine whose whole state is in members, so a piece may end
 * anywhere, even inside a number or the header line. Bytes go from feed to take_byte, which hands
 * item tags to take_tag and completed numbers to finish_gathered, and these choose the next state.
 * Operators move frame_ and whole_ together, so frame_ tells what is open at whole_, not at the
 * last byte fed. Arrays, pairs, boxes and embedded data are skipped by length without being looked
 * at.
 */
#include "convert/page_counter.h"

#include <algorithm>

#include "pclxl/tags.h"

namespace dravlin {

namespace {

// The start of the line that switches from PJL to PCL XL.
constexpr std::string_view kStreamHeader = ") HP-PCL XL";

constexpr uint8_t kEscape = 0x1B;  // starts the exit sequence after the PCL XL part

// Bytes of one element of the scalar, array, _xy and _box types (tags
// 0xC0..0xC5, 0xC8..0xCD, 0xD0..0xD5, 0xE0..0xE5), 0 for the unused tags.
constexpr unsigned kElementSize[6] = {1, 2, 4, 2, 4, 4};

bool is_white_space(uint8_t b) { return b == 0x00 || (b >= 0x09 && b <= 0x0D) || b == 0x20; }

}  // namespace

void PageCounter::feed(std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        if (state_ == State::Done || state_ == State::Unreadable) {
            // The rest is still counted, so that fed() covers all the input, while whole_ stays
            // where it was.
            offset_ += bytes.size() - at;
            return;
        }
        // Embedded data (the image rows, most of the stream) is passed over
        // as a whole.
        if (state_ == State::Skip) {
            // A skip may span pieces: with left_ at 1000 and 300 bytes remaining here, 300 are
            // passed and 700 wait for the next call.
            const uint64_t skipped = std::min<uint64_t>(left_, bytes.size() - at);
            at += static_cast<size_t>(skipped);
            offset_ += skipped;
            left_ -= skipped;
            if (left_ == 0) {
                state_ = State::Tag;
                if (in_data_) end_of_data(offset_);
            }
            continue;
        }
        // Counted before the byte is handled: in the handlers offset_ is the position just after
        // the byte, and offset_ - 1 the one where it starts.
        ++offset_;
        take_byte(static_cast<uint8_t>(bytes[at++]));
    }
}

void PageCounter::take_byte(uint8_t b) {
    switch (state_) {
        case State::Pjl:
            // The header is matched only from the start of a line; after a mismatch the next try
            // waits for a line feed.
            if (line_start_ && pjl_matched_ < kStreamHeader.size() &&
                b == static_cast<uint8_t>(kStreamHeader[pjl_matched_])) {
                if (++pjl_matched_ == kStreamHeader.size()) state_ = State::StreamHeader;
                return;
            }
            line_start_ = b == '\n';
            if (line_start_) whole_ = offset_;
            pjl_matched_ = 0;
            return;
        case State::StreamHeader:
            if (b == '\n') {
                state_ = State::Tag;
                frame_.pclxl = true;
                whole_ = offset_;
            }
            return;
        case State::Tag:
            take_tag(b);
            return;
        case State::Skip:  // passed over in feed, never byte by byte
            return;
        case State::ArrayLength:
            // While left_ is 0 the count's type tag is still to come. For an array of two-byte
            // elements, the uint16 count bytes 2C 01 then give 300, and finish_gathered skips 300
            // * 2 = 600 bytes.
            if (gathered_bytes_ == 0 && left_ == 0) {
                // The element count's own tag: ubyte or uint16.
                if (b != kUByte && b != kUInt16) {
                    state_ = State::Unreadable;
                    return;
                }
                left_ = b == kUByte ? 1 : 2;
                gathered_ = 0;
                return;
            }
            [[fallthrough]];
        case State::Value:
        case State::Length:
        case State::AttributeId:
            // Lowest byte first: 58 and then 02 give 0x0258, which is 600.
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
    // A ReadImage that has no data after it ends where the next item starts.
    if (read_image_ && tag != kEmbeddedData && tag != 0xFB) end_of_data(offset_ - 1);
    if (tag == kEscape) {
        state_ = State::Done;
    } else if (tag >= 0x40 && tag <= 0xBF) {
        take_operator(tag);
    } else if (tag >= 0xC0 && tag <= 0xC5) {
        value_tag_ = tag;
        left_ = kElementSize[tag - 0xC0];
        state_ = State::Value;
    } else if (tag >= 0xC8 && tag <= 0xCD) {
        element_size_ = kElementSize[tag - 0xC8];
        left_ = 0;
        state_ = State::ArrayLength;
    } else if (tag >= 0xD0 && tag <= 0xD5) {
        left_ = 2 * kElementSize[tag - 0xD0];
        // A pair or box is not stored; the zero tag tells finish_gathered that the attribute id
        // after it has no scalar value.
        value_tag_ = 0;
        state_ = State::Skip;
    } else if (tag >= 0xE0 && tag <= 0xE5) {
        left_ = 4 * kElementSize[tag - 0xE0];
        value_tag_ = 0;
        state_ = State::Skip;
    } else if (tag == kAttrUbyte || tag == 0xF9) {
        left_ = tag == kAttrUbyte ? 1 : 2;
        state_ = State::AttributeId;
    } else if (tag == kEmbeddedData || tag == 0xFB) {
        left_ = tag == kEmbeddedData ? 4 : 1;
        state_ = State::Length;
    } else {
        state_ = State::Unreadable;
    }
}

void PageCounter::take_operator(uint8_t op) {
    switch (op) {
        case kOpBeginSession: frame_.session = true; break;
        case kOpEndSession:
            frame_.session = false;
            frame_.session_ended = true;
            break;
        case kOpOpenDataSource: frame_.data_source = true; break;
        case kOpCloseDataSource: frame_.data_source = false; break;
        case kOpBeginPage: frame_.page = true; break;
        case kOpEndPage:
            frame_.page = false;
            ++pages_;
            // The call comes before whole_ moves past this EndPage, though frame_.page is already
            // false: a callback that asks for whole() gets the earlier cut point.
            if (on_page_) on_page_(pages_, page_copies_);
            page_copies_ = 1;
            break;
        case kOpBeginImage:
            frame_.image = true;
            frame_.image_width = static_cast<uint32_t>(attribute(kAttrSourceWidth));
            frame_.image_height = static_cast<uint32_t>(attribute(kAttrSourceHeight));
            frame_.image_rows = 0;
            break;
        case kOpEndImage: frame_.image = false; break;
        default: break;
    }
    given_.reset();
    // A ReadImage's block is whole once its data has passed.
    if (op == kOpReadImage) {
        read_image_ = true;
        block_rows_ = static_cast<uint32_t>(attribute(kAttrBlockHeight));
        return;
    }
    whole_ = offset_;
}

void PageCounter::end_of_data(uint64_t at) {
    in_data_ = false;
    if (read_image_) {
        read_image_ = false;
        frame_.image_rows += block_rows_;
    }
    whole_ = at;
}

void PageCounter::finish_gathered() {
    const uint64_t value = gathered_;
    gathered_ = 0;
    gathered_bytes_ = 0;
    switch (state_) {
        case State::Value:
            // The raw bits are kept, without sign extension or conversion: a two-byte -1 is held
            // as 65535.
            last_value_ = value;
            state_ = State::Tag;
            return;
        case State::ArrayLength:
            left_ = value * element_size_;
            value_tag_ = 0;
            state_ = left_ > 0 ? State::Skip : State::Tag;
            return;
        case State::Length:
            left_ = value;
            state_ = State::Tag;
            // Empty data never enters Skip, where feed would notice its end, so the end is
            // reported here.
            if (left_ == 0) {
                end_of_data(offset_);
            } else {
                // Sets embedded data apart from arrays and boxes, which also pass through Skip but
                // whose end is no point to cut at.
                in_data_ = true;
                state_ = State::Skip;
            }
            return;
        case State::AttributeId:
            // A two-byte id can reach 65535, past the 256 entries; such an id is dropped, as is
            // one that follows an array, pair or box.
            if (value_tag_ != 0 && value < given_.size()) {
                values_[value] = last_value_;
                given_.set(value);
            }
            if (value == kAttrPageCopies && (value_tag_ == kUByte || value_tag_ == kUInt16)) {
                // Held outside values_, so that operators between here and EndPage do not clear
                // it.
                page_copies_ = static_cast<uint32_t>(last_value_);
            }
            value_tag_ = 0;
            state_ = State::Tag;
            return;
        default:
            return;
    }
}

}  // namespace dravlin

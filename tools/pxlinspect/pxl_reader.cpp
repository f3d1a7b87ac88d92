/*
 * Turns a PJL-wrapped PCL XL byte stream into a flat list of items (UELs, PJL lines, the stream
 * header, operators with their attributes) and stops at the first fault. `read_stream` makes a
 * `Reader`, whose `run` takes the stream's sections in a fixed order, each step starting at the
 * shared position `pos_` where the one before stopped. Operands come before their operator, so
 * attributes are gathered until an operator tag claims them. Failed checks leave through `Fault`,
 * which `read_stream` turns into the stream's error, keeping the items read so far. Only the
 * lexical form is checked here, not the order of operators.
 */
#include "pxlinspect/pxl_reader.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "pxlinspect/fault.h"
#include "pxlinspect/pxl_names.h"

namespace dravlin::pxlinspect {
namespace {

// Its first byte, ESC, also serves alone as the sign that the PCL XL part or the trailer is
// ending.
constexpr std::string_view kUel = "\x1b%-12345X";
constexpr std::string_view kEnterPclxl = "@PJL ENTER LANGUAGE=PCLXL";
constexpr std::string_view kHeaderStart = ") HP-PCL XL;";

// F8 is followed by a one-byte attribute id, F9 by a two-byte one.
constexpr uint8_t kAttrUbyte = 0xF8;
constexpr uint8_t kAttrUint16 = 0xF9;
// FA is followed by a four-byte length, FB by a one-byte length.
constexpr uint8_t kEmbeddedData = 0xFA;
constexpr uint8_t kEmbeddedDataByte = 0xFB;

Item new_item(ItemKind kind, size_t offset) {
    Item item;
    item.kind = kind;
    item.offset = offset;
    return item;
}

// A range test, not a name lookup, so operators the inspector has no name for are still read as
// items.
bool is_operator_tag(uint8_t b) { return b >= 0x40 && b <= 0xBF; }

// The base type of a data type tag: 0 ubyte, 1 uint16, 2 uint32, 3 sint16,
// 4 sint32, 5 real32.
unsigned base_type(uint8_t type) { return type >= 0xC8 && type <= 0xCD ? type - 0xC8u : type & 0x0Fu; }

// `type` must be a data type tag: other bytes can give an index past the six sizes. For example
// 0xD3 has base type 3, so each of its elements takes 2 bytes.
size_t element_size(uint8_t type) {
    static constexpr size_t kSizes[] = {1, 2, 4, 2, 4, 4};
    return kSizes[base_type(type)];
}

std::string hex_byte(unsigned b) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

class Reader {
public:
    // `stream` is filled in place through a reference, so items already stored survive when a
    // fault ends the reading early.
    Reader(std::span<const uint8_t> bytes, Stream& stream) : bytes_(bytes), stream_(stream) {}

    void run() {
        read_uel("at the start of the stream");
        read_job_header();
        read_stream_header();
        read_pclxl();
        read_trailer();
    }

private:
    // The subtraction is unsigned, so `pos_` must never pass the end; every step that advances it
    // checks the bytes first.
    size_t left() const { return bytes_.size() - pos_; }
    bool at_end() const { return pos_ >= bytes_.size(); }

    bool looking_at(std::string_view text) const {
        return left() >= text.size() &&
               std::memcmp(bytes_.data() + pos_, text.data(), text.size()) == 0;
    }

    // Low byte first: 34 12 read with width 2 gives 0x1234. The caller must have checked that
    // `width` bytes are left, and `width` may be at most 4.
    uint32_t read_le(size_t width) {
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i) value |= uint32_t{bytes_[pos_ + i]} << (8 * i);
        pos_ += width;
        return value;
    }

    void read_uel(const char* where) {
        if (!looking_at(kUel)) fail(pos_, std::string("expected the UEL (ESC %-12345X) ") + where);
        stream_.items.push_back(new_item(ItemKind::Uel, pos_));
        pos_ += kUel.size();
    }

    // One "@PJL ..." line ended by CR LF; `expected` says what else could
    // have stood here, for the message when it is not a PJL line.
    const std::string& read_pjl_line(const char* expected) {
        const size_t start = pos_;
        // The byte after the prefix must be a space, tab or CR, so "@PJLX" is refused. A stream
        // ending right after "@PJL" passes here and fails in the loop below for its missing line
        // end.
        if (!looking_at("@PJL") ||
            (left() > 4 && bytes_[pos_ + 4] != ' ' && bytes_[pos_ + 4] != '\t' && bytes_[pos_ + 4] != '\r')) {
            fail(start, std::string("expected ") + expected);
        }
        size_t quotes = 0;
        for (;;) {
            if (at_end()) fail(start, "PJL line not ended by CR LF before the end of the stream");
            const uint8_t b = bytes_[pos_];
            if (b == '\r') break;
            if (b == '\n') fail(pos_, "expected CR LF at the end of the PJL line, found a lone LF");
            // Bytes from 0x80 up are let through; only control bytes other than tab are refused.
            if ((b < 0x20 && b != '\t') || b == 0x7F) {
                fail(pos_, "control byte " + hex_byte(b) + " in a PJL line");
            }
            if (b == '"') ++quotes;
            ++pos_;
        }
        if (left() < 2 || bytes_[pos_ + 1] != '\n') fail(pos_, "expected LF after CR at the end of the PJL line");
        if (quotes % 2 != 0) fail(start, "unbalanced double quote in a PJL line");
        Item item = new_item(ItemKind::PjlLine, start);
        item.text.assign(reinterpret_cast<const char*>(bytes_.data() + start), pos_ - start);
        pos_ += 2;
        stream_.items.push_back(std::move(item));
        // The reference points into `items` and dangles once another item is appended, so callers
        // must finish with it before reading on.
        return stream_.items.back().text;
    }

    void read_job_header() {
        for (;;) {
            if (at_end()) fail(pos_, "stream ends before \"@PJL ENTER LANGUAGE=PCLXL\"");
            const size_t start = pos_;
            const std::string& line = read_pjl_line("a PJL line (@PJL ... CR LF) before the PCL XL part");
            // The exact match has to come first, since the accepted line also starts with the
            // prefix tested next. That second test makes any variant a fault, even one with just a
            // trailing space, while other PJL lines are passed over.
            if (line == kEnterPclxl) return;
            if (line.starts_with("@PJL ENTER")) fail(start, "expected \"@PJL ENTER LANGUAGE=PCLXL\"");
        }
    }

    void read_stream_header() {
        const size_t start = pos_;
        if (!looking_at(kHeaderStart)) {
            if (looking_at("( HP-PCL XL;")) {
                fail(start, "stream header selects the big-endian binding '(': expected ') HP-PCL XL;'");
            }
            fail(start, "expected the PCL XL stream header \") HP-PCL XL;\" after ENTER LANGUAGE=PCLXL");
        }
        // Protocol class and revision: digits ';' digits ';'.
        size_t p = start + kHeaderStart.size();
        // Each round needs at least one digit and then ';'. For "3;0;" the first takes "3;" and
        // the second "0;", leaving `p` on the rest of the line.
        for (int field = 0; field < 2; ++field) {
            const size_t digits = p;
            while (p < bytes_.size() && bytes_[p] >= '0' && bytes_[p] <= '9') ++p;
            if (p == digits || p >= bytes_.size() || bytes_[p] != ';') {
                fail(digits, "expected the protocol class and revision (\"3;0;\") in the stream header");
            }
            ++p;
        }
        for (;; ++p) {
            if (p >= bytes_.size()) fail(start, "stream header line not ended by 00 0A or 0A");
            const uint8_t b = bytes_[p];
            if (b == '\n') break;
            // A zero byte is accepted only directly before the LF. It stays in the item's text,
            // which runs up to but not including the LF.
            if (b == 0 && p + 1 < bytes_.size() && bytes_[p + 1] == '\n') continue;
            if (b < 0x20 || b == 0x7F) fail(p, "unexpected byte " + hex_byte(b) + " in the stream header line");
        }
        Item item = new_item(ItemKind::StreamHeader, start);
        item.text.assign(reinterpret_cast<const char*>(bytes_.data() + start), p - start);
        pos_ = p + 1;
        stream_.items.push_back(std::move(item));
    }

    // Comparing with what is left, rather than adding `count` to `pos_`, cannot overflow.
    void need(size_t count, size_t item_offset, const std::string& what) {
        if (left() < count) {
            fail(item_offset, "truncated " + what + ": needs " + std::to_string(count) + " more bytes at offset " +
                                  std::to_string(pos_) + ", the stream has " + std::to_string(left()));
        }
    }

    // A double holds every uint32, sint32 and real32 value exactly, so one element type serves all
    // tags. The signed cases narrow first: raw 0xFFFE as sint16 becomes -2.
    double read_element(uint8_t type) {
        const size_t width = element_size(type);
        const uint32_t raw = read_le(width);
        switch (base_type(type)) {
            case 3: return static_cast<int16_t>(raw);
            case 4: return static_cast<int32_t>(raw);
            case 5: {
                float f;
                std::memcpy(&f, &raw, sizeof f);
                return f;
            }
            default: return raw;
        }
    }

    // Reads value first, id last: C0 01 F8 28 is the ubyte 1 for attribute 0x28. The caller must
    // already have found a data type tag at `pos_`, because the type name is used without a null
    // check.
    Attribute read_attribute() {
        Attribute attribute;
        attribute.offset = pos_;
        const uint8_t type = bytes_[pos_++];
        const std::string type_name = data_type_name(type);
        attribute.value.type = type;
        size_t count = Value::arity(type);
        // C8 C1 10 00, for example, announces 16 ubyte elements. A count of zero is accepted and
        // gives an empty value.
        if (count == 0) {  // array: element count as a tagged ubyte or uint16
            need(1, attribute.offset, type_name + " value (element count)");
            const uint8_t count_type = bytes_[pos_];
            if (count_type != 0xC0 && count_type != 0xC1) {
                fail(pos_, "expected the " + type_name + " element count as ubyte (C0) or uint16 (C1), found " +
                               hex_byte(count_type));
            }
            ++pos_;
            need(element_size(count_type), attribute.offset, type_name + " value (element count)");
            count = read_le(element_size(count_type));
        }
        // Checked before reserving and reading, so a count larger than the stream can hold ends
        // here. At most 65535 elements of 4 bytes are asked for, so the product stays small.
        need(count * element_size(type), attribute.offset, type_name + " value");
        attribute.value.elements.reserve(count);
        for (size_t i = 0; i < count; ++i) attribute.value.elements.push_back(read_element(type));

        if (at_end()) {
            fail(attribute.offset, "truncated attribute: the stream ends before the attribute id after the " +
                                       type_name + " value");
        }
        const uint8_t marker = bytes_[pos_];
        if (marker != kAttrUbyte && marker != kAttrUint16) {
            fail(pos_, "expected the attribute id (F8 or F9) after the " + type_name + " value, found " +
                           hex_byte(marker));
        }
        ++pos_;
        const size_t id_width = marker == kAttrUbyte ? 1 : 2;
        need(id_width, attribute.offset, "attribute id");
        attribute.id = static_cast<uint16_t>(read_le(id_width));
        return attribute;
    }

    // Records where the data lies instead of copying it, so whoever reads it later needs the
    // original bytes. `pos_` must be on FA or FB.
    void read_embedded_data(Item& item) {
        const size_t start = pos_;
        const size_t length_width = bytes_[pos_] == kEmbeddedData ? 4 : 1;
        ++pos_;
        need(length_width, start, "embedded data length");
        const uint32_t length = read_le(length_width);
        if (left() < length) {
            fail(start, "embedded data of " + std::to_string(length) + " bytes runs past the end of the stream (" +
                            std::to_string(left()) + " bytes left)");
        }
        item.has_data = true;
        item.data_offset = pos_;
        item.data_length = length;
        pos_ += length;
    }

    void read_pclxl() {
        // Attributes waiting for their operator. The list must be empty when the UEL comes, and no
        // id may occur in it twice.
        std::vector<Attribute> pending;
        for (;;) {
            if (at_end()) fail(pos_, "stream ends inside the PCL XL part: expected EndSession and the UEL");
            const uint8_t b = bytes_[pos_];
            if (b == kUel[0]) {
                if (!pending.empty()) fail(pending.front().offset, "attributes not followed by an operator");
                // Offset of the ESC itself, so it has to be taken before `read_uel` moves on.
                stream_.pclxl_end = pos_;
                read_uel("to end the PCL XL part");
                return;
            }
            if (data_type_name(b) != nullptr) {
                Attribute attribute = read_attribute();
                if (find_attribute(pending, attribute.id) != nullptr) {
                    fail(attribute.offset, "attribute " + describe_attribute(attribute.id) +
                                               " given twice for one operator");
                }
                pending.push_back(std::move(attribute));
            } else if (is_operator_tag(b)) {
                Item item = new_item(ItemKind::Operator, pos_);
                item.tag = b;
                item.attributes = std::move(pending);
                // A moved-from vector has no guaranteed content; clearing it makes sure the next
                // operator starts with no attributes.
                pending.clear();
                ++pos_;
                // Data belongs to the operator directly before it and is consumed here, so a data
                // tag met at the top of the loop is always a stray one. The item is stored only
                // afterwards, so an operator with truncated data does not appear in the list.
                if (!at_end() && (bytes_[pos_] == kEmbeddedData || bytes_[pos_] == kEmbeddedDataByte)) {
                    read_embedded_data(item);
                }
                stream_.items.push_back(std::move(item));
            } else if (b == kAttrUbyte || b == kAttrUint16) {
                fail(pos_, "attribute id without a value before it");
            } else if (b == kEmbeddedData || b == kEmbeddedDataByte) {
                fail(pos_, "embedded data not right after an operator");
            } else if (b >= 0xC0) {
                fail(pos_, "unknown data type tag " + hex_byte(b));
            } else {
                fail(pos_, "unexpected byte " + hex_byte(b) + ": expected a data type tag, an operator or the UEL");
            }
        }
    }

    void read_trailer() {
        bool end_of_job = false;
        for (;;) {
            if (at_end()) fail(pos_, "stream ends after the UEL: expected \"@PJL EOJ\" and the closing UEL");
            if (bytes_[pos_] == kUel[0]) {
                if (!end_of_job) fail(pos_, "expected \"@PJL EOJ\" before the closing UEL");
                read_uel("to close the job");
                if (!at_end()) fail(pos_, "expected the end of the stream after the closing UEL");
                return;
            }
            const std::string& line = read_pjl_line("a PJL line or the closing UEL after the PCL XL part");
            // The space in the prefix keeps a longer word such as "@PJL EOJX" from counting as the
            // end of the job. Other PJL lines may stand before or after this one.
            if (line == "@PJL EOJ" || line.starts_with("@PJL EOJ ")) end_of_job = true;
        }
    }

    static std::string describe_attribute(uint16_t id) {
        const char* name = attribute_name(id);
        // Two digits are only the minimum width, so a two-byte id such as 0x1234 is printed in
        // full.
        return name != nullptr ? name : hex_byte(id);
    }

    std::span<const uint8_t> bytes_;
    Stream& stream_;
    size_t pos_ = 0;
};

}  // namespace

bool Value::is_real() const { return base_type(type) == 5; }

bool Value::is_array() const { return type >= 0xC8 && type <= 0xCD; }

// Elements per value for the single, pair and four-element tags. Zero stands for arrays, whose
// count is in the stream, and also for bytes that are no data type tag.
size_t Value::arity(uint8_t type) {
    if (type >= 0xC0 && type <= 0xC5) return 1;
    if (type >= 0xD0 && type <= 0xD5) return 2;
    if (type >= 0xE0 && type <= 0xE5) return 4;
    return 0;
}

// Does not pass faults on: callers have to look at `error` to tell a complete stream from one
// whose items stop at a fault.
Stream read_stream(std::span<const uint8_t> bytes) {
    Stream stream;
    try {
        Reader(bytes, stream).run();
    } catch (const Fault& fault) {
        stream.error = fault.error;
    }
    return stream;
}

// Returns the first match, or nullptr. The pointer refers into the caller's vector and is good
// only until that vector changes.
const Attribute* find_attribute(const std::vector<Attribute>& attributes, uint16_t id) {
    for (const Attribute& attribute : attributes) {
        if (attribute.id == id) return &attribute;
    }
    return nullptr;
}

}  // namespace dravlin::pxlinspect

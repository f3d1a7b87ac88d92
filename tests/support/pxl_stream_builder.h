// Builds PJL + PCL XL streams item by item, byte by byte, independent of the
// program's writer: the inspector's tests make their streams with it, and so
// do the fuzz seeds of the inspector's reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace dravlin::test {

// Appends to `bytes` and returns itself, so calls chain in stream order. PCL XL is postfix: a
// value comes before its attribute id, and the attributes before their operator. Nothing checks
// the order or the values, so a caller can also build a malformed stream.
class StreamBuilder {
public:
    std::vector<uint8_t> bytes;

    size_t size() const { return bytes.size(); }

    StreamBuilder& raw(std::string_view text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    StreamBuilder& u8(uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    // Low byte first: le(600, 2) appends 58 02. `width` may be at most 4, the size of the value;
    // bytes above `width` are dropped.
    StreamBuilder& le(uint32_t value, int width) {
        for (int i = 0; i < width; ++i) u8(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    StreamBuilder& uel() { return raw("\x1b%-12345X"); }
    StreamBuilder& pjl(std::string_view line) { return raw(line).raw("\r\n"); }
    StreamBuilder& header() {
        raw(") HP-PCL XL;3;0;Comment Copyright Hewlett-Packard Company 1989-1996");
        // Appended by hand, because a string_view made from a literal leaves out its closing NUL.
        return u8(0x00).u8(0x0A);
    }
    StreamBuilder& id(uint8_t attribute) { return u8(0xF8).u8(attribute); }
    // ubyte(0x65, 1) appends C0 01 F8 65.
    StreamBuilder& ubyte(uint8_t attribute, uint8_t v) { return u8(0xC0).u8(v).id(attribute); }
    StreamBuilder& uint16(uint8_t attribute, uint16_t v) { return u8(0xC1).le(v, 2).id(attribute); }
    StreamBuilder& uint16_xy(uint8_t attribute, uint16_t x, uint16_t y) {
        return u8(0xD1).le(x, 2).le(y, 2).id(attribute);
    }
    StreamBuilder& sint16_xy(uint8_t attribute, int16_t x, int16_t y) {
        // The cast keeps the two's complement bits: -2 becomes FFFE and is written FE FF.
        return u8(0xD3).le(static_cast<uint16_t>(x), 2).le(static_cast<uint16_t>(y), 2).id(attribute);
    }
    StreamBuilder& real32_xy(uint8_t attribute, float x, float y) {
        uint32_t bx, by;
        // Copies the float's bit pattern, as a cast would convert the number: 1.0 goes out as 00
        // 00 80 3F.
        std::memcpy(&bx, &x, 4);
        std::memcpy(&by, &y, 4);
        return u8(0xD5).le(bx, 4).le(by, 4).id(attribute);
    }
    StreamBuilder& text(uint8_t attribute, std::string_view s) {
        // The length takes two bytes, so `s` must stay within 65535 bytes. text(0x25, "A4")
        // appends C8 C1 02 00 41 34 F8 25.
        return u8(0xC8).u8(0xC1).le(static_cast<uint32_t>(s.size()), 2).raw(s).id(attribute);
    }
    StreamBuilder& op(uint8_t tag) { return u8(tag); }
    StreamBuilder& data(const std::vector<uint8_t>& d) {
        // The length takes four bytes and counts only the bytes of `d`, not this prefix.
        u8(0xFA).le(static_cast<uint32_t>(d.size()), 4);
        bytes.insert(bytes.end(), d.begin(), d.end());
        return *this;
    }

    // The job frame, as far as the first page.
    StreamBuilder& job_start() {
        uel().pjl("@PJL JOB MODE=PRINTER").pjl("@PJL ENTER LANGUAGE=PCLXL").header();
        ubyte(0x86, 0).uint16_xy(0x89, 600, 600).ubyte(0x8F, 3).op(0x41);
        return ubyte(0x88, 0).ubyte(0x82, 1).op(0x48);
    }
    StreamBuilder& page_start() {
        ubyte(0x28, 0).ubyte(0x26, 0).text(0x27, "Plain").text(0x25, "A4").op(0x43).op(0x61);
        return op(0x74).ubyte(0x03, 1).op(0x6A);
    }
    StreamBuilder& begin_image(int16_t x, int16_t y, uint16_t width, uint16_t height) {
        sint16_xy(0x4C, x, y).op(0x6B);
        // Width and height go in twice, as single values and as a pair, so both uses always agree.
        ubyte(0x64, 0).ubyte(0x62, 2).uint16(0x6C, width).uint16(0x6B, height).uint16_xy(0x67, width, height);
        return op(0xB0);
    }
    StreamBuilder& read_image(uint16_t start, uint16_t height, uint8_t mode, const std::vector<uint8_t>& d) {
        // The data must directly follow its operator. Its size is not compared with `height`.
        return uint16(0x6D, start).uint16(0x63, height).ubyte(0x65, mode).op(0xB1).data(d);
    }
    StreamBuilder& end_page(uint16_t copies) { return uint16(0x31, copies).op(0x44); }
    StreamBuilder& job_end() { return op(0x49).op(0x42).uel().pjl("@PJL EOJ").uel(); }
};

}  // namespace dravlin::test

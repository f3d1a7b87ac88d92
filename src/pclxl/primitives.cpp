/*
 * Encodes attributes and operators as PCL XL bytes. An attribute is a data tag, its value and then
 * the id pair, built in a local buffer and passed on in one write, so no state is held between
 * calls. Callers write an operator's attributes before the operator itself.
 */
#include "pclxl/primitives.h"

#include <cstddef>

#include "pclxl/tags.h"
#include "sink/print_sink.h"

namespace dravlin {

namespace {

// Appends the low `bytes` bytes of `value`, low byte first.
size_t put_le(uint8_t* out, uint32_t value, size_t bytes) {
    // Shifting makes the byte order independent of the host: 600 (0x0258) in two bytes gives 58
    // 02.
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

size_t put_attribute_id(uint8_t* out, uint8_t byAttrib) {
    out[0] = kAttrUbyte;
    out[1] = byAttrib;
    return 2;
}

}  // namespace

void PCLXL_AddAttribute(uint32_t iValue, uint8_t byAttrib, uint16_t wFlags) {
    // Data type tag and value width of selectors 1 to 5.
    static constexpr uint8_t kTag[] = {kUByte, kUInt16, kUInt32, kSInt16, kSInt32};
    static constexpr size_t kWidth[] = {1, 2, 4, 2, 4};
    uint8_t item[16];
    size_t n = 0;
    // Also keeps the table index in range; the longest item is 7 bytes: tag, four value bytes, id
    // pair.
    if (wFlags >= 1 && wFlags <= 5) {
        item[n++] = kTag[wFlags - 1];
        n += put_le(item + n, iValue, kWidth[wFlags - 1]);
    }
    n += put_attribute_id(item + n, byAttrib);
    sink_write(item, static_cast<int32_t>(n));
}

void PCLXL_AddAttributeXY(uint32_t x, uint32_t y, uint8_t byAttrib, uint16_t wFlags) {
    // Data type tag and width of each coordinate for selectors 10 to 14.
    static constexpr uint8_t kTag[] = {kUByteXY, kUInt16XY, kUInt32XY, kSInt16XY, kSInt32XY};
    static constexpr size_t kWidth[] = {1, 2, 4, 2, 4};
    uint8_t item[16];
    size_t n = 0;
    // Selector 11 picks index 1, so x = y = 600 for attribute 0x89 gives D1 58 02 58 02 F8 89.
    if (wFlags >= 10 && wFlags <= 14) {
        item[n++] = kTag[wFlags - 10];
        n += put_le(item + n, x, kWidth[wFlags - 10]);
        n += put_le(item + n, y, kWidth[wFlags - 10]);
    }
    n += put_attribute_id(item + n, byAttrib);
    sink_write(item, static_cast<int32_t>(n));
}

void PCLXL_AddPoint16(const POINT16* lpPoints, uint8_t byAttrib) {
    uint8_t item[16];
    size_t n = 0;
    item[n++] = kSInt16XY;
    // A negative coordinate keeps its 16-bit pattern: -2 goes out as FE FF.
    n += put_le(item + n, static_cast<uint16_t>(lpPoints->x), 2);
    n += put_le(item + n, static_cast<uint16_t>(lpPoints->y), 2);
    n += put_attribute_id(item + n, byAttrib);
    sink_write(item, static_cast<int32_t>(n));
}

void PCLXL_SetOperator(uint8_t byOperator) { sink_write(&byOperator, 1); }

}  // namespace dravlin

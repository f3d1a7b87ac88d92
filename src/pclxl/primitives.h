// PCL XL items, each composed whole and handed to the sink in one call.
#pragma once

#include <cstdint>

namespace dravlin {

struct POINT16 {
    int16_t x;
    int16_t y;
};

// Type selectors (wFlags) the operators use.
constexpr uint16_t kSelUbyte = 1;
constexpr uint16_t kSelUint16 = 2;
constexpr uint16_t kSelUint16XY = 11;

// wFlags: 1 ubyte, 2 uint16, 3 uint32, 4 sint16, 5 sint32; any other value
// writes the attribute id alone.
void PCLXL_AddAttribute(uint32_t iValue, uint8_t byAttrib, uint16_t wFlags);
// wFlags: 10 ubyte_xy, 11 uint16_xy, 12 uint32_xy, 13 sint16_xy, 14 sint32_xy.
void PCLXL_AddAttributeXY(uint32_t x, uint32_t y, uint8_t byAttrib, uint16_t wFlags);
void PCLXL_AddPoint16(const POINT16* lpPoints, uint8_t byAttrib);
void PCLXL_SetOperator(uint8_t byOperator);

}  // namespace dravlin

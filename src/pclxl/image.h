// Raster images: BeginImage, ReadImage headers (the caller sends the data
// right after), EndImage.
#pragma once

#include <cstdint>

namespace dravlin {

void PCLXL_SetBeginImage(uint8_t ColorMapping, uint8_t ColorDepth, uint16_t DstX, uint16_t DstY,
                         uint16_t DstXE, uint16_t DstYE, uint16_t SrcXE, uint16_t SrcYE);
void PCLXL_SetReadImage(uint16_t StartLine, uint16_t BlockHeight, uint8_t CompressMode, int32_t dataLen);
void PCLXL_EndImage();

}  // namespace dravlin

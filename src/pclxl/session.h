// The frame of the PCL XL stream: session, data source, pages.
#pragma once

#include <cstdint>

namespace dravlin {

void PCLXL_BeginSession(uint16_t nResolution);
void PCLXL_OpenDataSource();
void PCLXL_CloseDataSource();
void PCLXL_BeginPage(int16_t dmPaperSize, int16_t dmOrient, int16_t mediaType, int32_t nMediaSource,
                     int16_t width, int16_t height, int16_t duplex, int16_t pageIndex);
void PCLXL_SetColorSpace(int32_t nColorSpace);
void PCLXL_SetCursorXY(int32_t x, int32_t y);
void PCLXL_EndPage(uint16_t wCopies);

}  // namespace dravlin

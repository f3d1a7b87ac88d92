// The driver's optional colour-adjustment library, kelvo.so beside the
// program (with the program's name prefix): loaded at job start, entered
// pixel by pixel by the band pipeline, released at the end of the job.
#pragma once

#include <cstdint>

namespace dravlin {

// Entry points, found by name; each works in place on the bytes it is given.
using PFN_ColorAdjustmentN = void (*)(uint8_t* pbyRGB, int32_t nCount, int8_t c1, int8_t c2, int8_t c3);
using PFN_GrayAdjustmentN = void (*)(uint8_t* pbyGray, int32_t nCount, int8_t c1, int8_t c2, int8_t c3);
using PFN_GrayAdjustmentTRC = void (*)(uint8_t* pbyGray, int32_t nCount, int32_t nEcono,
                                       int32_t nLow, int32_t nMid, int32_t nHigh);

extern void* hColorDll;  // module handle, null when not loaded
extern PFN_ColorAdjustmentN pColorAdjustN;
extern PFN_GrayAdjustmentN pGrayAdjustN;
extern PFN_GrayAdjustmentTRC pGrayAdjustTRC;

// 1 when the library is loaded (now or by an earlier call), 0 when it
// cannot be loaded.
int32_t InitializeFMTER();

// Unloads the library, if loaded, and marks it and its entry points as none.
void ReleaseFMTER();

}  // namespace dravlin

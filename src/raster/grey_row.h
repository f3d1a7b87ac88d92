// One row of the render target's premultiplied BGRA pixels into grey bytes:
// composed over white, weighted 117/601/306 (blue, green, red), with the
// colour library's colour and tone steps when the job turns them on.
#pragma once

#include <cstdint>

namespace dravlin::raster {

// The colour library's entry points, found by name; each works in place on
// the bytes it is given.
using PFN_ColorAdjustmentN = void (*)(uint8_t* pbyRGB, int32_t nCount, int8_t c1, int8_t c2, int8_t c3);
using PFN_GrayAdjustmentN = void (*)(uint8_t* pbyGray, int32_t nCount, int8_t c1, int8_t c2, int8_t c3);
using PFN_GrayAdjustmentTRC = void (*)(uint8_t* pbyGray, int32_t nCount, int32_t nEcono,
                                       int32_t nLow, int32_t nMid, int32_t nHigh);

// Which library steps run, fixed for the job, with the entry points they
// call (given, not looked up: the layer knows no library of its own).
struct GreySteps {
    bool color;  // ColorAdjustmentN on red', green', blue' of every pixel
    bool tone;   // GrayAdjustmentTRC on the grey byte of every pixel
    int8_t cColorAdjust1, cColorAdjust2, cColorAdjust3;
    int32_t byEconoMode, cAdjustKLow, cAdjustKMid, cAdjustKHigh;
    PFN_ColorAdjustmentN color_adjust = nullptr;  // for `color`
    PFN_GrayAdjustmentTRC tone_adjust = nullptr;  // for `tone`
    // The bands are drawn red, green, blue, alpha (MuPDF's own order, which
    // spares it a conversion), the weights taken in that order: the same
    // grey bytes. Only without the library's steps, which are given blue,
    // green, red pixels as the driver's library expects them.
    bool rgb = false;
};

// Converts `width` pixels (4 bytes each) of `bgra` (of red, green, blue and
// alpha with steps.rgb) into `grey`.
void convert_row(const uint8_t* bgra, uint8_t* grey, int32_t width, const GreySteps& steps);

}  // namespace dravlin::raster

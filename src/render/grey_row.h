// One row of the render target's premultiplied BGRA pixels into grey bytes:
// composed over white, weighted 117/601/306 (blue, green, red), with the
// colour library's colour and tone steps when the job turns them on.
#pragma once

#include <cstdint>

#include "jobinfo/job_info.h"

namespace dravlin {

// Which library steps run, fixed for the job.
struct GreySteps {
    bool color;  // ColorAdjustmentN on red', green', blue' of every pixel
    bool tone;   // GrayAdjustmentTRC on the grey byte of every pixel
    int8_t cColorAdjust1, cColorAdjust2, cColorAdjust3;
    int32_t byEconoMode, cAdjustKLow, cAdjustKMid, cAdjustKHigh;
};

// The steps of the job record with the library as loaded: the colour step
// when an adjust value is non-zero and both ColorAdjustmentN and
// GrayAdjustmentN are found; the tone step when econo mode or gray adjust
// is on and GrayAdjustmentTRC is found.
GreySteps grey_steps_of_job(const _PRINTJOB_INFO& job);

// Converts `width` pixels (4 bytes each) of `bgra` into `grey`.
void convert_row(const uint8_t* bgra, uint8_t* grey, int32_t width, const GreySteps& steps);

}  // namespace dravlin

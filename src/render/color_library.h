// The driver's optional colour-adjustment library, kelvo.so beside the
// program (with the program's name prefix): loaded at job start, entered
// pixel by pixel by the band pipeline, released at the end of the job.
#pragma once

#include <cstdint>

#include "jobinfo/job_info.h"
#include "raster/grey_row.h"

namespace dravlin {

using raster::PFN_ColorAdjustmentN;
using raster::PFN_GrayAdjustmentN;
using raster::PFN_GrayAdjustmentTRC;

extern void* hColorDll;  // module handle, null when not loaded
extern PFN_ColorAdjustmentN pColorAdjustN;
extern PFN_GrayAdjustmentN pGrayAdjustN;
extern PFN_GrayAdjustmentTRC pGrayAdjustTRC;

// 1 when the library is loaded (now or by an earlier call), 0 when it
// cannot be loaded.
int32_t InitializeFMTER();

// The steps of the job record with the library as loaded: the colour step
// when an adjust value is non-zero and both ColorAdjustmentN and
// GrayAdjustmentN are found; the tone step when econo mode or gray adjust
// is on and GrayAdjustmentTRC is found.
raster::GreySteps grey_steps_of_job(const _PRINTJOB_INFO& job);

// Unloads the library, if loaded, and marks it and its entry points as none.
void ReleaseFMTER();

}  // namespace dravlin

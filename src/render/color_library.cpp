/*
 * Loads the optional colour library from beside the program and decides which of its steps a job
 * uses. InitializeFMTER fills the global function pointers, grey_steps_of_job copies those needed
 * into the job's steps, and ReleaseFMTER unloads the library. Call them in that order, and release
 * only when no copied steps are in use, since their pointers lead into the library.
 */
#include "render/color_library.h"

#include "platform/library.h"
#include "platform/text.h"
#include "render/program_folder.h"

namespace dravlin {

void* hColorDll = nullptr;
PFN_ColorAdjustmentN pColorAdjustN = nullptr;
PFN_GrayAdjustmentN pGrayAdjustN = nullptr;
PFN_GrayAdjustmentTRC pGrayAdjustTRC = nullptr;

int32_t InitializeFMTER() {
    if (hColorDll != nullptr) return 1;
    char16_t libraryPath[platform::kPathCapacity];
    const bool found = beside_program(libraryPath, platform::kPathCapacity, u"kelvo.so");
    hColorDll = found ? platform::library_load(libraryPath) : nullptr;
    pColorAdjustN = nullptr;
    pGrayAdjustN = nullptr;
    pGrayAdjustTRC = nullptr;
    if (hColorDll == nullptr) return 0;
    pColorAdjustN = reinterpret_cast<PFN_ColorAdjustmentN>(
        platform::library_symbol(hColorDll, "ColorAdjustmentN"));
    pGrayAdjustN = reinterpret_cast<PFN_GrayAdjustmentN>(
        platform::library_symbol(hColorDll, "GrayAdjustmentN"));
    pGrayAdjustTRC = reinterpret_cast<PFN_GrayAdjustmentTRC>(
        platform::library_symbol(hColorDll, "GrayAdjustmentTRC"));
    // Success means the library loaded, not that each symbol was found; a missing one stays null
    // and grey_steps_of_job leaves its step out.
    return 1;
}

void ReleaseFMTER() {
    if (hColorDll != nullptr) {
        platform::library_free(hColorDll);
        hColorDll = nullptr;
    }
    pColorAdjustN = nullptr;
    pGrayAdjustN = nullptr;
    pGrayAdjustTRC = nullptr;
}

raster::GreySteps grey_steps_of_job(const _PRINTJOB_INFO& job) {
    raster::GreySteps s{};
    // One nonzero adjustment is enough, but both functions must exist, though only pColorAdjustN
    // is passed on.
    s.color = (job.cColorAdjust1 != 0 || job.cColorAdjust2 != 0 || job.cColorAdjust3 != 0) &&
              pGrayAdjustN != nullptr && pColorAdjustN != nullptr;
    s.tone = (job.byEconoMode != 0 || job.byGrayAdjust != 0) && pGrayAdjustTRC != nullptr;
    s.cColorAdjust1 = job.cColorAdjust1;
    s.cColorAdjust2 = job.cColorAdjust2;
    s.cColorAdjust3 = job.cColorAdjust3;
    s.byEconoMode = job.byEconoMode;
    s.cAdjustKLow = job.cAdjustKLow;
    s.cAdjustKMid = job.cAdjustKMid;
    s.cAdjustKHigh = job.cAdjustKHigh;
    s.color_adjust = s.color ? pColorAdjustN : nullptr;
    s.tone_adjust = s.tone ? pGrayAdjustTRC : nullptr;
    // True only when neither step runs: byEconoMode = 1 without pGrayAdjustTRC and with no colour
    // adjustment still gives true.
    s.rgb = !s.color && !s.tone;
    return s;
}

}  // namespace dravlin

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

}  // namespace dravlin

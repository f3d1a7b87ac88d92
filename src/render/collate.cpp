#include "render/collate.h"

namespace dravlin {

int32_t g_bWriteToFile = 0;
platform::FileHandle g_hCollateFile = platform::kInvalidFile;
char16_t g_szCollateFileName[kPathCapacity];

}  // namespace dravlin

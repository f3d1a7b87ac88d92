/*
 * Defines the shared buffers and flag, all zero at start.
 */
#include "app/state.h"

namespace dravlin {

char16_t g_szInputFileName[platform::kPathCapacity];
char16_t prefix[kPrefixCapacity];
int32_t g_bRender = 0;

}  // namespace dravlin

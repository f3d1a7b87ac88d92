#include "app/state.h"

namespace dravlin {

char16_t g_szInputFileName[kPathCapacity];
char16_t g_szInfoFileName[kPathCapacity];
char16_t prefix[kPrefixCapacity];
platform::MessagePipe* g_hPipe = nullptr;
int32_t g_bRender = 0;

}  // namespace dravlin

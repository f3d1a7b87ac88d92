// Process-wide values of the entry and the pipe link.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace dravlin {

constexpr int kPrefixCapacity = 50;

extern char16_t g_szInputFileName[platform::kPathCapacity];  // XPS spool file
extern char16_t prefix[kPrefixCapacity];                     // pipe-name prefix from the program's name
extern int32_t g_bRender;                                    // set when the peer asked for rendering

}  // namespace dravlin

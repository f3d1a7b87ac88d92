// Process-wide values of the entry and the pipe link.
#pragma once

#include <cstdint>

#include "platform/message_pipe.h"

namespace dravlin {

constexpr int kPathCapacity = 260;
constexpr int kPrefixCapacity = 50;

extern char16_t g_szInputFileName[kPathCapacity];  // XPS spool file
extern char16_t g_szInfoFileName[kPathCapacity];   // job information file
extern char16_t prefix[kPrefixCapacity];           // pipe-name prefix from the program's name
extern platform::MessagePipe* g_hPipe;             // the instance being served, or null
extern int32_t g_bRender;                          // set when the peer asked for rendering

}  // namespace dravlin

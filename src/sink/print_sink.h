// Where the writers of the print stream send their bytes: one call for each
// item (a PJL line, a PCL XL attribute or operator, a block of image data,
// a replayed piece), without knowing where it goes. In the program every
// call goes to WriteDataToPrinter, the one way out to the peer; a test may
// put a sink of its own in its place, a memory sink for instance.
#pragma once

#include <cstdint>

namespace dravlin {

// A sink: takes `len` bytes (0 or more) as one call; 1 when they went out,
// 0 when they did not.
using PrintSink = int32_t (*)(const void* msg, int32_t len);

// Sends one item through the sink in place; its result.
int32_t sink_write(const void* msg, int32_t len);

// Puts `sink` in place (null puts WriteDataToPrinter back) and returns the
// sink it replaced.
PrintSink set_print_sink(PrintSink sink);

}  // namespace dravlin

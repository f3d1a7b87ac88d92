/*
 * Routes each item through one replaceable function pointer, which starts as WriteDataToPrinter
 * and is never null.
 */
#include "sink/print_sink.h"

#include "sink/sink.h"

namespace dravlin {

static PrintSink g_sink = WriteDataToPrinter;

int32_t sink_write(const void* msg, int32_t len) { return g_sink(msg, len); }

PrintSink set_print_sink(PrintSink sink) {
    const PrintSink replaced = g_sink;
    g_sink = sink != nullptr ? sink : WriteDataToPrinter;
    return replaced;
}

}  // namespace dravlin

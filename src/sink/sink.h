// The print data sink: the one exit of the print stream.
#pragma once

#include <cstdint>

#include "platform/message_pipe.h"

namespace dravlin {

// The pipe instance the sink writes to: set by the serving loop, closed at
// the end of the job; null when there is none.
extern platform::MessagePipe* g_hPipe;

// Sends `len` bytes to the peer in acknowledged messages of at most 4096
// bytes (recording them in the collate file while the first copy of a
// collated job is produced). 1 when every message was written and
// acknowledged, 0 when a write or an acknowledgement failed; the rest of the
// call's data is then dropped.
int32_t WriteDataToPrinter(const void* msg, int32_t len);

// True once a write or a read of the sink found the peer gone: nothing sent
// from then on can reach it, so the job stops as a cancelled one does.
// Without a pipe there is no peer to lose: false.
bool PeerIsGone();

}  // namespace dravlin

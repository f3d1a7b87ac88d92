// The collate file: the first copy's page data of a collated job, recorded
// by the sink and replayed for every further copy. The file has no name, so
// that no end of the process, however abrupt, leaves it behind.
#pragma once

#include <cstdint>

#include "sink/collate_recording.h"

namespace dravlin {

constexpr int32_t kReplayPieceSize = 4096;

// The collate file's largest size, in bytes: DRAVLIN_COLLATE_LIMIT from the
// environment, else a tenth of what the collate folder's disk has free, at
// most 1 GiB. Past it the further copies are rendered again, so that one job
// cannot fill a disk that every account's jobs share.
constexpr uint64_t kCollateLimitDefault = uint64_t{1} << 30;
uint64_t collate_limit(platform::FileHandle folder);

// Before the first page: returns the page copy count (wCopies, or 1 for a
// collated job) and, for a collated job, creates the collate file in the
// collate folder when that folder can be trusted.
uint16_t SetUpCollation();

// How a replay of the collate file ended.
enum class Replay {
    Done,       // every further copy was sent whole (or there was none to send)
    Stopped,    // the file (or a buffer for it) is not there: `copies_left` were not sent at all
    CutShort,   // the file could not be read back in the middle of a copy
    PeerGone,   // the peer went away during the replay
};

struct ReplayResult {
    Replay end;
    uint32_t copies_left;  // further copies not sent, for Stopped
};

// Sends the collate file wCopies - 1 times, in sink calls of at most 4096
// bytes, when it is open for a collated job, then closes it. Copies it
// cannot send are left to be rendered again.
ReplayResult ReplayCollatedCopies();

}  // namespace dravlin

#include "sink/collate_recording.h"

#include "jobinfo/job_info.h"

namespace dravlin {

int32_t g_bWriteToFile = 0;
platform::FileHandle g_hCollateFile = platform::kInvalidFile;
uint64_t g_collateRoom = UINT64_MAX;  // until SetUpCollation sets the cap

bool job_is_collated() { return printJobInfo.byCollate != 0 && printJobInfo.wCopies > 1; }

namespace {

// Whether the collate file may grow by `len` bytes: within the room of its
// cap, and the disk keeps beside it ten times what it would hold and a
// sixteenth of its size. Read from the disk as it is now, so that jobs
// recording at once, each held to a tenth of what is left, never fill it
// between them (with k of them, each holds at most 1/(10 + k) of what was
// free).
bool collate_file_may_grow(uint64_t len) {
    if (len > g_collateRoom) return false;
    const platform::DiskSpace disk = platform::disk_space(g_hCollateFile);
    const uint64_t after = platform::file_size(g_hCollateFile) + len;
    const uint64_t reserve = disk.size / 16;
    if (disk.free < len + reserve) return false;
    return after <= (disk.free - len - reserve) / 10;
}

}  // namespace

void record_in_collate_file(const void* msg, int32_t len) {
    // An empty call records nothing (a write of 0 bytes could still fail).
    if (len == 0 || !job_is_collated() || g_hCollateFile == platform::kInvalidFile || g_bWriteToFile == 0) {
        return;
    }
    size_t written = 0;
    if (!collate_file_may_grow(static_cast<uint64_t>(len))) {
        DiscardCollateFile();
        return;
    }
    g_collateRoom -= static_cast<uint64_t>(len);
    if (!platform::file_write(g_hCollateFile, msg, static_cast<size_t>(len), &written) ||
        written < static_cast<size_t>(len)) {
        DiscardCollateFile();
    }
}

void DiscardCollateFile() {
    platform::file_close(g_hCollateFile);
    // Later recording calls see this value and return at once.
    g_hCollateFile = platform::kInvalidFile;
}

}  // namespace dravlin

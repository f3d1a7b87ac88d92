/*
 * Copies outgoing print bytes into the collate file within a byte budget, and gives the file up at
 * the first piece that does not fit or is not fully written.
 */
#include "sink/collate_recording.h"

#include "jobinfo/job_info.h"

namespace dravlin {

int32_t g_bWriteToFile = 0;
platform::FileHandle g_hCollateFile = platform::kInvalidFile;
uint64_t g_collateRoom = UINT64_MAX;  // until SetUpCollation sets the cap

bool job_is_collated() { return printJobInfo.byCollate != 0 && printJobInfo.wCopies > 1; }

void record_in_collate_file(const void* msg, int32_t len) {
    // An empty call records nothing (a write of 0 bytes could still fail).
    if (len == 0 || !job_is_collated() || g_hCollateFile == platform::kInvalidFile || g_bWriteToFile == 0) {
        return;
    }
    size_t written = 0;
    if (static_cast<uint64_t>(len) > g_collateRoom) {
        DiscardCollateFile();
        return;
    }
    // The check above keeps this unsigned subtraction from wrapping: with 10 bytes left, a 12-byte
    // piece closes the file instead.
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

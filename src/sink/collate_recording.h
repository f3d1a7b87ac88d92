// The recording of a collated job's first copy: while it is on, every byte
// the sink sends also goes to the collate file, from which the further
// copies are replayed.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace dravlin {

extern int32_t g_bWriteToFile;               // record what the sink sends
extern platform::FileHandle g_hCollateFile;  // open collate file, or kInvalidFile
extern uint64_t g_collateRoom;               // bytes the collate file may still take

// byCollate set and wCopies above 1: the job's copies are made by the
// program, not by the printer.
bool job_is_collated();

// Appends the `len` bytes the sink is about to send to the collate file when
// the job is collated, the file open and the recording on. A write that
// comes up short, that g_collateRoom cannot take, or that would leave the
// disk less than ten times the file beside it and a sixteenth of its size
// (the disk as it is at that write, whatever other jobs took meanwhile)
// closes the file: nothing more is recorded.
void record_in_collate_file(const void* msg, int32_t len);

// Closes the collate file, if open.
void DiscardCollateFile();

}  // namespace dravlin

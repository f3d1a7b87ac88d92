// The collate file: the first copy's page data of a collated job, recorded
// by the sink and replayed for every further copy.
#pragma once

#include <cstdint>

#include "app/state.h"
#include "platform/files.h"

namespace dravlin {

extern int32_t g_bWriteToFile;                         // record what the sink sends
extern platform::FileHandle g_hCollateFile;            // open collate file, or kInvalidFile
extern char16_t g_szCollateFileName[kPathCapacity];    // its path

constexpr int32_t kReplayPieceSize = 4096;

// byCollate set and wCopies above 1: the job's copies come from the collate file.
bool job_is_collated();

// Before the first page: returns the page copy count (wCopies, or 1 for a
// collated job) and, for a collated job,
// creates the collate file "xps…" in the collate folder.
uint16_t SetUpCollation();

// Sends the collate file wCopies - 1 times, in sink calls of at most 4096
// bytes, when it is open for a collated job, then closes and deletes it.
void ReplayCollatedCopies();

// Closes the collate file, if open, and deletes it.
void DiscardCollateFile();

}  // namespace dravlin

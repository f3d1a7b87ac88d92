// The hard limit beneath the job's memory rule. The rule keeps what it
// counts within the budget (MuPDF's allocations, the band buffers, the coded
// bands); the decoders MuPDF calls (libjpeg, openjpeg) take their buffers
// from the C library's heap, where no count sees them. The ceiling bounds
// every allocation of the process: the system refuses what would take the
// process's data past the budget, with room for the stacks of its threads
// and what it held at the start, and a piece of work that was refused so
// fails like one the budget refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dravlin::raster {

// Sets the process's data limit (RLIMIT_DATA) to the data it holds now,
// `budget`, the stacks of `threads` threads and a margin for heap slack;
// a lower limit already in force is kept. Returns the ceiling set, or 0
// when none was (a lower one was in force, or a sanitizer build, whose
// shadow memory no such limit allows).
size_t set_memory_ceiling(size_t budget, int threads);

// The ceiling in force (0: none).
size_t memory_ceiling();

// Allocations the ceiling refused so far: those that would have taken the
// process's data past it. Allocations the system refused below it (a limit
// of its own, such as ulimit -v) are not counted.
uint64_t ceiling_refusals();

// The reason of an allocation that the system refused below the ceiling.
constexpr const char* kNoMemoryLeftText = "the system has no memory left for it";

// The reason of an allocation of the program's own that failed (a band's
// row buffer, a C++ object): the budget's words when the ceiling refused
// anything since ceiling_refusals() was `before`, else that the system had
// no memory for it.
std::string refused_memory_text(uint64_t before);

// Tells that the system refused an allocation of `size` bytes; counted when
// the ceiling was what refused it. For allocators that do not go through
// malloc (MuPDF's mapped large blocks); malloc and its kin tell it
// themselves.
void note_refused(size_t size);

// Bytes of data the process holds: its writable private mappings and heap,
// as the data limit counts them.
size_t process_data();

}  // namespace dravlin::raster

// The size of the job's memory budget, as the administrator gives it
// (xps2pxl's --memory, CUPS's RIP_MAX_CACHE): read and checked without
// MuPDF, so that the programs that only pass it on hold none of it. The
// rule that keeps the drawing within it is memory_rule.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravlin::raster {

constexpr size_t kMiB = size_t{1} << 20;

// The budget when none is given: CUPS's own default for RIP_MAX_CACHE.
constexpr size_t kDefaultMemoryBudget = 128 * kMiB;
// The smallest budget taken; smaller ones are raised to it.
constexpr size_t kLeastMemoryBudget = 32 * kMiB;

// A size as CUPS writes RIP_MAX_CACHE and as --memory takes it: a whole
// number with a unit, k, m or g (KiB, MiB, GiB; either case), or t for
// CUPS's tiles of 256 x 256 pixels of 4 bytes; a number alone counts tiles,
// as CUPS counts it. False when `text` is none of these or is 0.
bool parse_memory_size(const std::string& text, size_t* bytes);

// The job's budget and how it came about.
struct JobMemory {
    size_t budget = kDefaultMemoryBudget;  // what the job may hold
    std::string unreadable;  // RIP_MAX_CACHE when it holds no size (the default was taken)
    size_t asked = kDefaultMemoryBudget;   // the budget before the control group's limit
    size_t group_limit = 0;  // the control group's limit when it lowered the budget, else 0
};

// The budget within a control group's memory limit of `limit` bytes: the
// limit less a margin for what the group holds beside the job's count (the
// kernel's page cache of the files read and written, the collate file on a
// memory file system), 16 MiB and an eighth of the limit; at least 1 MiB.
size_t budget_within_group(uint64_t limit);

// The job's budget from `rip_max_cache` (RIP_MAX_CACHE's value, null when
// not set or empty) and the process's control group limit (`group_limit`, none when
// nullopt): the size when it is one, else kDefaultMemoryBudget, never below
// kLeastMemoryBudget; then lowered to budget_within_group when that is less.
JobMemory job_memory(const char* rip_max_cache, std::optional<uint64_t> group_limit);

// The same from the environment and the process's control groups.
JobMemory job_memory_from_environment();

// The budget of job_memory_from_environment().
size_t memory_budget_from_environment();

// What the administrator should hear of how the budget came about: that
// RIP_MAX_CACHE was no size, that the control group lowered it. Each a
// sentence of its own, without a prefix.
std::vector<std::string> job_memory_warnings(const JobMemory& memory);

}  // namespace dravlin::raster

// The size of the job's memory budget, as the administrator gives it
// (xps2pxl's --memory, CUPS's RIP_MAX_CACHE): read and checked without
// MuPDF, so that the programs that only pass it on hold none of it. The
// rule that keeps the drawing within it is memory_rule.h's.
#pragma once

#include <cstddef>
#include <string>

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

// The job's budget from the environment: RIP_MAX_CACHE when it holds a size,
// else kDefaultMemoryBudget; never below kLeastMemoryBudget.
size_t memory_budget_from_environment();

}  // namespace dravlin::raster

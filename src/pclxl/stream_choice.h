// What a job's stream may leave out or code otherwise, as the peer that
// starts the program chooses it in its environment. Without a choice the
// stream is the exact one: every band, every row PackBits-coded.
//
//   DRAVLIN_COMPRESSION=deltarow   each band's rows DeltaRow-coded where
//                                  that is smaller than PackBits
//   DRAVLIN_SKIP_WHITE=1           bands whose every pixel is white send no
//                                  image (the page starts white)
//
// Any other value, or none, keeps the exact stream.
#pragma once

#include <string>
#include <vector>

namespace dravlin {

struct StreamChoice {
    bool delta_row = false;
    bool skip_white = false;
};

constexpr char kCompressionVariable[] = "DRAVLIN_COMPRESSION";
constexpr char kSkipWhiteVariable[] = "DRAVLIN_SKIP_WHITE";

// The job's choice: set by the entry from the environment before any band
// is drawn, read by the band pipeline and its workers.
extern StreamChoice g_streamChoice;

StreamChoice stream_choice_from_environment();

// The environment entries ("NAME=value") that make `choice`; none for the
// exact stream.
std::vector<std::string> stream_choice_environment(const StreamChoice& choice);

}  // namespace dravlin

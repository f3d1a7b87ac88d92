// Runs writer code against a memory sink and gives back its sink calls,
// each as hex bytes ("C0 00 F8 86"), for call-by-call comparisons.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dravlin::test {

std::vector<std::string> hex_calls(const std::function<void()>& write);

// Hex of an ASCII text, for expected calls that carry a keyword or a line.
std::string hex_text(const std::string& text);

}  // namespace dravlin::test

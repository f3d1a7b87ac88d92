// Work done with MuPDF in a child process of its own, which ends before the
// call returns: MuPDF's code and memory stay out of this process (which
// stays small while dravlin runs), and a fault of MuPDF on a hostile file
// takes down only the child.
#pragma once

#include <functional>
#include <string>

namespace dravlin::xps2pxl {

struct ApartResult {
    bool answered = false;  // the child handed back its answer and exited with 0
    bool over_time = false;  // it did not within its time, and was killed
    std::string answer;     // what the work returned, when it answered
    std::string failure;    // why it did not, in words
};

// Runs `work` in a child process and hands back the bytes it returns. The
// child goes with this process if this one ends first. A child that has not
// answered within `seconds` (when above 0) is killed; the failure then says
// "it took more than S s".
ApartResult run_apart(const std::function<std::string()>& work, int seconds = 0);

}  // namespace dravlin::xps2pxl

// Work done with MuPDF in a child process of its own, which ends before the
// call returns: dravlin run in one of its modes (dravlin(8): --probe FILE). Only dravlin holds MuPDF's code, so this process stays
// small while dravlin runs, and a fault of MuPDF on a hostile file takes
// down only the child.
#pragma once

#include <string>

namespace dravlin {

struct ApartResult {
    bool answered = false;  // the child handed back its answer and exited with 0
    bool over_time = false;  // it did not within its time, and was killed
    std::string answer;     // what the work returned, when it answered
    std::string failure;    // why it did not, in words
};

// The dravlin program that runs the work (find_dravlin() finds it); set once
// by the program before the first run_apart().
void use_dravlin(const std::string& program);

// Runs `dravlin MODE FILE` and hands back what it writes on its standard
// output. The child goes with this process if this one ends first. A
// child that has not answered within `seconds` (when above 0) is killed;
// the failure then says "it took more than S s".
ApartResult run_apart(const std::string& mode, const std::string& file, int seconds = 0);

}  // namespace dravlin

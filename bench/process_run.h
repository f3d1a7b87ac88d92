// Running the measured commands: a command to its end with its time and
// peaks, the fastest of several runs, several commands at once.
#pragma once

#include <string>
#include <vector>

namespace dravlin::bench {

struct Run {
    double seconds = 0;
    long peak_kib = 0;      // the highest sum of the process's and its children's resident memory, sampled
    long own_peak_kib = 0;  // the process's own peak resident memory, as the kernel counted it
    bool ok = false;
};

// Runs `args` to its end, its output and errors to /dev/null; while it runs,
// follows the peaks of it and its children (every 2 ms).
Run run(const std::vector<std::string>& args);

// The fastest of `repeat` runs, with the highest peaks.
Run best(const std::vector<std::string>& args, int repeat);

// Keeps the fastest time and the highest peaks of `b` and `r`.
void keep_best(Run& b, const Run& r, bool first);

// All of `jobs` at once: the seconds until the last ends, and whether
// every one ended well.
Run at_once(const std::vector<std::vector<std::string>>& jobs);

// The command line `[--repeat N] FILE...` of `program`: *repeat (default
// 3) and *first, the index of the first file. False, the usage told, when
// no file is named.
bool repeat_and_files(int argc, char** argv, const char* program, int* repeat, int* first);

// The cores this process may run on.
int cores_of_this_process();

// The name of the file at `path`, without its folders.
std::string base_name(const std::string& path);

}  // namespace dravlin::bench

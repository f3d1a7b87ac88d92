/*
 * Starts commands as child processes and measures their wall time and resident memory. run does
 * the measuring: one thread samples /proc while the caller waits for the child to end. best
 * repeats run and folds the results together with keep_best, and at_once calls run from one thread
 * per job and times the whole group.
 */
#include "process_run.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace dravlin::bench {

namespace {

using Clock = std::chrono::steady_clock;

// The resident set of a process now, in KiB (VmRSS); 0 when it is gone.
long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // atol skips the blanks before the number and stops at the unit after it.
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// Lists direct children started by the process's main thread, not grandchildren; a process that is
// gone gives an empty list.
std::vector<pid_t> children_of(pid_t pid) {
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child; list >> child;) children.push_back(child);
    return children;
}

}  // namespace

Run run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // These pointers lead into `args`, which must hold at least the program's name and outlive the
    // spawn.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    pid_t pid = -1;
    const auto start = Clock::now();
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // Nothing to wait for or sample: the result keeps ok false and zeros.
    if (!started) return r;
    std::atomic<bool> done{false};
    long peak = 0;
    std::thread watch([&] {
        while (!done) {
            long now = resident_kib(pid);
            for (const pid_t child : children_of(pid)) now += resident_kib(child);
            // Written by this thread alone and read only after join, so `peak` needs no lock.
            peak = std::max(peak, now);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int status = 0;
    struct rusage usage {};
    const bool waited = wait4(pid, &status, 0, &usage) == pid;
    // Taken before the join, so the watcher's last sleep is not counted.
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    watch.join();
    r.ok = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.own_peak_kib = waited ? usage.ru_maxrss : 0;
    // Sampling can miss a short peak, so the kernel's figure is the lower bound: 9000 sampled
    // against 12000 counted gives 12000.
    r.peak_kib = std::max(peak, r.own_peak_kib);
    return r;
}

// `first` keeps the initial 0 seconds of `b` from winning and its initial false from sticking.
// Later, one failed run makes the result not ok for good.
void keep_best(Run& b, const Run& r, bool first) {
    if (first || r.seconds < b.seconds) b.seconds = r.seconds;
    b.peak_kib = std::max(b.peak_kib, r.peak_kib);
    b.own_peak_kib = std::max(b.own_peak_kib, r.own_peak_kib);
    b.ok = (first || b.ok) && r.ok;
}

Run best(const std::vector<std::string>& args, int repeat) {
    Run b;
    for (int i = 0; i < repeat; ++i) keep_best(b, run(args), i == 0);
    return b;
}

Run at_once(const std::vector<std::vector<std::string>>& jobs) {
    // Sized up front so that each thread writes its own element and nothing moves.
    std::vector<Run> runs(jobs.size());
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (size_t i = 0; i < jobs.size(); ++i) threads.emplace_back([&, i] { runs[i] = run(jobs[i]); });
    for (std::thread& t : threads) t.join();
    Run all;
    all.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    all.ok = std::all_of(runs.begin(), runs.end(), [](const Run& r) { return r.ok; });
    return all;
}

bool repeat_and_files(int argc, char** argv, const char* program, int* repeat, int* first) {
    *repeat = 3;
    *first = 1;
    // A count that is not a number reads as 0 and is raised to 1.
    if (argc > 2 && std::strcmp(argv[1], "--repeat") == 0) {
        *repeat = std::max(1, std::atoi(argv[2]));
        *first = 3;
    }
    if (*first < argc) return true;
    std::fprintf(stderr, "usage: %s [--repeat N] FILE.xps...\n", program);
    return false;
}

// Counts the affinity mask, so a limit set by taskset is respected; 1 if it cannot be read.
int cores_of_this_process() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Without a slash, npos + 1 wraps to 0 and the whole path is returned.
std::string base_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace dravlin::bench

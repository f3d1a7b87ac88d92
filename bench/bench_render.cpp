// bench_render [--repeat N] FILE...: the whole job, xps2pxl with dravlin
// under it writing the stream to a file, against MuPDF drawing the same
// pages alone (`mutool draw -r 600 -c gray -F pgm -o /dev/null`: grey pixels,
// written nowhere), file by file with the commands alternated:
//
//   all cores   xps2pxl                  vs  mutool draw -B 512 -T CORES
//   two cores   taskset -c 0,1 xps2pxl   vs  mutool draw (one thread)
//
// Each command runs N times (default 3) and its fastest run counts. The
// peak resident memory of the whole job is the highest sum of the resident
// memory of xps2pxl and of dravlin at one time, read from /proc every 2 ms
// while they run. Pages are on the paper of the document's own size
// (xps2pxl's --paper auto).
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "raster/xps_document.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The resident set of a process now, in KiB (VmRSS); 0 when it is gone.
long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

std::vector<pid_t> children_of(pid_t pid) {
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child; list >> child;) children.push_back(child);
    return children;
}

struct Run {
    double seconds = 0;
    long peak_kib = 0;  // the highest sum of the process's and its children's resident memory
    bool ok = false;
};

// Runs `args` to its end, its output and errors to /dev/null; while it runs,
// follows the peaks of it and its children.
Run run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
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
    if (!started) return r;
    std::atomic<bool> done{false};
    long peak = 0;
    std::thread watch([&] {
        while (!done) {
            long now = resident_kib(pid);
            for (const pid_t child : children_of(pid)) now += resident_kib(child);
            peak = std::max(peak, now);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int status = 0;
    const bool waited = waitpid(pid, &status, 0) == pid;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    watch.join();
    r.ok = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peak_kib = peak;
    return r;
}

// The fastest of `repeat` runs, with the highest peak.
Run best(const std::vector<std::string>& args, int repeat) {
    Run b;
    for (int i = 0; i < repeat; ++i) {
        const Run r = run(args);
        if (i == 0 || r.seconds < b.seconds) b.seconds = r.seconds;
        b.peak_kib = std::max(b.peak_kib, r.peak_kib);
        b.ok = (i == 0 || b.ok) && r.ok;
    }
    return b;
}

int cores_of_this_process() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 3;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--repeat") == 0) {
        repeat = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: bench_render [--repeat N] FILE.xps...\n");
        return 2;
    }
    const std::string cores = std::to_string(cores_of_this_process());
    char dir_template[] = "/tmp/bench_render.XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr) return 1;
    const std::string out = std::string(dir) + "/stream.pxl";
    const std::vector<std::string> mutool = {"mutool", "draw", "-q", "-r", "600", "-c", "gray", "-F", "pgm", "-o", "/dev/null"};

    std::printf("%-40s %5s | %8s %8s %6s | %8s %8s %6s | %8s\n", "file", "pages", "xps2pxl", "mutool-T", "ratio",
                "2 cores", "mutool", "ratio", "peak MiB");
    double all = 0, all_mutool = 0, two = 0, one_mutool = 0;
    long peak = 0;
    int pages_total = 0;
    bool all_ok = true;
    for (int i = first; i < argc; ++i) {
        const std::string xps = argv[i];
        int pages = 0;
        {
            const std::u16string path = dravlin::platform::utf8_to_utf16(xps);
            auto doc = dravlin::raster::XpsDocument::open(path.c_str());
            if (!doc) continue;
            pages = doc->page_count();
        }
        std::vector<std::string> threaded = mutool;
        threaded.insert(threaded.begin() + 3, {"-B", "512", "-T", cores});
        threaded.push_back(xps);
        std::vector<std::string> single = mutool;
        single.push_back(xps);
        const std::vector<std::string> job = {XPS2PXL_BIN, "-q", xps, "-o", out};
        std::vector<std::string> pinned = {"taskset", "-c", "0,1"};
        pinned.insert(pinned.end(), job.begin(), job.end());
        // Alternated: each pair runs one after the other, file by file.
        const Run a = best(job, repeat);
        const Run t = best(threaded, repeat);
        const Run p = best(pinned, repeat);
        const Run s = best(single, repeat);
        std::remove(out.c_str());
        const std::string base = xps.substr(xps.find_last_of('/') + 1);
        std::printf("%-40.40s %5d | %8.2f %8.2f %6.2f | %8.2f %8.2f %6.2f | %8.1f%s\n", base.c_str(), pages, a.seconds,
                    t.seconds, a.seconds / t.seconds, p.seconds, s.seconds, p.seconds / s.seconds,
                    std::max(a.peak_kib, p.peak_kib) / 1024.0, a.ok && p.ok ? "" : "  (xps2pxl failed)");
        std::fflush(stdout);
        all_ok = all_ok && a.ok && p.ok;
        all += a.seconds;
        all_mutool += t.seconds;
        two += p.seconds;
        one_mutool += s.seconds;
        peak = std::max({peak, a.peak_kib, p.peak_kib});
        pages_total += pages;
    }
    rmdir(dir);
    std::printf("\nall %d pages: all cores (%s) %.2f s vs mutool -T %.2f s, ratio %.2f (target <= 1.00); "
                "two cores %.2f s vs mutool on one thread %.2f s, ratio %.2f (target <= 1.00); "
                "highest peak %.1f MiB (target < 64)\n",
                pages_total, cores.c_str(), all, all_mutool, all / all_mutool, two, one_mutool, two / one_mutool,
                peak / 1024.0);
    return all_ok ? 0 : 1;
}

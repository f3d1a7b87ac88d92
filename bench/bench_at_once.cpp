// bench_at_once [--repeat N] FILE...: jobs on few cores against mutool on
// one thread, file by file, each command the fastest of N runs (default 3),
// alternated:
//
//   8 at once   eight xps2pxl at once, each pinned to a core of its own
//               (taskset -c 0 .. 7), against eight one-thread mutool draw
//               pinned the same way: pages/s
//   two cores   one xps2pxl on cores 0 and 1 against one mutool draw on one
//               thread (core 0): seconds
//
// mutool draws `-r 600 -c gray -F pgm -o /dev/null`, as in bench_render.
// The last lines give the ratios over every file (8 at once: ours / mutool's
// pages/s; two cores: ours / mutool's seconds) and the worst file of each.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "documents.h"
#include "process_run.h"

namespace bench = dravlin::bench;

namespace {

constexpr int kJobs = 8;

std::vector<std::string> pinned(const std::string& cores, std::vector<std::string> command) {
    command.insert(command.begin(), {"taskset", "-c", cores});
    return command;
}


}  // namespace

int main(int argc, char** argv) {
    int repeat = 0, first = 0;
    if (!bench::repeat_and_files(argc, argv, "bench_at_once", &repeat, &first)) return 2;
    if (bench::cores_of_this_process() < kJobs) {
        std::fprintf(stderr, "bench_at_once: needs %d cores\n", kJobs);
        return 2;
    }
    char dir_template[] = "/tmp/bench_at_once.XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr) return 1;
    const std::vector<std::string> mutool = {"mutool", "draw", "-q", "-r", "600", "-c", "gray", "-F", "pgm",
                                             "-o", "/dev/null"};
    std::printf("seconds, fastest of %d\n\n", repeat);
    std::printf("%-40s %5s | %8s %8s %6s | %8s %8s %6s\n", "file", "pages", "8 jobs", "8 mutool", "ratio", "2 cores",
                "mutool", "ratio");
    double jobs_s = 0, mutools_s = 0, two_s = 0, one_s = 0;
    double worst_jobs = 1e9, worst_two = 0;
    std::string worst_jobs_file, worst_two_file;
    int pages_all = 0;
    bool all_ok = true;
    for (int i = first; i < argc; ++i) {
        const std::string xps = argv[i];
        const int pages = bench::page_count(xps);
        if (pages < 0) continue;
        std::vector<std::vector<std::string>> jobs, draws;
        std::vector<std::string> outs;
        for (int j = 0; j < kJobs; ++j) {
            outs.push_back(std::string(dir) + "/job" + std::to_string(j) + ".pxl");
            jobs.push_back(pinned(std::to_string(j), {XPS2PXL_BIN, "-q", xps, "-o", outs.back()}));
            std::vector<std::string> draw = mutool;
            draw.push_back(xps);
            draws.push_back(pinned(std::to_string(j), draw));
        }
        const std::vector<std::string> two = pinned("0,1", {XPS2PXL_BIN, "-q", xps, "-o", outs[0]});
        std::vector<std::string> one = mutool;
        one.push_back(xps);
        one = pinned("0", one);
        bench::Run j8, m8, t2, m1;
        // Alternated: one run of each in turn.
        for (int r = 0; r < repeat; ++r) {
            bench::keep_best(j8, bench::at_once(jobs), r == 0);
            bench::keep_best(m8, bench::at_once(draws), r == 0);
            bench::keep_best(t2, bench::run(two), r == 0);
            bench::keep_best(m1, bench::run(one), r == 0);
        }
        for (const std::string& out : outs) std::remove(out.c_str());
        const bool ok = j8.ok && m8.ok && t2.ok && m1.ok;
        const double jobs_ratio = m8.seconds / j8.seconds;  // pages/s, ours against mutool's
        const double two_ratio = t2.seconds / m1.seconds;
        std::printf("%-40.40s %5d | %8.2f %8.2f %6.2f | %8.2f %8.2f %6.2f%s\n", bench::base_name(xps).c_str(), pages,
                    j8.seconds, m8.seconds, jobs_ratio, t2.seconds, m1.seconds, two_ratio,
                    ok ? "" : "  (a run failed)");
        std::fflush(stdout);
        all_ok = all_ok && ok;
        jobs_s += j8.seconds;
        mutools_s += m8.seconds;
        two_s += t2.seconds;
        one_s += m1.seconds;
        pages_all += pages;
        if (jobs_ratio < worst_jobs) worst_jobs = jobs_ratio, worst_jobs_file = bench::base_name(xps);
        if (two_ratio > worst_two) worst_two = two_ratio, worst_two_file = bench::base_name(xps);
    }
    if (pages_all > 0) {
        std::printf("\n8 jobs at once, pinned: %.1f pages/s vs 8 one-thread mutool %.1f pages/s, ratio %.2f "
                    "(target >= 0.9); worst file %s %.2f\n",
                    kJobs * pages_all / jobs_s, kJobs * pages_all / mutools_s, mutools_s / jobs_s,
                    worst_jobs_file.c_str(), worst_jobs);
        std::printf("two cores: %.2f s vs mutool on one thread %.2f s, ratio %.2f; worst file %s %.2f "
                    "(target <= 1.5 on every file)\n",
                    two_s, one_s, two_s / one_s, worst_two_file.c_str(), worst_two);
    }
    rmdir(dir);
    return all_ok ? 0 : 1;
}

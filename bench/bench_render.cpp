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
// while they run; it is given for the default budget and for --memory 64m
// and 256m, file by file. Pages are on the paper of the document's own
// size (xps2pxl's --paper auto). Then:
//
//   length      a PDF job of 1000 pages against one of 10 (the same page):
//               peak of the whole job of each
//   8 jobs      eight xps2pxl at once on each file, pages/s, against eight
//               one-thread mutool draw at once
//
// --no-extra leaves the last two out.
//
// Then, file by file, the stream's bytes and the job's time on all cores
// (fastest of N) for each choice of the stream: the exact one (PackBits),
// --compression deltarow, --skip-white, and both; the ratio is both's
// bytes against the exact stream's. `--sizes` runs that table alone.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "documents.h"
#include "process_run.h"

namespace bench = dravlin::bench;

namespace {

using bench::best;
using bench::Run;
using bench::run;

long long file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The stream's choices, as xps2pxl takes them.
struct StreamChoice {
    const char* name;
    std::vector<std::string> options;
};

const StreamChoice kChoices[] = {
    {"packbits", {}},
    {"deltarow", {"--compression", "deltarow"}},
    {"skip-white", {"--skip-white"}},
    {"both", {"--compression", "deltarow", "--skip-white"}},
};
constexpr size_t kChoiceCount = std::size(kChoices);

// Bytes and time of every choice on every file.
bool compare_choices(const std::vector<std::string>& files, int repeat, const std::string& out) {
    std::printf("\n%-40s |", "file");
    for (const StreamChoice& c : kChoices) std::printf(" %12s %6s |", c.name, "s");
    std::printf(" %6s\n", "ratio");
    long long bytes[kChoiceCount] = {};
    double seconds[kChoiceCount] = {};
    bool larger = false;
    bool ok = true;
    for (const std::string& xps : files) {
        const std::string base = bench::base_name(xps);
        std::printf("%-40.40s |", base.c_str());
        long long exact = 0, both = 0;
        for (size_t i = 0; i < kChoiceCount; ++i) {
            std::vector<std::string> job = {XPS2PXL_BIN, "-q"};
            job.insert(job.end(), kChoices[i].options.begin(), kChoices[i].options.end());
            job.insert(job.end(), {xps, "-o", out});
            const Run r = best(job, repeat);
            const long long size = file_size(out);
            std::remove(out.c_str());
            ok = ok && r.ok;
            std::printf(" %12lld %6.2f |", size, r.seconds);
            bytes[i] += size;
            seconds[i] += r.seconds;
            if (i == 0) exact = size;
            if (i > 0 && size > exact) larger = true;
            if (i + 1 == kChoiceCount) both = size;
        }
        std::printf(" %6.3f\n", static_cast<double>(both) / static_cast<double>(exact));
        std::fflush(stdout);
    }
    std::printf("%-40s |", "all");
    for (size_t i = 0; i < kChoiceCount; ++i) std::printf(" %12lld %6.2f |", bytes[i], seconds[i]);
    std::printf(" %6.3f\n", static_cast<double>(bytes[kChoiceCount - 1]) / static_cast<double>(bytes[0]));
    std::printf("\nboth on: %.1f %% of the exact stream's bytes (target <= 25 %%), time %.1f %% of PackBits' "
                "(target <= 105 %%); %s\n",
                100.0 * static_cast<double>(bytes[kChoiceCount - 1]) / static_cast<double>(bytes[0]),
                100.0 * seconds[kChoiceCount - 1] / seconds[0],
                larger ? "a file is larger than its exact stream" : "no file larger than its exact stream");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 3;
    int first = 1;
    bool extra = true;
    bool sizes_only = false;
    for (;;) {
        if (argc > first + 1 && std::strcmp(argv[first], "--repeat") == 0) {
            repeat = std::max(1, std::atoi(argv[first + 1]));
            first += 2;
        } else if (argc > first && std::strcmp(argv[first], "--sizes") == 0) {
            sizes_only = true;
            first += 1;
        } else if (argc > first && std::strcmp(argv[first], "--no-extra") == 0) {
            extra = false;
            first += 1;
        } else {
            break;
        }
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: bench_render [--repeat N] [--sizes] FILE.xps...\n");
        return 2;
    }
    const std::string cores = std::to_string(bench::cores_of_this_process());
    char dir_template[] = "/tmp/bench_render.XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr) return 1;
    const std::string out = std::string(dir) + "/stream.pxl";
    std::vector<std::string> files;
    for (int i = first; i < argc; ++i) {
        if (bench::page_count(argv[i]) >= 0) files.push_back(argv[i]);
    }
    if (sizes_only) {
        const bool ok = compare_choices(files, repeat, out);
        rmdir(dir);
        return ok ? 0 : 1;
    }
    const std::vector<std::string> mutool = {"mutool", "draw", "-q", "-r", "600", "-c", "gray", "-F", "pgm", "-o", "/dev/null"};

    std::printf("%-40s %5s | %8s %8s %6s | %8s %8s %6s | %8s %8s %8s\n", "file", "pages", "xps2pxl", "mutool-T",
                "ratio", "2 cores", "mutool", "ratio", "peak MiB", "at 64m", "at 256m");
    double all = 0, all_mutool = 0, two = 0, one_mutool = 0;
    long peak = 0, peak64 = 0, peak256 = 0;
    int pages_total = 0;
    bool all_ok = true;
    for (int i = first; i < argc; ++i) {
        const std::string xps = argv[i];
        const int pages = bench::page_count(xps);
        if (pages < 0) continue;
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
        std::vector<std::string> small = {XPS2PXL_BIN, "-q", "--memory", "64m", xps, "-o", out};
        std::vector<std::string> large = {XPS2PXL_BIN, "-q", "--memory", "256m", xps, "-o", out};
        const Run m64 = run(small);
        const Run m256 = run(large);
        std::remove(out.c_str());
        const std::string base = bench::base_name(xps);
        std::printf("%-40.40s %5d | %8.2f %8.2f %6.2f | %8.2f %8.2f %6.2f | %8.1f %8.1f %8.1f%s\n", base.c_str(), pages,
                    a.seconds, t.seconds, a.seconds / t.seconds, p.seconds, s.seconds, p.seconds / s.seconds,
                    std::max(a.peak_kib, p.peak_kib) / 1024.0, m64.peak_kib / 1024.0, m256.peak_kib / 1024.0,
                    a.ok && p.ok && m64.ok && m256.ok ? "" : "  (xps2pxl failed)");
        peak64 = std::max(peak64, m64.peak_kib);
        peak256 = std::max(peak256, m256.peak_kib);
        all_ok = all_ok && m64.ok && m256.ok;
        std::fflush(stdout);
        all_ok = all_ok && a.ok && p.ok;
        all += a.seconds;
        all_mutool += t.seconds;
        two += p.seconds;
        one_mutool += s.seconds;
        peak = std::max({peak, a.peak_kib, p.peak_kib});
        pages_total += pages;
    }
    std::printf("\nall %d pages: all cores (%s) %.2f s vs mutool -B512 -T%s %.2f s, ratio %.2f (target <= 1.3); "
                "two cores %.2f s vs mutool on one thread %.2f s, ratio %.2f (target <= 1.0); "
                "highest peak of the whole job %.1f MiB at the default 128 MiB, %.1f MiB at 64m, %.1f MiB at 256m "
                "(target: within each budget)\n",
                pages_total, cores.c_str(), all, cores.c_str(), all_mutool, all / all_mutool, two, one_mutool,
                two / one_mutool, peak / 1024.0, peak64 / 1024.0, peak256 / 1024.0);
    std::fflush(stdout);
    if (extra) {
        // The length of a job: 1000 pages against 10, the same page.
        const std::string ten = std::string(dir) + "/ten.pdf";
        const std::string thousand = std::string(dir) + "/thousand.pdf";
        std::ofstream(ten, std::ios::binary) << bench::letter_pdf(10);
        std::ofstream(thousand, std::ios::binary) << bench::letter_pdf(1000);
        const Run short_job = run({XPS2PXL_BIN, "-q", ten, "-o", out});
        const Run long_job = run({XPS2PXL_BIN, "-q", thousand, "-o", out});
        std::remove(out.c_str());
        std::printf("length: 10 pages peak %.1f MiB, 1000 pages peak %.1f MiB (%+.1f %%, target within 5 %%), "
                    "1000 pages in %.1f s%s\n",
                    short_job.peak_kib / 1024.0, long_job.peak_kib / 1024.0,
                    100.0 * (static_cast<double>(long_job.peak_kib) / static_cast<double>(short_job.peak_kib) - 1.0),
                    long_job.seconds, short_job.ok && long_job.ok ? "" : "  (xps2pxl failed)");
        std::remove(ten.c_str());
        std::remove(thousand.c_str());
        std::fflush(stdout);
        // Eight jobs at once, file by file.
        double jobs_seconds = 0, mutool_seconds = 0;
        int jobs_pages = 0;
        for (int i = first; i < argc; ++i) {
            const std::string xps = argv[i];
            const int pages = bench::page_count(xps);
            if (pages < 0) continue;
            std::vector<std::vector<std::string>> jobs, draws;
            for (int j = 0; j < 8; ++j) {
                jobs.push_back({XPS2PXL_BIN, "-q", xps, "-o", std::string(dir) + "/job" + std::to_string(j) + ".pxl"});
                std::vector<std::string> single = mutool;
                single.push_back(xps);
                draws.push_back(single);
            }
            const Run j8 = bench::at_once(jobs);
            const Run m8 = bench::at_once(draws);
            for (int j = 0; j < 8; ++j) std::remove((std::string(dir) + "/job" + std::to_string(j) + ".pxl").c_str());
            jobs_seconds += j8.seconds;
            mutool_seconds += m8.seconds;
            jobs_pages += 8 * pages;
            all_ok = all_ok && j8.ok;
        }
        if (jobs_pages > 0) {
            std::printf("8 jobs at once: %.1f pages/s vs 8 one-thread mutool %.1f pages/s, ratio %.2f (target >= 0.9)\n",
                        jobs_pages / jobs_seconds, jobs_pages / mutool_seconds, mutool_seconds / jobs_seconds);
        }
    }
    all_ok = compare_choices(files, repeat, out) && all_ok;
    rmdir(dir);
    return all_ok ? 0 : 1;
}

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
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "pdf_file.h"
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

// A PDF file of `pages` Letter pages, each the same: text, rules, boxes of
// grey and a frame.
void write_pdf(const std::string& path, int pages) {
    std::string content = "0.5 g 72 600 468 120 re f 0 g 4 w 36 36 540 720 re S\n";
    for (int i = 0; i < 30; ++i) {
        content += "BT /F1 11 Tf 72 " + std::to_string(560 - i * 16) +
                   " Td (The quick brown fox jumps over the lazy dog, line " + std::to_string(i) + ") Tj ET\n";
    }
    for (int i = 0; i < 8; ++i) {
        content += std::to_string(0.1 * i) + " g " + std::to_string(72 + i * 56) + " 60 48 48 re f\n";
    }
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(5 + i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    for (int i = 0; i < pages; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents 4 0 R >>");
    }
    std::ofstream(path, std::ios::binary) << dravlin::pdf::file(objects);
}

// `jobs` copies of `args` at once; the seconds until the last ends, and
// whether every one ended well.
Run at_once(const std::vector<std::vector<std::string>>& jobs) {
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
        const std::string base = xps.substr(xps.find_last_of('/') + 1);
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

// The pages of the document at `path`; -1 when MuPDF cannot open it.
int page_count(const std::string& path) {
    const std::u16string wide = dravlin::platform::utf8_to_utf16(path);
    const auto doc = dravlin::raster::XpsDocument::open(wide.c_str());
    return doc ? doc->page_count() : -1;
}

int cores_of_this_process() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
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
    const std::string cores = std::to_string(cores_of_this_process());
    char dir_template[] = "/tmp/bench_render.XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr) return 1;
    const std::string out = std::string(dir) + "/stream.pxl";
    std::vector<std::string> files;
    for (int i = first; i < argc; ++i) {
        if (page_count(argv[i]) >= 0) files.push_back(argv[i]);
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
        const int pages = page_count(xps);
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
        const std::string base = xps.substr(xps.find_last_of('/') + 1);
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
        write_pdf(ten, 10);
        write_pdf(thousand, 1000);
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
            const int pages = page_count(xps);
            if (pages < 0) continue;
            std::vector<std::vector<std::string>> jobs, draws;
            for (int j = 0; j < 8; ++j) {
                jobs.push_back({XPS2PXL_BIN, "-q", xps, "-o", std::string(dir) + "/job" + std::to_string(j) + ".pxl"});
                std::vector<std::string> single = mutool;
                single.push_back(xps);
                draws.push_back(single);
            }
            const Run j8 = at_once(jobs);
            const Run m8 = at_once(draws);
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

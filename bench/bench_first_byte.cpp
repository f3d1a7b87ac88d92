// bench_first_byte [--repeat N] [--quick]: what the length of a document
// costs. For XPS packages of 1,000 and 10,000 pages and PDF files of 10,000
// and 100,000 pages (each page the same few black boxes on Letter), the
// wall time of `xps2pxl -q FILE -o -` from its start to the first byte of
// the stream on its standard output, and to its end (the whole job); beside
// them the probe alone (`dravlin --probe FILE`, what the front ends run
// before the job) and the whole job's milliseconds a page, which stay the
// same from the short document to the long one when the job is linear in
// its pages. Fastest of N runs (default 1). --quick leaves out the whole
// job of the longest of each kind (the first byte is still measured: the
// job is stopped there).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "documents.h"
#include "process_run.h"

extern char** environ;

namespace bench = dravlin::bench;

namespace {

using Clock = std::chrono::steady_clock;

struct StreamRun {
    double first_byte = 0;  // seconds to the first byte of the stream
    double seconds = 0;     // to the end of the job
    bool ok = false;
};

// Runs `args` with its standard output on a pipe read here; with `whole`
// false the job is stopped (SIGTERM) once its first byte came.
StreamRun run_to_first_byte(const std::vector<std::string>& args, bool whole) {
    StreamRun r;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return r;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto start = Clock::now();
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (!started) {
        close(ends[0]);
        return r;
    }
    static char chunk[1 << 16];
    bool first = true;
    for (;;) {
        const ssize_t n = read(ends[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (first) {
            r.first_byte = std::chrono::duration<double>(Clock::now() - start).count();
            first = false;
            if (!whole) {
                kill(pid, SIGTERM);
                break;
            }
        }
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.ok = !first && (!whole || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    return r;
}

struct Document {
    const char* kind;
    int pages;
    std::string (*make)(int pages);
    const char* extension;
    bool longest;  // the longest of its kind: its whole job is left out with --quick
};

}  // namespace

int main(int argc, char** argv) {
    int repeat = 1;
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else {
            std::fprintf(stderr, "usage: bench_first_byte [--repeat N] [--quick]\n");
            return 2;
        }
    }
    char dir_template[] = "/tmp/bench_first_byte.XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr) return 1;
    const Document documents[] = {
        {"XPS", 1000, bench::boxes_letter_xps, ".xps", false},
        {"XPS", 10000, bench::boxes_letter_xps, ".xps", true},
        {"PDF", 10000, bench::boxes_letter_pdf, ".pdf", false},
        {"PDF", 100000, bench::boxes_letter_pdf, ".pdf", true},
    };
    std::printf("cores: %d; seconds, fastest of %d\n\n", bench::cores_of_this_process(), repeat);
    std::printf("%-4s %7s | %8s %10s %10s %8s\n", "", "pages", "probe", "first byte", "whole job", "ms/page");
    bool all_ok = true;
    for (const Document& doc : documents) {
        const std::string file = std::string(dir) + "/" + std::to_string(doc.pages) + doc.extension;
        std::ofstream(file, std::ios::binary) << doc.make(doc.pages);
        const bool whole = !(quick && doc.longest);
        const bench::Run probe = bench::best({DRAVLIN_BIN, "--probe", file}, repeat);
        StreamRun best;
        for (int r = 0; r < repeat; ++r) {
            const StreamRun run = run_to_first_byte({XPS2PXL_BIN, "-q", file, "-o", "-"}, whole);
            if (r == 0 || run.seconds < best.seconds) best = run;
            best.ok = best.ok && run.ok;
        }
        std::remove(file.c_str());
        const bool ok = probe.ok && best.ok;
        char job[32] = "-";
        char per_page[32] = "-";
        if (whole) {
            std::snprintf(job, sizeof job, "%.2f", best.seconds);
            std::snprintf(per_page, sizeof per_page, "%.2f", 1000 * best.seconds / doc.pages);
        }
        std::printf("%-4s %7d | %8.3f %10.3f %10s %8s%s\n", doc.kind, doc.pages, probe.seconds, best.first_byte, job,
                    per_page, ok ? "" : "  (a run failed)");
        std::fflush(stdout);
        all_ok = all_ok && ok;
    }
    rmdir(dir);
    return all_ok ? 0 : 1;
}

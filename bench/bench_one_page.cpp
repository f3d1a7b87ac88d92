// bench_one_page [--repeat N]: the wall time of a one-page job, from the
// start of xps2pxl to its end (dravlin under it writing the stream to a
// file), against `mutool draw -B 512 -T CORES -r 600 -c gray -F pgm -o
// /dev/null` of the same page, the two alternated and the fastest of N runs
// each (default 10). The pages: a blank Letter page and a Letter page of
// forty lines of text, as XPS packages, and the benchmarks' Letter page of
// PDF (text, rules and grey boxes).
//
// Beside them, what the job cannot do without: MuPDF drawing the page's
// 512-row bands in colour (`-c rgb`), as dravlin draws them, and the start
// of the dravlin program alone (run with no arguments), which a job pays
// twice (the probe of the input, then the job).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "documents.h"
#include "process_run.h"

namespace bench = dravlin::bench;

int main(int argc, char** argv) {
    int repeat = 10;
    if (argc == 3 && std::strcmp(argv[1], "--repeat") == 0) {
        repeat = std::max(1, std::atoi(argv[2]));
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: bench_one_page [--repeat N]\n");
        return 2;
    }
    const std::string cores = std::to_string(bench::cores_of_this_process());
    char dir_template[] = "/tmp/bench_one_page.XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr) return 1;
    const std::string out = std::string(dir) + "/stream.pxl";
    struct Page {
        const char* name;
        std::string file;
        std::string data;
    };
    const Page pages[] = {
        {"blank Letter (XPS)", std::string(dir) + "/blank.xps", bench::blank_letter_xps()},
        {"text Letter (XPS)", std::string(dir) + "/text.xps", bench::text_letter_xps()},
        {"text and boxes Letter (PDF)", std::string(dir) + "/page.pdf", bench::letter_pdf(1)},
    };
    std::printf("cores: %s; milliseconds, fastest of %d\n\n", cores.c_str(), repeat);
    const bench::Run start = bench::best({DRAVLIN_BIN}, repeat);
    std::printf("dravlin's start alone: %.1f ms\n\n", 1000 * start.seconds);
    std::printf("%-30s | %8s %8s %6s | %10s\n", "page", "xps2pxl", "mutool", "ratio", "mutool rgb");
    bool all_ok = true;
    for (const Page& page : pages) {
        if (page.data.empty()) {
            std::printf("%-30s | (not made: no DejaVu Sans installed)\n", page.name);
            continue;
        }
        std::ofstream(page.file, std::ios::binary) << page.data;
        const std::vector<std::string> job = {XPS2PXL_BIN, "-q", page.file, "-o", out};
        const std::vector<std::string> mutool = {"mutool", "draw", "-q", "-B", "512", "-T", cores, "-r", "600",
                                                 "-c", "gray", "-F", "pgm", "-o", "/dev/null", page.file};
        const std::vector<std::string> colour = {"mutool", "draw", "-q", "-B", "512", "-T", cores, "-r", "600",
                                                 "-c", "rgb", "-F", "ppm", "-o", "/dev/null", page.file};
        bench::Run ours, theirs, floor;
        for (int r = 0; r < repeat; ++r) {
            bench::keep_best(ours, bench::run(job), r == 0);
            bench::keep_best(theirs, bench::run(mutool), r == 0);
            bench::keep_best(floor, bench::run(colour), r == 0);
        }
        std::remove(out.c_str());
        std::remove(page.file.c_str());
        const bool ok = ours.ok && theirs.ok && floor.ok;
        std::printf("%-30s | %8.1f %8.1f %6.2f | %10.1f%s\n", page.name, 1000 * ours.seconds, 1000 * theirs.seconds,
                    ours.seconds / theirs.seconds, 1000 * floor.seconds, ok ? "" : "  (a run failed)");
        all_ok = all_ok && ok;
    }
    rmdir(dir);
    return all_ok ? 0 : 1;
}

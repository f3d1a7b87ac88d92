// bench_equal_memory [--repeat N] FILE...: the whole job through xps2pxl
// within the memory MuPDF takes to draw the same pages, file by file. For
// each file, `mutool draw -B 512 -T CORES -r 600 -c gray -F pgm -o
// /dev/null` runs first, and its own peak resident memory (the kernel's
// count, from wait4) becomes the budget of xps2pxl (--memory, 32m at
// least); then xps2pxl at that budget, xps2pxl at the default budget
// (128 MiB) and mutool again run one after the other, N times in all each
// (default 3), on the same cores. The fastest run of each counts; mutool's
// peak shown is that of its first run, the budget's. The
// peak of xps2pxl is the highest sum of the resident memory of xps2pxl and
// of dravlin at one time, sampled every 2 ms.
//
// Beside them, the floor of the exact raster at that memory: MuPDF drawing
// the same 512-row bands in colour (`-c rgb`), as dravlin draws them, on
// the most threads (all cores, then half as many, down to one) whose own
// peak stays within the budget; "-" when not even one thread does.
//
// Ratios are xps2pxl's seconds against mutool's; the last line gives the
// ratio of the sums over every file, at equal memory and at 128 MiB, and
// the floor's ratio over the files that have one.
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

constexpr long kLeastBudgetMib = 32;

std::vector<std::string> mutool_draw(const std::string& colour, int threads, const std::string& file) {
    return {"mutool", "draw", "-q", "-B", "512", "-T", std::to_string(threads), "-r", "600", "-c", colour,
            "-F", colour == "gray" ? "pgm" : "ppm", "-o", "/dev/null", file};
}

// The colour draw with the most threads, from `cores` down by halves, whose
// own peak stays within `budget_kib`; its command in *command. Not ok when
// none does.
bench::Run colour_floor(const std::string& file, int cores, long budget_kib, std::vector<std::string>* command) {
    for (int threads = cores; threads >= 1; threads /= 2) {
        *command = mutool_draw("rgb", threads, file);
        bench::Run r = bench::run(*command);
        if (r.ok && r.own_peak_kib <= budget_kib) return r;
    }
    command->clear();
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 0, first = 0;
    if (!bench::repeat_and_files(argc, argv, "bench_equal_memory", &repeat, &first)) return 2;
    const int core_count = bench::cores_of_this_process();
    const std::string cores = std::to_string(core_count);
    char dir_template[] = "/tmp/bench_equal_memory.XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr) return 1;
    const std::string out = std::string(dir) + "/stream.pxl";

    std::printf("cores: %s; seconds, fastest of %d; MiB of peak resident memory\n\n", cores.c_str(), repeat);
    std::printf("%-40s %5s | %8s %8s | %8s | %8s %8s %6s | %8s %8s %6s | %8s %3s %6s\n", "file", "pages", "mutool",
                "peak", "budget", "xps2pxl", "peak", "ratio", "at 128m", "peak", "ratio", "floor", "-T", "ratio");
    double mutool_all = 0, equal_all = 0, default_all = 0;
    double floor_mutool = 0, floor_equal = 0, floor_all = 0;
    bool all_ok = true;
    for (int i = first; i < argc; ++i) {
        const std::string xps = argv[i];
        const int pages = bench::page_count(xps);
        if (pages < 0) continue;
        const std::vector<std::string> mutool = mutool_draw("gray", core_count, xps);
        bench::Run m = bench::run(mutool);
        const long mutool_peak_kib = m.own_peak_kib;
        const long budget_mib = std::max(kLeastBudgetMib, (mutool_peak_kib + 1023) / 1024);
        const std::vector<std::string> equal = {XPS2PXL_BIN, "-q", "--memory", std::to_string(budget_mib) + "m",
                                                xps, "-o", out};
        const std::vector<std::string> standard = {XPS2PXL_BIN, "-q", xps, "-o", out};
        std::vector<std::string> floor_command;
        bench::Run f = colour_floor(xps, core_count, budget_mib * 1024, &floor_command);
        const int floor_threads = floor_command.empty() ? 0 : std::stoi(floor_command[6]);
        bench::Run e, d;
        // Alternated: one run of each in turn.
        for (int r = 0; r < repeat; ++r) {
            bench::keep_best(e, bench::run(equal), r == 0);
            bench::keep_best(d, bench::run(standard), r == 0);
            if (r > 0) bench::keep_best(m, bench::run(mutool), false);
            if (r > 0 && f.ok) bench::keep_best(f, bench::run(floor_command), false);
        }
        std::remove(out.c_str());
        const bool ok = m.ok && e.ok && d.ok;
        std::printf("%-40.40s %5d | %8.2f %8.1f | %7ldm | %8.2f %8.1f %6.2f | %8.2f %8.1f %6.2f | ",
                    bench::base_name(xps).c_str(), pages, m.seconds, mutool_peak_kib / 1024.0, budget_mib, e.seconds,
                    e.peak_kib / 1024.0, e.seconds / m.seconds, d.seconds, d.peak_kib / 1024.0,
                    d.seconds / m.seconds);
        if (f.ok) std::printf("%8.2f %3d %6.2f", f.seconds, floor_threads, f.seconds / m.seconds);
        else std::printf("%8s %3s %6s", "-", "-", "-");
        std::printf("%s\n", ok ? "" : "  (a run failed)");
        if (f.ok) {
            floor_mutool += m.seconds;
            floor_equal += e.seconds;
            floor_all += f.seconds;
        }
        std::fflush(stdout);
        all_ok = all_ok && ok;
        mutool_all += m.seconds;
        equal_all += e.seconds;
        default_all += d.seconds;
    }
    std::printf("\nall files: mutool -B512 -T%s %.2f s; xps2pxl at mutool's peak %.2f s, ratio %.2f; "
                "xps2pxl at 128 MiB %.2f s, ratio %.2f\n",
                cores.c_str(), mutool_all, equal_all, equal_all / mutool_all, default_all,
                default_all / mutool_all);
    if (floor_mutool > 0)
        std::printf("files with a colour floor within their budget: mutool grey %.2f s; MuPDF's colour bands %.2f s, "
                    "ratio %.2f (the floor); xps2pxl %.2f s, ratio %.2f\n",
                    floor_mutool, floor_all, floor_all / floor_mutool, floor_equal, floor_equal / floor_mutool);
    rmdir(dir);
    return all_ok ? 0 : 1;
}

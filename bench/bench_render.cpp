// bench_render FILE...: renders each XPS file end to end with the real
// program (Letter page records, the peer writing the stream to a file
// without keeping it in memory), then draws the same pages with
// `mutool draw -r 600 -c gray`, and prints pages per second for both, their
// ratio, and the program's peak resident memory, per file and the maximum
// (every page is rendered on a Letter raster, 5120 x 6600 pixels).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jobinfo/info_writer.h"
#include "peer/peer.h"
#include "platform/text.h"
#include "platform/xps_document.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double seconds = 0;
    long max_rss_kib = 0;
    bool ok = false;
    size_t bytes = 0;
};

// Runs argv to its end; wall time and the child's peak RSS.
// Starts argv; `quiet`: its stderr goes to /dev/null.
bool spawn_and_wait(std::vector<std::string> args, pid_t* pid_out, bool quiet = false) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const bool started = posix_spawnp(pid_out, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

Run wait_child(pid_t pid, Clock::time_point start) {
    Run r;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid) {
        r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        r.max_rss_kib = usage.ru_maxrss;
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r;
}

Run run_program(const std::string& xps, int pages, const std::string& info, const std::string& out,
                int number) {
    dravlin::JobSettings job;
    job.wCopies = 1;
    job.szDocName = u"bench";
    for (int i = 0; i < pages; ++i) {
        dravlin::PageSettings p;
        p.byPaperIndex = 4;  // Letter, 5120 x 6600
        p.dmPaperSize = 1;
        p.width = 2159;
        p.height = 2794;
        job.pages.push_back(p);
    }
    dravlin::write_info_file(info, job);
    const auto start = Clock::now();
    pid_t pid = -1;
    if (!spawn_and_wait({DRAVLIN_BIN, xps, info, std::to_string(number)}, &pid)) return {};
    dravlin::peer::PeerOptions options;
    options.pipe_name = "xps" + std::to_string(number) + "pipe";
    options.first_message = dravlin::peer::wire_text("RenderJobStart");
    options.keep_messages = false;
    FILE* stream = std::fopen(out.c_str(), "wb");
    const std::string finish = dravlin::peer::wire_text("RenderJobFinish");
    size_t bytes = 0;
    bool written = stream != nullptr;
    options.on_message = [&](size_t, const std::string& m) {
        if (m == finish || !written) return;
        written = std::fwrite(m.data(), 1, m.size(), stream) == m.size();
        bytes += m.size();
    };
    const dravlin::peer::PeerResult peer = dravlin::peer::run_peer(options);
    if (stream != nullptr && std::fclose(stream) != 0) written = false;
    Run r = wait_child(pid, start);
    r.ok = r.ok && peer.finished && written;
    r.bytes = bytes;
    std::remove(out.c_str());
    return r;
}

Run run_mutool(const std::string& xps, const std::string& out) {
    const auto start = Clock::now();
    pid_t pid = -1;
    if (!spawn_and_wait({"mutool", "draw", "-q", "-r", "600", "-c", "gray", "-o", out, xps}, &pid, true)) {
        return {};
    }
    return wait_child(pid, start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_render FILE.xps...\n");
        return 2;
    }
    char dir_template[] = "/tmp/bench_render.XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr) return 1;
    const std::string info = std::string(dir) + "/job.info";
    const std::string pgm = std::string(dir) + "/page%d.pgm";
    const std::string pxl = std::string(dir) + "/stream.pxl";
    double total_program = 0, total_mutool = 0;
    long peak = 0;
    int total_pages = 0;
    std::printf("%-44s %5s %10s %10s %7s %9s\n", "file", "pages", "prog p/s", "mutool p/s", "ratio", "RSS MiB");
    for (int i = 1; i < argc; ++i) {
        const std::string xps = argv[i];
        const std::u16string path = dravlin::platform::utf8_to_utf16(xps);
        int pages = 0;
        {
            auto doc = dravlin::platform::XpsDocument::open(path.c_str());
            if (!doc) continue;
            pages = doc->page_count();
        }
        const Run prog = run_program(xps, pages, info, pxl, static_cast<int>(getpid() % 10000) * 100 + i % 100);
        const Run mu = run_mutool(xps, pgm);
        for (int p = 1; p <= pages; ++p) {
            char name[512];
            std::snprintf(name, sizeof(name), pgm.c_str(), p);
            std::remove(name);
        }
        const std::string base = xps.substr(xps.find_last_of('/') + 1);
        std::printf("%-44s %5d %10.2f %10.2f %7.2f %9.1f%s\n", base.c_str(), pages, pages / prog.seconds,
                    pages / mu.seconds, prog.seconds / mu.seconds, prog.max_rss_kib / 1024.0,
                    prog.ok ? "" : "  (program failed)");
        std::fflush(stdout);
        total_program += prog.seconds;
        total_mutool += mu.seconds;
        total_pages += pages;
        if (prog.max_rss_kib > peak) peak = prog.max_rss_kib;
    }
    std::remove(info.c_str());
    rmdir(dir);
    std::printf("\nall: %d pages; program %.2f p/s (%.1f s), mutool draw %.2f p/s (%.1f s); "
                "time ratio %.2f (target <= 1.30); peak RSS on Letter pages %.1f MiB (target < 64)\n",
                total_pages, total_pages / total_program, total_program, total_pages / total_mutool,
                total_mutool, total_program / total_mutool, peak / 1024.0);
    return 0;
}

// bench_printer_app [--repeat N]: a one-page PDF job through the printer
// application, from the client's Print-Job to the last byte at the
// printer's file:// device (the device's file closed), against xps2pxl on
// the same file; then eight such jobs at once to eight printers, the time
// until the last of them ends, against one, and eight xps2pxl at once
// against one. The server is an instance of its own in a fresh folder, on
// a free loopback port with TLS off; each command runs N times (default
// 10), alternated, and its fastest run counts.
#include <cups/cups.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "documents.h"
#include "printer-app/loopback_port.h"
#include "process_run.h"

extern char** environ;

namespace bench = dravlin::bench;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPrinters = 8;
constexpr int kJobTimeoutMs = 120000;


// The printer application's server, in `folder`, until destroyed.
class Server {
public:
    Server(const std::string& folder, int port) {
        const std::vector<std::string> args = {PRINTER_APP_BIN, "server", "-o", "server-port=" + std::to_string(port),
                                               "-o", "server-options=no-tls", "-o", "log-level=info", "-o",
                                               "log-file=" + folder + "/server.log"};
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~Server() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

struct Printer {
    std::string name;
    std::string folder;  // where its file:// device writes, a file a job
};

// Sends `pdf` to `printer` as a Print-Job and waits for the file of the job
// to be closed at the device: the seconds from the request to then, or a
// negative number when the job failed or did not end in time.
double print_job(int port, const Printer& printer, const std::string& pdf) {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0) return -1;
    if (inotify_add_watch(watch, printer.folder.c_str(), IN_CLOSE_WRITE) < 0) {
        close(watch);
        return -1;
    }
    const auto start = Clock::now();
    bool ok = false;
    http_t* http = httpConnect2("localhost", port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (http != nullptr) {
        const std::string resource = "/ipp/print/" + printer.name;
        const std::string uri = "ipp://localhost:" + std::to_string(port) + resource;
        ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "bench");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "application/pdf");
        ipp_t* response = cupsDoFileRequest(http, request, resource.c_str(), pdf.c_str());
        ok = response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
        ippDelete(response);
        httpClose(http);
    }
    bool closed = false;
    while (ok && !closed) {
        pollfd p{watch, POLLIN, 0};
        const int left = kJobTimeoutMs - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                              Clock::now() - start)
                                                              .count());
        if (left <= 0 || poll(&p, 1, left) != 1) break;
        alignas(inotify_event) char events[4096];
        const ssize_t got = read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            struct stat st;
            if (event->len > 0 && stat((printer.folder + "/" + event->name).c_str(), &st) == 0 && st.st_size > 0)
                closed = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(watch);
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(printer.folder, ignored))
        std::filesystem::remove(entry.path(), ignored);
    return closed ? seconds : -1;
}

// One job to each of `printers` at once: the seconds until the last ends;
// negative when one failed.
double print_at_once(int port, const std::vector<Printer>& printers, const std::string& pdf) {
    std::vector<double> seconds(printers.size());
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (size_t i = 0; i < printers.size(); ++i)
        threads.emplace_back([&, i] { seconds[i] = print_job(port, printers[i], pdf); });
    for (std::thread& t : threads) t.join();
    const double all = std::chrono::duration<double>(Clock::now() - start).count();
    return std::any_of(seconds.begin(), seconds.end(), [](double s) { return s < 0; }) ? -1 : all;
}

// The fastest of the times in `b` and `s`; a failure (negative) stays.
void keep_fastest(double& b, double s, bool first) { b = first ? s : (b < 0 || s < 0 ? -1 : std::min(b, s)); }

}  // namespace

int main(int argc, char** argv) {
    int repeat = 10;
    if (argc == 3 && std::strcmp(argv[1], "--repeat") == 0) {
        repeat = std::max(1, std::atoi(argv[2]));
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: bench_printer_app [--repeat N]\n");
        return 2;
    }
    char dir_template[] = "/tmp/bench_printer_app.XXXXXX";
    const char* made = mkdtemp(dir_template);
    if (made == nullptr) return 1;
    const std::string dir = made;
    const std::string pdf = dir + "/page.pdf";
    std::ofstream(pdf, std::ios::binary) << bench::letter_pdf(1);
    // The server and the commands that add its printers keep their state here.
    setenv("DRAVLIN_PRINTER_APP_DIR", (dir + "/instance").c_str(), 1);
    const int port = dravlin::printer_app::free_port();
    bool ok = false;
    {
        Server server(dir, port);
        for (int i = 0; i < 500 && server.started() && !dravlin::printer_app::listening(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<Printer> printers;
        for (int i = 0; i < kPrinters && dravlin::printer_app::listening(port); ++i) {
            Printer p{"bench" + std::to_string(i), dir + "/device" + std::to_string(i)};
            std::filesystem::create_directories(p.folder);
            if (!bench::run({PRINTER_APP_BIN, "add", "-d", p.name, "-v", "file://" + p.folder, "-m", "pclxl_mono"}).ok)
                break;
            printers.push_back(p);
        }
        if (printers.size() == kPrinters) {
            std::vector<std::vector<std::string>> jobs;
            for (int i = 0; i < kPrinters; ++i)
                jobs.push_back({XPS2PXL_BIN, "-q", pdf, "-o", dir + "/job" + std::to_string(i) + ".pxl"});
            double one = 0, eight = 0;
            bench::Run alone, together;
            for (int r = 0; r < repeat; ++r) {
                keep_fastest(one, print_job(port, printers[0], pdf), r == 0);
                bench::keep_best(alone, bench::run(jobs[0]), r == 0);
                keep_fastest(eight, print_at_once(port, printers, pdf), r == 0);
                bench::keep_best(together, bench::at_once(jobs), r == 0);
            }
            for (int i = 0; i < kPrinters; ++i) std::remove((dir + "/job" + std::to_string(i) + ".pxl").c_str());
            ok = one >= 0 && eight >= 0 && alone.ok && together.ok;
            std::printf("one-page PDF (Letter, text and grey boxes); milliseconds, fastest of %d\n\n", repeat);
            std::printf("%-34s | %8s %8s %6s\n", "", "one job", "8 at once", "8 / 1");
            std::printf("%-34s | %8.1f %8.1f %6.2f\n", "printer app, Print-Job to device", 1000 * one, 1000 * eight,
                        eight / one);
            std::printf("%-34s | %8.1f %8.1f %6.2f\n", "xps2pxl, start to end", 1000 * alone.seconds,
                        1000 * together.seconds, together.seconds / alone.seconds);
            std::printf("\nprinter app / xps2pxl: one job %.2f, 8 at once %.2f%s\n", one / alone.seconds,
                        eight / together.seconds, ok ? "" : "  (a job failed)");
        } else {
            std::fprintf(stderr, "bench_printer_app: the server did not start or a printer could not be added "
                                 "(log in %s)\n", dir.c_str());
        }
    }
    if (!ok) return 1;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}

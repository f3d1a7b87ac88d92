#include "job_run.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output_file.h"
#include "peer/peer.h"
#include "platform/files.h"
#include "platform/message_pipe.h"
#include "platform/text.h"

namespace dravlin::xps2pxl {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long dravlin may take to open its pipe, and to send the next message
// (it renders a whole page before the first one).
constexpr milliseconds kPipeWait{30000};
constexpr int kSilenceLimitMs = 600000;
// How long a dravlin that was told to stop, or that finished, gets to end.
constexpr milliseconds kExitGrace{5000};

const std::string kEndPage(1, '\x44');

bool name_is_free(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr;
    const std::u16string wide = platform::utf8_to_utf16(name);
    const size_t len = platform::pipe_address(wide.c_str(), &addr);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), static_cast<socklen_t>(len)) == 0;
    close(fd);
    return free;
}

// A pipe number whose name "xps<N>pipe" nobody holds; -1 when none is found.
int pick_pipe_number(std::string* name) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> numbers(1000000, 2000000000);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int n = numbers(random);
        const std::string candidate = "xps" + std::to_string(n) + "pipe";
        if (name_is_free(candidate)) {
            *name = candidate;
            return n;
        }
    }
    return -1;
}

// True when a socket listens under the abstract name `name`.
bool pipe_listening(const std::string& name) {
    std::ifstream table("/proc/net/unix");
    const std::string wanted = " @" + name;
    std::string line;
    while (std::getline(table, line))
        if (line.size() >= wanted.size() && line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0)
            return true;
    return false;
}

bool child_alive(pid_t pid) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

// Starts `argv[0]` with the stop signals unblocked and SIGPIPE at its
// default; it is sent SIGTERM should xps2pxl die first. -1 with *error
// set when it cannot be started.
pid_t start_program(const std::vector<std::string>& args, const sigset_t& stop_signals, int* error) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = errno;
        return -1;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        signal(SIGPIPE, SIG_DFL);
        sigprocmask(SIG_UNBLOCK, &stop_signals, nullptr);
        execv(argv[0], argv.data());
        const int e = errno;
        (void)!write(report[1], &e, sizeof e);
        _exit(127);
    }
    close(report[1]);
    if (pid < 0) {
        *error = errno;
        close(report[0]);
        return -1;
    }
    int e = 0;
    ssize_t n;
    do {
        n = read(report[0], &e, sizeof e);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof e)) {
        waitpid(pid, nullptr, 0);
        *error = e;
        return -1;
    }
    return pid;
}

// Waits for the child to end, at most kExitGrace, then kills it. Its end
// status goes into *status.
void reap(pid_t pid, int* status) {
    const auto deadline = Clock::now() + kExitGrace;
    for (;;) {
        const pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(milliseconds(5));
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

// The collate file the child holds open, if any: a file "xps..." in the
// collate folder.
std::string held_collate_file(pid_t pid) {
    const std::string folder = platform::utf16_to_utf8(platform::collate_folder()) + "/xps";
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* entry = readdir(dir)) {
        char target[4096];
        const std::string link = fds + "/" + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        if (std::strncmp(target, folder.c_str(), folder.size()) == 0) {
            found = target;
            break;
        }
    }
    closedir(dir);
    return found;
}

// What the peer thread learns; read by the main thread after the join.
struct PeerSide {
    std::atomic<bool> done{false};
    bool pipe_opened = false;
    peer::PeerResult result;
    std::string collate_file;
    std::string pending;  // the latest message, written once the next one comes
    bool have_pending = false;
    bool progress_shown = false;
};

void write_out(const RunRequest& request, const std::string& data, RunResult* out) {
    out->bytes += data.size();
    if (out->write_failed) return;
    if (!write_all(request.out_fd, data.data(), data.size())) {
        out->write_failed = true;
        out->write_errno = errno;
    }
}

void play_peer(const RunRequest& request, pid_t pid, PeerSide* side, RunResult* out) {
    const auto deadline = Clock::now() + kPipeWait;
    while (!pipe_listening(out->pipe_name)) {
        if (!child_alive(pid) || Clock::now() >= deadline) return;
        std::this_thread::sleep_for(milliseconds(5));
    }
    side->pipe_opened = true;
    peer::PeerOptions options;
    options.pipe_name = out->pipe_name;
    options.first_message = peer::wire_text("RenderJobStart");
    options.connect_timeout_ms = 5000;
    options.receive_timeout_ms = kSilenceLimitMs;
    options.keep_messages = false;  // each message goes to the output as it comes
    options.on_message = [&](size_t index, const std::string& message) {
        // dravlin made its collate file, if any, before its first message.
        if (index == 0) side->collate_file = held_collate_file(pid);
        if (side->have_pending) write_out(request, side->pending, out);
        side->pending = message;
        side->have_pending = true;
        if (message == kEndPage) {
            ++out->pages;
            if (request.progress && out->pages <= request.page_count) {
                std::fprintf(stderr, "\rpage %zu of %u", out->pages, request.page_count);
                side->progress_shown = true;
            }
        }
    };
    side->result = peer::run_peer(options);
    // The last message is "RenderJobFinish" on a finished job, else data.
    if (side->have_pending && !side->result.finished) write_out(request, side->pending, out);
    if (side->progress_shown) std::fputc('\n', stderr);
}

// Takes a stop signal that is pending; 0 when none is.
int pending_stop_signal(const sigset_t& stop_signals) {
    const timespec now{0, 0};
    const int sig = sigtimedwait(&stop_signals, nullptr, &now);
    return sig > 0 ? sig : 0;
}

}  // namespace

RunResult run_job(const RunRequest& request, const sigset_t& stop_signals) {
    RunResult out;
    const int number = pick_pipe_number(&out.pipe_name);
    if (number < 0) {
        out.detail = "no free pipe name found";
        return out;
    }
    if (request.verbosity == Verbosity::Verbose)
        std::fprintf(stderr, "xps2pxl: starting %s %s %s %d (pipe %s)\n", request.program.c_str(),
                     request.xps_path.c_str(), request.info_path.c_str(), number, out.pipe_name.c_str());
    int error = 0;
    const pid_t pid = start_program({request.program, request.xps_path, request.info_path,
                                     std::to_string(number)}, stop_signals, &error);
    if (pid < 0) {
        out.detail = std::strerror(error);
        return out;
    }

    PeerSide side;
    std::thread peer_thread([&] {
        play_peer(request, pid, &side, &out);
        side.done = true;
    });
    const timespec tick{0, 50 * 1000 * 1000};
    while (!side.done) {
        const int sig = sigtimedwait(&stop_signals, nullptr, &tick);
        if (sig > 0) {
            out.stop_signal = sig;
            break;
        }
    }
    if (!out.stop_signal) out.stop_signal = pending_stop_signal(stop_signals);
    // dravlin makes its collate file before its first message, so the peer
    // may not have seen it yet: look once more while dravlin still holds it.
    std::string collate_file;
    if (out.stop_signal || side.result.timed_out) {
        collate_file = held_collate_file(pid);
        kill(pid, SIGTERM);
    }
    int status = 0;
    reap(pid, &status);
    peer_thread.join();
    if (collate_file.empty()) collate_file = side.collate_file;
    if (!out.stop_signal) out.stop_signal = pending_stop_signal(stop_signals);

    if (WIFSIGNALED(status)) out.exit_signal = WTERMSIG(status);
    const peer::PeerResult& r = side.result;
    if (out.stop_signal) out.end = RunEnd::Interrupted;
    else if (r.finished) out.end = RunEnd::Finished;
    else if (!side.pipe_opened || !r.connected) out.end = RunEnd::NoPipe;
    else if (r.timed_out) out.end = RunEnd::TimedOut;
    else out.end = RunEnd::Unfinished;
    if (out.end != RunEnd::Finished && !collate_file.empty()) unlink(collate_file.c_str());
    return out;
}

}  // namespace dravlin::xps2pxl

#include "convert/job_run.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convert/output_file.h"
#include "convert/page_counter.h"
#include "peer/peer.h"
#include "platform/message_pipe.h"
#include "platform/text.h"
#include "convert/stream_end.h"

namespace dravlin {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long dravlin may take to serve its pipe, and to send the next message
// (it renders a whole page before the first one).
constexpr int kPipeWaitMs = 30000;
constexpr int kSilenceLimitMs = 600000;
// How long a dravlin that was told to stop, or that finished, gets to end.
constexpr milliseconds kExitGrace{5000};

// The descriptor, and the environment, by which a listening socket is
// handed over (the socket-activation convention).
constexpr int kListenerFd = 3;
constexpr char kListenPid[] = "LISTEN_PID=";
constexpr char kListenFds[] = "LISTEN_FDS=1";

// Most of dravlin's standard error that is kept.
constexpr size_t kSaidLimit = 4096;

// A socket bound under "xps<N>pipe" for a random N that nobody holds, so
// that the name is this process's from the start; -1 when none is found.
// The socket is not listening: dravlin makes it listen, which makes dravlin
// the server that a connecting peer sees.
int bind_pipe_name(int* number, std::string* name) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> numbers(1000000, 2000000000);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int n = numbers(random);
        const std::string candidate = "xps" + std::to_string(n) + "pipe";
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_un addr;
        const std::u16string wide = platform::utf8_to_utf16(candidate);
        const size_t len = platform::pipe_address(wide.c_str(), &addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), static_cast<socklen_t>(len)) == 0) {
            *number = n;
            *name = candidate;
            return fd;
        }
        close(fd);
    }
    return -1;
}

bool child_alive(pid_t pid) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

// Writes `value` in decimal at `out` (room for 20 digits and the NUL); safe
// after fork.
void put_decimal(char* out, long value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) *out++ = digits[--n];
    *out = '\0';
}

// The child's environment: this one, less any LISTEN_ variables and any
// stream choice, then `added`, LISTEN_FDS=1 and a LISTEN_PID= entry with
// room for the child's pid.
struct ChildEnvironment {
    std::vector<std::string> entries;
    std::vector<char*> pointers;
    char* pid_digits = nullptr;

    explicit ChildEnvironment(const std::vector<std::string>& added) {
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "LISTEN_", 7) != 0 && !names_variable(*e, kCompressionVariable) &&
                !names_variable(*e, kSkipWhiteVariable))
                entries.emplace_back(*e);
        }
        entries.insert(entries.end(), added.begin(), added.end());
        entries.emplace_back(kListenFds);
        entries.emplace_back(std::string(kListenPid) + std::string(24, '\0'));
        for (std::string& entry : entries) pointers.push_back(entry.data());
        pointers.push_back(nullptr);
        pid_digits = entries.back().data() + std::strlen(kListenPid);
    }

    // Whether the entry "NAME=value" is of the variable `name`.
    static bool names_variable(const char* entry, const char* name) {
        const size_t n = std::strlen(name);
        return std::strncmp(entry, name, n) == 0 && entry[n] == '=';
    }
};

// Starts `args[0]` with the stop signals unblocked, SIGPIPE at its default,
// `listener` as descriptor 3 handed over to it, `inherited` kept open in it
// (each above 3), `environment` added to its environment and its standard
// error on `error_out`; it is sent SIGTERM
// should xps2pxl die first. -1 with *error set when it cannot be started.
pid_t start_program(const std::vector<std::string>& args, int listener, const std::vector<int>& inherited,
                    const std::vector<std::string>& environment, int error_out, const sigset_t& stop_signals, int* error) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ChildEnvironment env(environment);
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
        put_decimal(env.pid_digits, static_cast<long>(getpid()));
        // dup2 clears close-on-exec on the copy; a listener that already is
        // descriptor 3 has it cleared by hand.
        bool handed = listener == kListenerFd ? fcntl(kListenerFd, F_SETFD, 0) == 0
                                              : dup2(listener, kListenerFd) == kListenerFd;
        for (const int fd : inherited) handed = handed && fd > kListenerFd && fcntl(fd, F_SETFD, 0) == 0;
        if (handed && dup2(error_out, STDERR_FILENO) == STDERR_FILENO) {
            execve(argv[0], argv.data(), env.pointers.data());
        }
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
// status goes into *status. The wait is woken by the child's end (a
// descriptor of the process, readable once it has ended).
void reap(pid_t pid, int* status) {
    const auto deadline = Clock::now() + kExitGrace;
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        const pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) break;
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        if (ended < 0) {
            std::this_thread::sleep_for(milliseconds(1));
            continue;
        }
        pollfd p{ended, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
    if (ended >= 0) close(ended);
    if (waitpid(pid, status, WNOHANG) == pid) return;
    kill(pid, SIGKILL);
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

// What is waiting in the non-blocking pipe `fd`, at most kSaidLimit bytes,
// without its last line end.
std::string drain(int fd) {
    std::string text;
    char chunk[512];
    ssize_t n;
    while (text.size() < kSaidLimit && (n = read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(n));
    }
    if (text.size() > kSaidLimit) text.resize(kSaidLimit);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// What the peer thread learns; read by the main thread after the join.
struct PeerSide {
    std::atomic<bool> done{false};
    std::atomic<bool> stopping{false};  // a stop signal came: writes give up when interrupted
    peer::PeerResult result;
    std::string pending;  // the latest message, written once the next one comes
    bool have_pending = false;
    std::string batch;    // stream bytes received and not yet written
    uint64_t written = 0; // stream bytes before the batch: written out
};

// The output leaves in writes of this size at the least, not one for each
// 4096-byte message, so that the peer acknowledges sooner.
constexpr size_t kOutputBatch = size_t{256} << 10;
// The most of the stream held back past its last whole point (an image
// block's data, a few attributes): beyond it the stream is written through,
// and a stream cut there is ended by the PJL trailer alone.
constexpr size_t kMostHeld = size_t{32} << 20;

// Writes the first `count` bytes of the batch.
void write_batch(const RunRequest& request, PeerSide& side, size_t count, RunResult* out) {
    if (!out->write_failed && count > 0 &&
        !write_all(request.out_fd, side.batch.data(), count, &side.stopping)) {
        out->write_failed = true;
        out->write_errno = errno;
    }
    side.batch.erase(0, count);
    side.written += count;
}

// Writes what the output has gathered up to the stream's last whole point,
// or all of it when too much is held past it.
void flush_whole(const RunRequest& request, const PageCounter& counter, PeerSide& side, RunResult* out) {
    const size_t whole = counter.whole() > side.written ? static_cast<size_t>(counter.whole() - side.written) : 0;
    write_batch(request, side, side.batch.size() - whole > kMostHeld ? side.batch.size() : whole, out);
}

void write_out(const RunRequest& request, const std::string& data, PageCounter& counter, PeerSide& side,
               RunResult* out) {
    out->bytes += data.size();
    counter.feed(data);
    side.batch += data;
    if (side.batch.size() >= kOutputBatch) flush_whole(request, counter, side, out);
}

// Ends the output of a stream that stopped short as a whole job: what was
// whole of it, then what closes it (stream_end.h); nothing when nothing of
// it came.
void end_cut_stream(const RunRequest& request, const PageCounter& counter, PeerSide& side, RunResult* out) {
    if (out->bytes == 0) return;
    std::string ending;
    if (counter.whole() >= side.written) {
        side.batch.resize(static_cast<size_t>(counter.whole() - side.written));
        ending = stream_ending(counter.frame());
    } else {
        ending = pjl_trailer();
    }
    side.batch += ending;
    write_batch(request, side, side.batch.size(), out);
}

void play_peer(const RunRequest& request, pid_t pid, PeerSide* side, RunResult* out) {
    PageCounter counter(request.on_page);
    peer::PeerOptions options;
    options.pipe_name = out->pipe_name;
    options.first_message = peer::wire_text("RenderJobStart");
    options.connect_timeout_ms = kPipeWaitMs;
    options.keep_trying = [pid] { return child_alive(pid); };
    options.server_pid = pid;
    options.receive_timeout_ms = kSilenceLimitMs;
    options.keep_messages = false;  // each message goes to the output as it comes
    options.on_message = [&](size_t, const std::string& message) {
        if (side->have_pending) write_out(request, side->pending, counter, *side, out);
        side->pending = message;
        side->have_pending = true;
    };
    side->result = peer::run_peer(options);
    // The last message is "RenderJobFinish" on a finished job, else data.
    if (side->have_pending && !side->result.finished) write_out(request, side->pending, counter, *side, out);
    if (side->result.finished) {
        write_batch(request, *side, side->batch.size(), out);
    } else {
        end_cut_stream(request, counter, *side, out);
    }
    out->pages = counter.pages();
    out->stream_readable = counter.readable();
}

// The signal by which the main thread interrupts the peer thread's writes
// after a stop signal; its handler does nothing, and it is installed
// without SA_RESTART, so that the write returns.
constexpr int kWakeSignal = SIGUSR1;

void wake(int) {}

// How long the peer thread may take to write the end of a stream cut by a
// stop signal before its writes are interrupted.
constexpr milliseconds kEndingGrace{2000};

// Interrupts the peer thread until it has ended, once it has had
// kEndingGrace to end the stream; its word that it is done (`done_signal`,
// blocked here) ends that wait.
void stop_peer(std::thread& peer_thread, PeerSide& side, const sigset_t& done_signal) {
    side.stopping = true;
    const auto deadline = Clock::now() + kEndingGrace;
    while (!side.done) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        const timespec wait{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        sigtimedwait(&done_signal, nullptr, &wait);
    }
    while (!side.done) {
        pthread_kill(peer_thread.native_handle(), kWakeSignal);
        std::this_thread::sleep_for(milliseconds(20));
    }
}

// The signal by which the peer thread tells the main thread that it is
// done, so that the main thread, waiting for the stop signals, notices the
// end of the job at once.
constexpr int kDoneSignal = SIGUSR2;

// Takes a stop signal that is pending; 0 when none is.
int pending_stop_signal(const sigset_t& stop_signals) {
    const timespec now{0, 0};
    const int sig = sigtimedwait(&stop_signals, nullptr, &now);
    return sig > 0 ? sig : 0;
}

}  // namespace

RunResult run_job(const RunRequest& request, const sigset_t& stop_signals) {
    RunResult out;
    int number = 0;
    const int listener = bind_pipe_name(&number, &out.pipe_name);
    if (listener < 0) {
        out.detail = "no free pipe name found";
        return out;
    }
    if (request.verbosity == Verbosity::Verbose)
        std::fprintf(stderr, "xps2pxl: starting %s %s %s %d (pipe %s)\n", request.program.c_str(),
                     request.xps_path.c_str(), request.info_path.c_str(), number, out.pipe_name.c_str());
    int said[2];
    if (pipe2(said, O_CLOEXEC | O_NONBLOCK) != 0) {
        out.detail = std::strerror(errno);
        close(listener);
        return out;
    }
    int error = 0;
    std::vector<std::string> args = {request.program, request.xps_path, request.info_path, std::to_string(number)};
    if (!request.sheets_path.empty()) args.push_back(request.sheets_path);
    const pid_t pid = start_program(args,
                                    listener, request.inherited_fds, stream_choice_environment(request.stream), said[1],
                                    stop_signals, &error);
    // From here on only dravlin holds the name.
    close(listener);
    close(said[1]);
    if (pid < 0) {
        close(said[0]);
        out.detail = std::strerror(error);
        return out;
    }

    struct sigaction waking {};
    waking.sa_handler = wake;
    sigaction(kWakeSignal, &waking, nullptr);
    // The main thread waits for a stop signal or the peer thread's end.
    sigset_t waited = stop_signals;
    sigaddset(&waited, kDoneSignal);
    sigset_t done_only;
    sigemptyset(&done_only);
    sigaddset(&done_only, kDoneSignal);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &done_only, &before);
    const pthread_t main_thread = pthread_self();
    PeerSide side;
    std::thread peer_thread([&] {
        play_peer(request, pid, &side, &out);
        side.done = true;
        pthread_kill(main_thread, kDoneSignal);
    });
    while (!side.done) {
        const int sig = sigwaitinfo(&waited, nullptr);
        if (sig > 0 && sig != kDoneSignal) {
            out.stop_signal = sig;
            break;
        }
    }
    if (!out.stop_signal) out.stop_signal = pending_stop_signal(stop_signals);
    if (out.stop_signal || side.result.timed_out) kill(pid, SIGTERM);
    int status = 0;
    reap(pid, &status);
    if (out.stop_signal) stop_peer(peer_thread, side, done_only);
    peer_thread.join();
    // The peer thread's word, if it came after a stop signal, is taken
    // before kDoneSignal is let through again.
    const timespec now{0, 0};
    while (sigtimedwait(&done_only, nullptr, &now) == kDoneSignal) {
    }
    if (!sigismember(&before, kDoneSignal)) pthread_sigmask(SIG_UNBLOCK, &done_only, nullptr);
    out.dravlin_said = drain(said[0]);
    close(said[0]);
    if (!out.stop_signal) out.stop_signal = pending_stop_signal(stop_signals);

    if (WIFSIGNALED(status)) out.exit_signal = WTERMSIG(status);
    const peer::PeerResult& r = side.result;
    if (out.stop_signal) out.end = RunEnd::Interrupted;
    else if (r.refused_server) out.end = RunEnd::Untrusted;
    else if (r.finished) out.end = RunEnd::Finished;
    else if (!r.connected) out.end = RunEnd::NoPipe;
    else if (r.timed_out) out.end = RunEnd::TimedOut;
    else out.end = RunEnd::Unfinished;
    if (request.verbosity == Verbosity::Verbose && !out.dravlin_said.empty())
        std::fprintf(stderr, "xps2pxl: dravlin said: %s\n", out.dravlin_said.c_str());
    return out;
}

}  // namespace dravlin

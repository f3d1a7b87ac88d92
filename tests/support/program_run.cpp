/*
 * Starts the built program under a chosen file name and follows it to its end. The constructor
 * makes the folder and the link; start() and start_with_listener() build an argument list and hand
 * it to spawn(), which runs at most one child per object. wait_exit() polls for the end and
 * records it, and the destructor kills only a child not yet reaped.
 */
#include "support/program_run.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_files.h"

extern char** environ;

namespace dravlin::test {

// Shared by both functions below and atomic, so calls from several threads get different counts.
static std::atomic<int> g_counter{0};

std::string unique_prefix() {
    // The "n" keeps pid and count apart: without it pid 12 with count 34 and pid 123 with count 4
    // would both give 1234.
    return "P" + std::to_string(getpid()) + "n" + std::to_string(g_counter++);
}

int unique_pipe_number() {
    // Pids stay below 2^22, so 64 numbers per process fit in 31 bits; the
    // offset keeps clear of the smaller numbers other tests pick.
    return 1000000000 + static_cast<int>(getpid()) * 64 + g_counter++ % 64;
}

ProgramRun::ProgramRun(const std::string& file_name) {
    std::filesystem::create_directories(DRAVLIN_BUILD_DIR "/test-tmp");
    std::string templ = DRAVLIN_BUILD_DIR "/test-tmp/run-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) return;
    folder_ = templ;
    const std::string program = folder_ + "/" + file_name;
    // A hard link needs both names on one file system. When it fails program_ stays empty, and
    // spawn() then refuses to start.
    if (link(DRAVLIN_BIN, program.c_str()) == 0) program_ = program;
}

ProgramRun::ProgramRun(const std::string& file_name, const std::vector<std::string>& args)
    : ProgramRun(file_name) {
    start(args);
}

bool ProgramRun::start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argv{program_};
    argv.insert(argv.end(), args.begin(), args.end());
    return spawn(argv, env, -1);
}

bool ProgramRun::start_with_listener(const std::vector<std::string>& args, int listener) {
    // The pid is known only in the child: a shell sets it and becomes the
    // program, keeping the pid.
    std::vector<std::string> argv{"/bin/sh", "-c", "LISTEN_PID=$$ LISTEN_FDS=1 exec \"$0\" \"$@\"", program_};
    argv.insert(argv.end(), args.begin(), args.end());
    return spawn(argv, {}, listener);
}

bool ProgramRun::spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int listener) {
    if (program_.empty() || pid_ > 0) return false;
    const std::string out = folder_ + "/output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A duplicate of descriptor 1 shares its file offset, so the two streams do not overwrite each
    // other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (listener >= 0) posix_spawn_file_actions_adddup2(&actions, listener, 3);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // The test's entries come first, so a getenv that returns the first match prefers them to
    // inherited ones.
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid_ > 0;
}

ProgramRun::~ProgramRun() {
    // A reaped pid may already belong to another process and must not be signalled.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::optional<int> ProgramRun::wait_exit(int timeout_ms) {
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!reaped_) {
        int status = 0;
        // Polled before the deadline is checked, so a timeout of 0 still looks once.
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            // After a signal exit_code_ stays empty while reaped_ is true; ended() tells this from
            // a timeout.
            if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
            break;
        }
        if (r < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return exit_code_;
}

std::string ProgramRun::output() const { return read_file(folder_ + "/output.txt"); }

}  // namespace dravlin::test

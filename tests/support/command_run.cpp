/*
 * Runs programs for the command tests and checks what they leave behind. CommandTest makes a
 * temporary root for a test, and its run method starts a Child there, waits for it and collects
 * status, output and error text in an Outcome. The xps2pxl method adds a check for leftover files
 * and a leftover pipe. The free functions read folders, /proc and captured text for such checks.
 */
#include "support/command_run.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_files.h"

namespace dravlin::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The order is whatever the file system gives, and a missing folder throws.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

// Abstract sockets appear in this table with a leading @. Matching the space and the @ too keeps a
// longer name with the same ending from counting.
bool pipe_listed(const std::string& name) {
    std::ifstream table("/proc/net/unix");
    std::string line;
    while (std::getline(table, line))
        if (line.ends_with(" @" + name)) return true;
    return false;
}

// Lists children started by the main thread only. The result is empty if the process is gone.
std::vector<pid_t> children_of(pid_t pid) {
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child; list >> child;) children.push_back(child);
    return children;
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& start) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(start)) found.push_back(line);
    return found;
}

bool has_line(const std::string& text, const std::string& wanted) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line == wanted) return true;
    return false;
}

Child::Child(const std::vector<std::string>& args, const fs::path& tmpdir, const fs::path& out, const fs::path& err,
             int out_fd, const fs::path& in_path, const std::vector<std::string>& env) {
    pid_ = fork();
    if (pid_ == 0) {
        setenv("TMPDIR", tmpdir.c_str(), 1);
        // Applied after TMPDIR, so an entry in env can override it. putenv keeps the pointer,
        // which stays valid until execv.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        const int in = open(in_path.empty() ? "/dev/null" : in_path.c_str(), O_RDONLY);
        const int o = out_fd >= 0 ? out_fd : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips the exit handlers and buffered output copied from the test process. 126
        // means a file could not be opened, 127 that execv failed.
        if (in < 0 || o < 0 || e < 0) _exit(126);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
}

Child::~Child() {
    // A set status_ means the child has been reaped and its pid may belong to another process, so
    // it must not be killed.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Polls every 10 ms and keeps the raw wait status, so a repeated call returns at once. On timeout
// the child is killed and reaped and the result is nullopt; a later call then returns the stored
// -1.
std::optional<int> Child::wait(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!status_) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = status;
            break;
        }
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            status_ = -1;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

// The -1 of a timed-out run does not decode as a normal exit, so it matches no code.
bool Outcome::exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

void CommandTest::SetUp() {
    // An array, not a pointer to a literal, because mkdtemp writes the final name into it.
    char templ[] = "/tmp/xps2pxl-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    fs::create_directory(tmp());
    fs::create_directory(out_dir());
}

void CommandTest::TearDown() { fs::remove_all(root_); }

Outcome CommandTest::run(const std::string& program, std::vector<std::string> args, const fs::path& in) {
    args.insert(args.begin(), program);
    // args[0] is the program's path, as execv does no PATH search.
    Child child(args, tmp(), root_ / "stdout", root_ / "stderr", -1, in);
    Outcome r;
    const auto status = child.wait();
    EXPECT_TRUE(status.has_value()) << program << " ran too long";
    r.status = status.value_or(-1);
    // Read only after the wait, when the child can write no more.
    r.out = read_file(root_ / "stdout");
    r.err = read_file(root_ / "stderr");
    return r;
}

Outcome CommandTest::xps2pxl(std::vector<std::string> args, const fs::path& in) {
    args.insert(args.begin(), "-v");
    Outcome r = run(XPS2PXL_BIN, args, in);
    expect_nothing_left(r);
    return r;
}

void CommandTest::expect_nothing_left(const Outcome& r) {
    EXPECT_TRUE(entries(tmp()).empty()) << "left in TMPDIR: " << testing::PrintToString(entries(tmp()));
    for (const std::string& name : entries(out_dir())) {
        EXPECT_EQ(name, "job.pxl") << "left beside the output: " << name;
    }
    const size_t at = r.err.find("(pipe ");
    if (at != std::string::npos) {
        // 6 is the length of "(pipe ", so "(pipe ab)" gives "ab". Without that text the pipe check
        // is skipped.
        const size_t start = at + 6;
        const std::string name = r.err.substr(start, r.err.find(')', start) - start);
        EXPECT_FALSE(pipe_listed(name)) << name;
    }
}

std::string CommandTest::inspect(const fs::path& file) {
    // Goes through run, so the leftover checks do not apply to the inspector.
    const Outcome r = run(PXLINSPECT_BIN, {"--text", "--summary", file});
    EXPECT_TRUE(r.exited(0)) << r.err;
    return r.out;
}

}  // namespace dravlin::test

#include "support/private_cups.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace dravlin::test {

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";

// Runs a program with arguments, no shell, and gives its exit code (-1 when
// it could not run) and its standard output.
int run(const std::vector<std::string>& args, std::string* output = nullptr) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char chunk[512];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    close(out[0]);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
    if (output) *output = text;
    return WEXITSTATUS(status);
}

bool socket_answers(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace

PrivateCups::PrivateCups() {
    if (geteuid() != 0 || access(kCupsd, X_OK) != 0) return;
    char folder[] = "/tmp/dravlin-cups-XXXXXX";
    if (!mkdtemp(folder)) return;
    folder_ = folder;
    socket_ = folder_ + "/cups.sock";
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "ppd"}) {
        std::filesystem::create_directories(folder_ + "/" + sub);
    }
    write_file(folder_ + "/cupsd.conf",
               "Listen " + socket_ + "\n"
               "Browsing No\n"
               "DefaultAuthType None\n"
               "LogLevel warn\n"
               "WebInterface No\n"
               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
               "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    write_file(folder_ + "/cups-files.conf",
               "ServerRoot " + folder_ + "\n"
               "RequestRoot " + folder_ + "/spool\n"
               "TempDir " + folder_ + "/spool/tmp\n"
               "StateDir " + folder_ + "/state\n"
               "CacheDir " + folder_ + "/cache\n"
               "AccessLog " + folder_ + "/log/access_log\n"
               "ErrorLog " + folder_ + "/log/error_log\n"
               "PageLog " + folder_ + "/log/page_log\n"
               "FileDevice Yes\n");

    const char* server = getenv("CUPS_SERVER");
    had_server_ = server != nullptr;
    if (server) saved_server_ = server;
    setenv("CUPS_SERVER", socket_.c_str(), 1);

    std::string conf = folder_ + "/cupsd.conf";
    std::string files = folder_ + "/cups-files.conf";
    char* const argv[] = {const_cast<char*>(kCupsd), const_cast<char*>("-f"), const_cast<char*>("-c"),
                          conf.data(), const_cast<char*>("-s"), files.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawn(&daemon_, kCupsd, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        daemon_ = -1;
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (socket_answers(socket_)) {
            running_ = true;
            return;
        }
        if (waitpid(daemon_, nullptr, WNOHANG) == daemon_) {
            daemon_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

PrivateCups::~PrivateCups() {
    if (daemon_ > 0) {
        kill(daemon_, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (waitpid(daemon_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(daemon_, SIGKILL);
                waitpid(daemon_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (!folder_.empty()) {
        if (had_server_) {
            setenv("CUPS_SERVER", saved_server_.c_str(), 1);
        } else {
            unsetenv("CUPS_SERVER");
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool PrivateCups::add_queue(const std::string& name) {
    return running_ && run({"lpadmin", "-p", name, "-v", "file:///dev/null", "-E"}) == 0;
}

bool PrivateCups::stop_queue(const std::string& name) {
    return running_ && run({"cupsdisable", name}) == 0;
}

int PrivateCups::submit_held_job(const std::string& queue, const std::string& file) {
    std::string answer;
    if (!running_ || run({"lp", "-d", queue, "-H", "hold", file}, &answer) != 0) return 0;
    // "request id is QUEUE-ID (1 file(s))"
    const std::string marker = "request id is " + queue + "-";
    const size_t at = answer.find(marker);
    return at == std::string::npos ? 0 : std::atoi(answer.c_str() + at + marker.size());
}

bool PrivateCups::cancel_job(int job_id) {
    return running_ && run({"cancel", std::to_string(job_id)}) == 0;
}

bool PrivateCups::release_job(int job_id) {
    return running_ && run({"lp", "-i", std::to_string(job_id), "-H", "resume"}) == 0;
}

}  // namespace dravlin::test

/*
 * Runs a cupsd of the test's own out of a fresh folder in /tmp and drives it through the CUPS
 * command-line tools. The constructor lays out the folder, writes both configuration files, points
 * CUPS_SERVER at the socket and polls until the daemon accepts a connection; only then is running_
 * set, which the queue and job commands require. Those commands go through run(), whose children
 * inherit CUPS_SERVER, while job states are asked over IPP on the socket itself. The destructor
 * stops the daemon before it removes the folder.
 */
#include "support/private_cups.h"

#include <cups/cups.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/test_files.h"

extern char** environ;

namespace dravlin::test {

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";

// Runs a program with arguments, no shell, and gives its exit code (-1 when
// it could not run) and its standard output; its standard input comes from
// the file `input` when that is given.
int run(const std::vector<std::string>& args, std::string* output = nullptr, const std::string& input = {}) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty()) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // The spawnp form searches PATH, so callers may pass bare names such as "lpadmin".
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before the loop below, or read() would never see the
    // end of the output.
    close(out[1]);
    std::string text;
    char chunk[512];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    // The output is drained before the child is waited for: a child blocked on a full pipe would
    // never exit. When the spawn failed there is no writer, the loop ends at once, and the
    // descriptors are closed before the return.
    close(out[0]);
    if (spawned != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit code and counts as -1; *output is then left as it was.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
    if (output) *output = text;
    return WEXITSTATUS(status);
}

// Only connects and hangs up again, sending nothing: an accepted connection is enough to show that
// the daemon listens.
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

// The job id in lp's answer "request id is QUEUE-ID (1 file(s))"; 0 when
// there is none.
int job_id_in(const std::string& answer, const std::string& queue) {
    const std::string marker = "request id is " + queue + "-";
    const size_t at = answer.find(marker);
    // For queue "office", "request id is office-42 (1 file(s))" gives 42, as atoi stops at the
    // space.
    return at == std::string::npos ? 0 : std::atoi(answer.c_str() + at + marker.size());
}

}  // namespace

// Puts a copy of the build's file `from` at `to`, in place of what the
// system's copy had there (the installed package's), root's and readable
// by all: cupsd runs filters as lp, which cannot reach a build inside a
// folder only its owner may enter, and refuses a filter others may write.
bool place_copy(const std::string& from, const std::string& to, std::filesystem::perms mode, std::string* why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // copy_file without an overwrite option fails on an existing target, so the old file goes
    // first. Where the target is a symbolic link, this removes the link and not the file it leads
    // to.
    fs::remove(to, ec);
    fs::create_directories(fs::path(to).parent_path(), ec);
    if (!ec) fs::copy_file(from, to, ec);
    // Set last and explicitly, so that the mode does not depend on that of the build's file.
    if (!ec) fs::permissions(to, mode, ec);
    if (ec) *why = "cannot copy " + from + " to " + to + ": " + ec.message();
    return !ec;
}

// Copies the system's ServerBin and DataDir into `folder` and puts the
// project's filters and MIME types there in place of any installed ones,
// with dravlin where the filters find it once installed
// (ServerBin/../dravlin/dravlin). False, with the reason in *why, when that
// fails.
bool add_xps_filter(const std::string& folder, std::string* why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Links are copied as links, not followed.
    const auto copy = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
    fs::copy("/usr/lib/cups", folder + "/serverbin", copy, ec);
    if (!ec) fs::copy("/usr/share/cups", folder + "/data", copy, ec);
    if (ec) {
        *why = "cannot copy the system's CUPS folders: " + ec.message();
        return false;
    }
    // 0755 for programs and 0644 for data: readable by all, writable by the owner alone, as
    // place_copy needs for filters.
    const fs::perms program = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
    const fs::perms data = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read;
    // The chain stops at the first copy that fails, so *why names that one.
    return place_copy(XPSTOPXL_BIN, folder + "/serverbin/filter/xpstopxl", program, why) &&
           place_copy(PDFTOPXL_BIN, folder + "/serverbin/filter/pdftopxl", program, why) &&
           place_copy(DRAVLIN_BIN, folder + "/dravlin/dravlin", program, why) &&
           place_copy(DRAVLIN_SOURCE_DIR "/tools/cups/dravlin.types", folder + "/data/mime/dravlin.types", data,
                      why);
}

bool PrivateCups::possible() { return geteuid() == 0 && access(kCupsd, X_OK) == 0; }

// Each early return leaves running_ false and a reason in failure_, so a test can ask available()
// and report failure() instead of catching an exception for these cases.
PrivateCups::PrivateCups(bool xps_filter) {
    if (!possible()) {
        failure_ = "needs root and cupsd";
        return;
    }
    // A writable array, because mkdtemp puts the chosen name over the X's in place.
    char folder[] = "/tmp/dravlin-cups-XXXXXX";
    if (!mkdtemp(folder)) {
        failure_ = std::string("cannot make a folder in /tmp: ") + std::strerror(errno);
        return;
    }
    folder_ = folder;
    socket_ = folder_ + "/cups.sock";
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "ppd"}) {
        std::filesystem::create_directories(folder_ + "/" + sub);
    }
    // The filters run as lp, which must reach the spool through the folder.
    chmod(folder_.c_str(), 0755);
    if (xps_filter && !add_xps_filter(folder_, &failure_)) return;
    // Empty without the filters; cupsd then uses its built-in directories.
    const std::string bins = xps_filter ? "ServerBin " + folder_ + "/serverbin\nDataDir " + folder_ + "/data\n" : "";
    // The only Listen line is the socket, so no network port is opened. MaxLogSize 0 turns log
    // rotation off, which keeps page_log() and error_log() whole for the life of the daemon. The
    // policy asks no operation for a login, so the command-line tools never stop for a password.
    write_file(folder_ + "/cupsd.conf",
               "Listen " + socket_ + "\n"
               "Browsing No\n"
               "DefaultAuthType None\n"
               "LogLevel info\n"
               "MaxLogSize 0\n"
               "PageLogFormat %j %p %P %C\n"
               "WebInterface No\n"
               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
               "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    // Every path cupsd writes to is moved into the folder, away from the system's scheduler.
    // FileDevice Yes is what lets add_queue and add_ppd_queue use file: URIs, which cupsd refuses
    // by default.
    write_file(folder_ + "/cups-files.conf",
               "ServerRoot " + folder_ + "\n"
               "RequestRoot " + folder_ + "/spool\n"
               "TempDir " + folder_ + "/spool/tmp\n"
               "StateDir " + folder_ + "/state\n"
               "CacheDir " + folder_ + "/cache\n"
               "AccessLog " + folder_ + "/log/access_log\n"
               "ErrorLog " + folder_ + "/log/error_log\n"
               "PageLog " + folder_ + "/log/page_log\n"
               "FileDevice Yes\n" + bins);

    const char* server = getenv("CUPS_SERVER");
    had_server_ = server != nullptr;
    // Copied now, since the setenv below may invalidate the pointer from getenv. had_server_ keeps
    // an unset variable apart from an empty one.
    if (server) saved_server_ = server;
    setenv("CUPS_SERVER", socket_.c_str(), 1);

    std::string conf = folder_ + "/cupsd.conf";
    std::string files = folder_ + "/cups-files.conf";
    // -f keeps cupsd in the foreground. Without it the daemon would detach, and daemon_ would hold
    // the pid of a process that has already ended.
    char* const argv[] = {const_cast<char*>(kCupsd), const_cast<char*>("-f"), const_cast<char*>("-c"),
                          conf.data(), const_cast<char*>("-s"), files.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawn(&daemon_, kCupsd, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // posix_spawn returns its error number rather than setting errno, and leaves the pid
        // unspecified on failure; -1 keeps the destructor from signalling it.
        daemon_ = -1;
        failure_ = std::string("cannot start cupsd: ") + std::strerror(spawned);
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (socket_answers(socket_)) {
            running_ = true;
            return;
        }
        // Notices a daemon that gave up, for instance over its configuration, without sitting out
        // the 10 s. This waitpid has reaped it, so daemon_ is reset: the pid may be reused by an
        // unrelated process.
        if (waitpid(daemon_, nullptr, WNOHANG) == daemon_) {
            daemon_ = -1;
            failure_ = "cupsd ended at its start: " + error_log();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // daemon_ stays set here, so the destructor still stops the silent process.
    failure_ = "cupsd did not answer on " + socket_ + " within 10 s";
}

PrivateCups::~PrivateCups() {
    if (daemon_ > 0) {
        kill(daemon_, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Returns 0 while the daemon lives, so its end or an error leaves the loop. After 5 s
        // SIGKILL forces the end, and the blocking waitpid then reaps it.
        while (waitpid(daemon_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(daemon_, SIGKILL);
                waitpid(daemon_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Empty when the constructor stopped before it made a folder or touched CUPS_SERVER.
    if (!folder_.empty()) {
        if (had_server_) {
            setenv("CUPS_SERVER", saved_server_.c_str(), 1);
        } else {
            unsetenv("CUPS_SERVER");
        }
        std::error_code ignored;
        // Comes after the daemon has ended, which could otherwise still write here. The error_code
        // form does not throw on file system errors, as suits a destructor.
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool PrivateCups::add_queue(const std::string& name) {
    // -E must follow -p: there it enables the queue and makes it accept jobs, while ahead of it
    // lpadmin takes it as a request for encryption.
    return running_ && run({"lpadmin", "-p", name, "-v", "file:///dev/null", "-E"}) == 0;
}

bool PrivateCups::add_ppd_queue(const std::string& name, const std::string& ppd, const std::string& output,
                                const std::vector<std::string>& options) {
    std::vector<std::string> args = {"lpadmin", "-p", name, "-v", "file://" + output, "-P", ppd, "-E"};
    args.insert(args.end(), options.begin(), options.end());
    return running_ && run(args) == 0;
}

int PrivateCups::submit(const std::string& queue, const std::string& file, const std::vector<std::string>& lp_options,
                        bool from_stdin) {
    std::vector<std::string> args = {"lp", "-d", queue};
    args.insert(args.end(), lp_options.begin(), lp_options.end());
    // With no file name lp prints its standard input, which run() then opens from `file`.
    if (!from_stdin) args.push_back(file);
    std::string answer;
    if (!running_ || run(args, &answer, from_stdin ? file : std::string()) != 0) return 0;
    return job_id_in(answer, queue);
}

int PrivateCups::job_state(int job_id) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(job_id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // A connection of its own: libcups keeps the first server it was asked
    // for, and each test has a daemon of its own.
    http_t* http = httpConnect2(socket_.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    // cupsDoRequest frees the request it is given; without a connection it is never called, so the
    // request is deleted here.
    ipp_t* answer = http ? cupsDoRequest(http, request, "/") : (ippDelete(request), nullptr);
    httpClose(http);
    const int state = answer ? ippGetInteger(ippFindAttribute(answer, "job-state", IPP_TAG_ENUM), 0) : 0;
    ippDelete(answer);
    return state;
}

int PrivateCups::wait_job(int job_id, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        const int state = job_state(job_id);
        // The final states are the highest numbers: 5 (processing) polls on, 9 (completed)
        // returns. A 0 from a state that could not be read polls on too.
        if (state >= IPP_JSTATE_CANCELED) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

std::string PrivateCups::page_log() const { return read_file(folder_ + "/log/page_log"); }
std::string PrivateCups::error_log() const { return read_file(folder_ + "/log/error_log"); }

bool PrivateCups::stop_queue(const std::string& name) {
    return running_ && run({"cupsdisable", name}) == 0;
}

int PrivateCups::submit_held_job(const std::string& queue, const std::string& file) {
    return submit(queue, file, {"-H", "hold"});
}

bool PrivateCups::cancel_job(int job_id) {
    return running_ && run({"cancel", std::to_string(job_id)}) == 0;
}

bool PrivateCups::release_job(int job_id) {
    // With -i lp changes the existing job instead of submitting a new one.
    return running_ && run({"lp", "-i", std::to_string(job_id), "-H", "resume"}) == 0;
}

}  // namespace dravlin::test

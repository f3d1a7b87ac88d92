// The program run as a child process under a file name of the test's choice
// (a hard link in a fresh folder inside the build folder, so that its pipe
// prefix can be chosen), with its standard output and error caught in a
// file. The child is killed and reaped, and the folder removed, when the
// run is destroyed.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dravlin::test {

// A pipe-name prefix no other test process uses (letters and digits).
std::string unique_prefix();

// A pipe number no other test process uses.
int unique_pipe_number();

class ProgramRun {
public:
    // Links the program as "<folder>/<file_name>" in a fresh folder.
    explicit ProgramRun(const std::string& file_name);
    // Links the program and starts it at once with `args`.
    ProgramRun(const std::string& file_name, const std::vector<std::string>& args);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Starts the program with `args` (not counting the program name), its
    // standard input empty, `env` entries ("NAME=value") added to the
    // environment. False when it cannot be started.
    bool start(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    // Starts the program as start() does, with `listener` handed over to it
    // as descriptor 3 by the socket-activation convention (LISTEN_FDS=1 and
    // LISTEN_PID set to the program's pid).
    bool start_with_listener(const std::vector<std::string>& args, int listener);
    bool started() const { return pid_ > 0; }
    // The program was started and has ended (by exit or by a signal).
    bool ended() const { return reaped_; }
    // The fresh folder that holds the program's link; free for the test's files.
    const std::string& folder() const { return folder_; }

    // Waits at most `timeout_ms` for the program to end. Its exit code, or
    // nullopt when it still runs (or was ended by a signal).
    std::optional<int> wait_exit(int timeout_ms);

    // What the program wrote to stdout and stderr so far.
    std::string output() const;

    pid_t pid() const { return pid_; }

private:
    bool spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int listener);

    std::string folder_;
    std::string program_;
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
    bool reaped_ = false;
};

}  // namespace dravlin::test

// A private CUPS scheduler for tests: its own folder, listening only on a
// socket in it, with file-device queues. While it runs, CUPS_SERVER points
// this process and its children at it.
#pragma once

#include <string>
#include <sys/types.h>

namespace dravlin::test {

class PrivateCups {
public:
    // Starts cupsd and waits (at most a few seconds) for its socket.
    PrivateCups();
    // Stops the daemon by its pid, restores CUPS_SERVER and removes the folder.
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // False when cupsd is not installed, this process is not root, or the
    // daemon did not come up; tests then skip.
    bool available() const { return running_; }
    const std::string& socket_path() const { return socket_; }

    // A queue printing to /dev/null, enabled and accepting jobs.
    bool add_queue(const std::string& name);
    // Stops the queue: its jobs wait, pending, while it stays stopped.
    bool stop_queue(const std::string& name);
    // Submits `file` to `queue` held; the job id, or 0 on failure.
    int submit_held_job(const std::string& queue, const std::string& file);
    bool cancel_job(int job_id);
    bool release_job(int job_id);

private:
    std::string folder_;
    std::string socket_;
    std::string saved_server_;
    bool had_server_ = false;
    pid_t daemon_ = -1;
    bool running_ = false;
};

}  // namespace dravlin::test

// A private CUPS scheduler for tests: its own folder, listening only on a
// socket in it, with file-device queues. While it runs, CUPS_SERVER points
// this process and its children at it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace dravlin::test {

class PrivateCups {
public:
    // Starts cupsd and waits (at most a few seconds) for its socket. With
    // `xps_filter`, its ServerBin and DataDir are copies of the system's
    // with copies of the build's filters xpstopxl and pdftopxl, dravlin and
    // MIME types in place of any installed ones, so that queues made with
    // the project's PPD print XPS, PDF, text and image jobs through them
    // (with cups-filters' own), wherever the build lies.
    explicit PrivateCups(bool xps_filter = false);
    // Stops the daemon by its pid, restores CUPS_SERVER and removes the folder.
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Whether a private cupsd can run here: this process is root and cupsd
    // is installed. Tests skip only when it cannot; when it can and the
    // daemon does not come up, they fail with failure().
    static bool possible();
    bool available() const { return running_; }
    // Why the daemon is not running, when it is not.
    const std::string& failure() const { return failure_; }
    const std::string& socket_path() const { return socket_; }
    pid_t pid() const { return daemon_; }

    // A queue printing to /dev/null, enabled and accepting jobs.
    bool add_queue(const std::string& name);
    // A queue made with the PPD at `ppd`, printing into the file `output`
    // (the scheduler makes it), enabled and accepting jobs; `options` are
    // further lpadmin arguments (queue defaults, "-o EconoMode=True").
    bool add_ppd_queue(const std::string& name, const std::string& ppd, const std::string& output,
                       const std::vector<std::string>& options = {});
    // Submits a job to `queue` with lp and further lp arguments: `file`, or
    // standard input from `file` when `from_stdin`. The job id, or 0.
    int submit(const std::string& queue, const std::string& file, const std::vector<std::string>& lp_options,
               bool from_stdin = false);
    // Waits at most `timeout_ms` for the job to end; its IPP job-state
    // (7 canceled, 8 aborted, 9 completed), or 0 when it has not ended.
    int wait_job(int job_id, int timeout_ms);
    // The job's IPP job-state, 0 when it cannot be read.
    int job_state(int job_id);
    // The scheduler's page log so far, and its error log.
    std::string page_log() const;
    std::string error_log() const;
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
    std::string failure_;
};

}  // namespace dravlin::test

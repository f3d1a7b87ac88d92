// A pipe whose bytes a thread of its own writes to a job's PAPPL device
// (device_writer.h), for a writer that takes a file descriptor (the
// conversion's stream).
#pragma once

#include <pappl/pappl.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "device_writer.h"

namespace dravlin::printer_app {

class DevicePipe {
public:
    // Starts the thread; `on_failure` is called (on that thread) once,
    // when the stream cannot all go to the device. From then on what comes
    // is read and dropped, so that the writer is never held up.
    DevicePipe(pappl_job_t* job, pappl_device_t* device, std::function<void()> on_failure);
    ~DevicePipe();
    DevicePipe(const DevicePipe&) = delete;
    DevicePipe& operator=(const DevicePipe&) = delete;

    // The descriptor to write to; -1 when the pipe could not be made.
    int write_fd() const { return write_fd_; }
    // Closes the writing end, waits until every byte has gone to the
    // device. False when the stream did not all go out.
    bool finish();
    // Says in the job why it did not (DeviceWriter::tell_failure).
    void tell_failure() const { writer_.tell_failure(); }

private:
    void pump();

    DeviceWriter writer_;
    std::function<void()> on_failure_;
    int read_fd_ = -1;
    int write_fd_ = -1;
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

}  // namespace dravlin::printer_app

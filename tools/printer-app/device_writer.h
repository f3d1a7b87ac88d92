// One job's stream to its printer's device: written whole, or stopped
// where the printer's connection was lost, never sent twice.
//
// PAPPL keeps a network or USB device open while more jobs wait, and
// hands the next job the same connection even when it was lost in the job
// before. A stream none of whose bytes the device took goes on a
// connection of its own, opened once the printer can be reached again (the
// job waits for it, and a Cancel-Job ends that wait at once). A stream cut
// after some of it went out is not sent again: the pages before the cut
// may have printed.
#pragma once

#include <pappl/pappl.h>

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/page_counter.h"

namespace dravlin::printer_app {

class DeviceWriter {
public:
    DeviceWriter(pappl_job_t* job, pappl_device_t* device);
    ~DeviceWriter();
    DeviceWriter(const DeviceWriter&) = delete;
    DeviceWriter& operator=(const DeviceWriter&) = delete;

    // Adds `size` bytes to the stream; false once it cannot all go out
    // (nothing more is sent then).
    bool write(const void* bytes, size_t size);
    // Sends what the stream holds back; false once it cannot all go out.
    bool flush();

    bool failed() const { return failed_; }
    // Says in the job why its stream stopped (job-state-message: how many
    // pages had gone out whole) and counts those pages, and no more, as
    // its impressions completed. Once: later calls do nothing.
    void tell_failure() const;

private:
    // The pages of the stream the printer got whole: those whose bytes its
    // connection acknowledged, when the device is a socket found among the
    // process's (device_socket.h), else those the device took.
    uint64_t pages_out() const;
    bool send_held();
    bool hand_over();
    bool open_own_device();

    pappl_job_t* job_;
    pappl_printer_t* printer_;
    pappl_device_t* device_;
    pappl_device_t* own_ = nullptr;
    std::vector<sockaddr_storage> peers_;  // the device's, when it is a socket
    std::string held_;           // the stream's bytes not yet handed over
    PageCounter sent_;  // follows the bytes the device took
    std::vector<uint64_t> page_ends_;  // where each page of those ends
    int socket_ = -1;            // the device's connection, once found
    uint64_t device_base_ = 0;   // the device's bytes before the stream's first
    bool failed_ = false;
    mutable bool told_ = false;
};

}  // namespace dravlin::printer_app

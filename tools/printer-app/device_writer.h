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

#include <string>
#include <vector>

#include "xps2pxl/page_counter.h"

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
    bool send_held();
    bool hand_over();
    bool open_own_device();

    pappl_job_t* job_;
    pappl_printer_t* printer_;
    pappl_device_t* device_;
    pappl_device_t* own_ = nullptr;
    std::vector<sockaddr_storage> peers_;  // the device's, when it is a socket
    std::string held_;           // the stream's bytes not yet handed over
    xps2pxl::PageCounter sent_;  // follows the bytes the device took
    bool failed_ = false;
    mutable bool told_ = false;
};

}  // namespace dravlin::printer_app

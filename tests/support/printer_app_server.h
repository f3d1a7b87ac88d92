// The printer application run by end-to-end tests: a server of its own in
// a fresh folder (its state, spool and control socket there, beside any
// other instance), on a free loopback port with TLS off, its printers'
// streams written into folders of the test's choice, and ipptool to talk
// to it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/test_files.h"

namespace dravlin::test {

// The value of the last "NAME (type) = value" line of ipptool's output.
std::string displayed(const std::string& output, const std::string& name);

class PrinterAppServer {
public:
    PrinterAppServer();
    ~PrinterAppServer();
    PrinterAppServer(const PrinterAppServer&) = delete;
    PrinterAppServer& operator=(const PrinterAppServer&) = delete;

    // Starts the server (again, after stop()); false when it does not
    // listen within a few seconds.
    bool start();
    // Stops it as systemd does (SIGTERM) and waits for it.
    void stop();
    pid_t pid() const;
    // The processes under the server (of any of its threads) named dravlin.
    std::vector<pid_t> dravlins() const;

    const std::string& folder() const { return folder_.path(); }
    int port() const { return port_; }
    std::string uri(const std::string& printer) const;

    // The program's own subcommand, against this server: its output.
    Outcome command(const std::vector<std::string>& args) const;
    // Adds the printer `name` writing one file per job into a new folder
    // `name` of the server's folder, which it returns; empty on failure.
    std::string add_file_printer(const std::string& name) const;
    // Adds the printer `name` on the device `uri` (socket://...); whether
    // it was added.
    bool add_printer(const std::string& name, const std::string& uri) const;
    // Print-Job of `path` as `format`, called `job_name`, without waiting
    // for the job: its id, 0 when the request failed.
    int submit(const std::string& printer, const std::string& path, const std::string& format,
               const std::string& job_name) const;
    // The job's attributes, in ipptool -v's words (displayed() reads them).
    std::string job_attributes(const std::string& printer, int job) const;
    // Cancel-Job; whether it was accepted.
    bool cancel(const std::string& printer, int job) const;
    // ipptool -t with `args` (ending with the test file) against the
    // printer's URI: its output.
    Outcome ipptool(const std::string& printer, const std::vector<std::string>& args) const;
    // The printer's attributes `names` (a comma-separated list) as
    // Get-Printer-Attributes gives them, in ipptool -v's words.
    std::string printer_attributes(const std::string& printer, const std::string& names) const;

private:
    TempFolder folder_{"printer-app"};
    int port_ = 0;
    std::unique_ptr<Child> server_;
};

}  // namespace dravlin::test

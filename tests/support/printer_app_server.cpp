/*
 * Runs the printer application as a child process with its own folder and port, and talks to it in
 * two ways: through the program's own subcommands, given the same DRAVLIN_PRINTER_APP_DIR as the
 * server, and through ipptool, with a test file written just before each request. Both go through
 * run_command(), which waits for the helper to end and returns its output; displayed() then picks
 * single values out of ipptool's text. start() comes before the requests. Helpers reuse file names
 * in the server's folder, so calls on one object must not overlap.
 */
#include "support/printer_app_server.h"

#include "printer-app/loopback_port.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace dravlin::test {

namespace {


// Both outputs go to files named after `name` and are read only after wait(), so they are
// complete. A second run with the same name and folder uses the same two files. A child for which
// wait() gives no status is reported as -1.
Outcome run_command(const std::vector<std::string>& args, const std::string& folder, const std::string& name,
                    const std::vector<std::string>& env) {
    const std::string out = folder + "/" + name + ".out";
    const std::string err = folder + "/" + name + ".err";
    Child child(args, folder, out, err, -1, {}, env);
    Outcome outcome;
    outcome.status = child.wait().value_or(-1);
    outcome.out = read_file(out);
    outcome.err = read_file(err);
    return outcome;
}

// An ipptool test of one request: the operation, its operation attributes
// (ipptool lines) after those every request has, and what is expected
// and shown of the response.
std::string one_request(const std::string& operation, const std::string& attributes, const std::string& expected) {
    return "{\n OPERATION " + operation + "\n GROUP operation-attributes-tag\n ATTR charset attributes-charset utf-8\n"
           " ATTR language attributes-natural-language en\n ATTR uri printer-uri $uri\n" + attributes +
           " STATUS successful-ok\n" + expected + "}\n";
}

}  // namespace

// With "job-id", the line "    job-id (integer) = 42" gives "42". Later matches replace earlier
// ones, and the result is empty when no line matches.
std::string displayed(const std::string& output, const std::string& name) {
    std::istringstream lines(output);
    std::string value;
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(name + " (");
        // The name must be the first text after the leading spaces and be followed by " (", so
        // "job-state" does not pick up a "job-state-reasons" line or a mention further along a
        // line.
        if (at == std::string::npos || line.find_first_not_of(' ') != at) continue;
        const size_t equals = line.find(" = ", at);
        if (equals != std::string::npos) value = line.substr(equals + 3);
    }
    return value;
}

// The port is chosen once for the object's life, so uri() stays the same across stop() and a new
// start().
PrinterAppServer::PrinterAppServer() : port_(printer_app::free_port()) {}

PrinterAppServer::~PrinterAppServer() { stop(); }

bool PrinterAppServer::start() {
    if (folder().empty() || port_ == 0) return false;
    server_ = std::make_unique<Child>(
        std::vector<std::string>{PRINTER_APP_BIN, "server", "-o", "server-port=" + std::to_string(port_), "-o",
                                 "server-options=no-tls", "-o", "log-level=debug", "-o",
                                 "log-file=" + folder() + "/server.log"},
        folder(), folder() + "/server.out", folder() + "/server.err", -1, std::filesystem::path{},
        std::vector<std::string>{"DRAVLIN_PRINTER_APP_DIR=" + folder() + "/instance"});
    // 500 looks, 10 ms apart, give the server about five seconds. When they run out, server_ still
    // holds the child, so stop() or the destructor can end it.
    for (int i = 0; i < 500; ++i) {
        if (printer_app::listening(port_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void PrinterAppServer::stop() {
    // Without a server there is nothing to do, which lets the destructor follow an explicit
    // stop().
    if (!server_) return;
    kill(server_->pid(), SIGTERM);
    // The wait, of up to 30 seconds, comes after the signal and before the Child is destroyed,
    // giving the server time to shut down by itself.
    server_->wait(30000);
    server_.reset();
}

pid_t PrinterAppServer::pid() const { return server_ ? server_->pid() : -1; }

// Linux lists children under the thread that created them, so the children file of each of the
// server's threads is read, not just the main thread's. Only direct children are found, not their
// own children.
std::vector<pid_t> PrinterAppServer::dravlins() const {
    std::vector<pid_t> found;
    const std::string tasks = "/proc/" + std::to_string(pid()) + "/task";
    // With no server pid() is -1 and the folder does not exist; the error code then gives an empty
    // iteration, and so an empty result, instead of an exception.
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child; list >> child;) {
            std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
            std::string name;
            // A child that has gone since the list was read has no comm to read and is skipped.
            if (comm >> name && name == "dravlin") found.push_back(child);
        }
    }
    return found;
}

std::string PrinterAppServer::uri(const std::string& printer) const {
    return "ipp://localhost:" + std::to_string(port_) + "/ipp/print/" + printer;
}

Outcome PrinterAppServer::command(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {PRINTER_APP_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv, folder(), "command", {"DRAVLIN_PRINTER_APP_DIR=" + folder() + "/instance"});
}

std::string PrinterAppServer::add_file_printer(const std::string& name) const {
    const std::string out = folder() + "/" + name;
    std::filesystem::create_directories(out);
    return add_printer(name, "file://" + out) ? out : std::string();
}

bool PrinterAppServer::add_printer(const std::string& name, const std::string& uri) const {
    return command({"add", "-d", name, "-v", uri, "-m", "pclxl_mono"}).exited(0);
}

// The job name is put unescaped into both a file name and a quoted ipptool string, so it must hold
// no slash or double quote. ipptool replaces $filename with the path given by -f, and DISPLAY
// makes it print the job-id that is read back here.
int PrinterAppServer::submit(const std::string& printer, const std::string& path, const std::string& format,
                             const std::string& job_name) const {
    const std::string test = folder() + "/submit-" + job_name + ".test";
    write_file(test, one_request("Print-Job",
                                 " ATTR name requesting-user-name $user\n ATTR name job-name \"" + job_name +
                                     "\"\n ATTR mimeMediaType document-format " + format + "\n FILE $filename\n",
                                 " DISPLAY job-id\n"));
    const std::string id = displayed(ipptool(printer, {"-v", "-f", path, test}).out, "job-id");
    return id.empty() ? 0 : std::stoi(id);
}

std::string PrinterAppServer::job_attributes(const std::string& printer, int job) const {
    const std::string test = folder() + "/job.test";
    write_file(test, one_request("Get-Job-Attributes", " ATTR integer job-id " + std::to_string(job) + "\n", ""));
    return ipptool(printer, {"-v", test}).out;
}

// The request names the same $user as submit() does, so the cancel comes from the job's owner.
bool PrinterAppServer::cancel(const std::string& printer, int job) const {
    const std::string test = folder() + "/cancel.test";
    write_file(test, one_request("Cancel-Job",
                                 " ATTR integer job-id " + std::to_string(job) +
                                     "\n ATTR name requesting-user-name $user\n",
                                 ""));
    return ipptool(printer, {test}).exited(0);
}

// `args` must not be empty: its last element is split off because ipptool takes the URI between
// its options and the test file. {"-v", test} becomes ipptool -t -v URI test.
Outcome PrinterAppServer::ipptool(const std::string& printer, const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {IPPTOOL_BIN, "-t"};
    argv.insert(argv.end(), args.begin(), args.end() - 1);
    argv.push_back(uri(printer));
    argv.push_back(args.back());
    return run_command(argv, folder(), "ipptool", {});
}

// `names` goes into the test file unquoted, as one comma-separated value.
std::string PrinterAppServer::printer_attributes(const std::string& printer, const std::string& names) const {
    const std::string test = folder() + "/get.test";
    write_file(test, one_request("Get-Printer-Attributes", " ATTR keyword requested-attributes " + names + "\n", ""));
    return ipptool(printer, {"-v", test}).out;
}

}  // namespace dravlin::test

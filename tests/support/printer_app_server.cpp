#include "support/printer_app_server.h"

#include "printer-app/loopback_port.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace dravlin::test {

namespace {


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

}  // namespace

std::string displayed(const std::string& output, const std::string& name) {
    std::istringstream lines(output);
    std::string value;
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(name + " (");
        if (at == std::string::npos || line.find_first_not_of(' ') != at) continue;
        const size_t equals = line.find(" = ", at);
        if (equals != std::string::npos) value = line.substr(equals + 3);
    }
    return value;
}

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
    for (int i = 0; i < 500; ++i) {
        if (printer_app::listening(port_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void PrinterAppServer::stop() {
    if (!server_) return;
    kill(server_->pid(), SIGTERM);
    server_->wait(30000);
    server_.reset();
}

pid_t PrinterAppServer::pid() const { return server_ ? server_->pid() : -1; }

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
    const Outcome added = command({"add", "-d", name, "-v", "file://" + out, "-m", "pclxl_mono"});
    return added.exited(0) ? out : std::string();
}

Outcome PrinterAppServer::ipptool(const std::string& printer, const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {IPPTOOL_BIN, "-t"};
    argv.insert(argv.end(), args.begin(), args.end() - 1);
    argv.push_back(uri(printer));
    argv.push_back(args.back());
    return run_command(argv, folder(), "ipptool", {});
}

std::string PrinterAppServer::printer_attributes(const std::string& printer, const std::string& names) const {
    const std::string test = folder() + "/get.test";
    write_file(test, "{\n NAME \"Get\"\n OPERATION Get-Printer-Attributes\n"
                     " GROUP operation-attributes-tag\n ATTR charset attributes-charset utf-8\n"
                     " ATTR language attributes-natural-language en\n ATTR uri printer-uri $uri\n"
                     " ATTR keyword requested-attributes " + names + "\n STATUS successful-ok\n}\n");
    return ipptool(printer, {"-v", test}).out;
}

}  // namespace dravlin::test

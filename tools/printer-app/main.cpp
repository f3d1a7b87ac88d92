// dravlin-printer-app: presents PCL XL mono laser printers as IPP
// Everywhere printers. PDF and XPS documents are converted as xps2pxl
// converts them, each by a dravlin process of its own; JPEG, PNG, PWG and
// Apple raster are drawn by PAPPL and written as the same kind of stream.
// The commands are PAPPL's main loop's (server, add, submit, ...), see
// dravlin-printer-app(8).

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "document_job.h"
#include "driver.h"
#include "formats.h"
#include "convert/conversion.h"

namespace dravlin::printer_app {
namespace {

constexpr char kName[] = "dravlin-printer-app";
// The folder of an instance of its own: its state, spool and control
// socket, beside any other instance.
constexpr char kInstanceVariable[] = "DRAVLIN_PRINTER_APP_DIR";
constexpr char kFooter[] = "dravlin-printer-app " PRINTER_APP_VERSION ": PCL XL mono lasers as IPP Everywhere printers";

const char* option(int count, cups_option_t* options, const char* name) {
    return cupsGetOption(name, count, options);
}

pappl_loglevel_t log_level(const char* value) {
    static const std::pair<const char*, pappl_loglevel_t> kLevels[] = {
        {"fatal", PAPPL_LOGLEVEL_FATAL}, {"error", PAPPL_LOGLEVEL_ERROR}, {"warn", PAPPL_LOGLEVEL_WARN},
        {"info", PAPPL_LOGLEVEL_INFO},   {"debug", PAPPL_LOGLEVEL_DEBUG},
    };
    for (const auto& [name, level] : kLevels)
        if (value != nullptr && std::strcmp(value, name) == 0) return level;
    return PAPPL_LOGLEVEL_WARN;
}

// server-options=a,b,...: the web pages and TLS, as PAPPL's own server
// takes them.
pappl_soptions_t server_options(const char* value) {
    static const std::pair<const char*, int> kOptions[] = {
        {"no-multi-queue", -PAPPL_SOPTIONS_MULTI_QUEUE}, {"no-web-interface", -PAPPL_SOPTIONS_WEB_INTERFACE},
        {"raw-socket", PAPPL_SOPTIONS_RAW_SOCKET},       {"web-log", PAPPL_SOPTIONS_WEB_LOG},
        {"web-network", PAPPL_SOPTIONS_WEB_NETWORK},     {"web-remote", PAPPL_SOPTIONS_WEB_REMOTE},
        {"web-security", PAPPL_SOPTIONS_WEB_SECURITY},   {"web-tls", PAPPL_SOPTIONS_WEB_TLS},
        {"no-tls", PAPPL_SOPTIONS_NO_TLS},
    };
    int chosen = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE;
    const std::string list = value != nullptr ? value : "";
    for (size_t at = 0; at < list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string item = list.substr(at, comma - at);
        at = comma + 1;
        for (const auto& [name, bit] : kOptions) {
            if (item != name) continue;
            if (bit < 0) chosen &= ~(-bit);
            else chosen |= bit;
        }
    }
    return static_cast<pappl_soptions_t>(chosen);
}

// The spool folder: spool-directory, else the instance's, else the
// system's (as root) or the user's.
std::string spool_folder(const char* given) {
    if (given != nullptr) return given;
    if (const char* instance = std::getenv(kInstanceVariable); instance && *instance)
        return std::string(instance) + "/spool";
    if (getuid() == 0) return std::string("/var/spool/") + kName;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/tmp") + "/.config/" + kName + ".d";
}

bool tend_printers(pappl_system_t* system, void*) {
    papplSystemIteratePrinters(system, [](pappl_printer_t* printer, void*) { tend_printer(printer); }, nullptr);
    return true;
}

pappl_system_t* make_system(int count, cups_option_t* options, void*) {
    int port = 0;
    if (const char* value = option(count, options, "server-port")) {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(value, &end, 10);
        if (errno != 0 || *end != '\0' || n < 0 || n > 65535) {
            std::fprintf(stderr, "%s: bad server-port '%s'\n", kName, value);
            return nullptr;
        }
        port = static_cast<int>(n);
    }
    const std::string spool = spool_folder(option(count, options, "spool-directory"));
    pappl_system_t* system =
        papplSystemCreate(server_options(option(count, options, "server-options")), kName, port, "_print,_universal",
                          spool.c_str(), option(count, options, "log-file"),
                          log_level(option(count, options, "log-level")), option(count, options, "auth-service"),
                          false);
    if (system == nullptr) return nullptr;
    if (const char* group = option(count, options, "admin-group")) papplSystemSetAdminGroup(system, group);
    if (const char* host = option(count, options, "server-hostname")) papplSystemSetHostName(system, host);
    // Only this machine reaches the server unless the administrator names
    // an address ("*" for every one).
    const char* listen = option(count, options, "listen-hostname");
    papplSystemAddListeners(system, listen != nullptr ? (std::strcmp(listen, "*") == 0 ? nullptr : listen)
                                                      : "localhost");
    register_formats(system);
    papplSystemAddTimerCallback(system, 0, 1, tend_printers, nullptr);
    return system;
}

// An instance of its own keeps everything in its folder: PAPPL's main
// loop puts the state and (as root) the control socket under
// SNAP_COMMON, and (as another user) the socket under TMPDIR.
bool use_instance_folder() {
    const char* folder = std::getenv(kInstanceVariable);
    if (folder == nullptr || *folder == '\0') return true;
    if (mkdir(folder, 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "%s: cannot make %s: %s\n", kName, folder, std::strerror(errno));
        return false;
    }
    setenv("SNAP_COMMON", folder, 1);
    setenv("TMPDIR", folder, 1);
    return true;
}

}  // namespace
}  // namespace dravlin::printer_app

int main(int argc, char** argv) {
    using namespace dravlin::printer_app;
    if (!use_instance_folder()) return 1;
    const std::string program = dravlin::find_dravlin(DRAVLIN_FROM_PRINTER_APP);
    if (program.empty()) {
        std::fprintf(stderr, "%s: cannot find dravlin beside it or at %s\n", kName, DRAVLIN_FROM_PRINTER_APP);
        return 1;
    }
    use_dravlin_program(program);
    int drivers = 0;
    pappl_pr_driver_t* driver_list = printer_drivers(&drivers);
    // Every web page ends with the footer: PAPPL 1.3.1 looks a footer up
    // in its translations even when there is none, and a null one takes
    // the server down.
    return papplMainloop(argc, argv, PRINTER_APP_VERSION, kFooter, drivers, driver_list, autoadd_driver, fill_driver,
                         nullptr, nullptr, make_system, nullptr, nullptr);
}

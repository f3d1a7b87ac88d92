#include "device_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace dravlin::printer_app {

namespace {

constexpr char kExtension[] = "prn";
constexpr size_t kNameBytes = 100;
constexpr size_t kExtensionBytes = 16;
// A folder's file is NAME.ext, else NAME-2.ext ... NAME-99.ext.
constexpr int kNames = 99;
constexpr char kNotAFile[] = "it is neither a regular file nor a character device";

std::atomic<bool> g_in_use{false};

// One open of the device: where the URI points, and the file once made.
struct FileOutput {
    std::string path;  // the URI's, without a trailing "/"
    std::string extension;
    std::string job;   // the job's name
    std::string file;  // the file written, once made
    int fd = -1;
    bool refused = false;  // its file could not be made: it writes nothing
};

std::string error_text(int error) { return std::generic_category().message(error); }

std::string safe_characters(const std::string& text, size_t most) {
    std::string safe = text.substr(0, most);
    for (char& c : safe) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter && (c == '\0' || std::strchr(" ()+,-.=@_", c) == nullptr)) c = '_';
    }
    for (char& c : safe) {
        if (c != '.' && c != ' ' && c != '-') break;
        c = '_';
    }
    return safe;
}

// Why the opened file or device `fd` is not written to; empty when it is.
std::string refusal_of_file(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return error_text(errno);
    if (S_ISCHR(st.st_mode)) return {};
    if (!S_ISREG(st.st_mode)) return kNotAFile;
    if (st.st_uid != geteuid()) return "it belongs to another account";
    if (st.st_nlink > 1) return "it has other names too (hard links)";
    return {};
}

// Makes a new file for the job in the folder `out.path`.
bool make_in_folder(FileOutput& out, std::string* why) {
    const auto refuse = [&](const std::string& reason) {
        *why = "cannot write the job into the folder " + out.path + ": " + reason;
        return false;
    };
    const int folder = open(out.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        const int error = errno;
        return refuse(error == ELOOP ? "it is not a folder itself but a link" : error_text(error));
    }
    struct stat st;
    std::string refusal;
    if (fstat(folder, &st) != 0) {
        refusal = error_text(errno);
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
        refusal = "accounts other than its owner may write in it and it is not sticky, so any of them could "
                  "replace the job file (make it sticky, chmod +t, or writable by its owner only)";
    }
    const std::string base = job_file_name(out.job);
    for (int n = 1; refusal.empty() && out.fd < 0 && n <= kNames; ++n) {
        const std::string name = base + (n > 1 ? "-" + std::to_string(n) : "") + "." + out.extension;
        out.fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (out.fd >= 0) out.file = out.path + (out.path == "/" ? "" : "/") + name;
        else if (errno != EEXIST) refusal = error_text(errno);
    }
    close(folder);
    if (out.fd >= 0) return true;
    if (refusal.empty())
        refusal = base + "." + out.extension + " and every name after it up to " + base + "-" +
                  std::to_string(kNames) + "." + out.extension + " are taken";
    return refuse(refusal);
}

// Opens or makes the file the job is written to.
bool make_output(FileOutput& out, std::string* why) {
    const int fd = open(out.path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EISDIR) return make_in_folder(out, why);
    const int error = errno;
    std::string refusal;
    if (fd < 0) {
        struct stat st;
        if (lstat(out.path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))
            refusal = error_text(error);
        else if (S_ISLNK(st.st_mode))
            refusal = "it is a symbolic link; the printer writes to the file itself only, never through a link";
        else
            refusal = kNotAFile;
    } else {
        refusal = refusal_of_file(fd);
    }
    // The file was opened without waiting (a FIFO would have held the
    // open); its writes wait.
    if (refusal.empty() && fcntl(fd, F_SETFL, O_APPEND) != 0) refusal = error_text(errno);
    if (refusal.empty()) {
        out.fd = fd;
        out.file = out.path;
        return true;
    }
    if (fd >= 0) close(fd);
    *why = "cannot write the job to " + out.path + ": " + refusal;
    return false;
}

// Makes the output's file on its first call; false, from then on, when it
// could not (`why` says why the first time).
bool ready(FileOutput& out, std::string* why) {
    if (out.fd < 0 && !out.refused) out.refused = !make_output(out, why);
    return !out.refused;
}

bool open_output(pappl_device_t* device, const char* uri, const char* name) {
    char scheme[32], user[32], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host, sizeof host, &port,
                        resource, sizeof resource) < HTTP_URI_STATUS_OK) {
        papplDeviceError(device, "Bad file device URI '%s'.", uri);
        return false;
    }
    auto* out = new FileOutput;
    std::string path = resource;
    if (const size_t options = path.find('?'); options != std::string::npos) {
        if (path.compare(options + 1, 4, "ext=") == 0)
            out->extension = safe_characters(path.substr(options + 5), kExtensionBytes);
        path.erase(options);
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    out->path = path;
    if (out->extension.empty()) out->extension = kExtension;
    out->job = name != nullptr ? name : "";
    papplDeviceSetData(device, out);
    return true;
}

void close_output(pappl_device_t* device) {
    auto* out = static_cast<FileOutput*>(papplDeviceGetData(device));
    if (out == nullptr) return;
    if (out->fd >= 0) close(out->fd);
    delete out;
    papplDeviceSetData(device, nullptr);
}

ssize_t write_output(pappl_device_t* device, const void* buffer, size_t bytes) {
    auto* out = static_cast<FileOutput*>(papplDeviceGetData(device));
    std::string why;
    if (out == nullptr || !ready(*out, &why)) {
        if (!why.empty()) papplDeviceError(device, "%s", why.c_str());
        return -1;
    }
    const char* bytes_at = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = write(out->fd, bytes_at + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

bool file_device_in_use() {
    // Any scheme but file's has PAPPL add its devices.
    papplDeviceIsSupported("socket://localhost:9100");
    return g_in_use;
}

pappl_device_t* open_file_device(pappl_job_t* job, std::string* why) {
    pappl_printer_t* printer = papplJobGetPrinter(job);
    const char* name = papplJobGetName(job);
    pappl_device_t* device = papplDeviceOpen(papplPrinterGetDeviceURI(printer), name != nullptr ? name : "",
                                             papplLogDevice, papplPrinterGetSystem(printer));
    if (device == nullptr) {
        *why = "cannot open the printer's device";
        return nullptr;
    }
    auto* out = static_cast<FileOutput*>(papplDeviceGetData(device));
    if (!ready(*out, why)) {
        papplDeviceClose(device);
        return nullptr;
    }
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Writing the job to \"%s\".", out->file.c_str());
    return device;
}

std::string job_file_name(const std::string& name) {
    const std::string safe = safe_characters(name, kNameBytes);
    return safe.empty() ? "job" : safe;
}

}  // namespace dravlin::printer_app

// PAPPL adds its file:// device by this function of its own, when it first
// needs a device; the program's stands in for it (exported, as those of
// dnssd_guard.cpp are).
extern "C" void _papplDeviceAddFileScheme(void) {
    using namespace dravlin::printer_app;
    papplDeviceAddScheme("file", PAPPL_DEVTYPE_FILE, nullptr, open_output, close_output, nullptr, write_output,
                         nullptr, nullptr);
    g_in_use = true;
}

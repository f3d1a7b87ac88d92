// Running the real program on one job: a folder of its own holding a hard
// link (or copy) of the dravlin binary and, on request, a test kelvo.so and a
// delete.sh; the info file written by the info writer; the program started
// as a child with its three arguments and the project's peer on its pipe.
// Also a reader of the PCL XL stream the peer received, to check it by
// operator and attribute and to decode its page rasters.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "jobinfo/info_writer.h"
#include "peer/peer.h"

extern char** environ;

namespace dravlin::test {

namespace fs = std::filesystem;

inline std::string corpus_file(const std::string& name) {
    return std::string(DRAVLIN_CORPUS_DIR) + "/" + name;
}

// Reads a whole file; empty when missing.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

enum class Kelvo { None, Full, NoGrayAdjustmentN };

class JobFolder {
public:
    explicit JobFolder(Kelvo kelvo = Kelvo::None, bool delete_script = false) {
        static std::atomic<int> counter{0};
        dir_ = fs::path(DRAVLIN_BUILD_DIR) / "tests" / "render" /
               ("job-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::error_code ec;
        fs::create_hard_link(DRAVLIN_BIN, dir_ / "dravlin", ec);
        if (ec) fs::copy_file(DRAVLIN_BIN, dir_ / "dravlin");
        if (kelvo != Kelvo::None) {
            const char* variant = kelvo == Kelvo::Full ? "kelvo_full" : "kelvo_nograyn";
            const fs::path lib = fs::path(DRAVLIN_BUILD_DIR) / "tests" / "render" / variant / "kelvo.so";
            EXPECT_TRUE(fs::exists(lib)) << lib;
            fs::copy_file(lib, dir_ / "kelvo.so");
        }
        if (delete_script) {
            std::ofstream script(dir_ / "delete.sh");
            script << "touch \"$(dirname \"$0\")/deleted.marker\"\n";
        }
    }
    ~JobFolder() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    JobFolder(const JobFolder&) = delete;
    JobFolder& operator=(const JobFolder&) = delete;

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Waits up to `ms` for a file to appear.
    bool wait_for(const std::string& name, int ms) const {
        for (int waited = 0; waited < ms; waited += 10) {
            if (fs::exists(dir_ / name)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fs::exists(dir_ / name);
    }

private:
    fs::path dir_;
};

struct JobRun {
    peer::PeerResult peer;
    bool exited = false;  // the program ended within the time limit
    int exit_code = -1;
};

// A pipe number no other test process uses.
inline int unique_pipe_number() {
    static std::atomic<int> counter{0};
    return static_cast<int>(getpid() % 100000) * 100 + counter++ % 100;
}

// Writes the info file, starts the program in `folder` on `xps`, plays the
// peer (`options`' pipe name and first message are set here) and waits up to
// 60 s for the program's end. `env` entries ("NAME=value") are added to the
// child's environment.
inline JobRun run_job(const JobFolder& folder, const std::string& xps, const JobSettings& job,
                      peer::PeerOptions options = {}, const std::vector<std::string>& env = {}) {
    JobRun run;
    const std::string info = folder.path("job.info");
    EXPECT_TRUE(write_info_file(info, job));
    const int number = unique_pipe_number();
    const std::string program = folder.path("dravlin");
    const std::string number_text = std::to_string(number);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(xps.c_str()),
                               const_cast<char*>(info.c_str()), const_cast<char*>(number_text.c_str()),
                               nullptr};
    std::vector<std::string> env_strings = env;
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return run;
    }
    options.pipe_name = "xps" + number_text + "pipe";
    options.first_message = peer::wire_text("RenderJobStart");
    run.peer = peer::run_peer(options);
    for (int waited = 0; waited < 60000; waited += 5) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            run.exited = true;
            run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return run;
}

// One page record of a table size.
inline PageSettings table_page(uint8_t index, int16_t dmPaperSize, int32_t width, int32_t height) {
    PageSettings p;
    p.byPaperIndex = index;
    p.dmPaperSize = dmPaperSize;
    p.width = width;
    p.height = height;
    return p;
}
inline PageSettings a4_page() { return table_page(1, 9, 2100, 2970); }
inline PageSettings letter_page() { return table_page(4, 1, 2159, 2794); }

// Empty when the rasters are equal; else how many pixels differ, the first
// one and the largest difference.
inline std::string raster_mismatch(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int width) {
    if (got.size() != want.size()) {
        return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    }
    size_t count = 0, first = 0;
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        if (count++ == 0) first = i;
        worst = std::max(worst, std::abs(int{got[i]} - int{want[i]}));
    }
    if (count == 0) return {};
    return std::to_string(count) + " pixels differ, first at x " + std::to_string(first % width) + " y " +
           std::to_string(first / width) + " (" + std::to_string(got[first]) + " instead of " +
           std::to_string(want[first]) + "), largest difference " + std::to_string(worst);
}

// ---------------------------------------------------------------------------
// The PCL XL stream, item by item.

struct PxlOp {
    uint8_t op = 0;
    std::map<uint8_t, std::vector<int64_t>> attrs;  // attribute id: its number(s)
    std::string data;                               // embedded data after the operator
    size_t end = 0;                                 // offset in the stream past the operator
    int64_t attr(uint8_t id, size_t i = 0) const {
        auto it = attrs.find(id);
        return it == attrs.end() || it->second.size() <= i ? -1 : it->second[i];
    }
};

struct PxlStream {
    bool ok = false;       // header line found and every item well formed
    std::string pjl;       // everything before the PCL XL stream header line
    std::vector<PxlOp> ops;
    std::string trailer;   // everything after EndSession
    std::string error;
};

namespace pxl {
constexpr uint8_t BeginPage = 0x43, EndPage = 0x44, EndSession = 0x42, CloseDataSource = 0x49,
                  SetCursor = 0x6B, BeginImage = 0xB0, ReadImage = 0xB1, EndImage = 0xB2;
constexpr uint8_t aPoint = 0x4C, aPageCopies = 0x31, aSourceWidth = 0x6C, aSourceHeight = 0x6B,
                  aDestinationSize = 0x67, aStartLine = 0x6D, aBlockHeight = 0x63, aCompressMode = 0x65;
}  // namespace pxl

// PCL XL items from offset p of `s` to the end or to EndSession.
inline PxlStream parse_pxl_items(const std::string& s, size_t p) {
    PxlStream out;
    auto u = [&](size_t at) { return static_cast<uint8_t>(s[at]); };
    auto number = [&](size_t at, int size, bool is_signed) -> int64_t {
        uint64_t v = 0;
        for (int i = size - 1; i >= 0; --i) v = (v << 8) | u(at + i);
        if (is_signed && size < 8 && (v >> (size * 8 - 1)) != 0) v |= ~uint64_t{0} << (size * 8);
        return static_cast<int64_t>(v);
    };
    std::vector<int64_t> pending;
    PxlOp current;
    auto need = [&](size_t n) {
        if (p + n > s.size()) {
            out.error = "item cut short at " + std::to_string(p);
            return false;
        }
        return true;
    };
    while (p < s.size()) {
        const uint8_t tag = u(p);
        int size = 0, count = 1;
        bool is_signed = false;
        switch (tag) {
            case 0xC0: size = 1; break;
            case 0xC1: size = 2; break;
            case 0xC2: size = 4; break;
            case 0xC3: size = 2; is_signed = true; break;
            case 0xC4: size = 4; is_signed = true; break;
            case 0xC5: size = 4; break;
            case 0xD0: size = 1; count = 2; break;
            case 0xD1: size = 2; count = 2; break;
            case 0xD2: size = 4; count = 2; break;
            case 0xD3: size = 2; count = 2; is_signed = true; break;
            case 0xD4: size = 4; count = 2; is_signed = true; break;
            case 0xD5: size = 4; count = 2; break;
            default: break;
        }
        if (size > 0) {
            if (!need(1 + size * count)) return out;
            pending.clear();
            for (int i = 0; i < count; ++i) pending.push_back(number(p + 1 + i * size, size, is_signed));
            p += 1 + size * count;
        } else if (tag == 0xC8) {  // ubyte_array with a uint16 length
            if (!need(4) || u(p + 1) != 0xC1) {
                out.error = "bad array";
                return out;
            }
            const size_t n = static_cast<size_t>(number(p + 2, 2, false));
            if (!need(4 + n)) return out;
            pending.assign(1, static_cast<int64_t>(n));
            p += 4 + n;
        } else if (tag == 0xF8) {
            if (!need(2)) return out;
            current.attrs[u(p + 1)] = pending;
            p += 2;
        } else if (tag == 0xFA) {
            if (!need(5) || out.ops.empty()) {
                out.error = "bad embedded data";
                return out;
            }
            const size_t n = static_cast<size_t>(number(p + 1, 4, false));
            if (!need(5 + n)) return out;
            out.ops.back().data = s.substr(p + 5, n);
            p += 5 + n;
        } else if (tag >= 0x41 && tag <= 0xBF) {
            current.op = tag;
            current.end = p + 1;
            out.ops.push_back(current);
            current = PxlOp{};
            ++p;
            if (tag == pxl::EndSession) {
                out.trailer = s.substr(p);
                out.ok = true;
                return out;
            }
        } else {
            out.error = "unknown tag at " + std::to_string(p);
            return out;
        }
    }
    out.ok = true;  // a stream without EndSession: ok, trailer empty
    return out;
}

// A whole print stream: the PJL header, the stream header line, the items.
inline PxlStream parse_pxl(const std::string& s) {
    const size_t header = s.find(") HP-PCL XL;3;0;");
    size_t p = header == std::string::npos ? header : s.find('\0', header);
    if (p == std::string::npos || p + 1 >= s.size() || s[p + 1] != '\n') {
        PxlStream out;
        out.error = "no stream header line ended by 00 0A";
        return out;
    }
    PxlStream out = parse_pxl_items(s, p + 2);
    out.pjl = s.substr(0, header);
    return out;
}

// PackBits rows of one block, decoded into `out` (width bytes a row).
inline bool unpack_rows(const std::string& data, int width, int rows, std::vector<uint8_t>& out) {
    size_t p = 0;
    for (int r = 0; r < rows; ++r) {
        int x = 0;
        while (x < width) {
            if (p >= data.size()) return false;
            const auto h = static_cast<int8_t>(data[p++]);
            if (h >= 0) {
                const int n = h + 1;
                if (x + n > width || p + n > data.size()) return false;
                for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(data[p++]));
                x += n;
            } else if (h != -128) {
                const int n = 1 - h;
                if (x + n > width || p >= data.size()) return false;
                out.insert(out.end(), n, static_cast<uint8_t>(data[p++]));
                x += n;
            } else {
                return false;
            }
        }
    }
    return p == data.size();
}

struct PxlPage {
    int copies = -1;
    int width = 0;                // widest image
    int height = 0;               // rows covered by images
    std::vector<uint8_t> grey;    // width x height, rows of the images in order
    std::vector<int> image_y;     // DstY of each image
    std::vector<int> image_rows;  // SourceHeight of each image
    std::vector<std::vector<int>> block_modes;  // CompressMode of each block, per image
};

// The pages of a parsed stream with their rasters.
inline std::vector<PxlPage> pxl_pages(const PxlStream& stream) {
    std::vector<PxlPage> pages;
    PxlPage* page = nullptr;
    int y = 0, image_w = 0;
    for (const PxlOp& op : stream.ops) {
        switch (op.op) {
            case pxl::BeginPage:
                pages.emplace_back();
                page = &pages.back();
                break;
            case pxl::SetCursor: y = static_cast<int>(op.attr(pxl::aPoint, 1)); break;
            case pxl::BeginImage:
                if (!page) break;
                image_w = static_cast<int>(op.attr(pxl::aSourceWidth));
                page->width = std::max(page->width, image_w);
                page->image_y.push_back(y);
                page->image_rows.push_back(static_cast<int>(op.attr(pxl::aSourceHeight)));
                page->block_modes.emplace_back();
                page->height = y + page->image_rows.back();
                break;
            case pxl::ReadImage: {
                if (!page) break;
                const int rows = static_cast<int>(op.attr(pxl::aBlockHeight));
                const int mode = static_cast<int>(op.attr(pxl::aCompressMode));
                page->block_modes.back().push_back(mode);
                if (mode == 1) {
                    unpack_rows(op.data, image_w, rows, page->grey);
                } else {
                    page->grey.insert(page->grey.end(), op.data.begin(), op.data.end());
                }
                break;
            }
            case pxl::EndPage:
                if (page) page->copies = static_cast<int>(op.attr(pxl::aPageCopies));
                page = nullptr;
                break;
            default: break;
        }
    }
    return pages;
}

}  // namespace dravlin::test

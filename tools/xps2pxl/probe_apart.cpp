// The probe run in a child process. The child's answer: opened (1 byte),
// format (1 byte), bad_page (int32), the error's length (uint32) and bytes,
// the page count (uint32) and the pages (two int32 each). An answer that
// does not add up, or none, gives a probe that did not open the file.

#include <algorithm>
#include <cstring>
#include <string>

#include "apart.h"
#include "xps_probe.h"

namespace dravlin::xps2pxl {

namespace {

// The longest error text passed back; MuPDF's messages are far shorter.
constexpr uint32_t kMaxErrorBytes = 4096;

template <typename T>
void put(std::string* out, T value) {
    out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string encode(const XpsProbe& probe) {
    std::string out;
    put<uint8_t>(&out, probe.opened ? 1 : 0);
    put<uint8_t>(&out, static_cast<uint8_t>(probe.format));
    put<int32_t>(&out, probe.bad_page);
    const uint32_t error_bytes = static_cast<uint32_t>(std::min<size_t>(probe.error.size(), kMaxErrorBytes));
    put<uint32_t>(&out, error_bytes);
    out.append(probe.error, 0, error_bytes);
    put<uint32_t>(&out, static_cast<uint32_t>(probe.pages.size()));
    for (const PageSize& page : probe.pages) {
        put<int32_t>(&out, page.width);
        put<int32_t>(&out, page.height);
    }
    return out;
}

// Reads from `in` at *at; false when too few bytes are left.
template <typename T>
bool take(const std::string& in, size_t* at, T* value) {
    if (in.size() - *at < sizeof(T)) return false;
    std::memcpy(value, in.data() + *at, sizeof(T));
    *at += sizeof(T);
    return true;
}

bool decode(const std::string& in, XpsProbe* probe) {
    size_t at = 0;
    uint8_t opened = 0;
    uint8_t format = 0;
    uint32_t error_bytes = 0;
    uint32_t pages = 0;
    if (!take(in, &at, &opened) || !take(in, &at, &format) || format > static_cast<uint8_t>(InputFormat::Pdf) ||
        !take(in, &at, &probe->bad_page) || !take(in, &at, &error_bytes)) return false;
    if (error_bytes > kMaxErrorBytes || in.size() - at < error_bytes) return false;
    probe->error.assign(in, at, error_bytes);
    at += error_bytes;
    if (!take(in, &at, &pages) || (in.size() - at) / (2 * sizeof(int32_t)) != pages ||
        (in.size() - at) % (2 * sizeof(int32_t)) != 0) {
        return false;
    }
    probe->pages.resize(pages);
    for (PageSize& page : probe->pages) {
        take(in, &at, &page.width);
        take(in, &at, &page.height);
    }
    probe->opened = opened != 0;
    probe->format = static_cast<InputFormat>(format);
    return true;
}

XpsProbe failed(const std::string& why) {
    XpsProbe probe;
    probe.error = why;
    return probe;
}

}  // namespace

XpsProbe probe_xps_apart(const std::string& path, int seconds) {
    const ApartResult r = run_apart([&path] { return encode(probe_xps(path)); }, seconds);
    if (!r.answered) {
        XpsProbe probe = failed(r.failure);
        probe.over_time = r.over_time;
        return probe;
    }
    XpsProbe probe;
    if (!decode(r.answer, &probe)) return failed("the probe gave no answer");
    return probe;
}

}  // namespace dravlin::xps2pxl

// The probe's answer, as dravlin --probe writes it: opened (1 byte), format
// (1 byte), flags (1 byte: 1 locked, 2 repaired), bad_page (int32), the error's length (uint32) and bytes, the
// page count (uint32) and the pages (two int32 each, tenths of a
// millimetre, then two float each, points).

#include "jobinfo/probe_record.h"

#include <algorithm>
#include <cstring>

namespace dravlin {

namespace {

// The longest error text passed back; MuPDF's messages are far shorter.
constexpr uint32_t kMaxErrorBytes = 4096;

// The flags byte.
constexpr uint8_t kLocked = 1;
constexpr uint8_t kRepaired = 2;

template <typename T>
void put(std::string* out, T value) {
    out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads from `in` at *at; false when too few bytes are left.
template <typename T>
bool take(const std::string& in, size_t* at, T* value) {
    if (in.size() - *at < sizeof(T)) return false;
    std::memcpy(value, in.data() + *at, sizeof(T));
    *at += sizeof(T);
    return true;
}

}  // namespace

std::string encode_probe(const XpsProbe& probe) {
    std::string out;
    put<uint8_t>(&out, probe.opened ? 1 : 0);
    put<uint8_t>(&out, static_cast<uint8_t>(probe.format));
    put<uint8_t>(&out, (probe.locked ? kLocked : 0) | (probe.repaired ? kRepaired : 0));
    put<int32_t>(&out, probe.bad_page);
    const uint32_t error_bytes = static_cast<uint32_t>(std::min<size_t>(probe.error.size(), kMaxErrorBytes));
    put<uint32_t>(&out, error_bytes);
    out.append(probe.error, 0, error_bytes);
    put<uint32_t>(&out, static_cast<uint32_t>(probe.pages.size()));
    for (const PageSize& page : probe.pages) {
        put<int32_t>(&out, page.width);
        put<int32_t>(&out, page.height);
        put<float>(&out, page.width_pt);
        put<float>(&out, page.height_pt);
    }
    return out;
}

bool decode_probe(const std::string& in, XpsProbe* probe) {
    size_t at = 0;
    uint8_t opened = 0;
    uint8_t format = 0;
    uint8_t flags = 0;
    uint32_t error_bytes = 0;
    uint32_t pages = 0;
    if (!take(in, &at, &opened) || !take(in, &at, &format) || format > static_cast<uint8_t>(InputFormat::Pdf) ||
        !take(in, &at, &flags) || (flags & ~(kLocked | kRepaired)) != 0 || !take(in, &at, &probe->bad_page) || !take(in, &at, &error_bytes)) return false;
    if (error_bytes > kMaxErrorBytes || in.size() - at < error_bytes) return false;
    probe->error.assign(in, at, error_bytes);
    at += error_bytes;
    constexpr size_t kPageBytes = 2 * sizeof(int32_t) + 2 * sizeof(float);
    if (!take(in, &at, &pages) || (in.size() - at) / kPageBytes != pages || (in.size() - at) % kPageBytes != 0) {
        return false;
    }
    probe->pages.resize(pages);
    for (PageSize& page : probe->pages) {
        take(in, &at, &page.width);
        take(in, &at, &page.height);
        take(in, &at, &page.width_pt);
        take(in, &at, &page.height_pt);
    }
    probe->opened = opened != 0;
    probe->format = static_cast<InputFormat>(format);
    probe->locked = (flags & kLocked) != 0;
    probe->repaired = (flags & kRepaired) != 0;
    return true;
}

}  // namespace dravlin

// GetPrintJobInfo on any info file. The input is the document's page count
// (4 bytes, little-endian) and then the file's bytes. A load that succeeds
// must hold the file's job record, with the larger of the stored and the
// document's page count, and that many page records as the file has them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "input_file.h"
#include "jobinfo/info_loader.h"
#include "jobinfo/job_info.h"
#include "platform/text.h"

namespace dravlin::fuzz {
namespace {

constexpr size_t kCountBytes = 4;
constexpr size_t kCountOffset = offsetof(_PRINTJOB_INFO, dwPageCount);

uint32_t read_le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The memory file that g_szInfoFileName names.
struct InfoFile {
    InputFile file;

    InfoFile() {
        const std::u16string name = platform::utf8_to_utf16(file.path());
        if (name.size() >= platform::kPathCapacity) std::abort();
        std::copy(name.begin(), name.end(), g_szInfoFileName);
        g_szInfoFileName[name.size()] = u'\0';
    }
};

void check_loaded(std::span<const uint8_t> file, uint32_t document_pages) {
    const auto* job = reinterpret_cast<const uint8_t*>(&printJobInfo);
    if (file.size() <= sizeof printJobInfo) std::abort();
    if (std::memcmp(job, file.data(), kCountOffset) != 0) std::abort();
    const size_t after_count = kCountOffset + sizeof printJobInfo.dwPageCount;
    if (std::memcmp(job + after_count, file.data() + after_count, sizeof printJobInfo - after_count) != 0) {
        std::abort();
    }
    const uint32_t count = printJobInfo.dwPageCount;
    if (count == 0 || count != std::max(read_le32(file.data() + kCountOffset), document_pages)) std::abort();

    const size_t records = sizeof(_PRINTPAGE_INFO) * size_t{count};
    if (pPageInfo == nullptr || file.size() - sizeof printJobInfo < records) std::abort();
    if (std::memcmp(pPageInfo, file.data() + sizeof printJobInfo, records) != 0) std::abort();
}

}  // namespace
}  // namespace dravlin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dravlin;
    if (size < fuzz::kCountBytes) return 0;
    const uint32_t document_pages = fuzz::read_le32(data);
    const std::span<const uint8_t> file(data + fuzz::kCountBytes, size - fuzz::kCountBytes);
    static fuzz::InfoFile info_file;
    info_file.file.replace(file);

    if (GetPrintJobInfo(document_pages) == 1) {
        fuzz::check_loaded(file, document_pages);
    } else if (pPageInfo != nullptr) {
        std::abort();  // a failed load keeps no page records
    }
    ReleasePageInfo();
    return 0;
}

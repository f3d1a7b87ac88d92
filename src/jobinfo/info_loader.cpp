#include "jobinfo/info_loader.h"

#include <bit>
#include <cstring>
#include <new>

#include "jobinfo/job_info.h"
#include "platform/files.h"

namespace dravlin {

// The records are read from the file straight into their packed structures,
// so the file's little-endian numbers must be the machine's own.
static_assert(std::endian::native == std::endian::little,
              "the info file's records are read in the machine's byte order");

char16_t g_szInfoFileName[platform::kPathCapacity];
_PRINTJOB_INFO printJobInfo;
_PRINTPAGE_INFO* pPageInfo = nullptr;

namespace {

constexpr uint64_t kJobRecordSize = sizeof(_PRINTJOB_INFO);
constexpr uint64_t kPageRecordSize = sizeof(_PRINTPAGE_INFO);

// The load proper, on an open file; the caller closes it.
int32_t load_records(platform::FileHandle file, uint32_t dwPageCount) {
    // The file must hold the job record and at least one more byte.
    const uint32_t fileSize = platform::file_size_low(file);
    if (fileSize <= kJobRecordSize) return 0;

    size_t done = 0;
    if (!platform::file_read(file, &printJobInfo, sizeof printJobInfo, &done) ||
        done != sizeof printJobInfo) {
        return 0;
    }

    // The job renders the larger of the stored and the document's page count.
    if (printJobInfo.dwPageCount == 0 || printJobInfo.dwPageCount < dwPageCount) {
        printJobInfo.dwPageCount = dwPageCount;
    }
    const uint32_t count = printJobInfo.dwPageCount;
    if (count == 0) return 0;

    // Page records that cannot all lie inside the file would come up short
    // when read; refuse such a count before it sizes the array.
    if (kJobRecordSize + kPageRecordSize * count > fileSize) return 0;

    pPageInfo = new (std::nothrow) _PRINTPAGE_INFO[count];
    if (pPageInfo == nullptr) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        platform::file_read(file, &pPageInfo[i], sizeof(_PRINTPAGE_INFO), &done);
        if (done != sizeof(_PRINTPAGE_INFO)) {
            ReleasePageInfo();
            return 0;
        }
    }
    return 1;
}

}  // namespace

void ReleasePageInfo() {
    delete[] pPageInfo;
    pPageInfo = nullptr;
}

int32_t GetPrintJobInfo(uint32_t dwPageCount) {
    // Each load starts from the state of a fresh process.
    ReleasePageInfo();
    std::memset(&printJobInfo, 0, sizeof printJobInfo);

    const platform::FileHandle file = platform::file_open_read_always(g_szInfoFileName);
    if (file == platform::kInvalidFile) return 0;
    const int32_t result = load_records(file, dwPageCount);
    platform::file_close(file);
    return result;
}

}  // namespace dravlin

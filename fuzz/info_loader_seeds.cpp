/*
 * Puts a four-byte page count in front of an info file made by info_file_bytes, the two parts the
 * target separates again. The cases mainly vary the document's count, the stored count and the
 * number of page records against each other, because a load that succeeds must report the larger
 * count and hold that many records.
 */
#include <cstdint>
#include <string>

#include "jobinfo/info_writer.h"
#include "seeds.h"

namespace dravlin::fuzz {
namespace {

Seed info_seed(std::string name, uint32_t document_pages, const JobSettings& settings) {
    std::string bytes;
    // Lowest byte first by shifting, whatever the host's byte order, to match the target's
    // read_le32: 3 becomes 03 00 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(document_pages >> (8 * i)));
    return {std::move(name), bytes + info_file_bytes(settings)};
}

const PageSettings kA4 = {9, 0, 2970, 2100, 0};
const PageSettings kLetterThick = {1, 1, 2794, 2159, 2};
const PageSettings kCustomLabels = {256, 3, 1800, 1500, 5};

}  // namespace

std::vector<Seed> info_loader_seeds() {
    const JobSettings one{.dwJobID = 7, .szDocName = u"report.xps", .szOwnerName = u"ann", .wCopies = 1,
                          .szPrinterName = u"office", .pages = {kA4}};
    const JobSettings mixed{.dwJobID = 8, .duplex = 2, .byResolution = 2, .wCopies = 3, .cAdjustKHigh = -5,
                            .byEconoMode = 1, .byCollate = 1, .pages = {kA4, kLetterThick, kCustomLabels}};
    const JobSettings stored_above{.wCopies = 1, .pages = {kA4, kA4, kLetterThick, kCustomLabels, kA4}};
    // The document's count of 3 wins over the stored 1, and the three page records cover it.
    const JobSettings stored_below{.wCopies = 1, .dwPageCount = 1, .pages = {kA4, kLetterThick, kCustomLabels}};
    // The larger count is 100 but only one page is listed, so the target would abort if this load
    // reported success.
    const JobSettings past_file{.wCopies = 1, .dwPageCount = 100, .pages = {kA4}};
    // Both counts are 0 here, and the target accepts a zero count only as a failed load.
    const JobSettings no_count{.wCopies = 1, .dwPageCount = 0, .pages = {kA4}};
    const JobSettings job_only{.wCopies = 1};
    const JobSettings long_texts{.szDocName = std::u16string(300, u'd'),
                                 .szOwnerName = std::u16string(300, u'\u00e9'),
                                 .szPrinterName = std::u16string(300, u'p'),
                                 .pages = {kA4}};
    return {
        info_seed("one-page", 1, one),
        info_seed("three-mixed-pages", 3, mixed),
        info_seed("stored-count-above-document", 2, stored_above),
        info_seed("document-count-above-stored", 3, stored_below),
        info_seed("stored-count-past-the-file", 1, past_file),
        info_seed("no-page-count", 0, no_count),
        info_seed("job-record-only", 1, job_only),
        info_seed("texts-filling-their-fields", 1, long_texts),
    };
}

}  // namespace dravlin::fuzz

// Builds, writes and describes info files: one job record followed by one
// page record per page, as GetPrintJobInfo reads them. Used by the tests and
// by the front command; the program itself never writes an info file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dravlin {

// One page record's fields; every value is stored as given.
struct PageSettings {
    int16_t dmPaperSize = 0;
    uint8_t byPaperIndex = 0;
    int32_t height = 0;
    int32_t width = 0;
    uint8_t mediaType = 0;
};

// The job record's fields, all zero by default like a zeroed record. Texts
// longer than their field holds are cut to its capacity - 1 units and always
// terminated: szDocName 257, szOwnerName 256, szPrinterName 259.
struct JobSettings {
    uint32_t dwJobID = 0;
    std::u16string szDocName;
    std::u16string szOwnerName;
    uint8_t byPaperDirection = 0;
    uint16_t duplex = 0;
    uint16_t APDuplex = 0;
    uint8_t byManualDuplex = 0;
    uint8_t byResolution = 0;
    uint16_t wCopies = 0;
    uint8_t byImageEnhance = 0;
    uint8_t byMMSI = 0;
    uint8_t byScreenType = 0;
    int8_t cColorAdjust1 = 0;
    int8_t cColorAdjust2 = 0;
    int8_t cColorAdjust3 = 0;
    uint8_t byGrayAdjust = 0;
    int8_t cAdjustKHigh = 0;
    int8_t cAdjustKMid = 0;
    int8_t cAdjustKLow = 0;
    uint8_t byEconoMode = 0;
    // The stored page count; when empty, the number of page records.
    std::optional<uint32_t> dwPageCount;
    int16_t nPaperSource = 0;
    std::u16string szPrinterName;
    uint8_t byCollate = 0;
    // One page record per element, written in order after the job record.
    std::vector<PageSettings> pages;
};

// The file's bytes: 2664 for the job record and 16 per page record, reserved
// bytes zero.
std::string info_file_bytes(const JobSettings& settings);

// Writes info_file_bytes(settings) to `path_utf8`, replacing what is there; a
// new file gets mode 0600. False when the file cannot be created or written
// whole.
bool write_info_file(const std::string& path_utf8, const JobSettings& settings);

// Every field of the job record and of the stored page records, by name
// ("dwJobID", "pPageInfo[0].dmPaperSize", ...), with its value as text, in
// file order. Texts are quoted, with control characters, quotes and
// backslashes escaped. Works on any bytes: a field the bytes end inside is
// given as "(missing)", and entries named "missing" and "extra bytes" tell
// what the file lacks or holds beyond its page records.
std::vector<std::pair<std::string, std::string>> describe_info_file(const std::string& bytes);

}  // namespace dravlin

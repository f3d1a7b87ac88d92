// The job record and the page records of the info file, laid out byte for
// byte as the driver writes them (little-endian, text in UTF-16LE).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravlin {

#pragma pack(push, 1)
struct _PRINTJOB_INFO {
    uint32_t dwJobID;              // 0x000
    char16_t szDocName[258];       // 0x004
    char16_t szOwnerName[257];     // 0x208
    uint8_t reserved1034;          // 0x40A
    uint8_t byPaperDirection;      // 0x40B
    uint16_t duplex;               // 0x40C
    uint16_t APDuplex;             // 0x40E
    uint8_t byManualDuplex;        // 0x410
    uint8_t byResolution;          // 0x411
    uint16_t wCopies;              // 0x412
    uint8_t byImageEnhance;        // 0x414
    uint8_t byMMSI;                // 0x415
    uint8_t reserved1046[2];       // 0x416
    uint8_t byScreenType;          // 0x418
    uint8_t reserved1049[10];      // 0x419
    int8_t cColorAdjust1;          // 0x423
    int8_t cColorAdjust2;          // 0x424
    int8_t cColorAdjust3;          // 0x425
    uint8_t byGrayAdjust;          // 0x426
    int8_t cAdjustKHigh;           // 0x427
    int8_t cAdjustKMid;            // 0x428
    int8_t cAdjustKLow;            // 0x429
    uint8_t byEconoMode;           // 0x42A
    uint8_t reserved1067[5];       // 0x42B
    uint32_t dwPageCount;          // 0x430
    uint8_t reserved1076[2];       // 0x434
    int16_t nPaperSource;          // 0x436
    uint8_t reserved1080[1060];    // 0x438
    char16_t szPrinterName[260];   // 0x85C
    uint8_t byCollate;             // 0xA64
    uint8_t reserved2661[3];       // 0xA65
};

struct _PRINTPAGE_INFO {
    int16_t dmPaperSize;           // 0
    uint8_t byPaperIndex;          // 2
    uint8_t reserved3;             // 3
    int32_t height;                // 4
    int32_t width;                 // 8
    uint8_t mediaType;             // 12
    uint8_t reserved13[3];         // 13
};
#pragma pack(pop)

static_assert(sizeof(_PRINTJOB_INFO) == 2664);
static_assert(offsetof(_PRINTJOB_INFO, dwJobID) == 0);
static_assert(offsetof(_PRINTJOB_INFO, szDocName) == 4);
static_assert(offsetof(_PRINTJOB_INFO, szOwnerName) == 520);
static_assert(offsetof(_PRINTJOB_INFO, byPaperDirection) == 1035);
static_assert(offsetof(_PRINTJOB_INFO, duplex) == 1036);
static_assert(offsetof(_PRINTJOB_INFO, APDuplex) == 1038);
static_assert(offsetof(_PRINTJOB_INFO, byManualDuplex) == 1040);
static_assert(offsetof(_PRINTJOB_INFO, byResolution) == 1041);
static_assert(offsetof(_PRINTJOB_INFO, wCopies) == 1042);
static_assert(offsetof(_PRINTJOB_INFO, byImageEnhance) == 1044);
static_assert(offsetof(_PRINTJOB_INFO, byMMSI) == 1045);
static_assert(offsetof(_PRINTJOB_INFO, byScreenType) == 1048);
static_assert(offsetof(_PRINTJOB_INFO, cColorAdjust1) == 1059);
static_assert(offsetof(_PRINTJOB_INFO, cColorAdjust2) == 1060);
static_assert(offsetof(_PRINTJOB_INFO, cColorAdjust3) == 1061);
static_assert(offsetof(_PRINTJOB_INFO, byGrayAdjust) == 1062);
static_assert(offsetof(_PRINTJOB_INFO, cAdjustKHigh) == 1063);
static_assert(offsetof(_PRINTJOB_INFO, cAdjustKMid) == 1064);
static_assert(offsetof(_PRINTJOB_INFO, cAdjustKLow) == 1065);
static_assert(offsetof(_PRINTJOB_INFO, byEconoMode) == 1066);
static_assert(offsetof(_PRINTJOB_INFO, dwPageCount) == 1072);
static_assert(offsetof(_PRINTJOB_INFO, nPaperSource) == 1078);
static_assert(offsetof(_PRINTJOB_INFO, szPrinterName) == 2140);
static_assert(offsetof(_PRINTJOB_INFO, byCollate) == 2660);

static_assert(sizeof(_PRINTPAGE_INFO) == 16);
static_assert(offsetof(_PRINTPAGE_INFO, dmPaperSize) == 0);
static_assert(offsetof(_PRINTPAGE_INFO, byPaperIndex) == 2);
static_assert(offsetof(_PRINTPAGE_INFO, height) == 4);
static_assert(offsetof(_PRINTPAGE_INFO, width) == 8);
static_assert(offsetof(_PRINTPAGE_INFO, mediaType) == 12);

// The job's settings, loaded once by GetPrintJobInfo. printJobInfo is all
// zero until then; pPageInfo is null until then and again after the job ends
// (the end of job frees it with ReleasePageInfo).
extern _PRINTJOB_INFO printJobInfo;
extern _PRINTPAGE_INFO* pPageInfo;

}  // namespace dravlin

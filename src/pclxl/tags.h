// The PCL XL byte values the writer uses, in the binary binding: data type
// tags, attribute ids, operators and enumeration values, named as the PCL
// XL Feature Reference names them. Every byte of the stream's PCL XL part is
// written by name from here.
#pragma once

#include <cstdint>

namespace dravlin {

// Data type tags.
constexpr uint8_t kUByte = 0xC0;
constexpr uint8_t kUInt16 = 0xC1;
constexpr uint8_t kUInt32 = 0xC2;
constexpr uint8_t kSInt16 = 0xC3;
constexpr uint8_t kSInt32 = 0xC4;
constexpr uint8_t kUByteArray = 0xC8;
constexpr uint8_t kUByteXY = 0xD0;
constexpr uint8_t kUInt16XY = 0xD1;
constexpr uint8_t kUInt32XY = 0xD2;
constexpr uint8_t kSInt16XY = 0xD3;
constexpr uint8_t kSInt32XY = 0xD4;
constexpr uint8_t kReal32XY = 0xD5;
constexpr uint8_t kAttrUbyte = 0xF8;     // the one-byte attribute id follows
constexpr uint8_t kEmbeddedData = 0xFA;  // a four-byte length and the data follow

// Attribute ids.
constexpr uint8_t kAttrColorSpace = 0x03;
constexpr uint8_t kAttrMediaSize = 0x25;
constexpr uint8_t kAttrMediaSource = 0x26;
constexpr uint8_t kAttrMediaType = 0x27;
constexpr uint8_t kAttrOrientation = 0x28;
constexpr uint8_t kAttrCustomMediaSize = 0x2F;
constexpr uint8_t kAttrCustomMediaSizeUnits = 0x30;
constexpr uint8_t kAttrPageCopies = 0x31;
constexpr uint8_t kAttrDuplexPageMode = 0x35;
constexpr uint8_t kAttrDuplexPageSide = 0x36;
constexpr uint8_t kAttrPoint = 0x4C;
constexpr uint8_t kAttrColorDepth = 0x62;
constexpr uint8_t kAttrBlockHeight = 0x63;
constexpr uint8_t kAttrColorMapping = 0x64;
constexpr uint8_t kAttrCompressMode = 0x65;
constexpr uint8_t kAttrDestinationSize = 0x67;
constexpr uint8_t kAttrSourceHeight = 0x6B;
constexpr uint8_t kAttrSourceWidth = 0x6C;
constexpr uint8_t kAttrStartLine = 0x6D;
constexpr uint8_t kAttrDataOrg = 0x82;
constexpr uint8_t kAttrMeasure = 0x86;
constexpr uint8_t kAttrSourceType = 0x88;
constexpr uint8_t kAttrUnitsPerMeasure = 0x89;
constexpr uint8_t kAttrErrorReport = 0x8F;

// Operators.
constexpr uint8_t kOpBeginSession = 0x41;
constexpr uint8_t kOpEndSession = 0x42;
constexpr uint8_t kOpBeginPage = 0x43;
constexpr uint8_t kOpEndPage = 0x44;
constexpr uint8_t kOpOpenDataSource = 0x48;
constexpr uint8_t kOpCloseDataSource = 0x49;
constexpr uint8_t kOpPushGS = 0x61;
constexpr uint8_t kOpSetColorSpace = 0x6A;
constexpr uint8_t kOpSetCursor = 0x6B;
constexpr uint8_t kOpSetPageDefaultCTM = 0x74;
constexpr uint8_t kOpBeginImage = 0xB0;
constexpr uint8_t kOpReadImage = 0xB1;
constexpr uint8_t kOpEndImage = 0xB2;

// Enumeration values.
constexpr uint8_t eInch = 0;                    // Measure
constexpr uint8_t eBackChAndErrPage = 3;        // ErrorReport
constexpr uint8_t eDefaultDataSource = 0;       // SourceType
constexpr uint8_t eBinaryLowByteFirst = 1;      // DataOrg
constexpr uint8_t ePortraitOrientation = 0;     // Orientation
constexpr uint8_t eLandscapeOrientation = 1;
constexpr uint8_t eDuplexHorizontalBinding = 0; // DuplexPageMode
constexpr uint8_t eDuplexVerticalBinding = 1;
constexpr uint8_t eFrontMediaSide = 0;          // DuplexPageSide
constexpr uint8_t eTenthsOfAMillimeter = 2;     // CustomMediaSizeUnits
constexpr uint8_t eGray = 1;                    // ColorSpace
constexpr uint8_t eDirectPixel = 0;             // ColorMapping
constexpr uint8_t e8Bit = 2;                    // ColorDepth
constexpr uint8_t eNoCompression = 0;           // CompressMode
constexpr uint8_t eRLECompression = 1;
constexpr uint8_t eDeltaRowCompression = 3;

}  // namespace dravlin

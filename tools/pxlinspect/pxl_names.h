// Names of PCL XL data types, attributes, operators and enumeration values,
// as the PCL XL standard spells them, for the inspector's text output.
#pragma once

#include <cstdint>

namespace dravlin::pxlinspect {

// Attribute ids the inspector knows by name.
enum AttributeId : uint16_t {
    kColorSpace = 0x03,
    kMediaSize = 0x25,
    kMediaSource = 0x26,
    kMediaType = 0x27,
    kOrientation = 0x28,
    kCustomMediaSize = 0x2F,
    kCustomMediaSizeUnits = 0x30,
    kPageCopies = 0x31,
    kSimplexPageMode = 0x34,
    kDuplexPageMode = 0x35,
    kDuplexPageSide = 0x36,
    kPoint = 0x4C,
    kColorDepth = 0x62,
    kBlockHeight = 0x63,
    kColorMapping = 0x64,
    kCompressMode = 0x65,
    kDestinationSize = 0x67,
    kSourceHeight = 0x6B,
    kSourceWidth = 0x6C,
    kStartLine = 0x6D,
    kPadBytesMultiple = 0x6E,
    kDataOrg = 0x82,
    kMeasure = 0x86,
    kSourceType = 0x88,
    kUnitsPerMeasure = 0x89,
    kErrorReport = 0x8F,
};

// Operator tags the inspector's grammar check knows.
enum OperatorTag : uint8_t {
    kBeginSession = 0x41,
    kEndSession = 0x42,
    kBeginPage = 0x43,
    kEndPage = 0x44,
    kVendorUnique = 0x46,
    kComment = 0x47,
    kOpenDataSource = 0x48,
    kCloseDataSource = 0x49,
    kPushGS = 0x61,
    kSetColorSpace = 0x6A,
    kSetCursor = 0x6B,
    kSetPageDefaultCTM = 0x74,
    kBeginImage = 0xB0,
    kReadImage = 0xB1,
    kEndImage = 0xB2,
};

// The standard's name of a data type tag ("ubyte", "uint16_xy", ...), or
// nullptr for a byte that is not a data type tag.
const char* data_type_name(uint8_t tag);

// The standard's name of an attribute id, or nullptr when unknown.
const char* attribute_name(uint16_t id);

// The standard's name of an operator tag, or nullptr when unknown.
const char* operator_name(uint8_t tag);

// The enumeration name of `value` for attribute `id` ("ePortraitOrientation"),
// or nullptr when the attribute takes no enumeration or the value is unknown.
const char* enum_name(uint16_t id, uint32_t value);

}  // namespace dravlin::pxlinspect

// The probe's findings as bytes, the answer dravlin --probe writes on its
// standard output for xps2pxl and the filters, and read back.
#pragma once

#include <string>

#include "xps_probe.h"

namespace dravlin::xps2pxl {

std::string encode_probe(const XpsProbe& probe);

// False, with *probe undefined, when `in` does not add up to an answer.
bool decode_probe(const std::string& in, XpsProbe* probe);

}  // namespace dravlin::xps2pxl

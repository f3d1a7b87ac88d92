// Internal to the inspector's readers: a fault found while walking a stream,
// thrown at the spot and caught once at the reader's entry point, where it
// becomes the Error the caller sees.
#pragma once

#include <string>

#include "pxlinspect/pxl_reader.h"

namespace dravlin::pxlinspect {

struct Fault {
    Error error;
};

[[noreturn]] inline void fail(size_t offset, std::string message) {
    throw Fault{Error{offset, std::move(message)}};
}

}  // namespace dravlin::pxlinspect

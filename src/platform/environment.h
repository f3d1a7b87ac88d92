// Settings an administrator gives the program through its environment (the
// peer that starts the program passes its own on).
#pragma once

#include <cstdint>
#include <optional>

namespace dravlin::platform {

// The variable `name` as a whole decimal number from 0 to `highest`;
// nullopt when it is not set or is anything else.
std::optional<uint64_t> environment_number(const char* name, uint64_t highest);

}  // namespace dravlin::platform

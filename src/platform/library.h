// Run-time loading of a shared library and of its functions by name.
#pragma once

namespace dravlin::platform {

void* library_load(const char16_t* path);  // null when it cannot be loaded
void* library_symbol(void* library, const char* name);  // null when missing
void library_free(void* library);

}  // namespace dravlin::platform

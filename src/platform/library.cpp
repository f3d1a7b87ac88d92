/*
 * Wraps the dynamic loader with null checks; pointers from library_symbol must not be used after
 * library_free.
 */
#include "platform/library.h"

#include <dlfcn.h>

#include <string>

#include "platform/text.h"

namespace dravlin::platform {

void* library_load(const char16_t* path) {
    if (!path) return nullptr;
    std::string utf8 = utf16_to_utf8(path);
    // RTLD_NOW makes unresolved functions fail here instead of at their first call.
    return dlopen(utf8.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* library_symbol(void* library, const char* name) {
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

void library_free(void* library) {
    if (library) dlclose(library);
}

}  // namespace dravlin::platform

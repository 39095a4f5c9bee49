#include "core/io/shared_library.hpp"

#include <dlfcn.h>

namespace quillet::io {

std::optional<SharedLibrary> SharedLibrary::open(const char* file) {
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const {
    return ::dlsym(handle_, name);
}

}  // namespace quillet::io

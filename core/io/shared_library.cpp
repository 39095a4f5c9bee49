/*
 * Loads libraries through the dynamic loader and logs those that fail. Opening first consults the
 * test-only variable, so a hidden library takes the same error path as one the loader rejects.
 */
#include "core/io/shared_library.hpp"

#include <dlfcn.h>

#include <cstdlib>

#include "core/log/log.hpp"

namespace quillet::io {

namespace {

// Whether the test-only variable names `file` among the libraries to treat as absent.
bool hidden_for_tests(std::string_view file) {
    const char* list = std::getenv(kAbsentLibrariesVariable);
    if (!list) return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        // With "a,b" the first pass compares "a" and drops two characters; the second finds no
        // comma, so substr takes the whole rest. Names must match exactly, spaces included.
        if (rest.substr(0, comma) == file) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

std::expected<SharedLibrary, std::string> SharedLibrary::open(const char* file) {
    if (hidden_for_tests(file)) {
        return std::unexpected(std::string(file) + ": hidden by " + kAbsentLibrariesVariable);
    }
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* reason = ::dlerror();
        return std::unexpected(std::string(reason ? reason : "cannot be loaded"));
    }
    return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const {
    return ::dlsym(handle_, name);
}

void report_unloadable(const char* file, std::string_view reason, std::string_view without) {
    log::get("libraries")
        ->error("cannot load the run-time library {}; without it {} library={} error={}", file,
                without, file, reason);
}

}  // namespace quillet::io

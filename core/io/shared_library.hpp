#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::io {

// A shared library opened at run time, for the large libraries that are loaded when first needed
// rather than with the program. It stays loaded for the rest of the process: its functions are
// kept in pointers that outlive any owner.
class SharedLibrary {
  public:
    // Opens `file` as the dynamic loader finds it, its symbols bound at once and kept to itself;
    // the loader's reason when it cannot be loaded.
    static std::expected<SharedLibrary, std::string> open(const char* file);

    // Sets `function` to the library's function named `name`; false when it has none.
    template <class Function>
    bool resolve(const char* name, Function& function) const {
        function = reinterpret_cast<Function>(symbol(name));
        return function != nullptr;
    }

  private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* symbol(const char* name) const;

    void* handle_;
};

// For tests only: QUILLET_TEST_ABSENT_LIBRARIES, a list of library file names separated by
// commas (as `open` is given them, "libvips.so.42"), makes those libraries count as not
// installed, so that a test can run the server as it runs without them. It can only switch
// features off.
inline constexpr const char* kAbsentLibrariesVariable = "QUILLET_TEST_ABSENT_LIBRARIES";

// Logs at error level that `file` could not be loaded, why, and what does not work without it.
void report_unloadable(const char* file, std::string_view reason, std::string_view without);

// A table of a library's functions, `Functions`, filled from the library `file`: its
// `resolve(const SharedLibrary&)` finds each function, then `set_up` readies the library
// through them. Nothing when the library cannot be loaded, lacks a function or fails to set up;
// that is then logged at error level with `without`, what does not work without the library (the
// callers keep the result for the life of the process, so it is logged once per library).
template <class Functions, class SetUp>
std::optional<Functions> load_functions(const char* file, SetUp set_up, std::string_view without) {
    auto library = SharedLibrary::open(file);
    if (!library) {
        report_unloadable(file, library.error(), without);
        return std::nullopt;
    }
    Functions functions;
    if (!functions.resolve(*library)) {
        report_unloadable(file, "a function it should have is missing", without);
        return std::nullopt;
    }
    if (!set_up(functions)) {
        report_unloadable(file, "it failed to set itself up", without);
        return std::nullopt;
    }
    return functions;
}

}  // namespace quillet::io

// For a list macro naming C functions, LIST(X) calling X(name) for each: inside a struct,
// LIST(QUILLET_FUNCTION_POINTER) declares a pointer of each function's own type, and
// `true LIST(QUILLET_RESOLVE_FUNCTION)` finds them all in a SharedLibrary named `library`.
#define QUILLET_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
#define QUILLET_RESOLVE_FUNCTION(name) &&library.resolve(#name, name)

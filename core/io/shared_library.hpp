#pragma once

#include <optional>

namespace quillet::io {

// A shared library opened at run time, for the large libraries that are loaded when first needed
// rather than with the program. It stays loaded for the rest of the process: its functions are
// kept in pointers that outlive any owner.
class SharedLibrary {
  public:
    // Opens `file` as the dynamic loader finds it, its symbols bound at once and kept to itself;
    // nothing when it cannot be loaded.
    static std::optional<SharedLibrary> open(const char* file);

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

// A table of a library's functions, `Functions`, filled from the library `file`: its
// `resolve(const SharedLibrary&)` finds each function, then `set_up` readies the library
// through them. Nothing when the library cannot be loaded, lacks a function or fails to set up.
template <class Functions, class SetUp>
std::optional<Functions> load_functions(const char* file, SetUp set_up) {
    const auto library = SharedLibrary::open(file);
    if (!library) return std::nullopt;
    Functions functions;
    if (!functions.resolve(*library) || !set_up(functions)) return std::nullopt;
    return functions;
}

}  // namespace quillet::io

// For a list macro naming C functions, LIST(X) calling X(name) for each: inside a struct,
// LIST(QUILLET_FUNCTION_POINTER) declares a pointer of each function's own type, and
// `true LIST(QUILLET_RESOLVE_FUNCTION)` finds them all in a SharedLibrary named `library`.
#define QUILLET_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
#define QUILLET_RESOLVE_FUNCTION(name) &&library.resolve(#name, name)

/*
 * Reads the whole output of a shell command, then judges its exit status and its text before using
 * it.
 */
#include "server/host/host_name.hpp"

#include <sys/wait.h>
#include <cstdio>

#include "server/core/text/unicode.hpp"
#include "server/core/text/utf8.hpp"

namespace quillet::host {

std::string host_name() {
    const std::string fallback = "Quillet";
    // A fixed command line with no outside input in it.
    FILE* pipe = ::popen("hostname 2>/dev/null", "r");
    if (!pipe) return fallback;
    std::string output;
    char buffer[256];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    // popen succeeds even without a hostname command: the shell then exits with 127, which only
    // pclose reports.
    if (status != 0 || !text::is_valid_utf8(output)) return fallback;
    const std::string_view name = text::trim(output);
    return name.empty() ? fallback : std::string(name);
}

}  // namespace quillet::host

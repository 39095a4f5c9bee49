/*
 * Finds the machine's name by running the `hostname` command, reading its output from a pipe up to
 * the end and then collecting the child. A fixed name takes its place when the command cannot be
 * started or its output is blank or not valid UTF-8.
 */
#include "server/dnssd/host_name.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

extern char** environ;

namespace quillet::dnssd {

namespace {

constexpr const char* kFallback = "Quillet";

// Runs `hostname` with its standard output on a pipe and returns what it wrote; nothing when it
// cannot be started.
std::optional<std::string> run_hostname() {
    std::array<int, 2> pipe_fds{};
    // Close-on-exec keeps both pipe ends out of the command; the copy made on its standard output
    // does not carry the flag and stays open.
    if (::pipe2(pipe_fds.data(), O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    char name[] = "hostname";
    char* argv[] = {name, nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, name, &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        return std::nullopt;
    }
    std::string output;
    std::array<char, 4096> buffer;
    // The parent's own write end is closed by now; while it was open, read would never report the
    // end of the output.
    for (;;) {
        const ssize_t got = ::read(pipe_fds[0], buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    // Collects the child so that it does not stay behind as a zombie; the status is not used.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

}  // namespace

std::string host_name() {
    const auto output = run_hostname();
    if (!output || !text::is_valid_utf8(*output)) return kFallback;
    const auto trimmed = text::trim(*output);
    return trimmed.empty() ? kFallback : std::string(trimmed);
}

}  // namespace quillet::dnssd

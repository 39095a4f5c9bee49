/*
 * Runs the real server binary as a child process and lets tests follow it from outside. The
 * constructor builds the environment and arguments, spawns the child with its output on two pipes,
 * and starts one reader thread per pipe. The readers append to shared text under one mutex and
 * signal a condition variable, on which the log waits sleep. The port is known only after a
 * successful wait for the listening line, so that wait comes before any request. The destructor
 * ends the child first and joins the readers afterwards.
 */
#include "server/api/server_process_fixture.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace quillet::api::testing {

std::filesystem::path server_binary() {
    return QUILLET_SERVER_BINARY;
}

ServerProcess::ServerProcess(ServerOptions options) {
    if (options.data_dir) {
        data_dir_ = *options.data_dir;
    } else {
        scratch_.emplace();
        data_dir_ = scratch_->path();
    }
    std::map<std::string, std::optional<std::string>> env;
    // Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c".
    for (char** each = environ; *each; ++each) {
        const std::string_view entry(*each);
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string name(entry.substr(0, eq));
        // The outer environment's server settings must not leak into a test's server.
        if (name.starts_with("QUILLET_") && name != "QUILLET_TEST_TMP") continue;
        env[name] = std::string(entry.substr(eq + 1));
    }
    env["QUILLET_BIND"] = "127.0.0.1";
    // Port 0 lets the system pick a free port, so servers of several tests can run side by side;
    // wait_listening reads the chosen one from the log.
    env["QUILLET_PORT"] = "0";
    env["QUILLET_DATA_DIR"] = data_dir_.string();
    env["QUILLET_NAME"] = "Test Server";
    if (!options.music.empty()) {
        std::string joined;
        for (const auto& folder : options.music) {
            if (!joined.empty()) joined += ':';
            joined += folder.string();
        }
        env["QUILLET_MUSIC_DIR"] = joined;
    }
    // Applied last, so a test's own value wins over the inherited ones, the defaults and the
    // joined music folders.
    for (auto& [name, value] : options.env)
        env[name] = value;

    std::vector<std::string> entries;
    for (const auto& [name, value] : env) {
        if (value) entries.push_back(name + "=" + *value);
    }
    // These pointers reach into the strings of `entries`, which must not grow or change from here
    // until the spawn.
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> args = options.launcher;
    args.emplace_back(QUILLET_SERVER_BINARY);
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    int err[2];
    // Close-on-exec keeps the pipe ends out of other children started meanwhile; a stray copy of a
    // write end would keep the reader from seeing the end of the output.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made as descriptors 1 and 2 do not carry the close-on-exec flag, so they are
    // what the child keeps of the pipes.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The program is not looked up in PATH, so a launcher has to be given by its path.
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The destructor does not run when the constructor throws, so the read ends are closed by
    // hand; no reader thread exists yet.
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    // Each pipe has its own reader, since a server writing to a full pipe that nobody empties
    // would block.
    out_reader_ = std::thread([this, fd = out[0]] { drain(fd, out_); });
    err_reader_ = std::thread([this, fd = err[0]] { drain(fd, err_); });
}

ServerProcess::~ServerProcess() {
    // A zero timeout still polls once, so a child that has already ended is reaped here and not
    // signalled.
    if (!wait_exit(std::chrono::milliseconds(0))) {
        ::kill(pid_, SIGKILL);
        wait_exit(std::chrono::seconds(10));
    }
    // The readers return once the write ends are closed, and they use the mutex and text of this
    // object, so they must finish before the members go.
    out_reader_.join();
    err_reader_.join();
}

void ServerProcess::drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        // The blocking read happens without the mutex, so the log can be inspected while the
        // server is silent.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        std::lock_guard lock(mutex_);
        into.append(buffer, static_cast<std::size_t>(n));
        changed_.notify_all();
    }
    ::close(fd);
    // The flag is set under the mutex, so a waiter cannot miss the change between testing its
    // condition and going to sleep.
    std::lock_guard lock(mutex_);
    (&into == &out_ ? out_closed_ : err_closed_) = true;
    changed_.notify_all();
}

// Searches the whole log from its start, so text written before the call counts at once. The end
// of the output also ends the wait, which is why the text is looked for once more afterwards.
bool ServerProcess::wait_for_log(std::string_view text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return out_.find(text) != std::string::npos || out_closed_;
    }) && out_.find(text) != std::string::npos;
}

namespace {

std::size_t count_in(const std::string& log, std::string_view text) {
    std::size_t count = 0;
    // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

}  // namespace

bool ServerProcess::wait_for_log_count(std::string_view text, std::size_t count,
                                       std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const auto enough = [&] { return count_in(out_, text) >= count; };
    return changed_.wait_for(lock, timeout, [&] { return enough() || out_closed_; }) && enough();
}

std::size_t ServerProcess::log_count(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return count_in(out_, text);
}

bool ServerProcess::wait_listening(std::chrono::milliseconds timeout) {
    if (!wait_for_log("quillet-server listening", timeout)) return false;
    // Locked only now because wait_for_log takes the same mutex, which is not recursive.
    std::lock_guard lock(mutex_);
    const std::size_t line = out_.find("quillet-server listening");
    const std::size_t addr = out_.find(" addr=", line);
    const std::size_t space = out_.find(' ', addr + 6);
    const std::string address = out_.substr(addr + 6, space - addr - 6);
    port_ = static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
    return true;
}

std::string ServerProcess::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string ServerProcess::log() const {
    std::lock_guard lock(mutex_);
    return out_;
}

std::string ServerProcess::errors() const {
    std::lock_guard lock(mutex_);
    return err_;
}

void ServerProcess::signal(int number) const {
    ::kill(pid_, number);
}

std::optional<int> ServerProcess::wait_exit(std::chrono::milliseconds timeout) {
    // A child can be reaped only once, so later calls answer from the stored status.
    if (status_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // A child ended by SIGKILL, signal 9, gives 137, as a shell would report it.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // Everything the process wrote is in `out_` and `err_` once it has ended.
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::seconds(5),
                              [this] { return out_closed_ && err_closed_; });
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

HttpResponse post_json(const ServerProcess& server, const std::string& target,
                       const std::string& body) {
    return http(server.port(), {.method = "POST",
                                .target = target,
                                .headers = {{"Content-Type", "application/json"}},
                                .body = body});
}

}  // namespace quillet::api::testing

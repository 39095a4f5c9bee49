#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "server/catalogue/catalogue_fixture.hpp"
#include "server/http/http_client_fixture.hpp"

// Test support: the real quillet-server binary in a child process.
namespace quillet::api::testing {

// A fresh folder under the test temporary folder, removed with its contents at the end.
using ScratchFolder = catalogue::testing::TempFolder;

// The quillet-server binary of this build.
std::filesystem::path server_binary();

struct ServerOptions {
    // Set on top of the defaults (QUILLET_BIND=127.0.0.1, QUILLET_PORT=0, QUILLET_DATA_DIR=a
    // scratch folder, QUILLET_NAME="Test Server"); a value of std::nullopt removes the variable.
    std::map<std::string, std::optional<std::string>> env;
    // Music folders joined into QUILLET_MUSIC_DIR when not empty (and not set through `env`).
    std::vector<std::filesystem::path> music;
    std::vector<std::string> args;
    // A program the server is started through, given the binary and `args` after its own
    // arguments; it must end by exec-ing them, so that signals reach the server. For example
    // {"/bin/bash", "-c", "ulimit -f 1024; exec \"$@\"", "bash"}.
    std::vector<std::string> launcher;
    // Used instead of a fresh scratch folder (to restart on the same catalogue).
    std::optional<std::filesystem::path> data_dir;
};

// One quillet-server process. Its standard output (the log) and standard error are captured.
// The destructor kills a process that is still running.
class ServerProcess {
  public:
    explicit ServerProcess(ServerOptions options = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Waits for the "quillet-server listening" line and learns the port from it; false when the
    // process ended or the time ran out first. The limits are generous: they only end a test
    // that has already failed, and a start-up on a loaded machine can take many seconds.
    bool wait_listening(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Waits until the log holds `text`.
    bool wait_for_log(std::string_view text,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Waits until the log holds `text` `count` times or more.
    bool wait_for_log_count(std::string_view text, std::size_t count,
                            std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // How often the log holds `text` so far.
    std::size_t log_count(std::string_view text) const;

    std::uint16_t port() const { return port_; }
    std::string base_url() const;  // "http://127.0.0.1:{port}"
    const std::filesystem::path& data_dir() const { return data_dir_; }
    std::string log() const;     // standard output so far
    std::string errors() const;  // standard error so far
    pid_t pid() const { return pid_; }

    void signal(int number) const;
    // The exit status (or 128 + the signal that ended it); none when it did not end in time.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  private:
    void drain(int fd, std::string& into);

    std::optional<ScratchFolder> scratch_;
    std::filesystem::path data_dir_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_;
    std::string err_;
    bool out_closed_ = false;
    bool err_closed_ = false;
    std::optional<int> status_;
    std::thread out_reader_;
    std::thread err_reader_;
};

// The HTTP client, for the tests that already use it from here.
using http::testing::http;
using http::testing::http_get;
using http::testing::HttpRequest;
using http::testing::HttpResponse;
using http::testing::raw_exchange;

// A POST of a JSON body to the server.
HttpResponse post_json(const ServerProcess& server, const std::string& target,
                       const std::string& body = "");

}  // namespace quillet::api::testing

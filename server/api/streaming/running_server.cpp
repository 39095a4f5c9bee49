/*
 * Starts the real server on given data and music folders and returns from the constructor only
 * when it is ready for requests with its music scanned. The child writes both output streams to a
 * log file, which is polled for the port; the info route is then polled until the first scan is
 * over. The destructor asks the server to stop and waits for it.
 */
#include "server/api/streaming/running_server.hpp"

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "server/library/test_fixtures.hpp"

namespace quillet::api::testing {

namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

RunningServer::RunningServer(const std::filesystem::path& data, const std::filesystem::path& music)
    : log_(data.parent_path() / "server.log") {
    // This is the child's whole environment; nothing is inherited from the test run.
    std::vector<std::string> env = {
        "QUILLET_DATA_DIR=" + data.string(),
        "QUILLET_MUSIC_DIR=" + music.string(),
        "QUILLET_BIND=127.0.0.1",
        "QUILLET_PORT=0",
        "QUILLET_BONJOUR=0",
        "QUILLET_NAME=test",
        "HOME=" + data.string(),
        "PATH=/usr/bin:/bin",
    };
    // Built before the fork, so the child only has to redirect its output and exec.
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Truncating matters when the same folder is used again: the port line of an earlier run would
    // otherwise be taken for this one.
    const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) throw std::runtime_error("cannot create the server log");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
        char* argv[] = {const_cast<char*>(QUILLET_SERVER_BINARY), nullptr};
        ::execve(QUILLET_SERVER_BINARY, argv, envp.data());
        ::_exit(127);
    }
    ::close(out);
    if (pid_ < 0) throw std::runtime_error("cannot start quillet-server");

    // One limit of 60 seconds covers both the start and the first scan.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::regex listening("listening addr=127\\.0\\.0\\.1:([0-9]+)");
    while (port_ == 0) {
        std::smatch m;
        const std::string text = read_text(log_);
        if (std::regex_search(text, m, listening)) port_ = std::stoi(m[1]);
        if (port_ == 0 && std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("quillet-server did not start: " + text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Ready means no scan running and a track count other than 0, so the music folder must hold at
    // least one track, or this ends in the exception.
    for (;;) {
        const std::string info = fixtures::run("curl -s " + fixtures::quote(url("/api/info")));
        if (info.find("\"scanning\":false") != std::string::npos &&
            info.find("\"trackCount\":0") == std::string::npos) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the first scan did not finish: " + info);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

RunningServer::~RunningServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::string RunningServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Counts the server's descriptors on `file` by reading the links under /proc. Those links hold
// resolved paths, so `file` is made canonical before comparing. A process folder that cannot be
// listed gives 0.
int RunningServer::descriptors_open_on(const std::filesystem::path& file) const {
    int count = 0;
    std::error_code ec;
    const auto target = std::filesystem::canonical(file, ec);
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec)) {
        // A descriptor may close between the listing and this read; taking an error code keeps
        // that from throwing.
        std::error_code link_error;
        if (std::filesystem::read_symlink(entry.path(), link_error) == target) ++count;
    }
    return count;
}

}  // namespace quillet::api::testing

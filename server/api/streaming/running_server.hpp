#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

// The real quillet-server binary, started for a test on 127.0.0.1 with a port of the system's
// choosing, its own data folder and one music folder.
namespace quillet::api::testing {

class RunningServer {
  public:
    // Starts the server and waits until it listens and its first scan has finished.
    RunningServer(const std::filesystem::path& data, const std::filesystem::path& music);
    ~RunningServer();
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    // How many of the server's open descriptors refer to `file`.
    int descriptors_open_on(const std::filesystem::path& file) const;

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path log_;
};

}  // namespace quillet::api::testing

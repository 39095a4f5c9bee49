#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/Quillet/shell/server_process.hpp"

namespace quillet::app::testing {

// What the test sees of one fake server process, and sets for it.
struct FakeProcessState {
    qint64 pid = 0;
    bool running = true;
    bool listening = true;  // holds the socket on the port it was asked to listen on
    std::vector<std::chrono::milliseconds> terminations;  // the grace of each terminate call
};

// Launches fake processes and remembers what it was asked to run.
class FakeLauncher final : public ProcessLauncher {
  public:
    std::expected<std::unique_ptr<ServerProcess>, QString> launch(
        const LaunchRequest& request) override;

    std::vector<LaunchRequest> requests;
    std::vector<std::shared_ptr<FakeProcessState>> processes;
    // Makes the next launches fail with this description.
    std::optional<QString> failure;
    // Whether new processes hold their port from the start.
    bool listensAtLaunch = true;
};

}  // namespace quillet::app::testing

/*
 * Stands in for real server processes: each launch makes a state object shared by the launcher's
 * list and the FakeProcess handed out. A test can thus steer a process, and still read its state
 * after the supervisor has let go of it.
 */
#include "app/Quillet/shell/fake_launcher_fixture.hpp"

namespace quillet::app::testing {

namespace {

class FakeProcess final : public ServerProcess {
  public:
    explicit FakeProcess(std::shared_ptr<FakeProcessState> state) : state_(std::move(state)) {}
    bool isRunning() override { return state_->running; }
    qint64 pid() const override { return state_->pid; }
    bool listensOn(std::uint16_t) override { return state_->running && state_->listening; }
    // Ends at once whatever the grace, and records the call even when the process had already
    // ended.
    void terminate(std::chrono::milliseconds grace) override {
        state_->terminations.push_back(grace);
        state_->running = false;
    }

  private:
    std::shared_ptr<FakeProcessState> state_;
};

}  // namespace

std::expected<std::unique_ptr<ServerProcess>, QString> FakeLauncher::launch(
    const LaunchRequest& request) {
    // Recorded before the failure check, so failed launches count in requests but add nothing to
    // processes.
    requests.push_back(request);
    if (failure) return std::unexpected(*failure);
    auto state = std::make_shared<FakeProcessState>();
    // The ids run 1000, 1001 and so on, by successful launches.
    state->pid = 1000 + static_cast<qint64>(processes.size());
    state->listening = listensAtLaunch;
    processes.push_back(state);
    return std::make_unique<FakeProcess>(state);
}

}  // namespace quillet::app::testing

#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Test support for multicast: two network namespaces of the test's own, "server" and "client",
// joined by a veth pair, so mDNS never leaves them. Needs root and iproute2.
namespace quillet::dnssd::testing {

class TestNetwork {
  public:
    // An error (the reason to skip) when namespaces cannot be made here.
    static std::expected<TestNetwork, std::string> create();
    TestNetwork(TestNetwork&&) noexcept;
    TestNetwork& operator=(TestNetwork&&) = delete;
    ~TestNetwork();

    const std::string& server() const { return server_; }
    const std::string& client() const { return client_; }
    const std::string& server_device() const { return server_device_; }
    static constexpr const char* server_address = "10.213.0.1";
    static constexpr const char* client_address = "10.213.0.2";

    // "ip netns exec NS " to put in front of a shell command.
    static std::string in(const std::string& ns);

  private:
    TestNetwork(std::string server, std::string client, std::string device);
    std::string server_;
    std::string client_;
    std::string server_device_;
};

// Moves the calling thread into a network namespace while it lives; processes started from the
// thread meanwhile stay in that namespace for their whole life.
class InNamespace {
  public:
    explicit InNamespace(const std::string& ns);
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;
    ~InNamespace();

  private:
    int previous_ = -1;
};

// Resolves "{instance}._quillet._tcp.local." from the namespace `ns` with python3-zeroconf, trying
// for up to `seconds`: {"found": false}, or "found", "name", "server", "port", "txt" (the items in
// their order on the wire) and "addresses" (sorted).
nlohmann::json resolve_service(const std::string& ns, const std::string& instance,
                               int seconds = 20);

// A shell command run in the background with its standard input on a pipe and its output (both
// streams) in a file. Closing the input (or destruction) asks it to end; destruction waits.
class BackgroundCommand {
  public:
    BackgroundCommand(const std::string& command, const std::filesystem::path& output);
    BackgroundCommand(const BackgroundCommand&) = delete;
    BackgroundCommand& operator=(const BackgroundCommand&) = delete;
    ~BackgroundCommand();

    // Waits until the output holds `text`; false when the command ended or the time ran out.
    bool wait_for(std::string_view text, std::chrono::seconds limit);
    std::string output() const;
    // Closes standard input and waits for the exit; the exit status.
    int finish();

  private:
    std::filesystem::path output_;
    pid_t pid_ = -1;
    int input_ = -1;
};

}  // namespace quillet::dnssd::testing

/*
 * Builds a private two-sided network with `ip` commands and runs processes in it for the multicast
 * tests. TestNetwork owns the namespaces; in() gives the prefix that runs a shell command in one
 * of them, while InNamespace moves the calling thread there. BackgroundCommand holds the write end
 * of a pipe on its child's standard input and sends the child's output to a file, which wait_for
 * polls and output() reads.
 */
#include "server/dnssd/network_fixture.hpp"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>

#include "formats/audio_fixture.hpp"

extern char** environ;

namespace quillet::dnssd::testing {

namespace {

// Tells apart the networks of one process; the process id in the tag tells apart test processes
// running side by side.
std::atomic<int> next_network{0};

}  // namespace

std::string TestNetwork::in(const std::string& ns) {
    return "ip netns exec " + ns + " ";
}

std::expected<TestNetwork, std::string> TestNetwork::create() {
    if (::geteuid() != 0) return std::unexpected("network namespaces need root");
    // The remainder keeps device names within Linux's 15 characters: process 1234567 making its
    // first network gets the tag "34567x0" and the device "qv34567x0s", 10 characters.
    const std::string tag =
        std::to_string(::getpid() % 100000) + "x" + std::to_string(next_network++);
    const std::string server = "qdnssd" + tag + "s";
    const std::string client = "qdnssd" + tag + "c";
    const std::string device = "qv" + tag + "s";
    const std::string peer = "qv" + tag + "c";
    try {
        // Tried on its own, since a failure here leaves nothing to undo.
        formats::testing::run("ip netns add " + server);
    } catch (const std::exception& error) {
        return std::unexpected(std::string("cannot make a network namespace: ") + error.what());
    }
    // From here on this object owns both names, so an error return below removes whatever was
    // made; deleting a namespace that was not made yet fails and is ignored.
    TestNetwork network(server, client, device);
    try {
        formats::testing::run("ip netns add " + client);
        formats::testing::run("ip link add " + device + " netns " + server +
                              " type veth peer name " + peer + " netns " + client);
        // The device has to be up before the route is added. The /24 covers only 10.213.0.x, so
        // multicast needs a route of its own.
        for (const auto& [ns, dev, address] :
             {std::tuple{server, device, std::string(server_address)},
              std::tuple{client, peer, std::string(client_address)}}) {
            formats::testing::run("ip -n " + ns + " link set lo up");
            formats::testing::run("ip -n " + ns + " addr add " + address + "/24 dev " + dev);
            formats::testing::run("ip -n " + ns + " link set " + dev + " up");
            formats::testing::run("ip -n " + ns + " route add 224.0.0.0/4 dev " + dev);
        }
    } catch (const std::exception& error) {
        return std::unexpected(std::string("cannot set up the test network: ") + error.what());
    }
    return network;
}

TestNetwork::TestNetwork(std::string server, std::string client, std::string device)
    : server_(std::move(server)), client_(std::move(client)), server_device_(std::move(device)) {}

// A moved-from string need not be empty, so exchange empties the names explicitly; the destructor
// of the source then deletes nothing.
TestNetwork::TestNetwork(TestNetwork&& other) noexcept
    : server_(std::exchange(other.server_, {})),
      client_(std::exchange(other.client_, {})),
      server_device_(std::exchange(other.server_device_, {})) {}

TestNetwork::~TestNetwork() {
    // Deleting a namespace takes its end of the veth pair, and so the pair, with it.
    for (const auto& ns : {server_, client_}) {
        if (ns.empty()) continue;
        try {
            formats::testing::run("ip netns del " + ns);
        } catch (const std::exception&) {
        }
    }
}

InNamespace::InNamespace(const std::string& ns) {
    // A network namespace belongs to a thread, hence thread-self. The open descriptor is the way
    // back for the destructor.
    previous_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = previous_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) ::close(target);
    // The destructor does not run when the constructor throws, so the saved descriptor is closed
    // here.
    if (!entered && previous_ >= 0) {
        ::close(previous_);
        previous_ = -1;
    }
    if (!entered) throw std::runtime_error("cannot enter the network namespace " + ns);
}

InNamespace::~InNamespace() {
    if (previous_ < 0) return;
    // Back to where the thread was; failing that, the test process would talk on the wrong network.
    if (::setns(previous_, CLONE_NEWNET) != 0) std::abort();
    ::close(previous_);
}

nlohmann::json resolve_service(const std::string& ns, const std::string& instance, int seconds) {
    const auto out = formats::testing::run(
        TestNetwork::in(ns) + "/usr/bin/python3 " + QUILLET_DNSSD_RESOLVE + " " +
        formats::testing::quote(instance) + " " + std::to_string(seconds));
    // Skips anything printed before the result. Searching for the last brace works because the
    // result has no object nested in it.
    return nlohmann::json::parse(out.substr(out.rfind('{')));
}

BackgroundCommand::BackgroundCommand(const std::string& command,
                                     const std::filesystem::path& output)
    : output_(output) {
    std::array<int, 2> pipe_fds{};
    // Without close-on-exec the child would hold a copy of the write end of its own input and
    // never see it end.
    if (::pipe2(pipe_fds.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::string shell = "/bin/sh";
    std::string flag = "-c";
    std::string text = command;
    // posix_spawn takes pointers to mutable characters, so the arguments are local strings that
    // live until the call is over.
    char* argv[] = {shell.data(), flag.data(), text.data(), nullptr};
    const int spawned = ::posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[0]);
    if (spawned != 0) {
        ::close(pipe_fds[1]);
        throw std::runtime_error("cannot start: " + command);
    }
    input_ = pipe_fds[1];
}

BackgroundCommand::~BackgroundCommand() {
    finish();
}

std::string BackgroundCommand::output() const {
    std::ifstream in(output_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool BackgroundCommand::wait_for(std::string_view text, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (output().find(text) != std::string::npos) return true;
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is collected now, so finish() must not wait for it again. The output is
            // read once more because the text may have come between the last read and the exit.
            pid_ = -1;
            return output().find(text) != std::string::npos;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int BackgroundCommand::finish() {
    // Closed before waiting: a child that reads its input to the end would otherwise never exit,
    // and the wait below would not return.
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    // The status can be had only once; after wait_for or an earlier call has collected the child,
    // this gives 0.
    if (pid_ <= 0) return 0;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // -1 stands for a child ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quillet::dnssd::testing

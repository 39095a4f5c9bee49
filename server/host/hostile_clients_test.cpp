// quillet-server as a process against clients that mean it harm: pages that rebind a name of
// their own to the server, bodies announced but never sent, slow and idle connections, a shortage
// of descriptors, and requests that are not HTTP.
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "server/api/server_process_fixture.hpp"
#include "server/dnssd/network_fixture.hpp"

namespace quillet::host {
namespace {

using api::testing::HttpRequest;
using api::testing::ServerOptions;
using api::testing::ServerProcess;
using dnssd::testing::InNamespace;
using dnssd::testing::TestNetwork;
using namespace std::chrono_literals;

// One TCP connection to 127.0.0.1:port, written and read byte for byte.
class RawClient {
  public:
    // Connects at once and blocks until that is decided. A failed socket() leaves fd_ negative,
    // the && then skips connect(), and connected_ stays false; nothing is thrown, so a test that
    // depends on the connection has to ask connected().
    explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address),
                                           sizeof address) == 0;
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The object owns fd_: a copy would close the same descriptor a second time, perhaps after its
    // number had gone to another connection. With no moves either, the tests that keep many
    // clients hold them by unique_ptr.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a connection the server has closed into a false result;
    // without it SIGPIPE would end the test process. A send that takes only part of the bytes is
    // false too.
    bool send(std::string_view bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // What arrives until `text` has come, the server closed, or `limit` ran out.
    std::string read_until(std::string_view text, std::chrono::milliseconds limit) {
        // One deadline for the whole call: bytes that trickle in do not extend it, because each
        // poll gets only what is left.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The search covers everything received since the connection was made, so a text that came
        // during an earlier call is found at once, without reading.
        while (received_.find(text) == std::string::npos && !closed_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The cast drops fractions of a millisecond, so less than 1 ms left counts as none.
            if (left <= 0ms || !read_some(left)) break;
        }
        return received_;
    }
    // Whether the server closed the connection within `limit` (what it sent is kept).
    bool closed_within(std::chrono::milliseconds limit) {
        // A text that no reply contains, so that the wait ends only when the server closes or the
        // limit runs out.
        read_until("\x01\x02 never sent", limit);
        return closed_;
    }

  private:
    bool read_some(std::chrono::milliseconds limit) {
        pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
        // A timeout or a failed poll leaves closed_ as it was: only recv decides that the server
        // has closed.
        if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0) return false;
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        // Zero is an orderly close, a negative result an error such as a reset, which a server
        // that closes with unread input may cause. Both count as closed.
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        received_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_;
    bool connected_ = false;
    bool closed_ = false;
    // Grows over the life of the connection and is never emptied; read_until returns a copy of all
    // of it.
    std::string received_;
};

// The reply up to its first line end. With no line end, find gives npos and the whole reply comes
// back, so an empty reply gives an empty status line and fails the comparison.
std::string status_line(const std::string& reply) {
    return reply.substr(0, reply.find("\r\n"));
}

// A field of /proc/{pid}/status in kB ("VmHWM": the peak resident size).
long proc_status_kb(pid_t pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon keeps a field from matching a longer name that begins the same way. stol skips
        // the blanks before the number and stops at the unit: "VmHWM:   81920 kB" gives 81920.
        if (line.starts_with(std::string(field) + ":"))
            return std::stol(line.substr(field.size() + 1));
    }
    // Also the result when the process is gone and its status cannot be read. It would pass a
    // check for an upper bound, so callers must check for a positive value as well.
    return -1;
}

// Headers stay a list of pairs, not a map, so that a case can send Host or Origin twice, in a
// chosen order.
HttpRequest request(std::string method, std::string target,
                    std::vector<std::pair<std::string, std::string>> headers,
                    std::string body = {}) {
    if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
    return {.method = std::move(method),
            .target = std::move(target),
            .headers = std::move(headers),
            .body = std::move(body)};
}

// Compared with the whole body, since the status alone does not tell this refusal from the
// cross-origin one: both are 403.
const std::string foreign_host = "Forbidden: the Host header must name this computer";

TEST(HostileClients, ANasServerAnswersOnlyToHostsAPageCannotRebind) {
    auto network = TestNetwork::create();
    if (!network) GTEST_SKIP() << "no test network: " << network.error();
    // NAS mode on every address of a network of the test's own; the client talks to it from
    // inside that network.
    InNamespace inside(network->server());
    ServerProcess server(ServerOptions{.env = {{"QUILLET_MODE", "nas"},
                                               {"QUILLET_BIND", std::nullopt},
                                               {"QUILLET_MUSIC_DIR", ""},
                                               {"QUILLET_BONJOUR", "0"},
                                               {"QUILLET_UPNP", "0"}}});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    // The cases are about a server reachable on every address, so the test first makes sure that
    // it is bound that way.
    ASSERT_NE(server.log().find("addr=0.0.0.0:"), std::string::npos) << server.log();
    const std::string port = ":" + std::to_string(server.port());
    // Both names carry the server's real port, so that only the host part tells the refused
    // requests from the accepted ones.
    const std::string evil = "evil.example" + port;
    const std::string nas = std::string(TestNetwork::server_address) + port;

    // An empty body means that only the status is checked. Host stands first in each header list
    // because the failure message prints the first header's value. The accepted writes show that
    // an Origin may be http or https and may end in a slash, as long as it names the same host and
    // port.
    const struct {
        HttpRequest request;
        unsigned status;
        std::string body;
    } cases[] = {
        // What a rebinding page sends: its own name as Host and as Origin.
        {request("PUT", "/api/settings", {{"Host", evil}, {"Origin", "http://" + evil}}, "{}"), 403,
         foreign_host},
        {request("POST", "/api/tags/edit", {{"Host", evil}, {"Origin", "http://" + evil}},
                 R"({"trackIds":[],"edit":{}})"),
         403, foreign_host},
        {request("GET", "/admin", {{"Host", evil}}), 403, foreign_host},
        {request("GET", "/api/settings", {{"Host", "EVIL.example"}}), 403, foreign_host},
        {request("GET", "/ws",
                 {{"Host", evil},
                  {"Origin", "http://" + evil},
                  {"Connection", "Upgrade"},
                  {"Upgrade", "websocket"},
                  {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                  {"Sec-WebSocket-Version", "13"}}),
         403, foreign_host},
        // Names that no page can own.
        {request("GET", "/api/settings", {{"Host", nas}}), 200, ""},
        {request("GET", "/api/settings", {{"Host", "[::1]" + port}}), 200, ""},
        {request("GET", "/api/settings", {{"Host", "Living-Room.local" + port}}), 200, ""},
        {request("GET", "/api/settings", {{"Host", "nas" + port}}), 200, ""},
        {request("PUT", "/api/settings", {{"Host", nas}, {"Origin", "http://" + nas}}, "{}"), 200,
         ""},
        {request("PUT", "/api/settings", {{"Host", nas}, {"Origin", "https://" + nas + "/"}}, "{}"),
         200, ""},
        // The Origin of a write must match the Host.
        {request("PUT", "/api/settings", {{"Host", nas}, {"Origin", "http://nas.local" + port}},
                 "{}"),
         403, "Forbidden: cross-origin request"},
        {request("PUT", "/api/settings", {{"Host", nas}, {"Origin", "null"}}, "{}"), 403,
         "Forbidden: cross-origin request"},
        // Two Host or two Origin headers: which one counts is not to be guessed.
        {request("GET", "/api/settings", {{"Host", nas}, {"Host", evil}}), 400, ""},
        {request("PUT", "/api/settings",
                 {{"Host", nas}, {"Origin", "http://" + nas}, {"Origin", "http://" + evil}}, "{}"),
         400, ""},
    };
    for (const auto& c : cases) {
        const auto response = api::testing::http(server.port(), c.request);
        const std::string what =
            c.request.method + " " + c.request.target + " " + c.request.headers.front().second;
        EXPECT_EQ(response.status, c.status) << what << " " << response.body;
        // The texts of the 200 and 400 replies are left open in the table.
        if (!c.body.empty()) {
            EXPECT_EQ(response.body, c.body) << what;
        }
    }
}

TEST(HostileClients, NamesOfAReverseProxyAreAcceptedWhenConfigured) {
    // The blanks around the first name and the empty entry between the commas are deliberate: the
    // names must still be recognised, and the empty entry must not admit other hosts.
    ServerProcess server(
        ServerOptions{.env = {{"QUILLET_ALLOWED_HOSTS", " music.example.com ,,other.example"}}});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    const struct {
        HttpRequest request;
        unsigned status;
    } cases[] = {
        {request("GET", "/api/info", {{"Host", "music.example.com"}}), 200},
        {request("GET", "/api/info", {{"Host", "MUSIC.example.com:443"}}), 200},
        {request("GET", "/api/info", {{"Host", "other.example"}}), 200},
        {request("GET", "/api/info", {{"Host", "www.music.example.com"}}), 403},
        {request("GET", "/api/info", {{"Host", "evil.example"}}), 403},
        // An HTTPS proxy: the browser's origin is https and names the proxy.
        {request("PUT", "/api/settings",
                 {{"Host", "music.example.com"}, {"Origin", "https://music.example.com"}}, "{}"),
         200},
        {request("PUT", "/api/settings",
                 {{"Host", "music.example.com"}, {"Origin", "https://other.example"}}, "{}"),
         403},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(api::testing::http(server.port(), c.request).status, c.status)
            << c.request.method << " " << c.request.headers.front().second;
    }
}

TEST(HostileClients, AnAnnouncedBodyIsNotAllocatedBeforeItArrives) {
    ServerProcess server;
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    // 50331648 is 48 * 1024 * 1024. The Expect header makes the server's progress visible: the
    // client can wait for its interim reply instead of guessing when the header has been read.
    const std::string header =
        "POST /api/tags/edit HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Content-Length: 50331648\r\nExpect: 100-continue\r\n\r\n";
    // Twelve announcements of 48 MiB: 576 MiB if the server made room for them up front.
    std::vector<std::unique_ptr<RawClient>> clients;
    // All twelve announce before the first reply is awaited, and the vector keeps them connected
    // to the end of the test, so the announcements are outstanding together when the memory is
    // measured.
    for (int i = 0; i < 12; ++i) {
        auto client = std::make_unique<RawClient>(server.port());
        ASSERT_TRUE(client->connected());
        ASSERT_TRUE(client->send(header));
        clients.push_back(std::move(client));
    }
    // The server says "100 Continue" once it has taken the header and waits for the body.
    for (auto& client : clients) {
        ASSERT_NE(client->read_until("100 Continue", 20s).find("100 Continue"), std::string::npos);
        ASSERT_TRUE(client->send(R"({"trackIds":[1,2,3],)"));
    }
    // The server must still answer others while twelve bodies are incomplete.
    EXPECT_EQ(api::testing::http_get(server.port(), "/api/info").status, 200u);
    // Gives the server time to take in the first bytes of the bodies before its memory is read.
    std::this_thread::sleep_for(300ms);
    // The peak, not the present size, so that memory taken and given back in the meantime counts
    // too.
    const long peak_kb = proc_status_kb(server.pid(), "VmHWM");
    // Catches the -1 of a value that could not be read, which the upper bound below would let
    // pass.
    EXPECT_GT(peak_kb, 0);
    EXPECT_LT(peak_kb, 200 * 1024) << "peak resident size " << peak_kb << " kB";
}

// Each limit is set to one second and each wait allows about 15, so that a busy machine does not
// fail the test.
TEST(HostileClients, SlowAndIdleConnectionsAreClosedAtTheirTimeLimits) {
    ServerProcess server(ServerOptions{.env = {{"QUILLET_HEADER_TIMEOUT", "1"},
                                               {"QUILLET_BODY_TIMEOUT", "1"},
                                               {"QUILLET_IDLE_TIMEOUT", "1"}}});
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();

    // A header that comes one byte at a time, each well within a second, never completes.
    RawClient slow_header(server.port());
    // There is no empty line at the end, so the header is still open and the bytes that follow
    // belong to it.
    slow_header.send("GET /api/info HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    bool closed = false;
    // 60 rounds of up to 250 ms make the 15 s. The gaps are shorter than the limit of one second,
    // so a timer restarted by each byte would never run out: only a limit on the header as a whole
    // closes this connection.
    for (int i = 0; i < 60 && !closed; ++i) {
        slow_header.send("X");
        closed = slow_header.closed_within(250ms);
    }
    EXPECT_TRUE(closed) << "a header sent one byte at a time for 15 s was still being read";

    // A body that stops coming.
    RawClient stalled_body(server.port());
    // Five of the 100 announced bytes are sent, and the other 95 never come.
    stalled_body.send(
        "PUT /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Content-Length: 100\r\n\r\n{\"a\":");
    EXPECT_TRUE(stalled_body.closed_within(15s)) << "a stalled body kept its connection";

    // A kept-alive connection with nothing more to ask, and one that never asks at all.
    RawClient idle(server.port());
    // A complete request without "Connection: close": HTTP/1.1 then keeps the connection open
    // after the reply, and the wait that follows is for the idle limit.
    idle.send("GET /api/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Waiting for a text of the body, not just the status line, shows that the reply itself came
    // before the connection went idle.
    EXPECT_NE(idle.read_until("\"apiVersion\"", 10s).find("HTTP/1.1 200"), std::string::npos);
    EXPECT_TRUE(idle.closed_within(15s)) << "an idle keep-alive connection stayed open";
    RawClient silent(server.port());
    EXPECT_TRUE(silent.closed_within(15s)) << "a connection that sent nothing stayed open";

    EXPECT_EQ(api::testing::http_get(server.port(), "/api/info").status, 200u);
}

TEST(HostileClients, WhenDescriptorsRunShortTheOldestIdleConnectionsMakeRoom) {
    // Started with a soft descriptor limit below the hard one, the server raises it.
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    // The lowered soft limit of 512 must lie clearly below the hard one, or there would be nothing
    // for the server to raise.
    if (own.rlim_max < 1024) GTEST_SKIP() << "the hard descriptor limit is too low here";
    const rlimit lowered{.rlim_cur = 512, .rlim_max = own.rlim_max};
    // A child process inherits its parent's limits, so the test lowers its own just for the
    // launch. Only the soft limit goes down: an unprivileged process could not raise a lowered
    // hard limit again.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    ServerProcess server;
    // Restored right after the launch, since the test itself opens 260 sockets further down.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    rlimit raised{};
    // With no new limit given, prlimit only reads. This comes after wait_listening because the
    // server raises its limit during start-up; read earlier, it could still be 512.
    ASSERT_EQ(::prlimit(server.pid(), RLIMIT_NOFILE, nullptr, &raised), 0);
    EXPECT_EQ(raised.rlim_cur, own.rlim_max);

    // Now a tight limit, and more connections that send half a header than it allows.
    const rlimit tight{.rlim_cur = 200, .rlim_max = 200};
    // The hard limit is lowered as well, so that the soft one has no room above it. Descriptors
    // already open stay open; the limit applies to new ones.
    ASSERT_EQ(::prlimit(server.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
    std::vector<std::unique_ptr<RawClient>> idle;
    // 260 connections against 200 descriptors. The vector keeps the client ends open, so a
    // connection that closes was closed by the server. The result of send is ignored because the
    // server may already be dropping some of them.
    for (int i = 0; i < 260; ++i) {
        idle.push_back(std::make_unique<RawClient>(server.port()));
        idle.back()->send("GET /api/info HTTP/1.1\r\n");
    }
    // A client that comes after them is still served.
    const std::string reply = api::testing::raw_exchange(
        server.port(), "GET /api/info HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
        20s);
    EXPECT_EQ(status_line(reply), "HTTP/1.1 200 OK");
    // The room was made by closing the oldest of them.
    EXPECT_TRUE(idle.front()->closed_within(5s));
}

TEST(HostileClients, MalformedRequestsAreAnsweredWithAStatusThenClosed) {
    ServerProcess server;
    ASSERT_TRUE(server.wait_listening()) << server.log() << server.errors();
    // A valid Host, so that a request which carries it is refused for the flaw its case names and
    // not for its host.
    const std::string host = "Host: 127.0.0.1\r\n";
    // Each case is sent as raw bytes, because an HTTP client would not produce most of them. The
    // last three separate the two size refusals: a long header field gives 431, a long target 414,
    // at 20 KiB as at 100 KiB.
    const struct {
        std::string what;
        std::string bytes;
        std::string status;
    } cases[] = {
        {"not HTTP", "HELLO THERE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"no version", "GET /api/info\r\n" + host + "\r\n", "HTTP/1.1 400 Bad Request"},
        {"a field without a colon", "GET /api/info HTTP/1.1\r\n" + host + "Broken\r\n\r\n",
         "HTTP/1.1 400 Bad Request"},
        {"two different lengths",
         "PUT /api/settings HTTP/1.1\r\n" + host +
             "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
         "HTTP/1.1 400 Bad Request"},
        {"a length and chunks",
         "PUT /api/settings HTTP/1.1\r\n" + host +
             "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}",
         "HTTP/1.1 400 Bad Request"},
        {"a length that is no number",
         "PUT /api/settings HTTP/1.1\r\n" + host + "Content-Length: two\r\n\r\n{}",
         "HTTP/1.1 400 Bad Request"},
        {"broken chunks",
         "PUT /api/settings HTTP/1.1\r\n" + host +
             "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n",
         "HTTP/1.1 400 Bad Request"},
        {"a header of 100 KiB",
         "GET /api/info HTTP/1.1\r\n" + host + "X-Big: " + std::string(100 * 1024, 'a') +
             "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"a target of 100 KiB",
         "GET /api/info?q=" + std::string(100 * 1024, 'a') + " HTTP/1.1\r\n" + host + "\r\n",
         "HTTP/1.1 414 URI Too Long"},
        {"a target of 20 KiB",
         "GET /api/info?q=" + std::string(20 * 1024, 'a') + " HTTP/1.1\r\n" + host + "\r\n",
         "HTTP/1.1 414 URI Too Long"},
    };
    // Each case needs a connection of its own, since the server closes it after the answer.
    for (const auto& c : cases) {
        RawClient client(server.port());
        ASSERT_TRUE(client.connected()) << c.what << " " << server.log() << server.errors();
        // The result is not checked: the server may answer and close before it has taken all of a
        // 100 KiB request.
        client.send(c.bytes);
        EXPECT_TRUE(client.closed_within(10s)) << c.what;
        // The empty text is found at once, so this reads nothing more and returns what
        // closed_within gathered up to the close.
        const std::string reply = client.read_until("", 0ms);
        EXPECT_EQ(status_line(reply), c.status) << c.what;
        EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos) << c.what << reply;
    }
    // None of the malformed requests may have stopped the server for others.
    EXPECT_EQ(api::testing::http_get(server.port(), "/api/info").status, 200u);
}

}  // namespace
}  // namespace quillet::host

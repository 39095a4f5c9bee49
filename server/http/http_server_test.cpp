// The HTTP server with routes of the test's own, on 127.0.0.1, through real HTTP clients.
#include "server/http/http_server.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "server/http/extract.hpp"
#include "server/http/http_client_fixture.hpp"
#include "server/http/websocket_route.hpp"

#include <boost/beast/core/buffers_to_string.hpp>
#include "model/playlist_json.hpp"
#include "model/query_records.hpp"

namespace quillet::http {
namespace {

using namespace std::chrono_literals;
using testing::http;
using testing::http_get;
using testing::HttpRequest;
using testing::raw_exchange;

// A body of `size` bytes, byte i being i % 251; `freed` is set when it is destroyed.
class PatternSource : public http::BodySource {
  public:
    // Both flags are shared with the test, because the source is destroyed on the server's side at
    // a moment the test can only observe through them.
    PatternSource(std::uint64_t size, std::shared_ptr<std::atomic<bool>> freed,
                  std::shared_ptr<std::atomic<std::uint64_t>> served)
        : size_(size), freed_(std::move(freed)), served_(std::move(served)) {}
    ~PatternSource() override { *freed_ = true; }
    std::expected<std::size_t, std::string> read(std::span<char> into) override {
        // position_ carries on across reads, so the pattern does not restart with a new buffer. As
        // 251 divides no power of two, a repeated or misplaced block shows up: byte 65536 is 65536
        // % 251 = 25, not 0.
        std::size_t n = 0;
        for (; n < into.size() && position_ < size_; ++n, ++position_)
            into[n] = static_cast<char>(position_ % 251);
        *served_ += n;
        return n;
    }

  private:
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    std::shared_ptr<std::atomic<bool>> freed_;
    std::shared_ptr<std::atomic<std::uint64_t>> served_;
};

// A body that is all one file, handed over whole for sendfile.
class FileSource : public http::BodySource {
  public:
    // The source owns the descriptor: hand_over_file only lends the number and the destructor
    // closes it, so the source has to live until the transfer is over.
    explicit FileSource(const std::string& path) : descriptor_(::open(path.c_str(), O_RDONLY)) {}
    ~FileSource() override { ::close(descriptor_); }
    // No bytes come this way; the whole body goes through hand_over_file.
    std::expected<std::size_t, std::string> read(std::span<char>) override { return 0; }
    std::optional<FileRange> hand_over_file() override {
        // lseek to SEEK_END returns the file's size but also leaves the file position at the end,
        // so the body's start is given by offset 0 and not by that position.
        return FileRange{.descriptor = descriptor_,
                         .offset = 0,
                         .length = static_cast<std::uint64_t>(::lseek(descriptor_, 0, SEEK_END))};
    }

  private:
    int descriptor_;
};

// A running server for one test: the constructor registers the routes, binds a free port, starts
// serving and then starts four network threads. Handlers that capture `this` read the members
// below while serving, so a test sets file_path before it requests /file and watches upgraded,
// freed and served afterwards.
struct TestServer {
    explicit TestServer(ServerOptions options = {}) {
        auto routes = std::make_shared<Router>();
        routes->add({.method = "GET", .path = "/echo/{id}", .params = {{"id", ParamType::integer}}},
                    [](const http::Request& request) {
                        auto id = http::path_id(request);
                        // The extractor's error is itself a complete reply and is returned as it
                        // is. Both returns must have the same type, as the lambda declares none.
                        if (!id) return std::move(id.error());
                        return http::text_reply(200, std::to_string(*id));
                    });
        routes->add({.method = "GET", .path = "/search"}, [](const http::Request& request) {
            auto q = http::query<model::SearchQuery>(request);
            if (!q) return std::move(q.error());
            return http::text_reply(200, q->q);
        });
        routes->add({.method = "POST", .path = "/playlists"}, [](const http::Request& request) {
            auto body = http::json_body<model::NewPlaylist>(request);
            if (!body) return std::move(body.error());
            return http::json_reply(R"({"name":")" + body->name + "\"}", 201);
        });
        // Replies with the number of bytes buffered, so that a test can tell a complete body from
        // a cut one. The two routes below share it and differ in their limit: /settings keeps the
        // default, /api/tags/edit sets 48 * 1024 * 1024 = 50,331,648 bytes.
        const auto size_of_body = [](const http::Request& request) {
            return http::text_reply(200, std::to_string(request.body.size()));
        };
        routes->add({.method = "PUT", .path = "/settings"}, size_of_body);
        routes->add({.method = "POST", .path = "/api/tags/edit", .body_limit = 48 * 1024 * 1024},
                    size_of_body);
        routes->add(
            {.method = "GET", .path = "/stream/{size}", .params = {{"size", ParamType::integer}}},
            [this](const http::Request& request) {
                const auto size = static_cast<std::uint64_t>(*http::path_id(request));
                http::Reply reply;
                reply.headers.emplace_back("Content-Type", "audio/flac");
                // The source gets its own references to the flags, so they stay alive for as long
                // as it does.
                reply.stream = std::make_unique<PatternSource>(size, freed, served);
                reply.content_length = size;
                return reply;
            });
        routes->add({.method = "GET", .path = "/file"}, [this](const http::Request&) {
            http::Reply reply;
            reply.headers.emplace_back("Content-Type", "audio/wav");
            reply.stream = std::make_unique<FileSource>(file_path);
            reply.content_length = std::filesystem::file_size(file_path);
            return reply;
        });
        routes->add(
            {.method = "GET", .path = "/slow/{ms}", .params = {{"ms", ParamType::integer}}},
            [](const http::Request& request) {
                // Sleeps on a blocking pool thread, so the network threads stay free to serve
                // other connections and to run a stop meanwhile.
                std::this_thread::sleep_for(std::chrono::milliseconds(*http::path_id(request)));
                return http::text_reply(200, "slept");
            });
        // The return type has to be spelled out: a body that only throws would be deduced as void.
        routes->add({.method = "GET", .path = "/throw"}, [](const http::Request&) -> http::Reply {
            throw std::runtime_error("handler broke");
        });
        // A second method on the same path: it gives the 405 test a longer Allow list and the
        // cross-origin test a DELETE that succeeds.
        routes->add({.method = "DELETE", .path = "/throw"},
                    [](auto&) { return http::empty_reply(204); });
        // Stands in for the WebSocket sessions: answers the upgrade with a fixed text, echoes
        // what was read past the request, then keeps the connection open until the client leaves.
        auto upgrade = std::make_shared<WebSocketRoute>();
        upgrade->accept = [this](
                              boost::beast::tcp_stream stream, boost::beast::flat_buffer buffer,
                              boost::beast::http::request<boost::beast::http::string_body> request,
                              BlockingPool&) {
            // The stream moves to shared ownership because the write and the read below finish
            // after this function has returned; their completion handlers keep it open.
            auto owned = std::make_shared<boost::beast::tcp_stream>(std::move(stream));
            // Built from request and buffer while both still exist, and held by the write handler,
            // since async_write only refers to the bytes. For /ws with FRAME read ahead, the part
            // after the blank line is "/ws websocket FRAME".
            auto text = std::make_shared<std::string>(
                "HTTP/1.1 101 Switching Protocols\r\n\r\n" + std::string(request.target()) + " " +
                std::string(request[boost::beast::http::field::upgrade]) + " " +
                boost::beast::buffers_to_string(buffer.data()));
            // Set before the write starts, so a client that has read the answer finds the flag
            // true.
            upgraded = true;
            boost::asio::async_write(
                *owned, boost::asio::buffer(*text),
                [owned, text](boost::system::error_code, std::size_t) {
                    // The one-byte read is there to wait, not to get data. Its handler holds the
                    // last references, so the connection closes when the read completes, by a byte
                    // or by the client leaving.
                    auto scratch = std::make_shared<char>();
                    owned->async_read_some(
                        boost::asio::buffer(scratch.get(), 1),
                        [owned, scratch](boost::system::error_code, std::size_t) {});
                });
        };
        routes->add_websocket({.method = "GET", .path = "/ws"}, upgrade);

        auto bound = HttpServer::bind(
            io, pool, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0),
            options);
        server = std::move(*bound);
        port = server->local_endpoint().port();
        // Serving starts before the threads do, because io.run() would return at once on an
        // io_context without work.
        server->serve(routes);
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([this] { io.run(); });
    }
    ~TestServer() {
        // The future is dropped without waiting and io.stop() follows at once, so requests in
        // progress are abandoned here. A test that wants the graceful finish calls stop() itself
        // and waits. The joins come before any member is destroyed, since the threads use them.
        if (!stopped) stop();
        io.stop();
        for (auto& thread : threads)
            thread.join();
    }
    // Graceful stop; resolves when every connection has closed.
    std::future<void> stop() {
        // Keeps the destructor from asking for a second stop. A plain bool is enough, as only the
        // test's own thread calls stop() and destroys the server.
        stopped = true;
        // A promise can only be moved, while std::function needs a callable that can be copied;
        // the shared pointer bridges the two and keeps the promise alive until the callback runs.
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        server->stop([done] { done->set_value(); });
        return future;
    }

    // io and pool are declared before server and so are destroyed after it, as server was bound
    // with references to both.
    boost::asio::io_context io;
    BlockingPool pool;
    std::unique_ptr<HttpServer> server;
    std::uint16_t port = 0;
    std::vector<std::thread> threads;
    bool stopped = false;
    // The file that GET /file sends, when a test made it.
    std::string file_path;
    // Atomic because a network thread sets it while the test's thread reads it.
    std::atomic<bool> upgraded{false};
    // Destroyed before server, pool and io, as later members go first. A source that is still held
    // by one of those has its own reference and can set the flag in its destructor regardless.
    std::shared_ptr<std::atomic<bool>> freed = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::uint64_t>> served =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

// An empty `type` sends no Content-Type header at all, which is a different case from a wrong one.
// `method` lets the body tests send a PUT the same way.
HttpRequest post(std::string target, std::string body, std::string type = "application/json",
                 std::string method = "POST") {
    HttpRequest request{.method = std::move(method), .target = std::move(target)};
    if (!type.empty()) request.headers.emplace_back("Content-Type", type);
    request.body = std::move(body);
    return request;
}

// The socket listens before the server exists: a client that connects and sends its request
// meanwhile is answered once the server serves it; a socket no server took is closed.
TEST(HttpServer, AnswersAClientThatConnectedBeforeTheServerWasMade) {
    using boost::asio::ip::tcp;
    const tcp::endpoint loopback(boost::asio::ip::make_address("127.0.0.1"), 0);
    auto listening = ListeningSocket::open(loopback);
    ASSERT_TRUE(listening) << listening.error();
    const std::uint16_t port = listening->local_endpoint().port();
    ASSERT_NE(port, 0);

    boost::asio::io_context client_io;
    tcp::socket early(client_io);
    // Connecting succeeds though nothing accepts yet: the system completes the handshake for a
    // listening socket and queues the connection. The request then waits in the socket's buffers.
    early.connect(tcp::endpoint(loopback.address(), port));
    boost::asio::write(
        early, boost::asio::buffer(std::string_view("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                    "Connection: close\r\n\r\n")));

    boost::asio::io_context io;
    BlockingPool pool;
    auto routes = std::make_shared<Router>();
    routes->add({.method = "GET", .path = "/hello"},
                [](auto&) { return http::text_reply(200, "hello"); });
    // The move hands the socket to the server, which must keep the same port, or the client
    // already queued there would be lost.
    auto bound = HttpServer::bind(io, pool, std::move(*listening), {});
    ASSERT_TRUE(bound) << bound.error();
    EXPECT_EQ((*bound)->local_endpoint().port(), port);
    (*bound)->serve(routes);
    // Started after serve, so that run() finds work and does not return at once.
    std::thread network([&io] { io.run(); });

    std::string reply;
    boost::system::error_code ec;
    // Reads until the server closes, which the request's Connection: close asks for. The end of
    // the stream arrives in ec, so ec is not checked as a failure.
    boost::asio::read(early, boost::asio::dynamic_buffer(reply), ec);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200")) << reply;
    EXPECT_TRUE(reply.ends_with("hello")) << reply;

    (*bound)->stop([&io] { io.stop(); });
    // Returns only because the stop callback above calls io.stop(), which ends run() on the
    // network thread. io and pool are still alive at that point.
    network.join();

    auto unused = ListeningSocket::open(loopback);
    ASSERT_TRUE(unused);
    const auto unused_port = unused->local_endpoint().port();
    EXPECT_FALSE(ListeningSocket::open(tcp::endpoint(loopback.address(), unused_port)))
        << "the port is taken while the socket listens";
    // The right side is opened first, while the old socket still holds its port, so the new one
    // gets another port. The assignment then closes the old socket and unused_port has no
    // listener.
    unused = ListeningSocket::open(loopback);  // drops the first one
    tcp::socket late(client_io);
    late.connect(tcp::endpoint(loopback.address(), unused_port), ec);
    EXPECT_EQ(ec, boost::asio::error::connection_refused);
}

TEST(HttpServer, FrameworkRejections) {
    TestServer server;
    const std::string text = "text/plain; charset=utf-8";
    // The rows pin down order and boundaries. Escapes are decoded before the number is parsed:
    // -%31 is -1. Twenty nines exceed the 64-bit maximum 9223372036854775807. In a query, + is a
    // space and %2B a plus. Broken JSON ("{") gives 400, while valid JSON of the wrong shape
    // ("[]") gives 422.
    const struct {
        HttpRequest request;
        unsigned status;
        std::string body;
    } cases[] = {
        {{.target = "/echo/abc"}, 400, "Invalid URL: Cannot parse `abc` to a `i64`"},
        {{.target = "/echo/99999999999999999999"},
         400,
         "Invalid URL: Cannot parse `99999999999999999999` to a `i64`"},
        {{.target = "/echo/%FF"}, 400, "Invalid URL: Invalid UTF-8 in `id`"},
        {{.target = "/echo/-%31"}, 200, "-1"},
        {{.target = "/search"}, 400, "Failed to deserialize query string: missing field `q`"},
        {{.target = "/search?q=a+b%2B"}, 200, "a b+"},
        {post("/playlists", R"({"name":"x"})", "text/plain"), 415,
         "Expected request with `Content-Type: application/json`"},
        {post("/playlists", R"({"name":"x"})", ""), 415,
         "Expected request with `Content-Type: application/json`"},
        {post("/playlists", R"({"name":"x"})", "application/json; charset=utf-8"), 201,
         R"({"name":"x"})"},
        {post("/playlists", "{"), 400,
         "Failed to parse the request body as JSON: EOF while parsing an object at line 1 column "
         "1"},
        {post("/playlists", "[]"), 422,
         "Failed to deserialize the JSON body into the target type: invalid length 0, expected "
         "struct NewPlaylist with 2 elements at line 1 column 2"},
    };
    for (const auto& c : cases) {
        const auto response = http(server.port, c.request);
        EXPECT_EQ(response.status, c.status) << c.request.target << " " << c.request.body;
        EXPECT_EQ(response.body, c.body) << c.request.target;
        // Only the refusals share one content type; the successful rows include both text and JSON
        // replies.
        if (c.status >= 400) {
            EXPECT_EQ(response.header("Content-Type"), text) << c.request.target;
        }
    }
}

TEST(HttpServer, BodyLimits) {
    TestServer server;
    const std::string limit_text = "Failed to buffer the request body: length limit exceeded";
    // Each limit is tried at its last allowed size and one byte beyond: 2 * 1024 * 1024 =
    // 2,097,152 for a route that sets none, and 50,331,648 for the one that does.
    const struct {
        std::string target;
        std::size_t size;
        unsigned status;
        std::string body;
    } cases[] = {
        {"/settings", 2'097'152, 200, "2097152"},
        {"/settings", 2'097'153, 413, limit_text},
        {"/api/tags/edit", 50'331'648, 200, "50331648"},
        {"/api/tags/edit", 50'331'649, 413, limit_text},
    };
    for (const auto& c : cases) {
        // The method must match the route, or the answer would be 405 instead of a verdict on the
        // size.
        auto request = post(c.target, std::string(c.size, 'x'), "application/json",
                            c.target == "/settings" ? "PUT" : "POST");
        const auto response = http(server.port, request);
        EXPECT_EQ(response.status, c.status) << c.target << " " << c.size;
        EXPECT_EQ(response.body, c.body);
    }
    // A chunked body has no length up front: the limit applies while it is read.
    std::string chunked = "PUT /settings HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are hexadecimal: 100000 is 1,048,576 bytes. Two chunks fill the 2,097,152 byte
    // limit exactly and the third goes past it.
    for (int i = 0; i < 3; ++i)
        chunked += "100000\r\n" + std::string(0x100000, 'y') + "\r\n";
    chunked += "0\r\n\r\n";
    const std::string reply = raw_exchange(server.port, chunked);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 413")) << reply.substr(0, 60);
    EXPECT_TRUE(reply.ends_with(limit_text)) << reply;
}

TEST(HttpServer, UnknownPathsMethodsAndHead) {
    TestServer server;
    // The trailing slash makes it a different path: /echo/{id} does not match, and the 404 has
    // neither body nor Content-Type.
    const auto missing = http_get(server.port, "/echo/1/");
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(missing.body, "");
    EXPECT_FALSE(missing.has_header("Content-Type"));
    // The path is known but the method is not, so this is 405 and not 404. Allow lists HEAD
    // although only GET was registered, because a GET route answers both.
    const auto refused = http(server.port, {.method = "PATCH", .target = "/echo/1"});
    EXPECT_EQ(refused.status, 405u);
    EXPECT_EQ(refused.header("Allow"), "GET,HEAD");
    EXPECT_EQ(refused.body, "");
    EXPECT_EQ(http(server.port, {.method = "POST", .target = "/throw"}).header("Allow"),
              "GET,HEAD,DELETE");

    const auto get = http_get(server.port, "/echo/12345");
    const auto head = http(server.port, {.method = "HEAD", .target = "/echo/12345"});
    EXPECT_EQ(head.status, 200u);
    // The handler's reply still determines the headers, so Content-Length is 5 for "12345"
    // although no body follows.
    EXPECT_EQ(head.headers, get.headers);
    EXPECT_EQ(head.header("Content-Length"), "5");
    EXPECT_EQ(head.body, "");
    // HEAD of a streamed body names its length and reads nothing of it.
    const auto streamed = http(server.port, {.method = "HEAD", .target = "/stream/1000"});
    EXPECT_EQ(streamed.header("Content-Length"), "1000");
    // served counts bytes produced by the source, so 0 proves that the body was not read and
    // thrown away.
    EXPECT_EQ(server.served->load(), 0u);
}

TEST(HttpServer, KeepAliveServesRequestsInTurn) {
    TestServer server;
    // All three requests go out together, so the server has to keep what it read past the first
    // one. The 404 in the middle must not end the connection.
    const std::string reply = raw_exchange(server.port,
                                           "GET /echo/1 HTTP/1.1\r\nHost: x\r\n\r\n"
                                           "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n"
                                           "GET /echo/3 HTTP/1.1\r\nHost: x\r\n"
                                           "Connection: close\r\n\r\n");
    // Each search starts at the previous match, which checks the order of the replies. If one is
    // missing, npos carries through the later searches, so checking the third covers all.
    const auto first = reply.find("HTTP/1.1 200");
    const auto second = reply.find("HTTP/1.1 404", first);
    const auto third = reply.find("HTTP/1.1 200", second);
    EXPECT_NE(third, std::string::npos) << reply;
    EXPECT_TRUE(reply.ends_with("\r\n\r\n3")) << reply;
}

TEST(HttpServer, StreamsChunkByChunkAndFreesTheSourceOfAClientThatLeft) {
    TestServer server;
    // 3,145,851 bytes: the odd 123 at the end makes the last block a partial one for a
    // power-of-two buffer size.
    const std::uint64_t size = 3 * 1024 * 1024 + 123;
    const auto whole = http_get(server.port, "/stream/" + std::to_string(size));
    ASSERT_EQ(whole.body.size(), size);
    bool intact = true;
    for (std::uint64_t i = 0; i < size && intact; ++i)
        intact = whole.body[i] == static_cast<char>(i % 251);
    EXPECT_TRUE(intact);
    // Checks the flag and clears it in one step, so that the second half of the test can wait for
    // it again.
    EXPECT_TRUE(server.freed->exchange(false));

    // A client that reads a little of a large stream and goes away.
    {
        // The block's end destroys the socket, which is how this client leaves in the middle of
        // the body.
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket socket(io);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), server.port});
        const std::string request = "GET /stream/10000000000 HTTP/1.1\r\nHost: x\r\n\r\n";
        boost::asio::write(socket, boost::asio::buffer(request));
        char some[1024];
        socket.read_some(boost::asio::buffer(some));
    }
    // The server notices the lost client in its own time, so the test polls, for 1000 * 10 ms = 10
    // seconds at most.
    for (int i = 0; i < 1000 && !server.freed->load(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(server.freed->load());
    // Backpressure: the source was read only about as far as the socket buffers took it.
    EXPECT_LT(server.served->load(), 10'000'000'000u / 10);
}

// Clients that reset the connection while a file part goes out by sendfile: the sends fail and
// the server (this very process) goes on serving.
TEST(HttpServer, ClientsThatResetDuringAFileTransferLeaveTheServerServing) {
    TestServer server;
    server.file_path = ::testing::TempDir() + "http_server_file_part";
    {
        std::ofstream out(server.file_path, std::ios::binary);
        const std::string block(1 << 20, 'a');
        // 32 blocks of 1 MiB make 33,554,432 bytes, far more than the 1024 at most that a client
        // reads before it leaves.
        for (int i = 0; i < 32; ++i)
            out << block;
    }
    // Where in the transfer the reset lands depends on timing, so several rounds give it different
    // chances.
    for (int round = 0; round < 20; ++round) {
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket socket(io);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), server.port});
        const std::string request = "GET /file HTTP/1.1\r\nHost: x\r\n\r\n";
        boost::asio::write(socket, boost::asio::buffer(request));
        char some[1024];
        socket.read_some(boost::asio::buffer(some));
        // Linger with a zero timeout makes close() send a reset and discard unread data, instead
        // of the orderly end that a plain close would normally start.
        socket.set_option(boost::asio::socket_base::linger(true, 0));
        socket.close();
    }
    // Getting here already counts: sending to a reset connection raises SIGPIPE by default, and
    // unhandled it would end this process, test included.
    EXPECT_EQ(http_get(server.port, "/echo/7").body, "7");
    std::filesystem::remove(server.file_path);
}

TEST(HttpServer, AHandlerThatThrowsIsAFailedTask) {
    TestServer server;
    const auto failed = http_get(server.port, "/throw");
    EXPECT_EQ(failed.status, 500u);
    // The text between "task " and "panicked" is not fixed, so only the two ends are compared. The
    // backslashes in the raw string are literal: the quotes around the message are escaped inside
    // the JSON.
    EXPECT_TRUE(failed.body.starts_with(R"({"error":"task )")) << failed.body;
    EXPECT_TRUE(failed.body.ends_with(R"(panicked with message \"handler broke\""})"))
        << failed.body;
    // The exception costs its own request only; the server answers the next one.
    EXPECT_EQ(http_get(server.port, "/echo/5").body, "5");
}

TEST(HttpServer, RefusesForeignHostsAndCrossSiteWrites) {
    TestServer server;
    const std::string own = "127.0.0.1:" + std::to_string(server.port);
    // Loopback names and IP addresses pass with or without a port, and letter case is ignored. The
    // refused rows are near misses: a name that merely begins with an address, a trailing dot,
    // text after the bracket, and a port that is not a number.
    const struct {
        std::string host;
        unsigned status;
    } hosts[] = {
        {own, 200},          {"localhost", 200},     {"LocalHost:8840", 200},
        {"[::1]:8840", 200}, {"[::1]", 200},         {"10.0.0.2", 200},
        {"evil.com", 403},   {"evil.com:8840", 403}, {"127.0.0.1.nip.io", 403},
        {"localhost.", 403}, {"[::1]x", 403},        {"127.0.0.1:80a", 403},
    };
    for (const auto& c : hosts) {
        const auto response =
            http(server.port, {.target = "/echo/1", .headers = {{"Host", c.host}}});
        EXPECT_EQ(response.status, c.status) << c.host;
        if (c.status == 403) {
            EXPECT_EQ(response.body, "Forbidden: the Host header must name this computer");
        }
    }
    // HTTP/1.0 without a Host header.
    EXPECT_TRUE(
        raw_exchange(server.port, "GET /echo/1 HTTP/1.0\r\n\r\n").starts_with("HTTP/1.1 403"));

    // An origin must match the server's own host and port for a write to pass. "null", which
    // browsers send for an origin they will not name, counts as foreign.
    const struct {
        std::string method;
        std::string origin;
        unsigned status;
    } origins[] = {
        {"POST", "http://evil.com", 403},
        {"POST", "null", 403},
        {"POST", "http://" + own, 201},
        {"DELETE", "http://evil.com", 403},
        {"DELETE", "http://" + own, 204},
        {"GET", "http://evil.com", 200},  // reads are not refused for their origin
    };
    for (const auto& c : origins) {
        // Picks a route that succeeds for the method, so that a 403 can only come from the origin
        // check and the other rows show the handler's own 201, 204 or 200.
        HttpRequest request = c.method == "POST" ? post("/playlists", R"({"name":"x"})")
                              : c.method == "DELETE"
                                  ? HttpRequest{.method = "DELETE", .target = "/throw"}
                                  : HttpRequest{.target = "/echo/1"};
        request.headers.emplace_back("Origin", c.origin);
        const auto response = http(server.port, request);
        EXPECT_EQ(response.status, c.status) << c.method << " " << c.origin;
        if (c.status == 403) {
            EXPECT_EQ(response.body, "Forbidden: cross-origin request");
        }
    }
    // Without an Origin (curl, the app) a write goes through.
    EXPECT_EQ(http(server.port, post("/playlists", R"({"name":"x"})")).status, 201u);

    // Names of the local network and configured ones.
    TestServer named(ServerOptions{.hosts = {.machine_name = "box.lan", .allowed_names = {"a.b"}}});
    // nas.local and nas pass without being configured, box.lan through machine_name and A.B
    // through allowed_names, where case does not matter either.
    for (const char* host : {"nas.local", "nas", "box.lan:8840", "A.B"}) {
        EXPECT_EQ(http(named.port, {.target = "/echo/1", .headers = {{"Host", host}}}).status, 200u)
            << host;
    }
    // The first server has no machine_name set, so the same name is refused there: the pass above
    // came from the options.
    EXPECT_EQ(http(server.port, {.target = "/echo/1", .headers = {{"Host", "box.lan"}}}).status,
              403u);
}

TEST(HttpServer, GracefulStopFinishesRequestsInProgressAndClosesIdleOnes) {
    TestServer server;
    // An idle keep-alive connection.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket idle(io);
    idle.connect({boost::asio::ip::make_address("127.0.0.1"), server.port});
    const std::string first = "GET /echo/1 HTTP/1.1\r\nHost: x\r\n\r\n";
    boost::asio::write(idle, boost::asio::buffer(first));
    char buffer[4096];
    // Waiting for the answer makes sure the request is over, so the connection counts as idle when
    // the stop comes.
    idle.read_some(boost::asio::buffer(buffer));

    // Runs on its own thread because http_get blocks. With 700 ms of sleep and the stop after 200,
    // about 500 ms remain, well within the default grace of 10 seconds.
    auto slow = std::async(std::launch::async, [&] { return http_get(server.port, "/slow/700"); });
    std::this_thread::sleep_for(200ms);  // the slow request is in its handler now
    auto stopped = server.stop();
    // The idle connection is closed at once.
    boost::system::error_code ec;
    // Blocks until the server closes; eof rather than a reset shows an orderly close.
    idle.read_some(boost::asio::buffer(buffer), ec);
    EXPECT_EQ(ec, boost::asio::error::eof);
    // The request in progress still gets its answer, then the stop completes.
    const auto answered = slow.get();
    EXPECT_EQ(answered.status, 200u);
    // The client did not ask for this header; the server adds it because it will not keep the
    // connection during a stop.
    EXPECT_EQ(answered.header("Connection"), "close");
    EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready);
    // Nothing new is accepted.
    EXPECT_ANY_THROW(http_get(server.port, "/echo/1"));
}

TEST(HttpServer, WebSocketRouteTakesTheConnectionOver) {
    TestServer server;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), server.port});
    // The first frame may come in the same packet as the request; it reaches the route.
    const std::string request =
        "GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\nFRAME";
    boost::asio::write(socket, boost::asio::buffer(request));
    std::string got;
    char chunk[256];
    // The answer may arrive in pieces, so reading goes on until the marker is there. An error ends
    // the loop too, and the comparison below then shows what did arrive.
    while (got.find("FRAME") == std::string::npos) {
        boost::system::error_code ec;
        const std::size_t n = socket.read_some(boost::asio::buffer(chunk), ec);
        if (ec) break;
        got.append(chunk, n);
    }
    // The echoed parts prove that the route got the target, the Upgrade header and the bytes read
    // past the request.
    EXPECT_EQ(got, "HTTP/1.1 101 Switching Protocols\r\n\r\n/ws websocket FRAME");
    EXPECT_TRUE(server.upgraded.load());
    // A WebSocket route is listed like any GET route when the method is wrong.
    EXPECT_EQ(http(server.port, {.method = "POST", .target = "/ws"}).header("Allow"), "GET,HEAD");

    // The graceful stop does not wait for the taken-over connection.
    auto stopped = server.stop();
    // The client's socket is still open here, so a stop that counted this connection would not
    // complete.
    EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready);
}

TEST(HttpServer, GracefulStopGivesUpOnRequestsThatTakeTooLong) {
    TestServer server(ServerOptions{.grace = 300ms});
    // The handler sleeps ten times as long as the grace time, so the request cannot finish within
    // it.
    auto slow = std::async(std::launch::async, [&] { return http_get(server.port, "/slow/3000"); });
    std::this_thread::sleep_for(200ms);
    const auto begun = std::chrono::steady_clock::now();
    auto stopped = server.stop();
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
    // Closed at the end of the grace time, well before the handler's three seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 2500ms);
    // The connection was cut before any answer, so http_get throws on its thread and get()
    // rethrows it here.
    EXPECT_ANY_THROW(slow.get());
}

}  // namespace
}  // namespace quillet::http

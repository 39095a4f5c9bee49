// Throughput of the HTTP server: a streamed body and a small JSON reply, over loopback.
#include <benchmark/benchmark.h>

#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "server/http/http_server.hpp"

namespace quillet::http {
namespace {

// Measures the server end to end in one process: handlers stream zero bytes or return a fixed JSON
// text, and a blocking client on the benchmark's thread fetches them over loopback. Both
// benchmarks share one server, made on first use, whose four network threads and blocking pool do
// the serving. An iteration opens a new connection, asks for it to be closed and reads to the end,
// so connection setup is part of the time measured.
class ZeroSource : public http::BodySource {
  public:
    explicit ZeroSource(std::uint64_t size) : left_(size) {}
    std::expected<std::size_t, std::string> read(std::span<char> into) override {
        // Taking the minimum in 64 bits first keeps the narrowing lossless, since n cannot exceed
        // into.size(). When left_ is 0, so is n.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), left_));
        std::fill_n(into.data(), n, '\0');
        left_ -= n;
        return n;
    }

  private:
    std::uint64_t left_;
};

struct BenchServer {
    BenchServer() {
        auto routes = std::make_shared<Router>();
        routes->add(
            {.method = "GET", .path = "/stream/{size}", .params = {{"size", ParamType::integer}}},
            [](const http::Request& request) {
                const auto size = static_cast<std::uint64_t>(std::stoll(request.path_params[0]));
                http::Reply reply;
                reply.stream = std::make_unique<ZeroSource>(size);
                reply.content_length = size;
                return reply;
            });
        routes->add({.method = "GET", .path = "/small"},
                    [](const http::Request&) { return http::json_reply(R"({"ok":true})"); });
        server = std::move(*HttpServer::bind(
            io, pool, {boost::asio::ip::make_address("127.0.0.1"), 0}, ServerOptions{}));
        port = server->local_endpoint().port();
        // serve comes before the threads: io.run() returns as soon as io has no work, and
        // accepting is that work.
        server->serve(routes);
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([this] { io.run(); });
    }
    ~BenchServer() {
        // Work in progress is dropped, not finished. The joins must come before the members go,
        // because the threads run io.
        io.stop();
        for (auto& thread : threads)
            thread.join();
    }
    boost::asio::io_context io;
    BlockingPool pool;
    std::unique_ptr<HttpServer> server;
    std::uint16_t port = 0;
    std::vector<std::thread> threads;
};

BenchServer& bench_server() {
    static BenchServer server;
    return server;
}

// Sends one request and reads the whole answer until the server closes.
std::size_t fetch(std::uint16_t port, const std::string& target) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    boost::asio::write(socket, boost::asio::buffer(request));
    std::vector<char> chunk(1 << 20);
    std::size_t total = 0;
    boost::system::error_code ec;
    // The server's close ends the loop as an error code. total covers the status line and headers
    // as well as the body.
    while (!ec)
        total += socket.read_some(boost::asio::buffer(chunk), ec);
    return total;
}

void BM_StreamedBody(benchmark::State& state) {
    const std::uint16_t port = bench_server().port;
    const std::uint64_t size = 256ull << 20;
    for (auto _ : state)
        benchmark::DoNotOptimize(fetch(port, "/stream/" + std::to_string(size)));
    // Counts body bytes only, 256 << 20 = 268,435,456 per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_StreamedBody)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmallReplyNewConnection(benchmark::State& state) {
    const std::uint16_t port = bench_server().port;
    for (auto _ : state)
        benchmark::DoNotOptimize(fetch(port, "/small"));
}
BENCHMARK(BM_SmallReplyNewConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace quillet::http

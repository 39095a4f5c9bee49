// The ranged byte stream against a local HTTP server that answers as each test decides: byte
// ranges, refused statuses, dropped connections, stalls and lying lengths; and file mode.
#include "app/PlaybackKit/decoding/byte_stream.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/decoding/http_fake_fixture.hpp"
#include "app/PlaybackKit/decoding/network_thread.hpp"
#include "formats/audio_fixture.hpp"

namespace quillet::playback {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;
using testing::FakeRequest;
using testing::ranged_reply;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

[[maybe_unused]] const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new testing::QtApplication);

// The requests a fake server answered, for failure messages: each one's target and range.
std::string listed(const std::vector<FakeRequest>& requests) {
    std::string text;
    for (const auto& request : requests)
        text += request.target + " " + request.range.value_or("(no range)") + "\n";
    return text;
}

Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
    return bytes;
}

struct Drained {
    Bytes bytes;
    std::optional<StreamError> error;
};

Drained drain(ByteStream& stream, std::chrono::milliseconds pause = {}) {
    Drained out;
    while (true) {
        auto block = stream.next();
        if (!block) {
            out.error = block.error();
            return out;
        }
        if (!*block) return out;
        out.bytes.insert(out.bytes.end(), (*block)->begin(), (*block)->end());
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
}

// Quick retries, so that the reconnect tests do not wait whole seconds.
constexpr ByteStreamTiming kFast{.stall_after = 20000ms, .retry_step = 10ms, .wait_slice = 50ms};

class ByteStreamTest : public ::testing::Test {
  protected:
    NetworkThread network;
    const Bytes resource = pattern(3 * 1024 * 1024 + 17);
};

TEST_F(ByteStreamTest, WholeResourceWithoutRangeHeader) {
    FakeHttpServer server([&](const FakeRequest& r, int) { return ranged_reply(r, resource); });
    ByteStream stream(network, server.url(), 0, std::nullopt, ByteStream::kWholeFile);
    const auto result = drain(stream);
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_TRUE(result.bytes == resource);
    EXPECT_EQ(stream.total_length(), static_cast<std::int64_t>(resource.size()));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(server.requests()[0].range);
}

TEST_F(ByteStreamTest, HeaderRangeAcceptsPartialContentAndAWholeReplyFromByteZero) {
    for (const bool ignore_range : {false, true}) {
        FakeHttpServer server([&](const FakeRequest& r, int) {
            return ignore_range ? ranged_reply(FakeRequest{r.target, std::nullopt}, resource)
                                : ranged_reply(r, resource);
        });
        ByteStream stream(network, server.url(), 0, 41, ByteStream::kWindow);
        const auto result = drain(stream);
        ASSERT_FALSE(result.error) << result.error->text();
        EXPECT_TRUE(result.bytes == Bytes(resource.begin(), resource.begin() + 42));
        EXPECT_EQ(stream.total_length(), static_cast<std::int64_t>(resource.size()));
        EXPECT_EQ(server.requests().at(0).range, "bytes=0-41");
    }
}

TEST_F(ByteStreamTest, RefusedStatusesFailWithTheirCode) {
    struct Case {
        std::int64_t start;
        std::string head;
        std::string text;
    };
    const Case cases[] = {
        {1000, "HTTP/1.1 200 OK\r\nContent-Length: 10", "HTTP 200"},  // a resume needs 206
        {0, "HTTP/1.1 404 Not Found\r\nContent-Length: 10", "HTTP 404"},
        {0, "HTTP/1.1 410 Gone\r\nContent-Length: 10", "HTTP 410"},
    };
    for (const auto& c : cases) {
        FakeHttpServer server([&](const FakeRequest&, int) {
            return FakeReply{c.head, Bytes(10, 'x'), {}, false};
        });
        ByteStream stream(network, server.url(), c.start, std::nullopt, ByteStream::kWindow, kFast);
        const auto result = drain(stream);
        ASSERT_TRUE(result.error) << c.text;
        EXPECT_EQ(result.error->text(), c.text);
        EXPECT_TRUE(result.bytes.empty());
        EXPECT_EQ(server.requests().size(), 1u) << "a refused status is not retried";
    }
}

TEST_F(ByteStreamTest, TotalLengthFromTheReply) {
    struct Case {
        std::int64_t start;
        std::string content_range;  // empty: none
        std::optional<std::int64_t> total;
    };
    const Case cases[] = {
        {5, "bytes 5-9/1000", 1000},
        {5, "bytes 5-9/*", std::nullopt},
        {5, "", std::nullopt},  // Content-Length counts only from byte 0
        {0, "", 10},
    };
    for (const auto& c : cases) {
        FakeHttpServer server([&](const FakeRequest&, int) {
            std::string head = std::string("HTTP/1.1 ") + (c.start > 0 ? "206 Partial" : "200 OK") +
                               "\r\nContent-Length: 10";
            if (!c.content_range.empty()) head += "\r\nContent-Range: " + c.content_range;
            return FakeReply{head, Bytes(10, 'x'), {}, false};
        });
        ByteStream stream(network, server.url(), c.start, std::nullopt, ByteStream::kWindow, kFast);
        const auto result = drain(stream);
        ASSERT_FALSE(result.error) << result.error->text();
        EXPECT_EQ(stream.total_length(), c.total) << c.content_range;
    }
}

TEST_F(ByteStreamTest, ReconnectsFromTheFirstMissingByteAfterADroppedConnection) {
    FakeHttpServer server([&](const FakeRequest& r, int index) {
        FakeReply reply = ranged_reply(r, resource);
        if (index < 2) reply.cut_after = 700000 + 13 * static_cast<std::size_t>(index);
        return reply;
    });
    ByteStream stream(network, server.url(), 0, std::nullopt, ByteStream::kWholeFile, kFast);
    const auto result = drain(stream);
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_TRUE(result.bytes == resource);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].range);
    EXPECT_EQ(requests[1].range, "bytes=700000-");
    EXPECT_EQ(requests[2].range, "bytes=" + std::to_string(700000 + 700013) + "-");
}

TEST_F(ByteStreamTest, ABodyThatEndsCleanlyBeforeTheTotalIsResumed) {
    // Without a Content-Length the body ends where the connection does, which the network layer
    // reports as a clean end; the Content-Range total tells that bytes are still missing.
    FakeHttpServer server([&](const FakeRequest& r, int index) {
        FakeReply reply = ranged_reply(r, resource);
        if (index == 0) {
            reply.head =
                "HTTP/1.1 206 Partial Content\r\nConnection: close\r\nContent-Range: bytes "
                "100-" +
                std::to_string(resource.size() - 1) + "/" + std::to_string(resource.size());
            reply.cut_after = 5000;
        }
        return reply;
    });
    ByteStream stream(network, server.url(), 100, std::nullopt, ByteStream::kWindow, kFast);
    const auto result = drain(stream);
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_TRUE(result.bytes == Bytes(resource.begin() + 100, resource.end()));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].range, "bytes=5100-");
}

TEST_F(ByteStreamTest, FifthErrorInARowWithoutDataIsFinal) {
    FakeHttpServer server([&](const FakeRequest& r, int) {
        FakeReply reply = ranged_reply(r, resource);
        reply.cut_after = 0;
        return reply;
    });
    ByteStream stream(network, server.url(), 100, std::nullopt, ByteStream::kWindow, kFast);
    const auto result = drain(stream);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, StreamError::Kind::transport);
    // Five tries; the network layer itself may send a request again when the connection closes
    // as the headers arrive.
    EXPECT_GE(server.requests().size(), 5u);
    for (const auto& request : server.requests())
        EXPECT_EQ(request.range, "bytes=100-");
}

// A connection closed before any reply, or refused, is tried again like a broken transfer; it
// is never an HTTP status of 0.
TEST_F(ByteStreamTest, NoReplyAtAllIsRetried) {
    FakeHttpServer server([&](const FakeRequest& r, int index) {
        FakeReply reply = ranged_reply(r, resource);
        reply.no_answer = index < 2;
        return reply;
    });
    ByteStream stream(network, server.url(), 0, std::nullopt, ByteStream::kWindow, kFast);
    const auto result = drain(stream);
    EXPECT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(result.bytes, resource);
    EXPECT_GE(server.requests().size(), 3u);

    // A port nobody listens on: refused every time, and after the retries a transport error.
    std::string refused;
    {
        FakeHttpServer gone([&](const FakeRequest& r, int) { return ranged_reply(r, resource); });
        refused = gone.url();
    }
    ByteStream nowhere(network, refused, 0, std::nullopt, ByteStream::kWindow, kFast);
    const auto failed = drain(nowhere);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->kind, StreamError::Kind::transport);
    EXPECT_NE(failed.error->text(), "HTTP 0");
}

TEST_F(ByteStreamTest, BoundedRangeWhoseBytesAllArrivedIsFinishedDespiteAnError) {
    // The server promises more than the range and breaks off after the range's last byte.
    FakeHttpServer server([&](const FakeRequest& r, int) {
        FakeReply reply = ranged_reply(r, resource);
        reply.head =
            "HTTP/1.1 206 Partial Content\r\nContent-Length: 5000\r\nContent-Range: "
            "bytes 0-41/" +
            std::to_string(resource.size());
        reply.cut_after = 42;
        return reply;
    });
    ByteStream stream(network, server.url(), 0, 41, ByteStream::kWindow, kFast);
    const auto result = drain(stream);
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(result.bytes.size(), 42u);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ByteStreamTest, OpenRangeEndingAtTheTotalIsFinishedDespiteAnError) {
    FakeHttpServer server([&](const FakeRequest& r, int) {
        FakeReply reply = ranged_reply(r, resource);
        // Content-Length claims ten times more than is sent.
        const std::size_t length_end = reply.head.find("\r\n", reply.head.find("Content-Length"));
        reply.head.insert(length_end, "0");
        // The tail arrives before the close is seen: bytes still unread in the socket when the
        // network layer sees the close are dropped with the connection (and fetched again). A
        // whole second, as a busy machine may leave the client's network thread waiting that long.
        reply.close_after = std::chrono::seconds(1);
        return reply;
    });
    // A short tail.
    const auto start = static_cast<std::int64_t>(resource.size()) - 4096;
    ByteStream stream(network, server.url(), start, std::nullopt, ByteStream::kWindow, kFast);
    const auto result = drain(stream);
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_TRUE(result.bytes == Bytes(resource.begin() + start, resource.end()));
    EXPECT_EQ(server.requests().size(), 1u) << listed(server.requests());
}

TEST_F(ByteStreamTest, StalledTransferReconnects) {
    FakeHttpServer server([&](const FakeRequest& r, int index) {
        FakeReply reply = ranged_reply(r, resource);
        if (index == 0) reply.cut_after = 100000, reply.stall = true;
        return reply;
    });
    ByteStreamTiming timing = kFast;
    timing.stall_after = 300ms;
    ByteStream stream(network, server.url(), 0, std::nullopt, ByteStream::kWholeFile, timing);
    const auto result = drain(stream);
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_TRUE(result.bytes == resource);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].range, "bytes=100000-");
}

TEST_F(ByteStreamTest, SuspendedTransferIsNotAStall) {
    // A small buffer limit and a slow reader: the transfer waits for the reader, far longer than
    // the stall time, without reconnecting.
    FakeHttpServer server([&](const FakeRequest& r, int) { return ranged_reply(r, resource); });
    // The stall time is long enough that a loaded machine does not make the resumed transfer
    // look stalled, and the reader waits well past it.
    ByteStreamTiming timing = kFast;
    timing.stall_after = 1500ms;
    ByteStream stream(network, server.url(), 0, std::nullopt, 256 * 1024, timing);
    auto first = stream.next();
    ASSERT_TRUE(first && *first);
    std::this_thread::sleep_for(4500ms);
    auto rest = drain(stream, 1ms);
    ASSERT_FALSE(rest.error) << rest.error->text();
    Bytes all = **first;
    all.insert(all.end(), rest.bytes.begin(), rest.bytes.end());
    EXPECT_TRUE(all == resource);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ByteStreamTest, CancelWakesTheReaderAfterTheBlocksAlreadyReceived) {
    FakeHttpServer server([&](const FakeRequest& r, int) {
        FakeReply reply = ranged_reply(r, resource);
        reply.cut_after = 1000, reply.stall = true;
        return reply;
    });
    ByteStream stream(network, server.url(), 0, std::nullopt, ByteStream::kWindow);
    auto first = stream.next();
    ASSERT_TRUE(first && *first);
    std::size_t received = (*first)->size();
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        stream.cancel();
    });
    auto rest = drain(stream);
    canceller.join();
    ASSERT_TRUE(rest.error);
    EXPECT_EQ(rest.error->text(), "cancelled");
    EXPECT_EQ(received + rest.bytes.size(), 1000u);
}

TEST_F(ByteStreamTest, FileStreamStopsAtTheFileEnd) {
    formats::testing::TempDir dir;
    formats::testing::write_file(dir / "audio.bin", resource);
    const std::string path = (dir / "audio.bin").string();
    for (const std::string& url : {path, "file://" + path}) {
        ByteStream stream(network, url, 3000, resource.size() + 5000, ByteStream::kWindow);
        const auto result = drain(stream);
        ASSERT_FALSE(result.error) << result.error->text();
        EXPECT_TRUE(result.bytes == Bytes(resource.begin() + 3000, resource.end()));
        EXPECT_EQ(stream.total_length(), static_cast<std::int64_t>(resource.size()));
    }
    ByteStream missing(network, (dir / "missing.bin").string(), 0, std::nullopt,
                       ByteStream::kWindow);
    const auto result = drain(missing);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->text(), "HTTP 404");
}

}  // namespace
}  // namespace quillet::playback

/*
 * Runs serve on a 1000-byte file behind a 42-byte prefix and reads the replies to their end. The
 * fixture builds the expected stream next to the source, and results are compared with slices of
 * it. Later tests remove, shrink, grow or replace the file to show when it is opened and how the
 * body ends, and count descriptors to show that it is closed.
 */
#include "server/streaming/serve.hpp"

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "formats/audio_fixture.hpp"
#include "server/streaming/file_span_body.hpp"

namespace quillet::streaming {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string header(const http::Reply& reply, std::string_view name) {
    for (const auto& [key, value] : reply.headers)
        if (key == name) return value;
    return "<none>";
}

// Everything the client would receive, with the size of each chunk the body handed out.
struct Received {
    std::string bytes;
    std::vector<std::size_t> chunks;
    std::string error;
};

// The buffer must not be empty: read would give 0 at once, which counts as the end here.
Received drain(http::Reply& reply, std::size_t buffer = 1 << 20) {
    // A plain body goes into bytes but is not counted as a chunk; chunks lists stream reads only.
    Received out{reply.body, {}, {}};
    if (!reply.stream) return out;
    std::vector<char> chunk(buffer);
    for (;;) {
        auto n = reply.stream->read(chunk);
        // What came before the error is kept, so a test can check both.
        if (!n) {
            out.error = n.error();
            return out;
        }
        if (*n == 0) return out;
        out.chunks.push_back(*n);
        out.bytes.append(chunk.data(), *n);
    }
}

// The iterator's own descriptor is counted as well, but in each call alike, so differences between
// two counts hold.
std::size_t open_descriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

class ServeTest : public ::testing::Test {
  protected:
    ServeTest() {
        formats::testing::Bytes data(1000);
        // The step of 7 is odd, so the values repeat only after 256 bytes and a slice taken at a
        // slightly wrong offset does not match.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i * 7 + 3);
        formats::testing::write_file(dir / "audio", data);
        file.assign(data.begin(), data.end());
        source.path = dir / "audio";
        source.content_type = "audio/flac";
        for (int i = 0; i < 42; ++i)
            source.prefix.push_back(static_cast<std::uint8_t>('A' + i % 26));
        // The span skips the first 100 file bytes, so forgetting the start offset would show. The
        // total is 42 + 900 = 942.
        source.start = 100;
        source.end = 1000;
        stream.assign(source.prefix.begin(), source.prefix.end());
        stream += file.substr(100);
    }
    // An empty range sends no header at all, not an empty one.
    http::Reply get(const std::string& range) {
        Fields fields;
        if (!range.empty()) fields.emplace_back("Range", range);
        return serve(source, fields);
    }
    formats::testing::TempDir dir;
    std::string file;
    StreamSource source;
    std::string stream;  // the virtual stream: prefix, then file bytes 100..1000 (942 bytes)
};

TEST_F(ServeTest, AnswersRangesOfThePrefixAndFileAsOneStream) {
    struct Case {
        std::string range;
        unsigned status;
        std::string content_range;
        std::uint64_t first;
        std::uint64_t length;
    };
    // 0-41 ends on the last prefix byte, 42- starts on the first file byte, and 40-43 takes two
    // bytes from each. The last ten bytes of 942 start at 932.
    const std::vector<Case> cases = {
        {"", 200, "<none>", 0, 942},
        {"bytes=0-0", 206, "bytes 0-0/942", 0, 1},
        {"bytes=0-41", 206, "bytes 0-41/942", 0, 42},
        {"bytes=42-", 206, "bytes 42-941/942", 42, 900},
        {"bytes=40-43", 206, "bytes 40-43/942", 40, 4},
        {"bytes=500-599", 206, "bytes 500-599/942", 500, 100},
        {"bytes=0-99,200-299", 206, "bytes 0-99/942", 0, 100},
        {"bytes=-10", 206, "bytes 932-941/942", 932, 10},
        {"bytes=0-999999", 206, "bytes 0-941/942", 0, 942},
        {"items=0-9", 200, "<none>", 0, 942},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        auto reply = get(c.range);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(header(reply, "Content-Type"), "audio/flac");
        EXPECT_EQ(header(reply, "Accept-Ranges"), "bytes");
        // The length travels in content_length, checked below, and must not be among the headers
        // as well.
        EXPECT_EQ(header(reply, "Content-Length"), "<none>");
        EXPECT_EQ(header(reply, "Content-Range"), c.content_range);
        EXPECT_EQ(reply.content_length, c.length);
        const auto received = drain(reply);
        EXPECT_EQ(received.error, "");
        EXPECT_EQ(received.bytes, stream.substr(c.first, c.length));
    }
}

TEST_F(ServeTest, UnsatisfiableRangesGet416WithTheTotalAndNothingElse) {
    // Byte 942 is one past the last; the others are an empty suffix, a reversed range and text
    // without digits.
    for (const std::string range : {"bytes=942-", "bytes=-0", "bytes=50-10", "bytes=a-b"}) {
        auto reply = get(range);
        EXPECT_EQ(reply.status, 416u) << range;
        ASSERT_EQ(reply.headers.size(), 1u);
        EXPECT_EQ(reply.headers[0],
                  (std::pair<std::string, std::string>("Content-Range", "bytes */942")));
        EXPECT_EQ(reply.body, "");
        EXPECT_FALSE(reply.stream);
    }
}

TEST_F(ServeTest, TheFileIsOpenedOnlyWhenTheRangeReachesIt) {
    // With the file gone, an attempt to open it gives 404, so a 206 proves that it was left alone.
    std::filesystem::remove(source.path);
    auto header_only = get("bytes=0-41");
    EXPECT_EQ(header_only.status, 206u);
    EXPECT_FALSE(header_only.stream);
    EXPECT_EQ(header_only.body, stream.substr(0, 42));
    EXPECT_EQ(get("bytes=999-").status, 416u);

    // One byte more than the request above: byte 42 is the first that lies in the file.
    auto missing = get("bytes=0-42");
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(header(missing, "Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(missing.body, "cannot open file: No such file or directory");
}

TEST_F(ServeTest, AnEmptyStreamHasNoRangesAndOpensNothing) {
    // The path does not exist, so opening it would turn the 200 expected below into a 404.
    source = StreamSource{{}, dir / "absent", "audio/wav", 0, 0, {}};
    auto whole = get("");
    EXPECT_EQ(whole.status, 200u);
    EXPECT_EQ(whole.content_length, 0u);
    EXPECT_EQ(whole.body, "");
    EXPECT_FALSE(whole.stream);
    // With a total of 0 even the first byte is out of range.
    for (const std::string range : {"bytes=0-", "bytes=-5", "bytes=0-0"}) {
        auto reply = get(range);
        EXPECT_EQ(reply.status, 416u);
        EXPECT_EQ(header(reply, "Content-Range"), "bytes */0");
    }
    // A span that ends before it starts counts as empty.
    source = StreamSource{{'x', 'y'}, dir / "absent", "audio/flac", 50, 10, {}};
    // Only the two prefix bytes count, and the absent file is again not needed.
    auto prefix_only = get("");
    EXPECT_EQ(prefix_only.content_length, 2u);
    EXPECT_EQ(prefix_only.body, "xy");
}

TEST_F(ServeTest, FileBytesComeInChunksOfAtMost64KiBAfterThePrefix) {
    // 307205 bytes make four full chunks of 65536 and a fifth of 45061.
    formats::testing::Bytes big(300 * 1024 + 5, 0x5A);
    formats::testing::write_file(dir / "big", big);
    source.path = dir / "big";
    source.start = 0;
    source.end = big.size();
    auto reply = get("");
    const auto received = drain(reply);
    ASSERT_FALSE(received.chunks.empty());
    // The buffer of 1 MiB has room for more, yet the first read stops where the prefix ends.
    EXPECT_EQ(received.chunks.front(), 42u);
    for (std::size_t i = 1; i < received.chunks.size(); ++i)
        EXPECT_LE(received.chunks[i], kChunkBytes);
    EXPECT_EQ(received.bytes.size(), 42 + big.size());
    // One read for the prefix and five for the file.
    EXPECT_EQ(received.chunks.size(), 1u + 5u);

    // A small buffer still gets every byte, the prefix split across reads.
    auto small = get("");
    // With 10 bytes a time the prefix takes five reads, the last of 2 bytes.
    EXPECT_EQ(drain(small, 10).bytes, received.bytes);
}

TEST_F(ServeTest, AFileThatShrankEndsTheBodyWithAnErrorAfterWhatItHad) {
    auto reply = get("");
    // The reply has fixed its length and opened the file by now. Of the span from 100 to 1000 only
    // bytes 100 to 599 are left, which are the 500 expected after the prefix.
    std::filesystem::resize_file(source.path, 600);
    const auto received = drain(reply);
    EXPECT_EQ(received.bytes, stream.substr(0, 42 + 500));
    EXPECT_EQ(received.error, "the file ended before the span did");
}

// Handed over for sendfile, the file part is where the read body would have gone on: the bytes
// `read` still gives, then the span, are the whole body.
TEST_F(ServeTest, TheFilePartHandedOverFollowsTheBytesRead) {
    // Each of these ranges reaches into the file; one that ended inside the prefix would have no
    // stream to hand over.
    for (const std::string range : {"", "bytes=10-99", "bytes=500-", "bytes=-20"}) {
        auto whole = get(range);
        const std::string expected = drain(whole).bytes;
        // A second reply is needed, since the first has been read to its end.
        auto reply = get(range);
        ASSERT_TRUE(reply.stream) << range;
        const auto span = reply.stream->hand_over_file();
        ASSERT_TRUE(span) << range;
        // After the handover this gives just the prefix's share, which is empty for the ranges
        // that start in the file.
        const std::string before = drain(reply).bytes;
        std::string part(span->length, '\0');
        // The descriptor still belongs to reply.stream, so reply has to outlive this read.
        ASSERT_EQ(
            ::pread(span->descriptor, part.data(), part.size(), static_cast<off_t>(span->offset)),
            static_cast<ssize_t>(part.size()));
        EXPECT_EQ(before + part, expected) << range;
    }
}

TEST_F(ServeTest, AFileThatGrewIsCutAtTheSpansEnd) {
    // Bytes 900 to 941 are 42 bytes, all from the file, starting at file byte 958.
    auto reply = get("bytes=900-");
    // The new content differs from the old, so only the error and the size are checked.
    formats::testing::write_file(dir / "audio", formats::testing::Bytes(5000, 1));
    const auto received = drain(reply);
    EXPECT_EQ(received.error, "");
    EXPECT_EQ(received.bytes.size(), 42u);
}

TEST_F(ServeTest, DroppingTheBodyMidwayClosesTheFile) {
    const std::size_t before = open_descriptors();
    {
        // The inner scope destroys the reply, and its body with it, before the descriptors are
        // counted again.
        auto reply = get("");
        ASSERT_TRUE(reply.stream);
        EXPECT_EQ(open_descriptors(), before + 1);
        std::vector<char> chunk(100);
        // This read gives only the 42 prefix bytes, so the whole file part is still unsent when
        // the body goes.
        ASSERT_TRUE(reply.stream->read(chunk));
    }
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace quillet::streaming

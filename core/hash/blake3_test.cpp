/*
 * Checks the hasher against an outside reference: the fixture writes the input to a file, runs the
 * b3sum program on it and compares the printed digits with those from hex. One-shot hashes are
 * verified that way first, and the incremental and move tests then use them as the expected value.
 * The tests therefore need b3sum on the PATH, a writable temporary folder and a POSIX shell.
 */
#include "core/hash/blake3.hpp"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillet::hash {
namespace {

namespace fs = std::filesystem;

// The pattern of the official BLAKE3 test vectors: byte i is i mod 251.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    // 251 shares no factor with 64 or 1024, so neighbouring blocks and chunks differ: byte 1024 is
    // 20 where byte 0 is 0. Chunks swapped or hashed twice would thus change the digest.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 251);
    return bytes;
}

class Blake3 : public testing::Test {
  protected:
    void SetUp() override {
        const char* base = std::getenv("QUILLET_TEST_TMP");
        // Process id and test name together keep tests that run at the same time in separate
        // folders, so one's TearDown cannot remove another's input.
        dir_ = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
               ("blake3-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The 64 hex digits that the independent b3sum tool prints for `bytes`.
    std::string b3sum(std::span<const std::uint8_t> bytes) {
        const fs::path file = dir_ / "input";
        // The stream is a temporary, destroyed at the end of this statement; that flushes and
        // closes the file before b3sum opens it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        const std::string command = "b3sum --no-names '" + file.string() + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return "popen failed";
        // Room for the 64 digits, the newline and the terminating zero.
        char line[128] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        const int status = ::pclose(pipe);
        // A failure comes back as text that can't equal a digest, so the caller's comparison fails
        // and shows the cause.
        if (!read || status != 0) return "b3sum failed";
        std::string digest = line;
        while (!digest.empty() && (digest.back() == '\n' || digest.back() == '\r')) {
            digest.pop_back();
        }
        return digest;
    }

  private:
    fs::path dir_;
};

TEST_F(Blake3, EmptyInputGivesTheKnownDigest) {
    EXPECT_EQ(hex(hash(std::string_view())),
              "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
    EXPECT_EQ(hex(hash(std::string_view())), b3sum({}));
    EXPECT_EQ(hex(Hasher().finish()), b3sum({}));
}

TEST_F(Blake3, OneShotMatchesB3sum) {
    // Around the 64-byte block and 1024-byte chunk edges, and a multi-megabyte input that b3sum
    // hashes on several threads.
    for (std::size_t size :
         {1u, 3u, 63u, 64u, 65u, 1023u, 1024u, 1025u, 2048u, 2049u, 16385u, 5u * 1024 * 1024 + 7}) {
        const std::vector<std::uint8_t> bytes = pattern(size);
        EXPECT_EQ(hex(hash(bytes)), b3sum(bytes)) << size << " bytes";
    }
}

TEST_F(Blake3, TextAndBytesHashAlike) {
    const std::string text = "Quillet \xE2\x99\xAB";
    // Where char is signed, the byte E2 is held as -30; the conversion to uint8_t wraps it back to
    // 226.
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    EXPECT_EQ(hash(text), hash(bytes));
    EXPECT_EQ(hex(hash(text)), b3sum(bytes));
}

TEST_F(Blake3, IncrementalUpdatesSplitAnywhereEqualOneShot) {
    const std::vector<std::uint8_t> bytes = pattern(3 * 1024 * 1024 + 333);
    const std::span<const std::uint8_t> all(bytes);
    const Digest expected = hash(bytes);
    // Stops here on a mismatch, since the comparisons below rely on the one-shot hash being right.
    ASSERT_EQ(hex(expected), b3sum(bytes));

    Hasher hasher;
    std::size_t offset = 0;
    // The running offsets go 0, 1, 64, 65, 1088, 2113 and on to 1116237, so pieces end on block
    // edges as well as beside them, and the first update is empty.
    for (std::size_t piece : {0u, 1u, 63u, 1u, 1023u, 1025u, 3u, 65537u, 7u, 1048577u}) {
        hasher.update(all.subspan(offset, piece));
        offset += piece;
    }
    // Finishing in between does not disturb the state.
    EXPECT_EQ(hasher.finish(), hash(all.first(offset)));
    // The remaining 2029824 bytes go in after finish() was called, which shows that the hasher can
    // still be fed.
    hasher.update(all.subspan(offset));
    EXPECT_EQ(hasher.finish(), expected);

    Hasher bytewise;
    // 5000 bytes are four whole chunks and 904 bytes of a fifth, so single bytes cross several
    // chunk edges.
    for (std::size_t i = 0; i < 5000; ++i)
        bytewise.update(all.subspan(i, 1));
    EXPECT_EQ(bytewise.finish(), hash(all.first(5000)));
}

TEST_F(Blake3, MovedHasherKeepsItsState) {
    Hasher first;
    first.update(std::string_view("abc"));
    Hasher second(std::move(first));
    second.update(std::string_view("def"));
    Hasher third;
    third = std::move(second);
    third.update(std::string_view("ghi"));
    EXPECT_EQ(third.finish(), hash(std::string_view("abcdefghi")));
}

TEST_F(Blake3, HexGivesTheLeadingLowerCaseDigits) {
    const std::vector<std::uint8_t> bytes = pattern(1025);
    const std::string full = b3sum(bytes);
    const Digest digest = hash(bytes);
    EXPECT_EQ(hex(digest), full);
    EXPECT_EQ(hex(digest, 64), full);
    EXPECT_EQ(hex(digest, 32), full.substr(0, 32));
    // An odd count ends inside a byte: 15 whole bytes and the high digit of the sixteenth.
    EXPECT_EQ(hex(digest, 31), full.substr(0, 31));
    EXPECT_EQ(hex(digest, 0), "");
    EXPECT_EQ(hex(digest, 1000), full);
}

}  // namespace
}  // namespace quillet::hash

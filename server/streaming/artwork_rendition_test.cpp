/*
 * Checks read_rendition against a temporary store that holds three files for one hash, at 300, 600
 * and 1200. Length and fill byte of each file follow from its size, so the bytes returned tell
 * which rendition was picked.
 */
#include "server/streaming/artwork_rendition.hpp"

#include <gtest/gtest.h>

#include "formats/audio_fixture.hpp"

namespace quillet::streaming {
namespace {

class ArtworkRenditionTest : public ::testing::Test {
  protected:
    // Members are initialised in the order they are declared, so dir has to stay above store.
    ArtworkRenditionTest() : store(dir.path() / "artwork") {
        std::filesystem::create_directories(store.folder());
        for (const int size : {300, 600, 1200}) {
            // Size 600 gives 6 bytes of value 88 (600 mod 256), 300 gives 3 bytes of 44 and 1200
            // gives 12 bytes of 176.
            formats::testing::write_file(
                store.folder() / (hash + "_" + std::to_string(size) + ".jpg"),
                formats::testing::Bytes(size / 100, static_cast<std::uint8_t>(size)));
        }
    }
    // Has to build the same bytes as the constructor writes.
    std::string rendition_of(std::uint32_t size) {
        return std::string(size / 100, static_cast<char>(static_cast<std::uint8_t>(size)));
    }
    formats::testing::TempDir dir;
    artwork::ArtworkStore store;
    std::string hash = "0123456789abcdef0123456789ABCDEF";
};

TEST_F(ArtworkRenditionTest, PicksTheRenditionThatServesTheAskedSize) {
    struct Case {
        std::uint32_t asked;
        std::uint32_t served;
    };
    for (const auto& [asked, served] : std::vector<Case>{{0, 300},
                                                         {1, 300},
                                                         {300, 300},
                                                         {301, 600},
                                                         {kDefaultArtworkSize, 600},
                                                         {601, 1200},
                                                         {5000, 1200},
                                                         {4294967295u, 1200}}) {
        EXPECT_EQ(read_rendition(store, hash, asked), rendition_of(served)) << asked;
    }
}

TEST_F(ArtworkRenditionTest, MalformedHashesAndMissingFilesHaveNoRendition) {
    const std::string never_stored(32, 'e');
    // One digit short, one too many, a letter that is no hex digit, a well-formed hash without
    // files, and a path of exactly 32 characters (11 + 21), which a length check alone would let
    // through.
    for (const auto& bad : {hash.substr(1), hash + "0", hash.substr(1) + "g", never_stored,
                            std::string("../artwork/") + hash.substr(11)}) {
        EXPECT_EQ(read_rendition(store, bad, 600), std::nullopt) << bad;
    }
    // The upper-case digits are looked up as written: a lower-case request finds nothing.
    std::string lower = hash;
    for (auto& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(read_rendition(store, lower, 600), std::nullopt);
}

}  // namespace
}  // namespace quillet::streaming

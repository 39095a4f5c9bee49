/*
 * Checks what becomes of a cover request: the edit it yields or the exact sentence that refuses
 * it. Pictures are made by tools or crafted in memory, encoded as base64 and sent through
 * prepare_cover, as a request would bring them. The tests share one artwork store for the whole
 * process, so renditions made by one stay there for the next, and the last test looks them up by
 * the picture's hash.
 */
#include <gtest/gtest.h>

#include "core/text/base64.hpp"
#include "formats/audio_fixture.hpp"
#include "server/artwork/crafted_pictures.hpp"
#include "server/tagwriter/cover.hpp"

namespace quillet::tagwriter {
namespace {

using formats::testing::Bytes;

// The artwork cache the checked covers are stored in.
const artwork::ArtworkStore& store() {
    // Built before the store and so destroyed after it: the folder outlives the store that uses
    // it.
    static const formats::testing::TempDir dir;
    static const artwork::ArtworkStore store(dir.path());
    return store;
}

std::expected<tagwriter::CoverEdit, std::string> prepare(const Bytes& picture,
                                                         std::string_view around = "") {
    // The same text goes on both sides, so that trimming is tried at the start and at the end.
    const std::string text =
        std::string(around) + text::base64_encode(picture) + std::string(around);
    return prepare_cover(CoverRequest::from(text, false), store());
}

TEST(PrepareCover, ReadsSizeAndDepthOfRealPictures) {
    formats::testing::TempDir dir;
    struct Case {
        const char* file;
        const char* pix_fmt;
        const char* mime;
        std::uint32_t depth;
    };
    // Depth is channels times bits: ya8 has two of 8 and gray16be one of 16, both 16. The JPEG
    // counts as three full channels, 24, although its colour is stored at a lower resolution.
    const Case cases[] = {
        {"grey.png", "gray", "image/png", 8},        {"greya.png", "ya8", "image/png", 16},
        {"rgb.png", "rgb24", "image/png", 24},       {"rgba.png", "rgba", "image/png", 32},
        {"grey16.png", "gray16be", "image/png", 16}, {"rgb48.png", "rgb48be", "image/png", 48},
        {"rgba64.png", "rgba64be", "image/png", 64}, {"photo.jpg", "yuvj420p", "image/jpeg", 24},
    };
    for (const auto& c : cases) {
        const auto path = dir / c.file;
        // The sides differ, so a swap of width and height would show.
        formats::testing::run(
            "ffmpeg -v error -f lavfi -i testsrc=size=40x30:rate=1 -frames:v 1 -pix_fmt " +
            std::string(c.pix_fmt) + " " + formats::testing::quote(path.string()));
        const Bytes picture = formats::testing::read_file(path);
        auto cover = prepare(picture, " \n");
        ASSERT_TRUE(cover) << c.file << ": " << cover.error();
        const auto& set = std::get<tagwriter::CoverEdit::Set>(cover->value);
        EXPECT_EQ(set.mime, c.mime) << c.file;
        EXPECT_EQ(set.width, 40u) << c.file;
        EXPECT_EQ(set.height, 30u) << c.file;
        EXPECT_EQ(set.depth, c.depth) << c.file;
        EXPECT_EQ(set.data, picture) << c.file << ": the bytes are kept, not re-encoded";
    }
}

TEST(PrepareCover, RefusalTexts) {
    formats::testing::TempDir dir;
    formats::testing::run("ffmpeg -v error -f lavfi -i testsrc=size=8x8:rate=1 -frames:v 1 " +
                          formats::testing::quote((dir / "a.gif").string()));
    const Bytes gif = formats::testing::read_file(dir / "a.gif");
    EXPECT_EQ(prepare(gif).error(), "the cover must be a JPEG or PNG image");

    // A line break after the fourth character is out of reach of the trimming. The bytes are still
    // a GIF, so this sentence also shows that the base64 check comes before the format check.
    std::string broken = text::base64_encode(gif);
    broken.insert(4, "\n");
    EXPECT_EQ(prepare_cover(CoverRequest::from(broken, false), store()).error(),
              "the cover image is not valid base64");
    // One byte without its closing padding: the decoder insists on "==" here.
    EXPECT_EQ(prepare_cover(CoverRequest::from("QQ", false), store()).error(),
              "the cover image is not valid base64");

    Bytes png_magic{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // A PNG signature followed by zeros, at exactly the limit: it passes the size and format
    // checks and fails only when the picture is read. One more byte brings the size refusal
    // instead, with the megabytes rounded down.
    Bytes largest = png_magic;
    largest.resize(kMaxCoverBytes);
    EXPECT_TRUE(prepare(largest).error().starts_with("the cover image cannot be read: "));
    largest.push_back(0);
    EXPECT_EQ(prepare(largest).error(),
              "the cover image is too large (15 MB); FLAC allows about 16 MB");

    EXPECT_TRUE(std::holds_alternative<tagwriter::CoverEdit::Keep>(
        prepare_cover(CoverRequest::from(std::nullopt, false), store())->value));
    EXPECT_TRUE(std::holds_alternative<tagwriter::CoverEdit::Remove>(
        prepare_cover(CoverRequest::from(std::nullopt, true), store())->value));
}

// A cover to set is judged as the artwork store judges a scan's picture, from its header before
// any of it is decoded, and made into renditions there once: the rescan after the write finds
// them.
TEST(PrepareCover, PicturesAreJudgedAndStoredAsTheScanStoresThem) {
    using artwork::testing::crafted_png;
    using artwork::testing::uniform_jpeg;
    // The first picture is small in pixels, so its number of scans is what refuses it. The second
    // claims 3.6 billion pixels, which its header alone gives away.
    const struct {
        std::string name;
        Bytes picture;
        std::string error;
    } refused[] = {
        {"scans", uniform_jpeg({.width = 64, .height = 64, .progressive = true, .scans = 500}),
         "it comes in 500 scans, more than the 100 a picture may have"},
        {"claims", crafted_png({.width = 60000, .height = 60000}),
         "decoding it needs 13972 MiB, more than the 512 MiB a picture may take"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(prepare(c.picture).error(), "the cover image cannot be read: " + c.error)
            << c.name;
    }
    formats::testing::TempDir dir;
    formats::testing::make_image(dir / "new.jpg", 700, 500);
    const Bytes picture = formats::testing::read_file(dir / "new.jpg");
    ASSERT_TRUE(prepare(picture));
    const std::string hash = artwork::ArtworkStore::hash(picture);
    // The store answers for 1200 as well, though the picture is only 700 wide.
    for (const std::uint32_t size : {300u, 600u, 1200u}) {
        EXPECT_TRUE(store().path_for(hash, size)) << size;
    }
}

}  // namespace
}  // namespace quillet::tagwriter

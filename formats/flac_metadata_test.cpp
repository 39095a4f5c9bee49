/*
 * Checks how Vorbis comments and pictures are read out of FLAC metadata blocks, first on byte
 * streams built by hand, then on a file tagged by metaflac. The body builders take count and
 * length fields apart from the content, so that a field can disagree with the bytes behind it.
 * stream() wraps such bodies into a stream, takes its layout and returns the bytes before the
 * first frame, which the readers under test receive together with that layout. The file test runs
 * external tools, metaflac and Python with mutagen among them, and takes their output as the
 * expected result.
 */
#include "formats/flac_metadata.hpp"

#include <gtest/gtest.h>

#include "core/text/base64.hpp"
#include "formats/audio_fixture.hpp"
#include "formats/flac_stream_fixture.hpp"

namespace quillet::formats {
namespace {

using namespace testing;
using formats::testing::quote;

// Vorbis comment lengths are little-endian, unlike the other FLAC metadata numbers: 6 is written
// as 06 00 00 00.
void le32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Picture block fields are big-endian: 600 is written as 00 00 02 58.
void be32(Bytes& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The count goes in as given and is not taken from the list, so a test can announce more comments
// than follow.
Bytes comment_body(const std::vector<std::string>& comments, std::uint32_t count) {
    Bytes body;
    le32(body, 6);
    append(body, std::string("vendor"));
    le32(body, count);
    for (const auto& c : comments) {
        le32(body, static_cast<std::uint32_t>(c.size()));
        append(body, c);
    }
    return body;
}

// Only the data length is free to be wrong. The MIME type and description lengths, 10 and 4, match
// their texts, so a parser gets as far as the picture data before it meets the fault.
Bytes picture_body(std::uint32_t type, const std::string& data, std::uint32_t data_length) {
    Bytes body;
    be32(body, type);
    be32(body, 10);
    append(body, std::string("image/jpeg"));
    be32(body, 4);
    append(body, std::string("desc"));
    // Width, height, colour depth and number of palette colours, which is 0 for an image without a
    // palette.
    for (std::uint32_t v : {600u, 500u, 24u, 0u})
        be32(body, v);
    be32(body, data_length);
    append(body, data);
    return body;
}

// "fLaC", STREAMINFO, the given blocks (the last one flagged), two frames.
std::pair<Bytes, FlacLayout> stream(const std::vector<std::pair<std::uint8_t, Bytes>>& blocks) {
    Bytes b{'f', 'L', 'a', 'C'};
    // STREAMINFO carries the last-block flag itself when no other block follows; otherwise the
    // flag goes to the final entry of the list.
    append(b, block(0, blocks.empty(), stream_info_body({})));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        append(b, block(blocks[i].first, i + 1 == blocks.size(), blocks[i].second));
    }
    // The size before the frames are added is the offset at which the layout must place the audio.
    const std::size_t audio = b.size();
    append(b, frame({.number = 0}));
    append(b, frame({.number = 1}));
    auto layout = read_layout(b);
    EXPECT_TRUE(layout.has_value());
    EXPECT_EQ(layout->audio_offset, audio);
    // Cutting the frames off leaves the layout's block offsets valid, and the last metadata block
    // now ends exactly where the bytes end.
    b.resize(audio);
    return {b, *layout};
}

TEST(FlacComments, EntriesKeepFileOrderAndUpperCaseKeys) {
    // The entries "nokey" and "" have no '=' and are left out, though the count of 5 includes
    // them. The two titles stay separate entries, each in its own place.
    const auto [head, layout] =
        stream({{4, comment_body({"title=A", "Artist=B", "nokey", "", "TITLE=C"}, 5)}});
    const TagList expected = {{"TITLE", "A"}, {"ARTIST", "B"}, {"TITLE", "C"}};
    EXPECT_EQ(read_vorbis_comments(head, layout), expected);
}

TEST(FlacComments, CountBeyondTheBytesYieldsWhatIsThere) {
    // The comment block is the last thing in the bytes and announces 10 comments.
    const auto [head, layout] = stream({{4, comment_body({"A=1", "B=2", "C=3"}, 10)}});
    // After the third entry the bytes are used up with seven announced entries still to come. The
    // reader has to stop there and return the three it has instead of failing.
    EXPECT_EQ(read_vorbis_comments(head, layout).size(), 3u);
}

TEST(FlacComments, KeysKeepNonAsciiLettersAndReplaceInvalidBytes) {
    // The full-width letters must not be turned into a plain ARTIST. The byte FF cannot occur in
    // UTF-8 and becomes U+FFFD, written EF BF BD, while the letters around it are still
    // upper-cased. The value is left as it was.
    const auto [head, layout] = stream(
        {{4, comment_body({"ＡＲＴＩＳＴ=x", std::string("ke\xFFy=v"), "mood=\xC3\xA9t\xC3\xA9"},
                          3)}});
    const TagList expected = {
        {"ＡＲＴＩＳＴ", "x"}, {"KE\xEF\xBF\xBDY", "v"}, {"MOOD", "\xC3\xA9t\xC3\xA9"}};
    EXPECT_EQ(read_vorbis_comments(head, layout), expected);
}

TEST(FlacComments, OnlyTheFirstCommentBlockIsRead) {
    // Type 4 is a comment block and type 1 is padding. The second comment block is ignored, not
    // merged with the first.
    const auto [head, layout] = stream({{4, comment_body({"TITLE=first"}, 1)},
                                        {1, Bytes(10, 0)},
                                        {4, comment_body({"TITLE=second"}, 1)}});
    const TagList expected = {{"TITLE", "first"}};
    EXPECT_EQ(read_vorbis_comments(head, layout), expected);
}

// Compares addresses, not content, so a copy with equal bytes does not pass.
bool lies_in(View part, View whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

TEST(FlacPictures, FrontCoversComeFirstInFoundOrder) {
    // A picture in a comment is the body of a picture block in base64. Type 3 is the front cover
    // and type 4 the back cover.
    const Bytes front_in_comment = picture_body(3, "FRONT2", 6);
    const std::string encoded = "METADATA_BLOCK_PICTURE=" + text::base64_encode(front_in_comment);
    // This is valid base64, but the body inside claims 4 data bytes and has 3, so it fails at
    // parsing, whereas "***" already fails at decoding.
    const std::string damaged =
        "METADATA_BLOCK_PICTURE=" + text::base64_encode(picture_body(3, "abc", 4));
    // The back cover lies first in the file and one front cover is in the comments, so the
    // expected order FRONT1, FRONT2, BACK needs both rules: type 3 goes ahead, and equal rank
    // keeps the order of finding.
    const auto [head, layout] =
        stream({{6, picture_body(4, "BACK", 4)},
                {6, picture_body(3, "FRONT1", 6)},
                {4, comment_body({encoded, "TITLE=x", "METADATA_BLOCK_PICTURE=***", damaged}, 4)}});
    const auto pictures = read_pictures(head, layout);
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(std::string(pictures[0].data.begin(), pictures[0].data.end()), "FRONT1");
    EXPECT_EQ(std::string(pictures[1].data.begin(), pictures[1].data.end()), "FRONT2");
    EXPECT_EQ(std::string(pictures[2].data.begin(), pictures[2].data.end()), "BACK");
    EXPECT_EQ(pictures[0].mime, "image/jpeg");
    EXPECT_EQ(pictures[0].width, 600u);
    EXPECT_EQ(pictures[0].height, 500u);
    // The picture comment is not a tag.
    const TagList tags = {{"TITLE", "x"}};
    EXPECT_EQ(read_vorbis_comments(head, layout), tags);

    // The same pictures viewed where they lie: the blocks' in the head, the comment's in its
    // decoding, which alone is kept.
    std::vector<Bytes> decoded;
    const auto views = view_pictures(head, layout, decoded);
    ASSERT_EQ(views.size(), pictures.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
        EXPECT_EQ(Bytes(views[i].data.begin(), views[i].data.end()), pictures[i].data) << i;
        EXPECT_EQ(views[i].picture_type, pictures[i].picture_type) << i;
        EXPECT_EQ(views[i].mime, pictures[i].mime) << i;
        EXPECT_EQ(views[i].width, pictures[i].width) << i;
        EXPECT_EQ(views[i].height, pictures[i].height) << i;
    }
    EXPECT_TRUE(lies_in(views[0].data, head));
    EXPECT_TRUE(lies_in(views[2].data, head));
    // The damaged comment can be decoded too, but its bytes are not kept because no picture came
    // out of them.
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_TRUE(lies_in(views[1].data, decoded[0]));
}

TEST(FlacPictures, DamagedPictureBodiesAreLeftOut) {
    // A picture without data counts as damaged even though its length field of 0 is correct.
    EXPECT_FALSE(parse_picture(picture_body(3, "", 0)).has_value());
    EXPECT_FALSE(parse_picture(picture_body(3, "abc", 4)).has_value());
    // The fields before the data take 46 bytes. In 32 bits 46 + 0xFFFFFFFF would wrap to 45 and
    // look as if it fitted, so the length has to be compared without such a sum.
    EXPECT_FALSE(parse_picture(picture_body(3, "abc", 0xFFFFFFFF)).has_value());
    const Bytes good = picture_body(3, "abcd", 4);
    // The whole body has 50 bytes, so the cuts at 0 to 49 fall at each position within and between
    // the fields.
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(
            parse_picture(Bytes(good.begin(), good.begin() + static_cast<long>(n))).has_value())
            << n;
    }
    ASSERT_TRUE(parse_picture(good).has_value());
    // A damaged block costs only its own picture; the good one behind it is still found.
    const auto [head, layout] = stream({{6, picture_body(3, "abc", 4)}, {6, good}});
    EXPECT_EQ(read_pictures(head, layout).size(), 1u);
}

// Tags and pictures written by metaflac, read back and compared with metaflac and mutagen.
TEST(FlacMetadataFiles, CommentsAndPicturesMatchMetaflacAndMutagen) {
    formats::testing::TempDir dir;
    const auto path = dir / "tagged.flac";
    formats::testing::make_flac(path, {44100, 16, 2, 1.0});
    formats::testing::make_image(dir / "front.jpg", 300, 300);
    formats::testing::make_image(dir / "back.png", 200, 100);
    // The back cover is imported first so that file order differs from the order of read_pictures.
    // ARTIST occurs twice and EMPTY has no value, and both must survive. The empty fields in
    // "3||||" leave metaflac to find type and size from the image itself.
    formats::testing::run(
        "metaflac --set-tag=title=Song --set-tag=ARTIST=A --set-tag=ARTIST=B "
        "--set-tag=Album=Ünïcode --set-tag=EMPTY= "
        "--import-picture-from=" +
        quote("4|image/png|back||" + (dir / "back.png").string()) + " --import-picture-from=" +
        quote("3||||" + (dir / "front.jpg").string()) + " " + quote(path.string()));
    const auto layout = read_layout_from_file(path);
    ASSERT_TRUE(layout.has_value());

    // metaflac prints NAME=value lines in file order with the names as written.
    std::string exported =
        formats::testing::run("metaflac --export-tags-to=- " + quote(path.string()));
    TagList expected;
    std::istringstream lines(exported);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=', so a value may contain more of them. For "EMPTY=" the position
        // after it equals the length of the line, where substr gives an empty string and does not
        // throw.
        const auto eq = line.find('=');
        std::string key = line.substr(0, eq);
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which bytes above 0x7F have where char is signed.
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        expected.emplace_back(key, line.substr(eq + 1));
    }
    EXPECT_EQ(read_vorbis_comments(layout->head, *layout), expected);

    // Prints one line per picture with the same fields and spacing as the text built below, so the
    // two can be compared as strings.
    const std::string described = formats::testing::python(
        "from mutagen.flac import FLAC\n"
        "for p in FLAC(" +
        quote(path.string()) +
        ").pictures:\n"
        "    print(p.type, p.mime, p.width, p.height, len(p.data))\n");
    const auto pictures = read_pictures(layout->head, *layout);
    ASSERT_EQ(pictures.size(), 2u);
    // mutagen lists them in file order (back first); we put the front cover first.
    std::ostringstream ours;
    for (const auto* p : {&pictures[1], &pictures[0]}) {
        ours << p->picture_type << ' ' << p->mime << ' ' << p->width << ' ' << p->height << ' '
             << p->data.size() << '\n';
    }
    EXPECT_EQ(ours.str(), described);
    // The image bytes must come back exactly as they were in the imported file.
    EXPECT_EQ(pictures[0].data, formats::testing::read_file(dir / "front.jpg"));
}

}  // namespace
}  // namespace quillet::formats

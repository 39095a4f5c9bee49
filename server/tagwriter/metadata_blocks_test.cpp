/*
 * Tests the byte-level parts of the tag writer: splitting and joining metadata blocks, the
 * front-cover picture layout, the comment block with its key matching, and the error texts. Inputs
 * are built in memory by small helpers, so no FLAC file is needed. Expected bytes are mostly
 * spelled out by hand, which catches an encoder and a parser that are wrong in the same way.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "server/tagwriter/comments.hpp"
#include "server/tagwriter/metadata_blocks.hpp"
#include "server/tagwriter/write_error.hpp"

namespace quillet::tagwriter {
namespace {

Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// "fLaC" and raw blocks given as (header byte, body length, body fill).
Bytes head_of(std::initializer_list<std::pair<std::uint8_t, std::size_t>> blocks) {
    Bytes out = bytes("fLaC");
    // The header byte is written as given, last-block flag included, so a test can put the flag on
    // the wrong block or leave it out.
    for (auto [header, length] : blocks) {
        out.push_back(header);
        out.push_back(static_cast<std::uint8_t>(length >> 16));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), length, 0xAB);
    }
    return out;
}

TEST(ParseBlocks, SplitsAndRefusesBadLayouts) {
    // Takes 4 + 38 + 12 + 4 = 58 bytes. The header 0x81 is the last-block flag 0x80 with kind 1,
    // an empty padding block.
    const Bytes good = head_of({{0x00, 34}, {0x04, 8}, {0x81, 0}});
    auto blocks = parse_blocks(good, good.size());
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->size(), 3u);
    EXPECT_EQ((*blocks)[0].kind, kStreamInfo);
    EXPECT_EQ((*blocks)[1].body.size(), 8u);
    EXPECT_EQ((*blocks)[2], (Block{kPadding, {}}));

    struct Case {
        const char* name;
        Bytes head;
        std::uint64_t expected_end;
        const char* error;
    };
    // The flagged block ends just where it should here, so the refusal comes from the kind of the
    // first block alone.
    const Bytes padding_first = head_of({{0x01, 4}, {0x80, 34}});
    const Bytes no_last = head_of({{0x00, 34}, {0x01, 4}});
    Bytes overrun = head_of({{0x00, 34}, {0x81, 10}});
    // With one byte cut off, the last block claims to end one byte past the head. The case passes
    // that claimed end as expected_end, so the bounds test refuses it, not the comparison of ends.
    overrun.resize(overrun.size() - 1);
    const Case cases[] = {
        {"ends one byte early", good, good.size() + 1, "unexpected metadata layout"},
        {"ends one byte late", good, good.size() - 1, "unexpected metadata layout"},
        {"padding first", padding_first, padding_first.size(), "unexpected metadata layout"},
        {"no last block", no_last, no_last.size(), "truncated metadata"},
        {"last length overruns", overrun, overrun.size() + 1, "truncated metadata"},
        {"marker only", bytes("fLaC"), 4, "truncated metadata"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_blocks(c.head, c.expected_end);
        ASSERT_FALSE(parsed) << c.name;
        EXPECT_EQ(parsed.error(), c.error) << c.name;
    }
}

TEST(EncodeBlocks, SetsTheLastFlagOnlyOnTheFinalBlockAndLimitsBodies) {
    auto streaminfo_only = encode_blocks({Block{kStreamInfo, Bytes(34, 7)}});
    ASSERT_TRUE(streaminfo_only);
    // The sole block is also the last one: 0x80 is the flag with kind 0, and 0x22 is the body
    // length 34.
    Bytes expected{'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22};
    expected.resize(expected.size() + 34, 7);
    EXPECT_EQ(*streaminfo_only, expected);

    // Flags as read do not matter: the head is parsed without them and they are set again.
    const Bytes read = head_of({{0x00, 34}, {0x01, 0}, {0x84, 8}});
    auto blocks = parse_blocks(read, read.size());
    ASSERT_TRUE(blocks);
    // Moves the block that was flagged when read into the middle, and the empty padding to the
    // end.
    std::swap((*blocks)[1], (*blocks)[2]);
    auto encoded = encode_blocks(*blocks);
    ASSERT_TRUE(encoded);
    EXPECT_EQ((*encoded)[4], 0x00);
    EXPECT_EQ((*encoded)[4 + 38], 0x04);
    EXPECT_EQ((*encoded)[4 + 38 + 12], 0x81);  // the empty padding: header alone
    EXPECT_EQ(encoded->size(), read.size());

    // No blocks means no header to flag, and the result is the bare marker.
    EXPECT_EQ(encode_blocks({}).value(), bytes("fLaC"));
    // A body of exactly 16777215 bytes still fits in 24 bits; the next case adds one byte and must
    // fail.
    EXPECT_TRUE(
        encode_blocks({Block{kStreamInfo, Bytes(34)}, Block{kPadding, Bytes(kMaxBlockBody)}}));
    auto too_large =
        encode_blocks({Block{kStreamInfo, Bytes(34)}, Block{kPadding, Bytes(kMaxBlockBody + 1)}});
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().message(), "the tags are too large for a FLAC metadata block");
}

TEST(PictureBody, LaysOutAFrontCover) {
    const Bytes data{1, 2, 3};
    const Bytes body = picture_body("image/png", 600, 400, 24, data);
    // Numbers are big-endian: 600 is 0x0258, seen as 2, 0x58, and 400 is 0x0190, seen as 1, 0x90.
    // The whole is 32 bytes of fields, 9 of MIME type and 3 of data.
    const Bytes expected{0,   0,   0,  3, 0, 0, 0, 9, 'i', 'm',  'a', 'g', 'e', '/',  'p',
                         'n', 'g', 0,  0, 0, 0, 0, 0, 2,   0x58, 0,   0,   1,   0x90, 0,
                         0,   0,   24, 0, 0, 0, 0, 0, 0,   0,    3,   1,   2,   3};
    EXPECT_EQ(body, expected);
    EXPECT_TRUE(is_front_cover({kPicture, body}));
    // The near misses each fail one condition: another picture type, a body too short to hold a
    // type, and the right body in a block of another kind.
    EXPECT_FALSE(is_front_cover({kPicture, {0, 0, 0, 4}}));
    EXPECT_FALSE(is_front_cover({kPicture, {0, 0, 3}}));
    EXPECT_FALSE(is_front_cover({kPadding, body}));
}

Bytes comment_body(std::string_view vendor, std::initializer_list<std::string_view> entries,
                   std::optional<std::uint32_t> count = {}) {
    Comments comments{bytes(vendor), {}};
    for (auto entry : entries)
        comments.entries.push_back(bytes(entry));
    Bytes body = comments.encode();
    // Overwrites the entry count, which follows the four-byte vendor length and the vendor text,
    // while the entries stay as they are. It is little-endian, unlike the block headers: 3 becomes
    // 3, 0, 0, 0.
    if (count) {
        const std::size_t at = 4 + vendor.size();
        for (int i = 0; i < 4; ++i)
            body[at + i] = static_cast<std::uint8_t>(*count >> (8 * i));
    }
    return body;
}

TEST(Comments, ParsesEncodesAndRefusesShortBodies) {
    // Two zero 32-bit fields: a vendor length of 0 and an entry count of 0. This is the smallest
    // body that parses.
    const Bytes empty(8, 0);
    auto parsed = Comments::parse(empty);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->vendor.empty());
    EXPECT_TRUE(parsed->entries.empty());
    EXPECT_EQ(parsed->encode(), empty);

    // An entry without an equals sign must survive the round trip byte for byte.
    const Bytes body = comment_body("reference libFLAC", {"TITLE=t", "noequals"});
    auto round = Comments::parse(body);
    ASSERT_TRUE(round);
    EXPECT_EQ(round->encode(), body);

    // Refused in turn: no vendor length at all, a vendor of 5 bytes with one present, and a count
    // of 3 over two entries.
    for (const Bytes& bad :
         {Bytes{}, Bytes{5, 0, 0, 0, 'a'}, comment_body("v", {"A=1", "B=2"}, 3)}) {
        auto refused = Comments::parse(bad);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "the existing tag block is malformed");
    }
    // A forged count is refused without reserving room for it.
    EXPECT_FALSE(Comments::parse(comment_body("v", {}, 0xFFFFFFFF)));
    // Bytes after the last entry are ignored.
    Bytes trailing = comment_body("v", {"A=1"});
    trailing.push_back(1);
    EXPECT_TRUE(Comments::parse(trailing));
}

TEST(Comments, NormalisesKeys) {
    // The key is the text before the equals sign, or the whole entry when there is none, with
    // ASCII letters in upper case. Other UTF-8 letters keep their bytes, and an invalid byte turns
    // into U+FFFD, encoded as EF BF BD.
    EXPECT_EQ(Comments::key_of(bytes("title=Song")), "TITLE");
    EXPECT_EQ(Comments::key_of(bytes("no equals sign")), "NO EQUALS SIGN");
    EXPECT_EQ(Comments::key_of(bytes("t\xc3\xaftle=x")), "T\xc3\xafTLE");
    EXPECT_EQ(Comments::key_of(bytes("a\xff=x")), "A\xef\xbf\xbd");
}

TEST(Comments, ApplyDeletesFirstThenAppendsInOrder) {
    auto comments = Comments::parse(
        comment_body("v", {"TITLE=t", "artist=old", "Genre=g", "album artist=x", "ALBUMARTIST=y"}));
    ASSERT_TRUE(comments);
    // Old entries are matched without regard to case, under the field name and under the names in
    // the third member. An empty value adds no entry, and a change without values just deletes, as
    // for GENRE.
    const FieldChange changes[] = {
        {"ARTIST", {"A", "", "B"}, {}},
        {"ALBUMARTIST", {"Z"}, {"ALBUM ARTIST"}},
        {"GENRE", {}, {}},
    };
    comments->apply(changes);
    std::vector<std::string> entries;
    for (const auto& e : comments->entries)
        entries.emplace_back(e.begin(), e.end());
    EXPECT_EQ(entries,
              (std::vector<std::string>{"TITLE=t", "ARTIST=A", "ARTIST=B", "ALBUMARTIST=Z"}));
}

TEST(WriteError, TextsAndErrnoConversion) {
    EXPECT_EQ(WriteError{WriteError::NeedsRepair{"it starts with an ID3 tag"}}.message(),
              "this file needs repair before its tags can be edited (it starts with an ID3 tag)");
    EXPECT_EQ(WriteError{WriteError::Changed{}}.message(),
              "the file changed while it was being written; try again");
    EXPECT_EQ(WriteError{WriteError::NotVerified{}}.message(),
              "the written copy did not verify; the original file was not changed");
    EXPECT_EQ(WriteError{WriteError::Backup{"disk I/O error"}}.message(),
              "cannot save undo backup: disk I/O error");
    // These three codes share one text, as each can mean that the folder cannot be written to.
    for (int code : {EPERM, EACCES, EROFS}) {
        EXPECT_EQ(from_errno(code).message(),
                  "the music folder is read-only; mount it writable to edit tags");
    }
    // Other codes keep the system's own text.
    EXPECT_EQ(from_errno(ENOENT).message(), "No such file or directory");
    EXPECT_TRUE(from_errno(ENOSPC).is<WriteError::Io>());
}

}  // namespace
}  // namespace quillet::tagwriter

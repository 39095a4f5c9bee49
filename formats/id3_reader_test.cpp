/*
 * Checks the ID3 reader mostly on tags built in memory. A frame body is wrapped by frame(), the
 * frames by tag(), and tags_of() runs id3v2 on the result and hands back the texts in reading
 * order. Comparing whole lists also proves that ignored frames add nothing and that order is kept.
 * Some tests then overwrite or insert bytes at fixed positions, which relies on the 10-byte tag
 * header and 10-byte frame headers built here. The last test reads files written by mutagen
 * instead, so it needs Python with that package.
 */
#include "formats/id3_reader.hpp"

#include <gtest/gtest.h>

#include "formats/audio_fixture.hpp"

namespace quillet::formats {
namespace {

using formats::testing::quote;

// The size counts the body without the 10-byte header. Version 4 spreads it over four bytes of 7
// bits, other versions use plain big-endian, so the two agree only below 128: a body of 200 bytes
// ends in 01 48 in version 4 and in 00 C8 in version 3. The two zero bytes after the size are the
// frame flags.
Bytes frame(std::string_view id, const Bytes& body, int version) {
    Bytes out(id.begin(), id.end());
    const auto n = static_cast<std::uint32_t>(body.size());
    if (version == 4) {
        for (int shift : {21, 14, 7, 0})
            out.push_back(static_cast<std::uint8_t>((n >> shift) & 0x7F));
    } else {
        for (int shift : {24, 16, 8, 0})
            out.push_back(static_cast<std::uint8_t>(n >> shift));
    }
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Copies the text as raw bytes without converting it, so the caller must supply bytes that suit
// the encoding number. A text with a 0 byte inside needs an explicit length, since a plain literal
// would stop there.
Bytes text_body(std::uint8_t encoding, std::string_view text) {
    Bytes out(text.size() + 1);
    out[0] = encoding;
    std::copy(text.begin(), text.end(), out.begin() + 1);
    return out;
}

// Padding is zero bytes after the last frame and is counted in the tag size, as are the frames,
// but the 10 header bytes are not. This size has 7 bits per byte in both versions, unlike the
// frame size. Setting a flag changes only the flag byte: the caller has to add an extended header
// or adjust sizes itself.
Bytes tag(int version, const std::vector<Bytes>& frames, std::uint8_t flags = 0,
          std::size_t padding = 0) {
    Bytes body;
    for (const auto& f : frames)
        body.insert(body.end(), f.begin(), f.end());
    body.resize(body.size() + padding, 0);
    const auto n = static_cast<std::uint32_t>(body.size());
    Bytes out{'I', 'D', '3', static_cast<std::uint8_t>(version), 0, flags};
    for (int shift : {21, 14, 7, 0})
        out.push_back(static_cast<std::uint8_t>((n >> shift) & 0x7F));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Drops the pictures, so tests about pictures call id3v2 directly.
TagList tags_of(const Bytes& bytes) {
    TagList tags;
    PictureList pictures;
    id3v2(bytes, tags, pictures);
    return tags;
}

TEST(Id3Reader, TextFramesInTheirEncodings) {
    // TPE1 in UTF-16 with a little-endian byte-order mark: "Bé".
    const Bytes utf16{1, 0xFF, 0xFE, 'B', 0, 0xE9, 0};
    const TagList expected = {{"TITLE", "Song"}, {"ARTIST", "B\xC3\xA9"}, {"TRACKNUMBER", "3/12"}};
    EXPECT_EQ(tags_of(tag(3, {frame("TIT2", text_body(0, "Song"), 3), frame("TPE1", utf16, 3),
                              frame("TRCK", text_body(0, "3/12"), 3)})),
              expected);
}

TEST(Id3Reader, TextDecodingRules) {
    // Each row pairs a whole body, encoding byte included, with the expected UTF-8. Zeros separate
    // values and empty values vanish, so A 0 0 B 0 0 gives two values and no stray separators. The
    // pair D83D DE00 is one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is F0 9F 98
    // 80 in UTF-8.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{}, ""},
        {{3, 'A', 0, 'B'}, "A; B"},
        {{3, 'A', 0, 0, 'B', 0, 0}, "A; B"},
        {{0, 0xE9}, "\xC3\xA9"},  // ISO-8859-1
        {{9, 0xE9}, "\xC3\xA9"},  // unknown encoding read as ISO-8859-1
        {{2, 0x00, 'X', 0xD8, 0x3D, 0xDE, 0x00}, "X\xF0\x9F\x98\x80"},  // big-endian with a pair
        {{2, 0xD8, 0x3D}, "\xEF\xBF\xBD"},                              // unpaired surrogate
        {{1, 0xFE, 0xFF, 0, 'Z'}, "Z"},  // big-endian byte-order mark dropped
        {{1, 'x'}, ""},                  // fewer than 2 text bytes
        {{3, 0xFF, 'a'},
         "\xEF\xBF\xBD"
         "a"},
        // Each value of a UTF-16 frame with its own byte-order mark (as ID3v2.3 taggers write).
        {{1, 0xFF, 0xFE, 'd', 0, 0, 0, 0xFF, 0xFE, 'v', 0}, "d; v"},
        {{1, 0xFF, 0xFE, 'd', 0, 0, 0, 0xFE, 0xFF, 0, 'v'}, "d; v"},
        {{2, 0, 'd', 0, 0, 0xFE, 0xFF, 0, 'v'}, "d; \xEF\xBB\xBFv"},  // no marks in encoding 2
    };
    for (const auto& [body, text] : cases)
        EXPECT_EQ(id3_text(body), text);
}

TEST(Id3Reader, GenresTxxxAndUfid) {
    // A UFID body is an owner, a 0 byte and the identifier. Only the MusicBrainz owner yields a
    // tag here; the frame owned by "other" below must leave no trace.
    const Bytes ufid = [] {
        Bytes b;
        const std::string owner = "http://musicbrainz.org";
        b.insert(b.end(), owner.begin(), owner.end());
        b.push_back(0);
        const std::string id = "track-uuid";
        b.insert(b.end(), id.begin(), id.end());
        return b;
    }();
    // Eleven frames give eight tags: the genre "()", the TXXX with an empty value and the foreign
    // UFID are dropped. A number in parentheses is kept only when nothing follows it, so "(13)"
    // becomes 13 but "(17)Rock" becomes Rock. The space in "(17) Rock" survives, while the spaces
    // around Jazz are trimmed.
    const TagList expected = {{"GENRE", "13"},
                              {"GENRE", "Jazz"},
                              {"GENRE", "Rock"},
                              {"GENRE", " Rock"},
                              {"MUSICBRAINZ_ALBUMID", "release"},
                              {"CATALOGNUMBER", "CAT 1"},
                              {"REPLAYGAIN_ALBUM_GAIN", "-3 dB"},
                              {"MUSICBRAINZ_TRACKID", "track-uuid"}};
    EXPECT_EQ(
        tags_of(tag(
            4, {frame("TCON", text_body(3, "(13)"), 4), frame("TCON", text_body(3, "  Jazz "), 4),
                frame("TCON", text_body(3, "()"), 4), frame("TCON", text_body(3, "(17)Rock"), 4),
                frame("TCON", text_body(3, "(17) Rock"), 4),
                frame("TXXX", text_body(3, std::string("MusicBrainz Album Id\0release", 28)), 4),
                frame("TXXX", text_body(3, std::string("CATALOGNUMBER\0CAT 1", 19)), 4),
                frame("TXXX", text_body(3, std::string("replaygain album gain\0-3 dB", 27)), 4),
                frame("TXXX", text_body(3, std::string("EMPTY\0", 6)), 4), frame("UFID", ufid, 4),
                frame("UFID", Bytes{'o', 't', 'h', 'e', 'r', 0, 'x'}, 4)})),
        expected);
}

TEST(Id3Reader, VersionsUnsynchronisationAndPadding) {
    // Major version 2 yields nothing, even though the frame inside is laid out as in version 3.
    EXPECT_TRUE(tags_of(tag(2, {frame("TIT2", text_body(0, "x"), 3)})).empty());
    // FF 00 E0 in the frame reads as FF E0.
    const Bytes unsync = tag(3, {frame("TIT2", Bytes{0, 'a', 0xFF, 0x00, 0xE0}, 3)}, 0x80);
    // Byte 17 is the low byte of the first frame's size: 10 bytes of tag header, 4 of frame ID,
    // then the last of 4 size bytes. frame() counted 5 bytes with the extra 00, but the reader
    // applies this size after removing it. The tag size still counts the stored bytes and stays as
    // it is.
    Bytes corrected = unsync;
    corrected[17] = 4;  // the frame holds 4 bytes once the 00 is removed
    const auto tags = tags_of(corrected);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].second, "a\xC3\xBF\xC3\xA0");
    // Padding ends the frames; what follows is not read.
    Bytes padded = tag(4, {frame("TIT2", text_body(3, "one"), 4)}, 0, 20);
    const Bytes after = frame("TPE1", text_body(3, "hidden"), 4);
    padded.insert(padded.end(), after.begin(), after.end());
    // The tag size has to grow to cover the appended frame, otherwise the tag would end before it
    // and the padding would prove nothing. Writing only the low byte works while the size is below
    // 128; here it is 14 + 20 + 17 = 51.
    padded[9] = static_cast<std::uint8_t>(padded.size() - 10);
    EXPECT_EQ(tags_of(padded), (TagList{{"TITLE", "one"}}));
}

TEST(Id3Reader, ExtendedHeaderIsSkipped) {
    Bytes v4 = tag(4, {frame("TIT2", text_body(3, "t"), 4)}, 0x40);
    // In version 4 the extended header's size includes its own four bytes, so 6 means these 6
    // bytes in total.
    const Bytes extended{0, 0, 0, 6, 1, 0};
    v4.insert(v4.begin() + 10, extended.begin(), extended.end());
    v4[9] = static_cast<std::uint8_t>(v4.size() - 10);
    EXPECT_EQ(tags_of(v4), (TagList{{"TITLE", "t"}}));
    Bytes v3 = tag(3, {frame("TIT2", text_body(3, "t"), 3)}, 0x40);
    // In version 3 the size leaves out its own four bytes, so the same 6 now stands for 10 bytes.
    // Treating both versions alike would start the frames 4 bytes off in one of them.
    const Bytes extended3{0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
    v3.insert(v3.begin() + 10, extended3.begin(), extended3.end());
    v3[9] = static_cast<std::uint8_t>(v3.size() - 10);
    EXPECT_EQ(tags_of(v3), (TagList{{"TITLE", "t"}}));
}

TEST(Id3Reader, PicturesFrontCoverFirst) {
    // Builds an APIC body: encoding, MIME type ended by 0, picture type, description, image data.
    // The caller includes the description's terminator, which is one 0 byte for encodings 0 and 3
    // but two for UTF-16.
    const auto apic = [](std::uint8_t encoding, std::uint8_t type, const Bytes& description,
                         std::string data) {
        Bytes b{encoding};
        const std::string mime = "image/png";
        b.insert(b.end(), mime.begin(), mime.end());
        b.push_back(0);
        b.push_back(type);
        b.insert(b.end(), description.begin(), description.end());
        b.insert(b.end(), data.begin(), data.end());
        return b;
    };
    TagList tags;
    PictureList pictures;
    // In the UTF-16 description, the high byte of 'f' is also 0, so a search for two zeros must
    // step by whole 16-bit units. Matching one byte early would leave a 0 in front of "FRONT".
    id3v2(tag(3, {frame("APIC", apic(0, 4, {'b', 0}, "BACK"), 3),
                  frame("APIC", apic(1, 3, {0xFF, 0xFE, 'f', 0, 0, 0}, "FRONT"), 3),
                  frame("APIC", apic(3, 3, {0}, "LAST FRONT"), 3)}),
          tags, pictures);
    ASSERT_EQ(pictures.size(), 3u);
    // Type 3 is the front cover. Each one goes ahead of what was read before, so the last front
    // cover in the tag comes first and the back cover ends up last.
    EXPECT_EQ(std::string(pictures[0].begin(), pictures[0].end()), "LAST FRONT");
    EXPECT_EQ(std::string(pictures[1].begin(), pictures[1].end()), "FRONT");
    EXPECT_EQ(std::string(pictures[2].begin(), pictures[2].end()), "BACK");
}

TEST(Id3Reader, DamagedTagsNeverReadOutside) {
    const Bytes good =
        tag(4, {frame("TIT2", text_body(3, "Title"), 4), frame("TPE1", text_body(3, "Artist"), 4)});
    // Cuts the tag at every length from nothing to complete. Once the 10 header bytes are present
    // they still announce all 33 bytes of frames, so the reader must go by the bytes it really
    // has.
    for (std::size_t n = 0; n <= good.size(); ++n) {
        TagList tags;
        PictureList pictures;
        id3v2(Bytes(good.begin(), good.begin() + static_cast<long>(n)), tags, pictures);
        EXPECT_LE(tags.size(), 2u);
    }
    Bytes lying = good;
    // 0x7F claims 127 bytes where only 23 follow the frame header. Neither this frame nor the
    // intact one after it may produce a tag.
    lying[17] = 0x7F;  // the first frame claims far more than the tag holds
    EXPECT_TRUE(tags_of(lying).empty());
}

TEST(Id3Reader, VorbisKeys) {
    // Spaces become underscores, except that in MusicBrainz names those after the first word are
    // dropped. Both track ID spellings share one key. Only ASCII letters are raised to upper case,
    // so é stays as it is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"MusicBrainz Album Id", "MUSICBRAINZ_ALBUMID"},
        {"musicbrainz artist id", "MUSICBRAINZ_ARTISTID"},
        {"MusicBrainz Album Artist Id", "MUSICBRAINZ_ALBUMARTISTID"},
        {"MusicBrainz Release Track Id", "MUSICBRAINZ_TRACKID"},
        {"MusicBrainz Track Id", "MUSICBRAINZ_TRACKID"},
        {"Publisher", "LABEL"},
        {"LABEL", "LABEL"},
        {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_GAIN"},
        {"replaygain album gain", "REPLAYGAIN_ALBUM_GAIN"},
        {"Mood", "MOOD"},
        {"émotion x", "éMOTION_X"},
    };
    for (const auto& [description, key] : cases)
        EXPECT_EQ(vorbis_key_for(description), key);
    EXPECT_EQ(syncsafe(0x7F, 0x7F, 0x7F, 0x7F), 0x0FFFFFFFu);
    // 7 * 128 + 0x5E = 896 + 94 = 990.
    EXPECT_EQ(syncsafe(0, 0, 0x07, 0x5E), 990u);
}

// Tags written by mutagen in both versions, read back.
TEST(Id3Reader, MutagenTagsReadBack) {
    formats::testing::TempDir dir;
    for (const int version : {3, 4}) {
        const auto path = dir / ("tag" + std::to_string(version) + ".id3");
        formats::testing::python(
            "from mutagen.id3 import ID3, TIT2, TPE1, TALB, TPE2, TRCK, TPOS, TDRC, TCON, TPUB, "
            "TCOM, TXXX\n"
            "t = ID3()\n"
            "t.add(TIT2(encoding=1, text='Tïtle'))\n"
            "t.add(TPE1(encoding=3, text=['One', 'Two']))\n"
            "t.add(TALB(encoding=0, text='Album'))\n"
            "t.add(TPE2(encoding=3, text='Band'))\n"
            "t.add(TRCK(encoding=3, text='4/10'))\n"
            "t.add(TPOS(encoding=3, text='1/2'))\n"
            "t.add(TDRC(encoding=3, text='2001-02-03'))\n"
            "t.add(TCON(encoding=3, text='Jazz'))\n"
            "t.add(TPUB(encoding=3, text='Label'))\n"
            "t.add(TCOM(encoding=3, text='Composer'))\n"
            "t.add(TXXX(encoding=3, desc='MusicBrainz Artist Id', text='mbid'))\n"
            "t.save(" +
            quote(path.string()) + ", v2_version=" + std::to_string(version) + ")\n");
        auto tags = tags_of(formats::testing::read_file(path));
        // Sorting both lists makes the comparison independent of the order in which mutagen stores
        // the frames.
        std::sort(tags.begin(), tags.end());
        // mutagen joins several values with "/" in version 3 and with a 0 byte in version 4.
        TagList expected = {{"ALBUM", "Album"},
                            {"ALBUMARTIST", "Band"},
                            {"ARTIST", version == 4 ? "One; Two" : "One/Two"},
                            {"COMPOSER", "Composer"},
                            {"DATE", "2001-02-03"},
                            {"DISCNUMBER", "1/2"},
                            {"GENRE", "Jazz"},
                            {"LABEL", "Label"},
                            {"MUSICBRAINZ_ARTISTID", "mbid"},
                            {"TITLE", "Tïtle"},
                            {"TRACKNUMBER", "4/10"}};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tags, expected) << version;
    }
}

}  // namespace
}  // namespace quillet::formats

/*
 * Tests the MP4 reader on files built byte by byte and on real ones encoded with ffmpeg. Small
 * builders nest into each other: integers go into atom bodies, bodies into atoms, atoms into a
 * whole track, and the test joins these into a file. The fixture writes that file to a temporary
 * directory and reads it back through `read_other`, while the fast-start tests call
 * `mp4_fast_start` on a path and the atom tests pass buffers straight to the parsing functions.
 * The real files are checked against ffprobe, mutagen and a small Python atom walk, so the
 * expected values do not come from the reader itself.
 */
#include "formats/mp4_reader.hpp"

#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "formats/audio_fixture.hpp"

namespace quillet::formats {
namespace {

using formats::testing::quote;
using formats::testing::run;

// Appends the low `n` bytes of `v`, highest first; bytes above that are dropped. `be(out, 32, 4)`
// appends 00 00 00 20.
void be(Bytes& out, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The size field counts its own 8-byte header, so a 24-byte body gives the size 32. `kind` has to
// be exactly 4 characters; nothing here checks it, and another length would shift the body.
Bytes atom(std::string_view kind, const Bytes& body) {
    Bytes out;
    be(out, body.size() + 8, 4);
    out.insert(out.end(), kind.begin(), kind.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The body is 4 bytes of version and flags, a 4-byte count, then 4 bytes per offset. Within the
// finished atom the count takes bytes 12 to 15 and the first entry starts at byte 16, positions
// that `offsets_in` and the test with a false count rely on.
Bytes stco(const std::vector<std::uint32_t>& offsets) {
    Bytes body(4, 0);
    be(body, offsets.size(), 4);
    for (auto o : offsets)
        be(body, o, 4);
    return atom("stco", body);
}

// A byte scan instead of an atom walk, so it works alike on a bare `moov` and on a fast-start head
// that begins with `ftyp`. `p` stands on the size field: the kind is at `p + 4`, the count at `p +
// 12` and the entries from `p + 16`. The count is taken as it is, so pass only well-formed atoms.
std::vector<std::uint64_t> offsets_in(const Bytes& moov) {
    // Finds the first stco atom anywhere and lists its entries.
    for (std::size_t p = 0; p + 16 <= moov.size(); ++p) {
        if (std::string_view(reinterpret_cast<const char*>(&moov[p + 4]), 4) != "stco") continue;
        std::vector<std::uint64_t> out;
        const std::uint32_t count = u32be(moov, p + 12);
        for (std::uint32_t i = 0; i < count; ++i)
            out.push_back(u32be(moov, p + 16 + 4 * i));
        return out;
    }
    return {};
}

// An ALAC sample description and configuration (the fields the reader takes).
Bytes alac_trak(std::string_view format, std::uint8_t bits, std::uint8_t channels,
                std::uint32_t rate, const Bytes& mdhd_body, const Bytes& stco_atom) {
    // 4 bytes of version and flags come before the 24-byte ALACSpecificConfig, so each index is
    // the field's own offset plus 4: bit depth 5 + 4 = 9, channels 9 + 4 = 13, sample rate 20 + 4
    // = 24.
    Bytes config(28, 0);
    config[9] = bits;
    config[13] = channels;
    for (int i = 0; i < 4; ++i)
        config[24 + i] = static_cast<std::uint8_t>(rate >> (24 - 8 * i));
    Bytes entry(28, 0);  // the rest of a sound sample entry after its 8-byte header
    const Bytes inner = atom("alac", config);
    entry.insert(entry.end(), inner.begin(), inner.end());
    // The entry takes its kind from `format`, while the atom inside it stays `alac`. With "mp4a"
    // the track therefore still carries a full configuration, and only the entry's kind tells the
    // reader that it is not ALAC.
    Bytes sample_entry;
    be(sample_entry, entry.size() + 8, 4);
    sample_entry.insert(sample_entry.end(), format.begin(), format.end());
    sample_entry.insert(sample_entry.end(), entry.begin(), entry.end());
    // Version and flags, then an entry count of 1, come before the sample entry.
    Bytes stsd(4, 0);
    be(stsd, 1, 4);
    stsd.insert(stsd.end(), sample_entry.begin(), sample_entry.end());
    return atom(
        "trak",
        atom("mdia", join({atom("mdhd", mdhd_body),
                           atom("minf", atom("stbl", join({atom("stsd", stsd), stco_atom})))})));
}

// Version 0 has 32-bit times: 4 bytes of version and flags plus two 4-byte dates make the 12
// zeros, which puts the time scale at 12 and the duration at 16. The last 4 bytes stand for the
// language and quality fields.
Bytes mdhd_v0(std::uint32_t scale, std::uint32_t duration) {
    Bytes b(12, 0);
    be(b, scale, 4);
    be(b, duration, 4);
    b.resize(b.size() + 4, 0);
    return b;
}

// An iTunes value starts with a 4-byte type and a 4-byte locale. The type is 1, UTF-8 text, even
// for the number pairs and pictures built with it below.
Bytes data_atom(const Bytes& value) {
    Bytes body(8, 0);
    body[3] = 1;
    body.insert(body.end(), value.begin(), value.end());
    return atom("data", body);
}

Bytes text_item(std::string_view kind, std::string_view text) {
    return atom(kind, data_atom(Bytes(text.begin(), text.end())));
}

// GoogleTest builds a new fixture object for each test, so files in `dir` are not shared between
// tests. Within one test `read` overwrites the same `t.m4a` each time.
class Mp4Reader : public ::testing::Test {
  protected:
    std::expected<OtherLayout, std::string> read(const Bytes& bytes) {
        formats::testing::write_file(dir / "t.m4a", bytes);
        return read_other(dir / "t.m4a", ContainerKind::Mp4);
    }
    formats::testing::TempDir dir;
};

TEST_F(Mp4Reader, SyntheticAlacTrackPropertiesAndTags) {
    // Each item covers one rule: the title loses its outer spaces, the blank artist yields no tag,
    // track 5 of 0 becomes "5" without a total, and disc 0 of 2 yields nothing. Free-form names
    // come out as upper-case keys, and the empty third cover is dropped. The artist's kind is
    // split into two literals because the `A` of `ART` would otherwise be read as another digit of
    // the `\xA9` escape.
    Bytes ilst = join(
        {text_item("\xA9nam", "  Song  "),
         text_item("\xA9"
                   "ART",
                   "   "),
         atom("trkn", data_atom({0, 0, 0, 5, 0, 0, 0, 0})),
         atom("disk", data_atom({0, 0, 0, 0, 0, 2})),
         atom("----", join({atom("mean", Bytes(4, 0)),
                            atom("name", join({Bytes(4, 0), Bytes{'M', 'o', 'o', 'd'}})),
                            data_atom({'c', 'a', 'l', 'm'})})),
         atom("----", join({atom("name", join({Bytes(4, 0), Bytes{'M', 'u', 's', 'i', 'c', 'B', 'r',
                                                                  'a', 'i', 'n', 'z', ' ', 'A', 'l',
                                                                  'b', 'u', 'm', ' ', 'I', 'd'}})),
                            data_atom({'m', 'b'})})),
         atom("covr", join({data_atom({1, 2, 3}), data_atom({4, 5}), data_atom({})}))});
    // The 4 zero bytes are the version and flags of `meta`, which the reader has to step over
    // before child atoms begin. `hdlr` sits ahead of `ilst`, so the lookup must also pass a
    // sibling.
    const Bytes meta =
        atom("meta", join({Bytes(4, 0), atom("hdlr", Bytes(20, 0)), atom("ilst", ilst)}));
    // A cover-art track first, then the ALAC track.
    const Bytes moov =
        atom("moov", join({atom("trak", atom("mdia", Bytes(8, 0))),
                           alac_trak("alac", 24, 2, 44100, mdhd_v0(44100, 441000), stco({40})),
                           atom("udta", meta)}));
    const Bytes bytes = join({atom("ftyp", Bytes(24, 0)), atom("mdat", Bytes(1000, 7)), moov});
    const auto layout = read(bytes);
    ASSERT_TRUE(layout.has_value()) << layout.error();
    EXPECT_EQ(layout->format, "alac");
    EXPECT_EQ(layout->bits, 24);
    EXPECT_EQ(layout->channels, 2);
    EXPECT_EQ(layout->sample_rate, 44100u);
    EXPECT_EQ(layout->total_samples, 441000u);
    // The audio range is the body of `mdat` without its header: `ftyp` takes 32 bytes, the header
    // 8, so it runs from 40 to 32 + 1008 = 1040.
    EXPECT_EQ(layout->audio_start, 32u + 8u);
    EXPECT_EQ(layout->audio_end, 32u + 1008u);
    const TagList expected = {
        {"TITLE", "Song"}, {"TRACKNUMBER", "5"}, {"MOOD", "calm"}, {"MUSICBRAINZ_ALBUMID", "mb"}};
    EXPECT_EQ(layout->tags, expected);
    EXPECT_EQ(layout->pictures, (PictureList{{1, 2, 3}, {4, 5}}));
}

TEST_F(Mp4Reader, DurationAndRefusals) {
    // An empty `error` marks a case that must be read successfully, and only then is `total`
    // compared.
    struct Case {
        std::string name;
        Bytes bytes;
        std::string error;
        std::uint64_t total = 0;
    };
    const auto file = [](const Bytes& trak) {
        return join({atom("ftyp", Bytes(24, 0)), atom("moov", trak), atom("mdat", Bytes(100, 0))});
    };
    // Version 1 widens the dates to 64 bits: 4 + 8 + 8 = 20 bytes before the time scale, then an
    // 8-byte duration. 96000 units at 48000 per second are 2 seconds, which at the track's 96000
    // Hz gives the expected 192000 samples.
    Bytes mdhd_v1(4, 0);
    mdhd_v1[0] = 1;
    mdhd_v1.resize(20, 0);
    be(mdhd_v1, 48000, 4);
    be(mdhd_v1, 96000, 8);
    // A time scale of 0 or an `mdhd` too short to hold one leaves the length unknown: the file is
    // still accepted, with 0 samples. In the "no mdat" case the `moov` holds no ALAC track either,
    // yet the missing `mdat` is the error to report.
    const std::vector<Case> cases = {
        {"time scale 0", file(alac_trak("alac", 16, 2, 44100, mdhd_v0(0, 441000), stco({}))), "",
         0},
        {"version 1", file(alac_trak("alac", 16, 2, 96000, mdhd_v1, stco({}))), "", 192000},
        {"mdhd too short", file(alac_trak("alac", 16, 2, 96000, Bytes(10, 0), stco({}))), "", 0},
        {"aac", file(alac_trak("mp4a", 16, 2, 44100, mdhd_v0(44100, 1), stco({}))),
         "not an Apple Lossless (ALAC) file; AAC and other lossy formats are not supported"},
        {"8 bits", file(alac_trak("alac", 8, 2, 44100, mdhd_v0(44100, 1), stco({}))),
         "unsupported ALAC format"},
        {"zero rate", file(alac_trak("alac", 16, 2, 0, mdhd_v0(44100, 1), stco({}))),
         "unsupported ALAC format"},
        {"no moov", join({atom("ftyp", Bytes(24, 0)), atom("mdat", Bytes(10, 0))}), "no moov atom"},
        {"no mdat", join({atom("ftyp", Bytes(24, 0)), atom("moov", Bytes(10, 0))}), "no mdat atom"},
        {"cut inside mdat",
         [&] {
             Bytes b = join({atom("ftyp", Bytes(24, 0)), atom("moov", Bytes(10, 0)),
                             atom("mdat", Bytes(100, 0))});
             // The `mdat` header still claims 108 bytes while 98 remain, so the atom is damaged,
             // the atom list ends before it, and the reader reports it as absent.
             b.resize(b.size() - 10);
             return b;
         }(),
         "no mdat atom"},
        {"empty", Bytes{}, "no moov atom"},
        {"64-bit size past the header",
         [] {
             // A size field of 1 means that a 64-bit size follows the kind. The file ends right
             // there, and this is a read error, unlike the cut `mdat` above, which merely ends the
             // list.
             Bytes b{0, 0, 0, 1, 'm', 'd', 'a', 't'};
             return b;
         }(),
         "file is truncated"},
    };
    for (const auto& c : cases) {
        const auto layout = read(c.bytes);
        if (!c.error.empty()) {
            // ASSERT stops the test here because `error()` on a result that holds a value, or `->`
            // on one that does not, is undefined behaviour.
            ASSERT_FALSE(layout.has_value()) << c.name;
            EXPECT_EQ(layout.error(), c.error) << c.name;
        } else {
            ASSERT_TRUE(layout.has_value()) << c.name << ": " << layout.error();
            EXPECT_EQ(layout->total_samples, c.total) << c.name;
        }
    }
}

TEST_F(Mp4Reader, FastStartMovesTheMoovInFront) {
    // Offset 40 is the first body byte of an `mdat` that starts at 32. Once `moov` goes in front,
    // `mdat` starts at 32 + moov.size(), so each offset must grow by exactly moov.size().
    const Bytes trak = alac_trak("alac", 16, 2, 44100, mdhd_v0(44100, 1), stco({40, 4136}));
    const Bytes moov = atom("moov", trak);
    // ftyp (32), mdat (at 32), moov behind it.
    Bytes bytes = join({atom("ftyp", Bytes(24, 0)), atom("mdat", Bytes(8192, 0)), moov});
    formats::testing::write_file(dir / "late.m4a", bytes);
    auto fast = mp4_fast_start(dir / "late.m4a");
    ASSERT_TRUE(fast.has_value() && fast->has_value());
    EXPECT_EQ((*fast)->head.size(), 32 + moov.size());
    // `mdat_start` and `mdat_end` are positions in the source file and include the atom's header:
    // 8 + 8192 = 8200 bytes.
    EXPECT_EQ((*fast)->mdat_start, 32u);
    EXPECT_EQ((*fast)->mdat_end, 32u + 8200u);
    EXPECT_EQ(offsets_in((*fast)->head),
              (std::vector<std::uint64_t>{40 + moov.size(), 4136 + moov.size()}));

    // Already in front with nothing between: delta 0.
    bytes = join({atom("ftyp", Bytes(24, 0)), moov, atom("mdat", Bytes(100, 0))});
    formats::testing::write_file(dir / "early.m4a", bytes);
    fast = mp4_fast_start(dir / "early.m4a");
    ASSERT_TRUE(fast.has_value() && fast->has_value());
    EXPECT_EQ((*fast)->head,
              Bytes(bytes.begin(), bytes.begin() + static_cast<long>(32 + moov.size())));

    // A free atom of 1000 bytes between moov and mdat lowers the offsets by 1000.
    const Bytes trak2 = alac_trak("alac", 16, 2, 44100, mdhd_v0(44100, 1), stco({2000}));
    // The `free` atom is left out of the head, so `mdat` moves forward by its 992 + 8 bytes and
    // the shift is negative.
    bytes = join({atom("ftyp", Bytes(24, 0)), atom("moov", trak2), atom("free", Bytes(992, 0)),
                  atom("mdat", Bytes(100, 0))});
    formats::testing::write_file(dir / "free.m4a", bytes);
    fast = mp4_fast_start(dir / "free.m4a");
    ASSERT_TRUE(fast.has_value() && fast->has_value());
    EXPECT_EQ(offsets_in((*fast)->head), (std::vector<std::uint64_t>{1000}));

    // An offset pushed past 4294967295: no fast start.
    const Bytes trak3 = alac_trak("alac", 16, 2, 44100, mdhd_v0(44100, 1), stco({0xFFFFFFF0u}));
    // 0xFFFFFFF0 leaves room for a shift of only 15 in a 32-bit entry, and the `moov` placed in
    // front is far longer. The outer result still succeeds: a file that cannot be rearranged is an
    // empty optional, not an error.
    bytes = join({atom("ftyp", Bytes(24, 0)), atom("mdat", Bytes(100, 0)), atom("moov", trak3)});
    formats::testing::write_file(dir / "overflow.m4a", bytes);
    fast = mp4_fast_start(dir / "overflow.m4a");
    ASSERT_TRUE(fast.has_value());
    EXPECT_FALSE(fast->has_value());

    // Two mdat atoms, or none: nothing.
    bytes = join({atom("moov", trak), atom("mdat", Bytes(10, 0)), atom("mdat", Bytes(10, 0))});
    formats::testing::write_file(dir / "two.m4a", bytes);
    EXPECT_FALSE(mp4_fast_start(dir / "two.m4a")->has_value());
    // A file that cannot be opened fails in the outer `expected`, so callers can tell it from one
    // that has no fast start.
    EXPECT_FALSE(mp4_fast_start(dir / "missing.m4a").has_value());
}

TEST(Mp4Atoms, PatchOffsetsIsBoundedOnHostileNesting) {
    // Ten thousand nested trak atoms: refused rather than recursed into.
    Bytes nested = stco({1});
    for (int i = 0; i < 10000; ++i)
        nested = atom("trak", nested);
    EXPECT_FALSE(patch_offsets(nested, 0, 5));
    // An entry count beyond the atom.
    Bytes lying = stco({1, 2});
    // Byte 15 is the low byte of the entry count. 200 entries would need 800 bytes where the atom
    // holds 8, so trusting the count would write past the buffer.
    lying[15] = 200;
    EXPECT_FALSE(patch_offsets(lying, 0, 5));
    // co64 entries shift too and must stay non-negative.
    Bytes co64(4, 0);
    be(co64, 1, 4);
    be(co64, 10, 8);
    Bytes wide = atom("co64", co64);
    EXPECT_TRUE(patch_offsets(wide, 0, 5));
    // The entry is patched in place, from 10 to 15, and as a big-endian number it ends in the
    // buffer's last byte. The next check builds on this: 15 - 16 is -1, which must be refused.
    EXPECT_EQ(wide.back(), 15);
    EXPECT_FALSE(patch_offsets(wide, 0, -16));
    // find and child_atoms stop at a damaged size.
    const Bytes bad{0, 0, 0, 4, 'x', 'x', 'x', 'x'};
    EXPECT_TRUE(child_atoms(bad).empty());
    EXPECT_FALSE(find(bad, {"xxxx"}).has_value());
    // This `meta` body has 2 bytes, fewer than the 4 of version and flags to be skipped, so the
    // lookup has to give up instead of stepping past the end.
    EXPECT_FALSE(find(atom("meta", Bytes{0, 0}), {"meta", "ilst"}).has_value());
}

// Real ALAC files from ffmpeg, with and without +faststart, against ffprobe and mutagen.

TEST_F(Mp4Reader, RealAlacFilesMatchFfprobeAndMutagen) {
    const auto source = dir / "source.wav";
    // 2 seconds at 48000 Hz are the 96000 samples expected below.
    formats::testing::make_wav(source, {48000, 24, 2, 2.0});
    formats::testing::make_image(dir / "cover.jpg", 300, 300);
    // Both orders are covered: `moov` behind the audio, then in front of it.
    for (const bool faststart : {false, true}) {
        const auto path = dir / (faststart ? "fast.m4a" : "plain.m4a");
        run("ffmpeg -v error -y -i " + quote(source.string()) + " -i " +
            quote((dir / "cover.jpg").string()) +
            " -map 0 -map 1 -c:a alac -c:v copy -disposition:v attached_pic"
            " -metadata title='Sóng' -metadata artist=Artist -metadata album=Album"
            " -metadata album_artist=Band -metadata date=2003 -metadata genre=Jazz"
            " -metadata composer=Writer -metadata track=5/12 -metadata disc=1/2" +
            std::string(faststart ? " -movflags +faststart " : " ") + quote(path.string()));
        // ffmpeg has written the common tags; mutagen adds the free-form one. Its save can rewrite
        // the file, so it has to run before anything is read or measured.
        formats::testing::python(
            "from mutagen.mp4 import MP4\n"
            "f = MP4(" +
            quote(path.string()) +
            ")\n"
            "f['----:com.apple.iTunes:MusicBrainz Album Id'] = [b'mb-album']\n"
            "f.save()\n");
        const auto layout = read_other(path, ContainerKind::Mp4);
        ASSERT_TRUE(layout.has_value()) << layout.error();
        auto stream = formats::testing::ffprobe(
            "stream=sample_rate,channels,bits_per_raw_sample,duration_ts", path);
        EXPECT_EQ(std::to_string(layout->sample_rate), stream["sample_rate"]);
        EXPECT_EQ(std::to_string(layout->channels), stream["channels"]);
        EXPECT_EQ(std::to_string(layout->bits), stream["bits_per_raw_sample"]);
        EXPECT_EQ(layout->total_samples, 96000u);

        // The audio range covers every packet.
        const std::string packets =
            run("ffprobe -v error -select_streams a:0 -show_entries packet=pos,size"
                " -of csv=p=0 " +
                quote(path.string()));
        std::uint64_t first = UINT64_MAX;
        std::uint64_t last = 0;
        std::istringstream lines(packets);
        for (std::string line; std::getline(lines, line);) {
            const auto comma = line.find(',');
            // ffprobe prints fields in its own order, not in the order asked for: size comes
            // first, then position.
            const std::uint64_t size = std::stoull(line.substr(0, comma));
            const std::uint64_t pos = std::stoull(line.substr(comma + 1));
            first = std::min(first, pos);
            last = std::max(last, pos + size);
        }
        // Bounds instead of equality, as `mdat` may hold more than the audio packets, such as the
        // cover's.
        EXPECT_LE(layout->audio_start, first);
        EXPECT_GE(layout->audio_end, last);
        // The identity covers the body of the media data atom, found here by python.
        formats::testing::python(
            "import struct\n"
            "d = open(" +
            quote(path.string()) +
            ", 'rb').read()\n"
            "p = 0\n"
            "while p + 8 <= len(d):\n"
            "    size, kind = struct.unpack('>I4s', d[p:p + 8])\n"
            "    if kind == b'mdat':\n"
            "        open(" +
            quote((dir / "mdat").string()) +
            ", 'wb').write(d[p + 8:p + size])\n"
            "    p += size\n");
        // Hashes the extracted `mdat` body independently of the reader, so a wrong range or a
        // wrong sample count shows up as a different identity.
        EXPECT_EQ(layout->hash_hex(),
                  formats::testing::b3sum_identity(dir / "mdat", layout->total_samples));

        const std::string mutagen = formats::testing::python(
            "from mutagen.mp4 import MP4\n"
            "t = MP4(" +
            quote(path.string()) +
            ").tags\n"
            "print(t['\\xa9nam'][0], t['\\xa9ART'][0], t['\\xa9alb'][0], t['aART'][0], "
            "t['\\xa9day'][0],"
            " t['\\xa9gen'][0], t['\\xa9wrt'][0], '%d/%d' % t['trkn'][0], '%d/%d' % t['disk'][0],"
            " t['----:com.apple.iTunes:MusicBrainz Album Id'][0].decode(), len(t['covr'][0]), "
            "sep='|')\n");
        // Indexing the map below gives an empty string for a missing tag, so a lost tag appears as
        // a readable difference in the comparison. The closing newline matches the one Python's
        // `print` adds.
        std::map<std::string, std::string> ours(layout->tags.begin(), layout->tags.end());
        ASSERT_EQ(layout->pictures.size(), 1u);
        const std::string mine = ours["TITLE"] + "|" + ours["ARTIST"] + "|" + ours["ALBUM"] + "|" +
                                 ours["ALBUMARTIST"] + "|" + ours["DATE"] + "|" + ours["GENRE"] +
                                 "|" + ours["COMPOSER"] + "|" + ours["TRACKNUMBER"] + "|" +
                                 ours["DISCNUMBER"] + "|" + ours["MUSICBRAINZ_ALBUMID"] + "|" +
                                 std::to_string(layout->pictures[0].size()) + "\n";
        EXPECT_EQ(mine, mutagen);
        EXPECT_EQ(layout->pictures[0], formats::testing::read_file(dir / "cover.jpg"));

        // The rearranged stream decodes to the same audio.
        auto fast = mp4_fast_start(path);
        ASSERT_TRUE(fast.has_value() && fast->has_value());
        // Builds what a stream would send: the new head, then the `mdat` bytes of the source file
        // unchanged.
        auto bytes = (*fast)->head;
        const auto file = formats::testing::read_file(path);
        bytes.insert(bytes.end(), file.begin() + static_cast<long>((*fast)->mdat_start),
                     file.begin() + static_cast<long>((*fast)->mdat_end));
        formats::testing::write_file(dir / "streamed.m4a", bytes);
        // Compares a checksum of the decoded audio, not of the files, which differ in layout.
        // Wrongly shifted chunk offsets would make ffmpeg decode other bytes. `-map 0:a` leaves
        // the cover out.
        const auto decode = [&](const std::filesystem::path& p) {
            return run("ffmpeg -v error -i " + quote(p.string()) + " -map 0:a -f md5 -");
        };
        EXPECT_EQ(decode(dir / "streamed.m4a"), decode(path));
        const auto head_kinds = std::string(reinterpret_cast<const char*>(bytes.data() + 4), 4);
        EXPECT_EQ(head_kinds, "ftyp");
    }
}

// The file name and container match those of an ALAC file, so the refusal has to come from the
// track's own sample description.
TEST_F(Mp4Reader, RealAacIsRefused) {
    const auto source = dir / "source.wav";
    formats::testing::make_wav(source, {44100, 16, 2, 0.5});
    run("ffmpeg -v error -y -i " + quote(source.string()) + " -c:a aac " +
        quote((dir / "aac.m4a").string()));
    EXPECT_EQ(read_other(dir / "aac.m4a", ContainerKind::Mp4).error(),
              "not an Apple Lossless (ALAC) file; AAC and other lossy formats are not supported");
}

}  // namespace
}  // namespace quillet::formats

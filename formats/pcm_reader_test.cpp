/*
 * Checks how WAV and AIFF files are turned into a layout of audio range, format numbers, tags and
 * pictures, and how the audio bytes become 16-bit samples. Small helpers build chunks byte by byte
 * and wrap them in a RIFF or FORM header; the fixture writes the result to a temporary directory
 * and hands it to read_other. The conversion test fills a layout by hand and calls pcm_i16 without
 * the reader. The later tests make their files with sox, ffmpeg and mutagen, so they need these
 * tools, and compare the reader's answers with what the tools report.
 */
#include "formats/pcm_reader.hpp"

#include <algorithm>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "formats/audio_fixture.hpp"

namespace quillet::formats {
namespace {

using formats::testing::quote;

// Appends the low n bytes of v, lowest byte first: le(out, 0x1234, 2) appends 0x34, 0x12. Bits
// above the n bytes are dropped without a check.
void le(Bytes& out, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Counts the shift down instead of up, so the highest of the n bytes comes first: be(out, 0x1234,
// 2) appends 0x12, 0x34.
void be(Bytes& out, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void text(Bytes& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

// Builds a four-byte id, a four-byte size, the body and its padding. The size is taken from the
// body unless the caller passes one, which is how the tests make headers that disagree with the
// bytes that follow.
Bytes chunk(std::string_view id, const Bytes& body, bool big_endian,
            std::optional<std::uint32_t> size = {}) {
    Bytes out;
    text(out, id);
    const std::uint32_t n = size.value_or(static_cast<std::uint32_t>(body.size()));
    big_endian ? be(out, n, 4) : le(out, n, 4);
    out.insert(out.end(), body.begin(), body.end());
    // Chunks start at even offsets, so an odd body gets a zero byte that the size field does not
    // count. The test uses the real body length, so an overridden size does not change the
    // padding.
    if (body.size() & 1) out.push_back(0);
    return out;
}

// Without sub_format the body is the plain 16 bytes. With it, 24 more bytes follow, 40 in all,
// which is the extensible layout that goes with tag 0xFFFE.
Bytes fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
               std::optional<std::uint16_t> sub_format = {}) {
    Bytes b;
    le(b, tag, 2);
    le(b, channels, 2);
    le(b, rate, 4);
    // Bits are rounded up to whole bytes per sample, so 24 bits take 3. For 44100 Hz, 2 channels
    // and 16 bits the byte rate is 44100 * 2 * 2 = 176400 and the block alignment below is 4.
    le(b, rate * channels * ((bits + 7) / 8), 4);
    le(b, channels * ((bits + 7) / 8), 2);
    le(b, bits, 2);
    if (sub_format) {
        // The extension's own length: 2 bytes of valid bits, 4 of channel mask, 2 of format code
        // and 14 more make 22.
        le(b, 22, 2);
        le(b, bits, 2);
        le(b, 3, 4);
        le(b, *sub_format, 2);
        // The format code is the start of a 16-byte GUID. The other 14 bytes stay zero here, and
        // the extensible PCM case still expects the file to be accepted.
        b.resize(b.size() + 14, 0);
    }
    return b;
}

// Puts the 12-byte RIFF header before the chunks in the given order. The RIFF size stays 0 even in
// files that must be accepted, so the reader may not rely on it. With a 16-byte fmt chunk first,
// audio starts at 12 + 8 + 16 + 8 = 44.
Bytes wav(const std::vector<Bytes>& chunks) {
    Bytes out;
    text(out, "RIFF");
    le(out, 0, 4);
    text(out, "WAVE");
    for (const auto& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Writes the 18 fixed bytes of a COMM chunk, with the sample rate as an 80-bit extended float
// split into exponent and mantissa. AIFF-C adds a four-letter compression code, which plain AIFF
// leaves out.
Bytes comm_body(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits,
                std::uint16_t exponent, std::uint64_t mantissa, std::string_view compression = "") {
    Bytes b;
    be(b, channels, 2);
    be(b, frames, 4);
    be(b, bits, 2);
    be(b, exponent, 2);
    be(b, mantissa, 8);
    text(b, compression);
    return b;
}

// The big-endian counterpart of wav(). The form argument picks plain AIFF or AIFF-C, and the FORM
// size is left at 0 as well.
Bytes aiff(std::string_view form, const std::vector<Bytes>& chunks) {
    Bytes out;
    text(out, "FORM");
    be(out, 0, 4);
    text(out, form);
    for (const auto& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

// SSND audio is preceded by a four-byte offset and a four-byte block size, both zero here.
// Resizing fills just the new bytes with 0x11, so those eight stay zero.
Bytes ssnd(std::size_t audio_bytes) {
    Bytes b(8, 0);
    b.resize(8 + audio_bytes, 0x11);
    return b;
}

// Each test gets its own fixture object and so its own temporary directory.
class PcmReader : public ::testing::Test {
  protected:
    // Writes the bytes and reads them back with the kind the caller states, so a file can be read
    // as the wrong container on purpose. The file name is reused, so each call within a test
    // replaces the file of the one before.
    std::expected<OtherLayout, std::string> read(const Bytes& bytes, ContainerKind kind) {
        const auto path = dir / (kind == ContainerKind::Wav ? "t.wav" : "t.aiff");
        formats::testing::write_file(path, bytes);
        return read_other(path, kind);
    }
    formats::testing::TempDir dir;
};

// A stereo 16-bit frame is 4 bytes, so 1764001 bytes hold 441000 frames and one stray byte. The
// range must end after the last whole frame, at 44 + 1764000, leaving out both the stray byte and
// the padding.
TEST_F(PcmReader, WavDataChunkSetsTheFrames) {
    const auto layout = read(wav({chunk("fmt ", fmt_body(1, 2, 44100, 16), false),
                                  chunk("data", Bytes(1764001, 0), false)}),
                             ContainerKind::Wav);
    // The message after << is evaluated only when the assertion fails, so error() is not called on
    // a layout that holds a value.
    ASSERT_TRUE(layout.has_value()) << layout.error();
    EXPECT_EQ(layout->format, "wav");
    EXPECT_EQ(layout->total_samples, 441000u);
    EXPECT_EQ(layout->audio_start, 44u);
    EXPECT_EQ(layout->audio_end, 44u + 1764000u);
    EXPECT_FALSE(layout->big_endian);
}

// Covers the size fields that cannot be taken literally: 0, all ones, and 5000 where 400 bytes
// follow. In each case the audio must run to the end of the file, giving 400 / 4 = 100 frames.
TEST_F(PcmReader, WavDataSizeZeroOrAllOnesRunsToTheEnd) {
    for (const std::uint32_t size : {0u, 0xFFFFFFFFu, 5000u}) {
        Bytes data_chunk = chunk("data", Bytes(400, 0), false, size);
        const auto layout = read(wav({chunk("fmt ", fmt_body(1, 2, 44100, 16), false), data_chunk}),
                                 ContainerKind::Wav);
        ASSERT_TRUE(layout.has_value()) << size;
        EXPECT_EQ(layout->audio_end, 44u + 400u) << size;
        EXPECT_EQ(layout->total_samples, 100u) << size;
    }
}

// Runs a table of whole files through the reader and checks the exact error text, so rewording a
// message in the reader breaks this test.
TEST_F(PcmReader, WavFormatsAndErrors) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::string error;  // empty: accepted
    };
    const Bytes data = chunk("data", Bytes(400, 0), false);
    // The extensible cases depend on the inner format code: 1 is accepted, 3 is refused, and a
    // 16-byte body has no such code to read. In "fmt cut off" the header promises 16 bytes but one
    // follows, which is an error, while the oversized LIST is accepted because fmt and data have
    // already been found.
    const std::vector<Case> cases = {
        {"extensible pcm", wav({chunk("fmt ", fmt_body(0xFFFE, 2, 48000, 24, 1), false), data}),
         ""},
        {"extensible float", wav({chunk("fmt ", fmt_body(0xFFFE, 2, 48000, 32, 3), false), data}),
         "only uncompressed integer PCM WAV is supported"},
        {"extensible too short", wav({chunk("fmt ", fmt_body(0xFFFE, 2, 48000, 24), false), data}),
         "only uncompressed integer PCM WAV is supported"},
        {"float", wav({chunk("fmt ", fmt_body(3, 2, 48000, 32), false), data}),
         "only uncompressed integer PCM WAV is supported"},
        {"short fmt", wav({chunk("fmt ", Bytes(14, 0), false), data}), "bad fmt chunk"},
        {"zero rate", wav({chunk("fmt ", fmt_body(1, 2, 0, 16), false), data}),
         "unsupported WAV format"},
        {"zero channels", wav({chunk("fmt ", fmt_body(1, 0, 44100, 16), false), data}),
         "WAV has no fmt or data chunk"},  // block alignment 0
        {"40 bits", wav({chunk("fmt ", fmt_body(1, 1, 44100, 40), false), data}),
         "unsupported WAV format"},
        {"no data", wav({chunk("fmt ", fmt_body(1, 2, 44100, 16), false)}),
         "WAV has no fmt or data chunk"},
        {"no fmt", wav({data}), "WAV has no fmt or data chunk"},
        {"not riff", aiff("AIFF", {data}), "not a WAV file"},
        {"tiny", Bytes{'R', 'I', 'F', 'F'}, "not a WAV file"},
        {"header only", wav({}), "WAV has no fmt or data chunk"},
        {"fmt cut off",
         wav({chunk("data", Bytes(400, 0), false), Bytes{'f', 'm', 't', ' ', 16, 0, 0, 0, 1}}),
         "file is truncated"},
        {"huge LIST",
         wav({chunk("fmt ", fmt_body(1, 2, 44100, 16), false), data,
              chunk("LIST", Bytes(10, 0), false, 0xFFFFFFF0)}),
         ""},
    };
    for (const auto& c : cases) {
        const auto layout = read(c.bytes, ContainerKind::Wav);
        if (c.error.empty()) {
            EXPECT_TRUE(layout.has_value()) << c.name << ": " << layout.error();
        } else {
            // An assertion rather than an expectation, because error() below may be called only on
            // a failed result. It ends the whole test, so the remaining cases are not run.
            ASSERT_FALSE(layout.has_value()) << c.name;
            EXPECT_EQ(layout.error(), c.error) << c.name;
        }
    }
}

// Places the LIST chunk after the audio, so the reader has to go on past the data chunk to find
// the tags.
TEST_F(PcmReader, RiffInfoAfterTheDataIsRead) {
    Bytes info;
    text(info, "INFO");
    // INAM states 7 bytes, "Title" and two NULs, and the third zero is padding. A reader that
    // skipped no padding would look for the next id one byte too early.
    info.insert(info.end(), {'I', 'N', 'A', 'M', 7, 0, 0, 0, 'T', 'i', 't', 'l', 'e', 0, 0, 0});
    // The spaces must be trimmed from the value. Five bytes is an odd length again, so chunk()
    // pads this entry too.
    const Bytes artist = chunk("IART", Bytes{' ', 'A', 'r', 't', ' '}, false);
    info.insert(info.end(), artist.begin(), artist.end());
    // An id that is expected to give no tag: the list compared below has two entries, and the
    // comparison is exact.
    const Bytes unknown = chunk("ICMT", Bytes{'x'}, false);
    info.insert(info.end(), unknown.begin(), unknown.end());
    const auto layout = read(wav({chunk("fmt ", fmt_body(1, 2, 44100, 16), false),
                                  chunk("data", Bytes(400, 0), false), chunk("LIST", info, false)}),
                             ContainerKind::Wav);
    ASSERT_TRUE(layout.has_value());
    const TagList expected = {{"TITLE", "Title"}, {"ARTIST", "Art"}};
    EXPECT_EQ(layout->tags, expected);
}

// Covers the AIFF side with the same kind of table: byte order by compression code, the limit set
// by the frame count, and the error texts.
TEST_F(PcmReader, AiffCommAndSsnd) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::string error;
        // Samples are big-endian unless the compression code is "sowt", so just that case
        // overrides the default.
        bool big_endian = true;
    };
    // The rate is 44100: the exponent 0x400E less the bias 0x3FFF is 15, and the mantissa's top 16
    // bits, 0xAC44, read with 15 bits after the leading one, are 44100.
    const Bytes comm = chunk("COMM", comm_body(2, 1000, 16, 0x400E, 0xAC44000000000000ull), true);
    // The 16-byte COMM is two bytes short of the fixed part. "ssnd cut off" promises 16 bytes and
    // has two, which counts as truncation. The last case has a complete chunk whose offset,
    // 0x7F000000, points far beyond it, and that is reported as a missing chunk instead.
    const std::vector<Case> cases = {
        {"aiff", aiff("AIFF", {comm, chunk("SSND", ssnd(8000), true)}), ""},
        {"aifc sowt",
         aiff("AIFC",
              {chunk("COMM", comm_body(2, 1000, 16, 0x400E, 0xAC44000000000000ull, "sowt"), true),
               chunk("SSND", ssnd(4000), true)}),
         "", false},
        {"aifc twos",
         aiff("AIFC",
              {chunk("COMM", comm_body(2, 1000, 16, 0x400E, 0xAC44000000000000ull, "twos"), true),
               chunk("SSND", ssnd(4000), true)}),
         ""},
        {"aifc fl32",
         aiff("AIFC",
              {chunk("COMM", comm_body(2, 1000, 16, 0x400E, 0xAC44000000000000ull, "fl32"), true),
               chunk("SSND", ssnd(4000), true)}),
         "compressed AIFF-C is not supported"},
        {"zero rate",
         aiff("AIFF",
              {chunk("COMM", comm_body(2, 1000, 16, 0, 0), true), chunk("SSND", ssnd(4000), true)}),
         "unsupported AIFF format"},
        {"short comm",
         aiff("AIFF", {chunk("COMM", Bytes(16, 0), true), chunk("SSND", ssnd(4), true)}),
         "bad COMM chunk"},
        {"no ssnd", aiff("AIFF", {comm}), "AIFF has no COMM or SSND chunk"},
        {"not aiff", wav({comm}), "not an AIFF file"},
        {"ssnd cut off", aiff("AIFF", {comm, Bytes{'S', 'S', 'N', 'D', 0, 0, 0, 16, 0, 0}}),
         "file is truncated"},
        {"ssnd offset past the end",
         aiff("AIFF", {comm, chunk("SSND", Bytes{0x7F, 0, 0, 0, 0, 0, 0, 0, 1, 2}, true)}),
         "AIFF has no COMM or SSND chunk"},
    };
    for (const auto& c : cases) {
        const auto layout = read(c.bytes, ContainerKind::Aiff);
        if (!c.error.empty()) {
            ASSERT_FALSE(layout.has_value()) << c.name;
            EXPECT_EQ(layout.error(), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(layout.has_value()) << c.name << ": " << layout.error();
        EXPECT_EQ(layout->sample_rate, 44100u) << c.name;
        EXPECT_EQ(layout->big_endian, c.big_endian) << c.name;
        EXPECT_EQ(layout->total_samples, 1000u) << c.name;  // COMM's count bounds SSND
        // 1000 frames of two 2-byte samples are 4000 bytes, also in the first case, where SSND
        // holds 8000.
        EXPECT_EQ(layout->audio_end - layout->audio_start, 4000u) << c.name;
    }
}

// The text chunks stand between COMM and SSND and become TITLE and ARTIST. The leading space and
// the trailing NULs of the name must go. One channel of 10 16-bit frames matches the 20 audio
// bytes.
TEST_F(PcmReader, AiffNameAndAuthorChunks) {
    const Bytes comm = chunk("COMM", comm_body(1, 10, 16, 0x400E, 0xAC44000000000000ull), true);
    const auto layout =
        read(aiff("AIFF", {comm, chunk("NAME", Bytes{' ', 'N', 0, 0}, true),
                           chunk("AUTH", Bytes{'A', 'u'}, true), chunk("SSND", ssnd(20), true)}),
             ContainerKind::Aiff);
    ASSERT_TRUE(layout.has_value());
    const TagList expected = {{"TITLE", "N"}, {"ARTIST", "Au"}};
    EXPECT_EQ(layout->tags, expected);
}

// Each case is one mono sample in a file without a header, so the range starts at 0 and the
// conversion is tested on its own.
TEST_F(PcmReader, SampleConversion) {
    struct Case {
        std::string name;
        std::string format;
        bool big_endian;
        std::uint8_t bits;
        Bytes audio;
        std::int16_t expected;
    };
    // 24-bit samples keep their top two bytes, so 0x563412 becomes 0x5634 in either byte order.
    // 8-bit WAV is unsigned with its midpoint at 0x80, so 0x00 becomes -32768; 8-bit AIFF is
    // signed, so there 0x80 is the lowest value. The format string therefore matters as well as
    // the byte order.
    const std::vector<Case> cases = {
        {"24-bit little-endian", "wav", false, 24, {0x12, 0x34, 0x56}, 0x5634},
        {"24-bit big-endian", "aiff", true, 24, {0x56, 0x34, 0x12}, 0x5634},
        {"8-bit wav midpoint", "wav", false, 8, {0x80}, 0},
        {"8-bit wav zero", "wav", false, 8, {0x00}, -32768},
        {"8-bit aiff", "aiff", true, 8, {0x80}, -32768},
        {"16-bit little-endian", "wav", false, 16, {0x01, 0x80}, -32767},
    };
    for (const auto& c : cases) {
        formats::testing::write_file(dir / "raw", c.audio);
        OtherLayout layout;
        layout.format = c.format;
        layout.big_endian = c.big_endian;
        layout.bits = c.bits;
        layout.channels = 1;
        layout.total_samples = 1;
        layout.audio_start = 0;
        layout.audio_end = c.audio.size();
        // The limit of 100 frames is more than the file has, and the result must still be the
        // single sample.
        const auto samples = pcm_i16(dir / "raw", layout, 100);
        ASSERT_TRUE(samples.has_value()) << c.name;
        EXPECT_EQ(*samples, std::vector<std::int16_t>{c.expected}) << c.name;
    }
    // 120 seconds of 192 kHz 24-bit stereo: 138 240 000 bytes, above the read cap.
    OtherLayout big;
    big.format = "wav";
    big.bits = 24;
    big.channels = 2;
    // Ten minutes of frames, so the track length does not cut the 23040000 requested below to a
    // smaller number.
    big.total_samples = 192000ull * 600;
    // The file holds just two bytes by now, so the refusal has to come from the requested amount
    // and not from the file's size.
    EXPECT_EQ(pcm_i16(dir / "raw", big, 23'040'000).error(), "metadata chunk too large");
    // A failed open is passed on as the system's own error text.
    EXPECT_EQ(pcm_i16(dir / "none", big, 1).error(), "No such file or directory");
}

// Real files from sox and ffmpeg, checked against ffprobe, sox's raw output and mutagen.

TEST_F(PcmReader, RealFilesMatchFfprobeAndTheirRawSamples) {
    struct Case {
        std::string file;
        std::string make;        // command; {in} is a 16-bit source WAV, {out} the file
        std::string raw_option;  // byte order of sox's raw output
        bool big_endian;
    };
    const std::vector<Case> cases = {
        {"w16.wav", "sox {in} -b 16 {out}", "-L", false},
        {"w24.wav", "sox {in} -b 24 {out}", "-L", false},
        {"w24-ext.wav", "ffmpeg -v error -i {in} -c:a pcm_s24le -rf64 never {out}", "-L", false},
        {"a16.aiff", "sox {in} -b 16 {out}", "-B", true},
        {"a24.aif", "sox {in} -b 24 {out}", "-B", true},
        {"c16.aifc", "sox {in} -b 16 {out}", "-B", true},
        {"sowt.aiff", "ffmpeg -v error -i {in} -c:a pcm_s16le {out}", "-L", false},
    };
    const auto source = dir / "source.wav";
    // 1.5 seconds at 48000 Hz give the 72000 frames expected of each converted file.
    formats::testing::make_wav(source, {48000, 24, 2, 1.5});
    for (const auto& c : cases) {
        const auto out = dir / c.file;
        std::string command = c.make;
        // The two replacements search separately because the first one changes the length of the
        // command and moves {out}. The numbers 4 and 5 are the lengths of the placeholders.
        command.replace(command.find("{in}"), 4, quote(source.string()));
        command.replace(command.find("{out}"), 5, quote(out.string()));
        formats::testing::run(command);
        // The kind comes from container_of and not from the table, so these files test the
        // detection together with the reader.
        const auto kind = container_of(out);
        ASSERT_TRUE(kind.has_value()) << c.file;
        const auto layout = read_other(out, *kind);
        ASSERT_TRUE(layout.has_value()) << c.file << ": " << layout.error();
        auto probe = formats::testing::ffprobe(
            "stream=sample_rate,channels,bits_per_sample,duration_ts", out);
        EXPECT_EQ(std::to_string(layout->sample_rate), probe["sample_rate"]) << c.file;
        EXPECT_EQ(std::to_string(layout->channels), probe["channels"]) << c.file;
        EXPECT_EQ(std::to_string(layout->bits), probe["bits_per_sample"]) << c.file;
        EXPECT_EQ(layout->total_samples, 72000u) << c.file;
        EXPECT_EQ(layout->big_endian, c.big_endian) << c.file;
        // The bytes between audio_start and audio_end are exactly the samples.
        formats::testing::run("sox " + quote(out.string()) + " -t raw " + c.raw_option + " " +
                              quote((dir / "raw").string()));
        const auto raw = formats::testing::read_file(dir / "raw");
        const auto file = formats::testing::read_file(out);
        // std::equal below takes its length from raw alone, so the sizes must be known to match
        // first. The comparison works byte for byte because raw_option gives sox the byte order
        // that the file uses.
        ASSERT_EQ(layout->audio_end - layout->audio_start, raw.size()) << c.file;
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(),
                               file.begin() + static_cast<long>(layout->audio_start)))
            << c.file;
        // The expected hash is made from sox's headerless samples and the frame count, so the
        // container must have no influence on it.
        EXPECT_EQ(layout->hash_hex(),
                  formats::testing::b3sum_identity(dir / "raw", layout->total_samples))
            << c.file;
        // The first 16-bit values are the top bytes of each sample.
        const auto samples = pcm_i16(out, *layout, 10);
        ASSERT_TRUE(samples.has_value());
        // The limit counts frames, not values: 10 stereo frames give 20.
        ASSERT_EQ(samples->size(), 20u);
    }
}

TEST_F(PcmReader, RealTagsFromInfoListsAndId3Chunks) {
    const auto source = dir / "source.wav";
    formats::testing::make_wav(source, {44100, 16, 2, 0.5});
    // The title has a non-ASCII letter, so the text encoding is tested on the way through ffmpeg.
    const std::string meta =
        "-metadata title='Tïtle' -metadata artist=Artist -metadata album=Album "
        "-metadata genre=Jazz -metadata date=1999 -metadata track=3";
    // ffmpeg writes a RIFF INFO list into WAV and an ID3 chunk into AIFF.
    formats::testing::run("ffmpeg -v error -i " + quote(source.string()) + " " + meta + " " +
                          quote((dir / "info.wav").string()));
    formats::testing::run("ffmpeg -v error -i " + quote(source.string()) + " " + meta +
                          " -write_id3v2 1 " + quote((dir / "id3.aiff").string()));
    // mutagen adds an ID3 chunk to a WAV file, with a front cover.
    formats::testing::run("cp " + quote(source.string()) + " " + quote((dir / "id3.wav").string()));
    formats::testing::make_image(dir / "cover.png", 64, 64);
    // The script covers UTF-16 text (encoding 1), UTF-8 text (encoding 3), a frame with two
    // values, a user-defined frame and a picture. The quoted paths serve as Python string
    // literals.
    formats::testing::python(
        "from mutagen.wave import WAVE\n"
        "from mutagen.id3 import TIT2, TPE1, TXXX, APIC\n"
        "f = WAVE(" +
        quote((dir / "id3.wav").string()) +
        ")\n"
        "f.add_tags()\n"
        "f.tags.add(TIT2(encoding=1, text='Wave Title'))\n"
        "f.tags.add(TPE1(encoding=3, text=['A', 'B']))\n"
        "f.tags.add(TXXX(encoding=3, desc='MusicBrainz Album Id', text='abc-123'))\n"
        "f.tags.add(APIC(encoding=3, mime='image/png', type=3, desc='front', data=open(" +
        quote((dir / "cover.png").string()) +
        ", 'rb').read()))\n"
        "f.save()\n");

    const auto info = read_other(dir / "info.wav", ContainerKind::Wav);
    ASSERT_TRUE(info.has_value()) << info.error();
    const TagList info_expected = {{"TITLE", "Tïtle"}, {"ARTIST", "Artist"}, {"ALBUM", "Album"},
                                   {"GENRE", "Jazz"},  {"DATE", "1999"},     {"TRACKNUMBER", "3"}};
    // Looks for each pair separately, so further tags or another order do not fail the test.
    for (const auto& tag : info_expected) {
        EXPECT_NE(std::find(info->tags.begin(), info->tags.end(), tag), info->tags.end())
            << tag.first;
    }

    const auto aiff_layout = read_other(dir / "id3.aiff", ContainerKind::Aiff);
    ASSERT_TRUE(aiff_layout.has_value()) << aiff_layout.error();
    const std::string mutagen_aiff = formats::testing::python(
        "from mutagen.aiff import AIFF\n"
        "t = AIFF(" +
        quote((dir / "id3.aiff").string()) +
        ").tags\n"
        "print(t['TIT2'].text[0]); print(t['TPE1'].text[0]); print(t['TALB'].text[0])\n");
    // Builds the same text that the script prints: the first value for each key, one per line, in
    // the order title, artist, album. A missing key leaves out its line and makes the comparison
    // fail.
    std::ostringstream ours;
    for (const char* key : {"TITLE", "ARTIST", "ALBUM"}) {
        for (const auto& [k, v] : aiff_layout->tags) {
            if (k == key) {
                ours << v << '\n';
                break;
            }
        }
    }
    EXPECT_EQ(ours.str(), mutagen_aiff);

    const auto wav_layout = read_other(dir / "id3.wav", ContainerKind::Wav);
    ASSERT_TRUE(wav_layout.has_value()) << wav_layout.error();
    // The two TPE1 values come back as one joined string, and the description of the TXXX frame is
    // mapped to its Vorbis name. The comparison is exact, so an extra tag would fail it.
    const TagList wav_expected = {
        {"TITLE", "Wave Title"}, {"ARTIST", "A; B"}, {"MUSICBRAINZ_ALBUMID", "abc-123"}};
    EXPECT_EQ(wav_layout->tags, wav_expected);
    ASSERT_EQ(wav_layout->pictures.size(), 1u);
    // The picture must be the PNG file's bytes alone, without the frame's type, MIME and
    // description fields.
    EXPECT_EQ(wav_layout->pictures[0], formats::testing::read_file(dir / "cover.png"));
}

}  // namespace
}  // namespace quillet::formats

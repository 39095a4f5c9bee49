// The WAV and AIFF header reader and PCM decoder on hand-made headers: the forms read, the forms
// refused, and headers cut anywhere by the network.
#include "app/PlaybackKit/decoding/pcm_stream_decoder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillet::playback {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& b, std::string_view text) {
    b.insert(b.end(), text.begin(), text.end());
}
// Writes the low n bytes of v, least significant first: le(b, 0xFFFE, 2) appends FE FF. n may be
// at most 4, because shifting a 32-bit value by 32 or more is undefined.
void le(Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Writes the low n bytes, most significant first. The parameter is 64 bits wide so that the 8-byte
// mantissa of the AIFF sample rate passes through whole.
void be(Bytes& b, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct Wav {
    std::uint16_t tag = 1;
    std::optional<std::uint16_t> sub_format{};  // extensible header with this sub-format
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    std::uint16_t bits = 16;
    // Independent of data.size(), so a case can declare fewer bytes than follow, or 0. The default
    // is larger than any data used here, so the samples then end where the stream ends.
    std::uint32_t data_size = 0xFFFFFFFF;
    Bytes data{};
};

// Lays out 12 bytes of RIFF form header, a 12-byte LIST chunk and the 8-byte fmt chunk header, so
// the fmt body starts at offset 32. Tests that cut the header count on these sizes.
Bytes wav(const Wav& w) {
    Bytes b;
    put(b, "RIFF");
    le(b, 0, 4);
    put(b, "WAVE");
    put(b, "LIST");  // a chunk to skip, of odd size
    le(b, 3, 4);
    put(b, "abc");
    // RIFF pads a chunk to an even length without counting the pad in its size. A reader that
    // skipped just the declared 3 bytes would look for the next chunk one byte too early.
    b.push_back(0);
    put(b, "fmt ");
    // 40 is the 16-byte basic body, 2 bytes of extension size and the 22 bytes of extension
    // written below.
    le(b, w.sub_format ? 40 : 16, 4);
    le(b, w.sub_format ? 0xFFFE : w.tag, 2);
    le(b, w.channels, 2);
    le(b, w.rate, 4);
    // Rounds the depth up to whole bytes: 20 bits give (20 + 7) / 8 = 3 bytes, so a stereo frame
    // takes 6.
    le(b, w.rate * w.channels * ((w.bits + 7u) / 8), 4);
    le(b, w.channels * ((w.bits + 7u) / 8), 2);
    le(b, w.bits, 2);
    if (w.sub_format) {
        le(b, 22, 2);
        le(b, w.bits, 2);
        le(b, 3, 4);
        le(b, *w.sub_format, 2);
        // The length is given because the text holds zero bytes, at which a plain C string would
        // end. With the two bytes of the sub-format it makes up the 16-byte identifier.
        put(b, std::string_view("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14));
    }
    put(b, "data");
    le(b, w.data_size, 4);
    b.insert(b.end(), w.data.begin(), w.data.end());
    return b;
}

struct Aiff {
    std::string form = "AIFF";
    std::string compression = "NONE";
    std::uint16_t channels = 1;
    std::uint16_t bits = 16;
    std::uint32_t ssnd_offset = 0;
    Bytes data{};
};

Bytes aiff(const Aiff& a) {
    Bytes b;
    put(b, "FORM");
    be(b, 0, 4);
    put(b, a.form);
    put(b, "COMM");
    // The basic body is 2 + 4 + 2 + 10 = 18 bytes. AIFC adds a 4-byte compression type and 2 bytes
    // for an empty name, which makes 24.
    be(b, a.form == "AIFC" ? 24 : 18, 4);
    be(b, a.channels, 2);
    // A fixed frame count that does not follow the data; the expected samples come from the SSND
    // bytes.
    be(b, 1000, 4);
    be(b, a.bits, 2);
    be(b, 0x400E, 2);  // 44100 as an 80-bit extended number
    // The exponent 0x400E less the bias 0x3FFF is 15, and the top 16 bits of the mantissa are
    // 0xAC44 = 44100, scaled by 2^-15, so the value is 44100.
    be(b, 0xAC44000000000000ull, 8);
    if (a.form == "AIFC") {
        put(b, a.compression);
        put(b, std::string_view("\x00\x00", 2));
    }
    put(b, "SSND");
    // The chunk size also counts the 8 bytes of the offset and block-size fields: an offset of 5
    // with 2 data bytes gives 15.
    be(b, 8 + a.ssnd_offset + a.data.size(), 4);
    be(b, a.ssnd_offset, 4);
    be(b, 0, 4);
    // The filler is not zero, so a reader that ignored the offset would return visibly wrong
    // samples.
    b.insert(b.end(), a.ssnd_offset, 0xEE);
    b.insert(b.end(), a.data.begin(), a.data.end());
    return b;
}

struct Outcome {
    std::vector<std::int32_t> samples;
    std::string error;
    int nothing_until = -1;  // bytes fed before the first non-empty result
};

// Feeds the stream in blocks and joins the samples of every result. The default of one byte cuts
// the header and the samples at every possible place. An error from feed ends the run, and samples
// gathered before it stay in the outcome.
Outcome decode(const Bytes& bytes, std::size_t block = 1) {
    PcmStreamDecoder decoder;
    Outcome out;
    for (std::size_t at = 0; at < bytes.size(); at += block) {
        auto result =
            decoder.feed(std::span(bytes).subspan(at, std::min(block, bytes.size() - at)));
        if (!result) {
            out.error = result.error().text;
            return out;
        }
        // The result has two layers: the outer one tells success from error, the inner one is
        // empty while there is nothing to deliver.
        if (*result)
            out.samples.insert(out.samples.end(), (*result)->samples.begin(),
                               (*result)->samples.end());
    }
    auto last = decoder.finish();
    if (last && *last)
        out.samples.insert(out.samples.end(), (*last)->samples.begin(), (*last)->samples.end());
    return out;
}

TEST(PcmHeader, ExtensibleHeaderCutBeforeItsSubFormatAsksForMore) {
    const Bytes bytes = wav({.sub_format = 1, .data = {1, 0, 2, 0}});
    const std::size_t fmt_body = 12 + 12 + 8;
    // The sub-format lies in bytes 24 and 25 of the fmt body. The cuts run from just after the
    // basic 16 bytes to the point where one of those two bytes is still absent, so none may be
    // decided yet, neither accepted nor refused.
    for (std::size_t cut = fmt_body + 16; cut < fmt_body + 26; ++cut) {
        EXPECT_TRUE(
            std::holds_alternative<PcmNeedMore>(parse_pcm_header(std::span(bytes).first(cut))))
            << "cut at " << cut;
    }
    const auto whole = parse_pcm_header(bytes);
    ASSERT_TRUE(std::holds_alternative<PcmHeader>(whole));
    // Fed a byte at a time, the same stream decodes.
    EXPECT_EQ(decode(bytes).samples, (std::vector<std::int32_t>{1, 2}));
}

TEST(PcmHeader, RefusedForms) {
    Bytes short_extensible = wav({.tag = 0xFFFE});  // a plain 16-byte body with the extensible tag
    struct Case {
        Bytes bytes;
        std::string reason;
    };
    const Case cases[] = {
        {wav({.tag = 3}), "only integer PCM WAV is supported"},
        {wav({.sub_format = 3}), "only integer PCM WAV is supported"},
        {short_extensible, "only integer PCM WAV is supported"},
        {aiff({.form = "AIFC", .compression = "ulaw"}), "compressed AIFF-C is not supported"},
        {Bytes{'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0}, "not a WAV or AIFF stream"},
        {wav({.bits = 40}), "unsupported PCM format"},
        {wav({.channels = 0}), "unsupported PCM format"},
    };
    // Blocks of 7 bytes split chunk names and sizes, so each refusal must also hold for a header
    // that arrives in pieces.
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.bytes, 7).error, c.reason);

    // The data chunk follows the form header directly. No sample bytes are added, so the refusal
    // has to come from the chunk header alone.
    Bytes data_first;
    put(data_first, "RIFF");
    le(data_first, 0, 4);
    put(data_first, "WAVE");
    put(data_first, "data");
    le(data_first, 4, 4);
    EXPECT_EQ(decode(data_first).error, "WAV data before fmt");
}

TEST(PcmHeader, HeaderNeverDecidedWithin16MiBIsNotReady) {
    Bytes bytes;
    put(bytes, "RIFF");
    le(bytes, 0, 4);
    put(bytes, "WAVE");
    put(bytes, "junk");
    // The chunk claims almost 2 GiB, so the reader waits for its end and never reaches a fmt
    // chunk.
    le(bytes, 0x7FFFFFF0, 4);
    // One byte over the limit: sixteen blocks of 1 MiB reach exactly 16 MiB, and the last block of
    // a single byte goes past it.
    bytes.resize(PcmStreamDecoder::kMaxHeaderBytes + 1);
    EXPECT_EQ(decode(bytes, 1 << 20).error, "no FLAC format found in stream");
}

TEST(PcmDecoding, SampleForms) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::vector<std::int32_t> samples;
    };
    // Worked values: 8-bit WAV subtracts 128, so 0 becomes -128. The bytes 01 00 80 are 0x800001,
    // which is -8388607 in 24 bits. F0 FF 7F is 0x7FFFF0, and shifted right by 4 it is 0x7FFFF =
    // 524287.
    const Case cases[] = {
        {"8-bit WAV is unsigned",
         wav({.channels = 1, .bits = 8, .data = {0, 128, 255}}),
         {-128, 0, 127}},
        {"8-bit AIFF is signed", aiff({.bits = 8, .data = {0x80, 0x00, 0x7F}}), {-128, 0, 127}},
        {"24-bit passes unshifted",
         wav({.channels = 1, .bits = 24, .data = {0x01, 0x00, 0x80}}),
         {-8388607}},
        {"20-bit is shifted right by 4",
         wav({.channels = 1, .bits = 20, .data = {0xF0, 0xFF, 0x7F}}),
         {524287}},
        {"32-bit", wav({.channels = 1, .bits = 32, .data = {0, 0, 0, 0x80}}), {INT32_MIN}},
        {"AIFF is big-endian", aiff({.data = {0x12, 0x34}}), {0x1234}},
        {"AIFF-C sowt is little-endian",
         aiff({.form = "AIFC", .compression = "sowt", .data = {0x12, 0x34}}),
         {0x3412}},
        {"AIFF-C twos", aiff({.form = "AIFC", .compression = "twos", .data = {0xFF, 0xFE}}), {-2}},
        {"SSND offset skips bytes", aiff({.ssnd_offset = 5, .data = {0x00, 0x07}}), {7}},
        {"half a frame at the end is dropped", wav({.data = {1, 0, 2, 0, 3}}), {1, 2}},
        {"data size 0 reads to the end",
         wav({.channels = 1, .data_size = 0, .data = {5, 0, 6, 0}}),
         {5, 6}},
        {"data size bounds the samples",
         wav({.channels = 1, .data_size = 2, .data = {5, 0, 6, 0}}),
         {5}},
    };
    for (const auto& c : cases) {
        // Blocks of 1 and 5 bytes split samples between calls; 4096 delivers header and samples in
        // one call.
        for (const std::size_t block : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
            const auto out = decode(c.bytes, block);
            EXPECT_EQ(out.error, "") << c.name;
            EXPECT_EQ(out.samples, c.samples) << c.name << ", blocks of " << block;
        }
    }
}

TEST(PcmDecoding, LoweredRemainingStartsAtALaterFrame) {
    // What a seek does: feed the header, skip bytes, feed the rest from the later frame.
    const Bytes bytes = wav({.channels = 1, .data_size = 8, .data = {1, 0, 2, 0, 3, 0, 4, 0}});
    const auto header = std::get<PcmHeader>(parse_pcm_header(bytes));
    PcmStreamDecoder decoder;
    auto first = decoder.feed(std::span(bytes).first(static_cast<std::size_t>(header.data_offset)));
    ASSERT_TRUE(first);
    EXPECT_FALSE(*first);
    EXPECT_EQ(decoder.sample_rate(), 44100);
    EXPECT_EQ(decoder.bits_per_sample(), 16);
    // Four bytes are two mono 16-bit frames, so 8 remaining bytes become 4. The next feed starts
    // the same 4 bytes later, which keeps the count in step with what really arrives.
    decoder.set_remaining(decoder.remaining() - 4);
    auto rest =
        decoder.feed(std::span(bytes).subspan(static_cast<std::size_t>(header.data_offset) + 4));
    ASSERT_TRUE(rest && *rest);
    EXPECT_EQ((*rest)->samples, (std::vector<std::int32_t>{3, 4}));
}

}  // namespace
}  // namespace quillet::playback

#include "app/PlaybackKit/decoding/flac_stream_decoder.hpp"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/io/byte_order.hpp"

namespace quillet::playback {

namespace {

constexpr std::string_view kLibrary = "libFLAC";
// libFLAC reads ahead as far as it is given; handing it small slices keeps what it holds inside
// small, so the bytes counted here bound what a frame can still need.
constexpr std::size_t kReadSlice = 8192;

// How many bytes the metadata takes, once the bytes so far show it: "fLaC" and every block up
// to the one marked last. Nothing while they do not yet; 0 when the bytes are not FLAC.
std::optional<std::size_t> metadata_length(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return std::nullopt;
    if (!io::starts_with(bytes, 0, "fLaC")) return 0;
    std::size_t at = 4;
    while (true) {
        if (bytes.size() < at + 4) return std::nullopt;
        const bool last = (bytes[at] & 0x80) != 0;
        at += 4 + io::u24be(bytes, at + 1);
        if (last) return at;
    }
}

}  // namespace

struct FlacStreamDecoder::State {
    FLAC__StreamDecoder* decoder = nullptr;
    std::vector<std::uint8_t> input;
    std::size_t read_at = 0;
    bool final = false;
    bool metadata_done = false;
    int bits = 0;
    int channels = 0;
    unsigned rate = 0;
    std::size_t frame_margin = 0;  // bytes that hold any frame of this stream
    std::vector<std::int32_t> decoded;

    ~State() {
        if (decoder) FLAC__stream_decoder_delete(decoder);
    }

    std::size_t available() const { return input.size() - read_at; }

    void compact() {
        if (read_at > 0 && read_at >= input.size() / 2) {
            input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(read_at));
            read_at = 0;
        }
    }

    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                              size_t* bytes, void* client) {
        auto& self = *static_cast<State*>(client);
        const std::size_t n = std::min({*bytes, self.available(), kReadSlice});
        if (n == 0) {
            *bytes = 0;
            // Before the end of the stream a frame cut short is never decoded: the caller waits
            // for the margin, so running dry here means damaged data.
            return self.final ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                              : FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        std::memcpy(buffer, self.input.data() + self.read_at, n);
        self.read_at += n;
        *bytes = n;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* client) {
        auto& self = *static_cast<State*>(client);
        const unsigned channels = frame->header.channels;
        const unsigned blocksize = frame->header.blocksize;
        const std::size_t start = self.decoded.size();
        self.decoded.resize(start + std::size_t{channels} * blocksize);
        std::int32_t* out = self.decoded.data() + start;
        for (unsigned i = 0; i < blocksize; ++i) {
            for (unsigned ch = 0; ch < channels; ++ch) {
                *out++ = buffer[ch][i];
            }
        }
        if (self.channels == 0) self.channels = static_cast<int>(channels);
        if (self.bits == 0) self.bits = static_cast<int>(frame->header.bits_per_sample);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block,
                         void* client) {
        auto& self = *static_cast<State*>(client);
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO) return;
        const auto& info = block->data.stream_info;
        self.bits = static_cast<int>(info.bits_per_sample);
        self.channels = static_cast<int>(info.channels);
        self.rate = info.sample_rate;
        // Without a stated maximum, a verbatim frame of the largest block (side channels carry
        // one bit more) plus its headers bounds every frame.
        const std::size_t verbatim = std::size_t{std::max(info.max_blocksize, 16u)} *
                                         info.channels * (info.bits_per_sample + 1) / 8 +
                                     1024;
        self.frame_margin =
            info.max_framesize > 0 ? std::size_t{info.max_framesize} + 64 : verbatim;
    }

    // Damaged frames are skipped by libFLAC itself; the samples of the rest still come.
    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    std::optional<DecoderError> read_metadata() {
        if (metadata_done) return std::nullopt;
        const auto length = metadata_length(input);
        if (length && *length == 0) {
            return DecoderError::stream(kLibrary, "parse", "not a FLAC stream");
        }
        if (!final && (!length || available() < *length)) return std::nullopt;
        if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder) || rate == 0) {
            if (final) return std::nullopt;  // a stream too short for a header has no samples
            return DecoderError::stream(kLibrary, "parse",
                                        FLAC__stream_decoder_get_resolved_state_string(decoder));
        }
        metadata_done = true;
        return std::nullopt;
    }

    DecodeResult decode() {
        if (auto failure = read_metadata()) return std::unexpected(*failure);
        if (!metadata_done) return std::nullopt;
        if (final) {
            if (!FLAC__stream_decoder_process_until_end_of_stream(decoder)) {
                return std::unexpected(DecoderError::stream(
                    kLibrary, "parse", FLAC__stream_decoder_get_resolved_state_string(decoder)));
            }
        }
        while (!final && available() >= frame_margin + kReadSlice) {
            const bool ok = FLAC__stream_decoder_process_single(decoder);
            const auto status = FLAC__stream_decoder_get_state(decoder);
            if (status == FLAC__STREAM_DECODER_END_OF_STREAM) break;
            if (status == FLAC__STREAM_DECODER_ABORTED) {
                // Lost in damaged data: look for the next frame in what comes next.
                FLAC__stream_decoder_flush(decoder);
                continue;
            }
            if (!ok) {
                return std::unexpected(DecoderError::stream(
                    kLibrary, "parse", FLAC__stream_decoder_get_resolved_state_string(decoder)));
            }
        }
        compact();
        if (decoded.empty()) return std::nullopt;
        PcmChunk chunk{std::move(decoded), channels};
        decoded = {};
        return chunk;
    }
};

std::expected<std::unique_ptr<FlacStreamDecoder>, DecoderError> FlacStreamDecoder::create() {
    auto state = std::make_unique<State>();
    state->decoder = FLAC__stream_decoder_new();
    if (!state->decoder) {
        return std::unexpected(DecoderError::stream(kLibrary, "open", "out of memory"));
    }
    const auto status = FLAC__stream_decoder_init_stream(
        state->decoder, &State::read, nullptr, nullptr, nullptr, nullptr, &State::write,
        &State::metadata, &State::error, state.get());
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        return std::unexpected(
            DecoderError::stream(kLibrary, "open", FLAC__StreamDecoderInitStatusString[status]));
    }
    return std::unique_ptr<FlacStreamDecoder>(new FlacStreamDecoder(std::move(state)));
}

FlacStreamDecoder::FlacStreamDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
FlacStreamDecoder::~FlacStreamDecoder() = default;

int FlacStreamDecoder::bits_per_sample() const {
    return state_->bits;
}

std::optional<double> FlacStreamDecoder::sample_rate() const {
    if (state_->rate == 0) return std::nullopt;
    return state_->rate;
}

DecodeResult FlacStreamDecoder::feed(std::span<const std::uint8_t> block) {
    state_->input.insert(state_->input.end(), block.begin(), block.end());
    return state_->decode();
}

DecodeResult FlacStreamDecoder::finish() {
    state_->final = true;
    return state_->decode();
}

}  // namespace quillet::playback

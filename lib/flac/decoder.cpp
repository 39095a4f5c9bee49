/*
 * Drives libFLAC's callback decoder so that a caller can pull one frame at a time. libFLAC hands
 * its results to on_write, on_metadata and on_error, which record them in the State registered at
 * initialisation; open and next_frame read that record after each libFLAC call returns. open takes
 * the stream up to the first audio frame, and each next_frame goes on from where the last one
 * stopped. The first error stays in the State, so later next_frame calls fail with it too.
 */
#include "lib/flac/decoder.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <FLAC/stream_decoder.h>
#include <fmt/format.h>

namespace quillet::flac {

// Lives on the heap because libFLAC keeps its address as the callbacks' user pointer: moving a
// Decoder moves only the unique_ptr, and the address stays valid.
struct Decoder::State {
    FLAC__StreamDecoder* decoder = nullptr;
    StreamInfo info;
    bool have_info = false;
    std::string error;
    // The caller's vector, set only while next_frame is decoding and null otherwise.
    std::vector<std::int32_t>* out = nullptr;
    bool got_frame = false;

    // Deleting the decoder also finishes it, which closes the file; this covers the early returns
    // of open as well.
    ~State() {
        if (decoder) FLAC__stream_decoder_delete(decoder);
    }
};

namespace {

FLAC__StreamDecoderWriteStatus on_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                        const FLAC__int32* const buffer[], void* user) {
    auto* state = static_cast<Decoder::State*>(user);
    const unsigned channels = frame->header.channels;
    const unsigned block = frame->header.blocksize;
    if (state->out) {
        // Resizing to the exact count also shrinks, so a shorter last block leaves no samples of
        // the frame before.
        state->out->resize(static_cast<std::size_t>(channels) * block);
        std::size_t i = 0;
        // libFLAC gives one array per channel. Two channels and a block of 3 come out as L0 R0 L1
        // R1 L2 R2.
        for (unsigned s = 0; s < block; ++s)
            for (unsigned c = 0; c < channels; ++c)
                (*state->out)[i++] = buffer[c][s];
    }
    state->got_frame = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void on_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* user) {
    auto* state = static_cast<Decoder::State*>(user);
    // The block's data is a union, and stream_info is its valid member for this type only.
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    const auto& si = metadata->data.stream_info;
    state->info = {.sample_rate = si.sample_rate,
                   .channels = si.channels,
                   .bits_per_sample = si.bits_per_sample,
                   .total_samples = si.total_samples};
    state->have_info = true;
}

void on_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* user) {
    auto* state = static_cast<Decoder::State*>(user);
    // Keeps the first error, since later ones are often only its consequences.
    if (state->error.empty()) state->error = FLAC__StreamDecoderErrorStatusString[status];
}

std::string state_text(const FLAC__StreamDecoder* decoder) {
    return FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(decoder)];
}

std::expected<void, std::string> check_marker(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::unexpected(std::generic_category().message(errno));
    std::array<char, 4> marker{};
    const std::size_t got = std::fread(marker.data(), 1, marker.size(), file);
    std::fclose(file);
    // A file shorter than four bytes, an empty one included, fails on the count and gets the same
    // message.
    if (got != marker.size() || std::memcmp(marker.data(), "fLaC", 4) != 0) {
        return std::unexpected("the stream does not begin with the FLAC marker");
    }
    return {};
}

}  // namespace

Decoder::Decoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is complete, as unique_ptr needs to delete it. A moved-from Decoder
// has no State and can only be destroyed or assigned to.
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;
Decoder::~Decoder() = default;

const StreamInfo& Decoder::info() const {
    return state_->info;
}

std::expected<Decoder, std::string> Decoder::open(const std::filesystem::path& path) {
    if (auto marker = check_marker(path); !marker) return std::unexpected(marker.error());
    auto state = std::make_unique<State>();
    state->decoder = FLAC__stream_decoder_new();
    if (!state->decoder) return std::unexpected("cannot create a FLAC decoder");
    const auto init = FLAC__stream_decoder_init_file(state->decoder, path.c_str(), &on_write,
                                                     &on_metadata, &on_error, state.get());
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        return std::unexpected(std::string(FLAC__StreamDecoderInitStatusString[init]));
    }
    if (!FLAC__stream_decoder_process_until_end_of_metadata(state->decoder)) {
        // Prefers what on_error recorded; the decoder's state is the fallback when no callback
        // came.
        return std::unexpected(state->error.empty() ? state_text(state->decoder) : state->error);
    }
    // libFLAC can report an error through the callback and still return true, so success alone is
    // not enough.
    if (!state->error.empty()) return std::unexpected(state->error);
    if (!state->have_info) return std::unexpected("the stream has no STREAMINFO block");
    if (state->info.sample_rate == 0) return std::unexpected("the stream's sample rate is 0");
    return Decoder(std::move(state));
}

std::expected<bool, std::string> Decoder::next_frame(std::vector<std::int32_t>& samples) {
    State& s = *state_;
    s.out = &samples;
    s.got_frame = false;
    while (!s.got_frame) {
        // Tested before each step: at the end of the stream process_single succeeds without a
        // frame, and the loop would not finish.
        if (FLAC__stream_decoder_get_state(s.decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) {
            break;
        }
        const bool ok = FLAC__stream_decoder_process_single(s.decoder);
        if (!s.error.empty()) break;
        if (!ok) {
            // Stored rather than just returned, so that the next call fails as well.
            s.error = state_text(s.decoder);
            break;
        }
    }
    s.out = nullptr;
    if (!s.error.empty()) return std::unexpected(s.error);
    // Reached only without an error; after one, `samples` may still hold old or newly decoded
    // values.
    if (!s.got_frame) samples.clear();
    return s.got_frame;
}

}  // namespace quillet::flac

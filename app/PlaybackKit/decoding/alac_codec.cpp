/*
 * Turns ALAC packets into interleaved integers through libavcodec's send/receive calls. open()
 * builds a State with one context, packet and frame, and decode() reuses all three: it copies the
 * input in, drains the frames that are ready and has State::append convert each one behind what
 * the caller's vector already holds.
 */
#include "app/PlaybackKit/decoding/alac_codec.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include <cstring>

namespace quillet::playback {

namespace {

std::string error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

struct AlacCodec::State {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    // These calls accept null pointers, so a State that open() abandons half built is released
    // here too. Freeing the context also frees its extradata.
    ~State() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }

    // Appends the frame's samples; FFmpeg gives planar or packed 16- or 32-bit samples, the
    // wider ones left-justified.
    void append(int bits, std::vector<std::int32_t>& out) const {
        const int channels = frame->ch_layout.nb_channels;
        const auto frames = static_cast<std::size_t>(frame->nb_samples);
        const auto format = static_cast<AVSampleFormat>(frame->format);
        const bool planar = av_sample_fmt_is_planar(format) != 0;
        const bool wide = format == AV_SAMPLE_FMT_S32 || format == AV_SAMPLE_FMT_S32P;
        // 24-bit audio is shifted right by 32 - 24 = 8, so 0x12345600 becomes 0x123456; the shift
        // is arithmetic and keeps the sign. For wide samples `bits` must be 1 to 32.
        const int shift = wide ? 32 - bits : 0;
        const std::size_t start = out.size();
        out.resize(start + frames * static_cast<std::size_t>(channels));
        std::int32_t* dst = out.data() + start;
        for (std::size_t i = 0; i < frames; ++i) {
            for (int ch = 0; ch < channels; ++ch) {
                // For frame 3, channel 1 of stereo, this picks element 3 of plane 1 when planar,
                // or element 3 * 2 + 1 = 7 of plane 0 when packed.
                const std::size_t index =
                    planar ? i
                           : i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch);
                const std::uint8_t* plane = frame->extended_data[planar ? ch : 0];
                *dst++ = wide ? reinterpret_cast<const std::int32_t*>(plane)[index] >> shift
                              : reinterpret_cast<const std::int16_t*>(plane)[index];
            }
        }
    }
};

std::expected<AlacCodec, std::string> AlacCodec::open(std::span<const std::uint8_t> magic_cookie,
                                                      int channels, std::uint32_t sample_rate) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ALAC);
    if (!codec) return std::unexpected("no ALAC decoder in libavcodec");
    auto state = std::make_unique<State>();
    state->context = avcodec_alloc_context3(codec);
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->context || !state->packet || !state->frame) return std::unexpected("out of memory");
    // libavcodec may read past the end of extradata, hence the zeroed padding, which
    // extradata_size leaves out. The context owns the buffer once assigned, so it must come from
    // FFmpeg's allocator.
    auto* extradata =
        static_cast<std::uint8_t*>(av_mallocz(magic_cookie.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!extradata) return std::unexpected("out of memory");
    std::memcpy(extradata, magic_cookie.data(), magic_cookie.size());
    state->context->extradata = extradata;
    state->context->extradata_size = static_cast<int>(magic_cookie.size());
    av_channel_layout_default(&state->context->ch_layout, channels);
    state->context->sample_rate = static_cast<int>(sample_rate);
    if (const int status = avcodec_open2(state->context, codec, nullptr); status < 0) {
        return std::unexpected(error_text(status));
    }
    return AlacCodec(std::move(state));
}

AlacCodec::AlacCodec(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where State is complete and unique_ptr can delete it. A moved-from codec has a
// null state_, so decode() must not be called on it.
AlacCodec::AlacCodec(AlacCodec&&) noexcept = default;
AlacCodec& AlacCodec::operator=(AlacCodec&&) noexcept = default;
AlacCodec::~AlacCodec() = default;

std::expected<void, std::string> AlacCodec::decode(std::span<const std::uint8_t> packet, int bits,
                                                   std::vector<std::int32_t>& out) {
    AVPacket* p = state_->packet;
    if (const int status = av_new_packet(p, static_cast<int>(packet.size())); status < 0) {
        return std::unexpected(error_text(status));
    }
    std::memcpy(p->data, packet.data(), packet.size());
    const int sent = avcodec_send_packet(state_->context, p);
    av_packet_unref(p);
    if (sent < 0) return std::unexpected(error_text(sent));
    // Draining until EAGAIN matters because the decoder can refuse a new packet while output is
    // waiting. If a later frame fails, samples already appended stay in `out`.
    while (true) {
        const int status = avcodec_receive_frame(state_->context, state_->frame);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return {};
        if (status < 0) return std::unexpected(error_text(status));
        state_->append(bits, out);
        av_frame_unref(state_->frame);
    }
}

}  // namespace quillet::playback

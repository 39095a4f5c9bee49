#include "lib/vips/jpeg_turbo.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace quillet::vips::jpeg {

// libjpeg reports a fatal error by calling error_exit, which by default ends the process: ours
// jumps back to the call that started the work. Only libjpeg's C frames lie in between, so no
// destructor is skipped. Warnings (damaged data the codec works around) are counted. (Outside
// the anonymous namespace: RgbDecoder::State holds one.)
struct Errors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    int warnings = 0;
};

namespace {

// What libvips' JPEG loader refuses, as the scan and the cover endpoint call it (failing on
// errors): a file that ends before its picture does, and a picture that draws this many warnings
// (it stops at the hundredth).
constexpr int kWarningsRefused = 100;

[[noreturn]] void jump_back(j_common_ptr codec) {
    std::longjmp(reinterpret_cast<Errors*>(codec->err)->jump, 1);
}

// Damage libvips would refuse stops the work at once, as an error does: nothing more is decoded.
void note_message(j_common_ptr codec, int level) {
    if (level >= 0) return;
    auto* errors = reinterpret_cast<Errors*>(codec->err);
    ++errors->warnings;
    if (codec->err->msg_code == JWRN_JPEG_EOF || errors->warnings >= kWarningsRefused) {
        jump_back(codec);
    }
}

// The casts above take the codec's error manager for the Errors holding it.
static_assert(offsetof(Errors, manager) == 0);

void install(Errors& errors, jpeg_common_struct& codec) {
    codec.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jump_back;
    errors.manager.emit_message = note_message;
}

// Rows handed to the codec per call: at least what it produces or takes at once.
constexpr int kRowsPerCall = 16;

}  // namespace

struct RgbDecoder::State {
    Errors errors;
    jpeg_decompress_struct codec{};
    bool usable = false;
    bool started = false;

    ~State() { jpeg_destroy_decompress(&codec); }
};

RgbDecoder::RgbDecoder(std::span<const std::uint8_t> bytes) : state_(std::make_unique<State>()) {
    State& state = *state_;
    install(state.errors, *reinterpret_cast<jpeg_common_struct*>(&state.codec));
    if (setjmp(state.errors.jump)) {
        state.usable = false;
        return;
    }
    jpeg_create_decompress(&state.codec);
    jpeg_mem_src(&state.codec, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&state.codec, TRUE);
    state.usable = state.errors.warnings == 0 && state.codec.jpeg_color_space == JCS_YCbCr &&
                   state.codec.num_components == 3 && state.codec.data_precision == 8;
    // libvips' defaults: full-size output, accurate integer DCT, smooth chroma upsampling.
    state.codec.out_color_space = JCS_RGB;
}

RgbDecoder::~RgbDecoder() = default;

std::optional<Dimensions> RgbDecoder::dimensions() const {
    if (!state_->usable) return std::nullopt;
    return Dimensions{state_->codec.image_width, state_->codec.image_height};
}

bool RgbDecoder::read(std::span<std::uint8_t> out) {
    State& state = *state_;
    if (!state.usable || state.started) return false;
    state.started = true;
    const std::size_t stride = std::size_t{state.codec.image_width} * 3;
    if (out.size() != stride * state.codec.image_height) return false;
    if (setjmp(state.errors.jump)) return false;
    jpeg_start_decompress(&state.codec);
    JSAMPROW rows[kRowsPerCall];
    while (state.codec.output_scanline < state.codec.output_height) {
        const JDIMENSION first = state.codec.output_scanline;
        const JDIMENSION count =
            std::min<JDIMENSION>(kRowsPerCall, state.codec.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = out.data() + (first + i) * stride;
        jpeg_read_scanlines(&state.codec, rows, count);
    }
    // Not finished (which reads on to the end marker): libvips stops at the last row too, so
    // damage after it changes nothing.
    return true;
}

namespace {

struct Encoder {
    Errors errors;
    jpeg_compress_struct codec{};
    unsigned char* buffer = nullptr;  // the codec's output, allocated by it with malloc
    unsigned long length = 0;

    ~Encoder() {
        jpeg_destroy_compress(&codec);
        std::free(buffer);
    }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_rgb(std::span<const std::uint8_t> pixels,
                                                    std::uint32_t width, std::uint32_t height,
                                                    int quality) {
    const std::size_t stride = std::size_t{width} * 3;
    if (width == 0 || height == 0 || pixels.size() != stride * height) return std::nullopt;
    Encoder encoder;
    install(encoder.errors, *reinterpret_cast<jpeg_common_struct*>(&encoder.codec));
    if (setjmp(encoder.errors.jump)) return std::nullopt;
    jpeg_create_compress(&encoder.codec);
    jpeg_mem_dest(&encoder.codec, &encoder.buffer, &encoder.length);
    encoder.codec.image_width = width;
    encoder.codec.image_height = height;
    encoder.codec.input_components = 3;
    encoder.codec.in_color_space = JCS_RGB;
    jpeg_set_defaults(&encoder.codec);
    jpeg_set_quality(&encoder.codec, quality, TRUE);
    // Without metadata libvips writes no JFIF marker either.
    encoder.codec.write_JFIF_header = FALSE;
    if (quality >= 90) {
        for (int i = 0; i < encoder.codec.num_components; ++i) {
            encoder.codec.comp_info[i].h_samp_factor = 1;
            encoder.codec.comp_info[i].v_samp_factor = 1;
        }
    }
    jpeg_start_compress(&encoder.codec, TRUE);
    JSAMPROW rows[kRowsPerCall];
    while (encoder.codec.next_scanline < height) {
        const JDIMENSION first = encoder.codec.next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(kRowsPerCall, height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPLE*>(pixels.data() + (first + i) * stride);
        jpeg_write_scanlines(&encoder.codec, rows, count);
    }
    jpeg_finish_compress(&encoder.codec);
    return std::vector<std::uint8_t>(encoder.buffer, encoder.buffer + encoder.length);
}

}  // namespace quillet::vips::jpeg

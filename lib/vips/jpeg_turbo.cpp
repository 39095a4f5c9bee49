#include "lib/vips/jpeg_turbo.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "core/io/page_buffer.hpp"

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

// libjpeg's progress monitor, called after each row of blocks it reads or decodes: once the work
// clock has run out, the work stops as an error stops it. The clock is read at every 16th call.
// (Its first member is libjpeg's own. Outside the anonymous namespace: RgbDecoder::State holds
// one.)
struct Progress {
    jpeg_progress_mgr manager{};
    const WorkClock* clock = &WorkClock::unlimited();
    unsigned calls = 0;
    bool late = false;
};

static_assert(offsetof(Progress, manager) == 0);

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

// What libjpeg's memory manager adds to each large allocation (its header and alignment), and
// what its small objects, tables and pools take in all, at most: a few dozen tables of a few
// hundred bytes to a few kilobytes, in pools of 16 KB.
constexpr std::uint64_t kChunkOverhead = 64;
constexpr std::uint64_t kTablesAndPools = std::uint64_t{1} << 20;
// libjpeg pads each row of samples to this many, for its SIMD code.
constexpr std::uint64_t kRowAlignment = 64;

// A 2-D array of samples as libjpeg's memory manager allocates it: padded rows, their pointers.
std::uint64_t sample_rows_bytes(std::uint64_t samples, std::uint64_t rows) {
    const std::uint64_t padded = (samples + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    return rows * (padded * sizeof(JSAMPLE) + sizeof(JSAMPROW)) + kChunkOverhead;
}

// A 2-D array of coefficient blocks as libjpeg's memory manager allocates it.
std::uint64_t block_rows_bytes(std::uint64_t blocks, std::uint64_t rows) {
    return rows * (blocks * sizeof(JBLOCK) + sizeof(JBLOCKROW)) + kChunkOverhead;
}

std::uint64_t round_up(std::uint64_t value, std::uint64_t step) {
    return (value + step - 1) / step * step;
}

// What libjpeg takes to decode the picture whose header `codec` has read, at full size, at most:
// the buffers of the modules it sets up for it, each as its memory manager is asked for it.
std::uint64_t codec_bytes(jpeg_decompress_struct& codec) {
    const bool whole_picture = jpeg_has_multiple_scans(&codec);
    std::uint64_t total = kTablesAndPools;
    for (int i = 0; i < codec.num_components; ++i) {
        const jpeg_component_info& component = codec.comp_info[i];
        const auto h = static_cast<std::uint64_t>(component.h_samp_factor);
        const auto v = static_cast<std::uint64_t>(component.v_samp_factor);
        const std::uint64_t blocks_across = component.width_in_blocks;
        // A picture of several scans is gathered whole, block by block, before any row is made.
        if (whole_picture) {
            total += block_rows_bytes(round_up(blocks_across, h),
                                      round_up(component.height_in_blocks, v));
        }
        // One row of blocks of the component (v × 8 rows of samples) with a row group of context
        // above and below, for the smooth upsampling.
        total += sample_rows_bytes(blocks_across * DCTSIZE, v * (DCTSIZE + 2));
        // A component sampled below the full size is upsampled into rows of the full width.
        if (component.h_samp_factor != codec.max_h_samp_factor ||
            component.v_samp_factor != codec.max_v_samp_factor) {
            total += sample_rows_bytes(
                round_up(codec.image_width, static_cast<std::uint64_t>(codec.max_h_samp_factor)),
                static_cast<std::uint64_t>(codec.max_v_samp_factor));
        }
    }
    return total;
}

// What libjpeg meets reading on from `data` (the first scan's data): whether an end-of-image
// marker comes before the data ends, and the scans that start before it. Markers are found as
// libjpeg finds them (a 0xFF, any 0xFF fill bytes, then a code other than 0); the ones without
// parameters (restart markers, TEM) are passed over, and every other but the end is a segment
// passed over by its length. Scan data needs no length: a 0xFF in it is always followed by 0.
struct ScanWalk {
    bool reaches_end = false;
    int more_scans = 0;
};

ScanWalk walk_scans(std::span<const std::uint8_t> data) {
    ScanWalk walk;
    std::size_t at = 0;
    while (true) {
        const void* mark =
            at < data.size() ? std::memchr(data.data() + at, 0xFF, data.size() - at) : nullptr;
        if (!mark) return walk;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - data.data());
        while (at < data.size() && data[at] == 0xFF)
            ++at;
        if (at >= data.size()) return walk;
        const std::uint8_t code = data[at++];
        if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;
        if (code == 0xD9) {
            walk.reaches_end = true;
            return walk;
        }
        if (code == 0xDA) ++walk.more_scans;
        if (at + 2 > data.size()) return walk;
        at += std::max<std::size_t>((std::size_t{data[at]} << 8) | data[at + 1], 2);
    }
}

void look_at_the_time(j_common_ptr codec) {
    auto* progress = reinterpret_cast<Progress*>(codec->progress);
    if (++progress->calls % 16 != 0 || !progress->clock->over()) return;
    progress->late = true;
    jump_back(codec);
}

}  // namespace

// libjpeg's memory manager, with every request counted against an allowance before it is met:
// one beyond it ends the decoding with libjpeg's out-of-memory error. libjpeg's own limit
// (max_memory_to_use) is set to the same allowance, but it covers only its whole-picture arrays,
// when they are realised; the counting covers every buffer, when it is asked for. The arrays of
// coefficients are ours. (Outside the anonymous namespace: RgbDecoder::State holds one.)
struct Allowance {
    // A whole-picture array of coefficient blocks (a picture of several scans is gathered whole
    // before any row comes out): in pages of its own rather than in libjpeg's pools, which the
    // heap would keep with this thread once freed (page_buffer.hpp). libjpeg only ever reaches it
    // through the methods below.
    struct WholePicture {
        JDIMENSION blocks = 0;  // per row
        JDIMENSION rows = 0;
        io::PageBuffer memory;
        std::vector<JBLOCKROW> row_starts;
    };

    std::uint64_t limit = 0;
    std::uint64_t taken = 0;
    jpeg_memory_mgr methods{};  // libjpeg's own
    std::vector<std::unique_ptr<WholePicture>> whole_pictures;

    static Allowance& of(j_common_ptr codec) {
        return *static_cast<Allowance*>(codec->client_data);
    }

    // Whether `allocate` got its memory. A failure is reported to libjpeg outside the handler: the
    // jump back must not leave an exception behind.
    template <class Allocate>
    static bool had(Allocate&& allocate) {
        try {
            allocate();
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    [[noreturn]] static void out_of_memory(j_common_ptr codec) {
        codec->err->msg_code = JERR_OUT_OF_MEMORY;
        (*codec->err->error_exit)(codec);
        std::abort();  // error_exit jumps back and never returns
    }

    static void take(j_common_ptr codec, std::uint64_t bytes) {
        Allowance& allowance = of(codec);
        if (bytes > allowance.limit - allowance.taken) {
            codec->err->msg_code = JERR_OUT_OF_MEMORY;
            (*codec->err->error_exit)(codec);
        }
        allowance.taken += bytes;
    }

    static void* alloc_small(j_common_ptr codec, int pool, std::size_t size) {
        take(codec, size);
        return of(codec).methods.alloc_small(codec, pool, size);
    }
    static void* alloc_large(j_common_ptr codec, int pool, std::size_t size) {
        take(codec, size + kChunkOverhead);
        return of(codec).methods.alloc_large(codec, pool, size);
    }
    static JSAMPARRAY alloc_sarray(j_common_ptr codec, int pool, JDIMENSION samples,
                                   JDIMENSION rows) {
        take(codec, sample_rows_bytes(samples, rows));
        return of(codec).methods.alloc_sarray(codec, pool, samples, rows);
    }
    static JBLOCKARRAY alloc_barray(j_common_ptr codec, int pool, JDIMENSION blocks,
                                    JDIMENSION rows) {
        take(codec, block_rows_bytes(blocks, rows));
        return of(codec).methods.alloc_barray(codec, pool, blocks, rows);
    }
    // Whole-picture arrays are counted when asked for: libjpeg allocates them later, at once.
    static jvirt_sarray_ptr request_virt_sarray(j_common_ptr codec, int pool, boolean pre_zero,
                                                JDIMENSION samples, JDIMENSION rows,
                                                JDIMENSION access) {
        take(codec, sample_rows_bytes(samples, rows));
        return of(codec).methods.request_virt_sarray(codec, pool, pre_zero, samples, rows, access);
    }
    // Whole-picture arrays are counted when asked for; their memory is taken when libjpeg realises
    // its arrays, at once. Every row reads as zeros until it is written (libjpeg's `pre_zero`,
    // which its decoder always asks for).
    static jvirt_barray_ptr request_virt_barray(j_common_ptr codec, int pool, boolean,
                                                JDIMENSION blocks, JDIMENSION rows, JDIMENSION) {
        if (pool != JPOOL_IMAGE) {
            codec->err->msg_code = JERR_BAD_POOL_ID;
            codec->err->msg_parm.i[0] = pool;
            (*codec->err->error_exit)(codec);
        }
        take(codec, block_rows_bytes(blocks, rows));
        auto& arrays = of(codec).whole_pictures;
        if (!had([&] { arrays.push_back(std::make_unique<WholePicture>()); })) {
            out_of_memory(codec);
        }
        arrays.back()->blocks = blocks;
        arrays.back()->rows = rows;
        return reinterpret_cast<jvirt_barray_ptr>(arrays.back().get());
    }
    static void realize_virt_arrays(j_common_ptr codec) {
        for (const auto& whole : of(codec).whole_pictures) {
            if (!whole->memory.empty() || whole->rows == 0 || whole->blocks == 0) continue;
            const std::size_t row_bytes = std::size_t{whole->blocks} * sizeof(JBLOCK);
            if (!had([&] {
                    whole->memory = io::PageBuffer(row_bytes * whole->rows);
                    whole->row_starts.resize(whole->rows);
                })) {
                out_of_memory(codec);
            }
            if (!whole->memory.mapped()) std::fill_n(whole->memory.data(), whole->memory.size(), 0);
            for (JDIMENSION row = 0; row < whole->rows; ++row) {
                whole->row_starts[row] =
                    reinterpret_cast<JBLOCKROW>(whole->memory.data() + row * row_bytes);
            }
        }
        of(codec).methods.realize_virt_arrays(codec);
    }
    static JBLOCKARRAY access_virt_barray(j_common_ptr codec, jvirt_barray_ptr array,
                                          JDIMENSION first, JDIMENSION count, boolean) {
        auto& whole = *reinterpret_cast<WholePicture*>(array);
        if (whole.row_starts.empty() || first > whole.rows || count > whole.rows - first) {
            codec->err->msg_code = JERR_BAD_VIRTUAL_ACCESS;
            (*codec->err->error_exit)(codec);
        }
        return whole.row_starts.data() + first;
    }

    // From now on, the codec's memory manager counts against `bytes`.
    void install(jpeg_decompress_struct& codec, std::uint64_t bytes) {
        limit = bytes;
        taken = 0;
        whole_pictures.clear();
        jpeg_memory_mgr& memory = *codec.mem;
        methods = memory;
        codec.client_data = this;
        memory.alloc_small = alloc_small;
        memory.alloc_large = alloc_large;
        memory.alloc_sarray = alloc_sarray;
        memory.alloc_barray = alloc_barray;
        memory.request_virt_sarray = request_virt_sarray;
        memory.request_virt_barray = request_virt_barray;
        memory.realize_virt_arrays = realize_virt_arrays;
        memory.access_virt_barray = access_virt_barray;
        memory.max_memory_to_use = static_cast<long>(bytes);
    }
};

struct RgbDecoder::State {
    Errors errors;
    Progress progress;
    jpeg_decompress_struct codec{};
    Allowance allowance;
    std::optional<Demands> demands;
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
    jpeg_decompress_struct& codec = state.codec;
    // The reading has stopped at the first scan's data. Only a picture of several scans reads
    // on beyond its first one.
    const bool multiple_scans = jpeg_has_multiple_scans(&codec);
    const ScanWalk walk = multiple_scans
                              ? walk_scans({codec.src->next_input_byte, codec.src->bytes_in_buffer})
                              : ScanWalk{.reaches_end = true};
    state.demands = Demands{
        .size = {codec.image_width, codec.image_height},
        .components = codec.num_components,
        .codec_bytes = codec_bytes(codec),
        .cut_short = !walk.reaches_end,
        .scans = 1 + walk.more_scans,
    };
    state.usable = state.errors.warnings == 0 && codec.jpeg_color_space == JCS_YCbCr &&
                   codec.num_components == 3 && codec.data_precision == 8;
    // libvips' defaults: full-size output, accurate integer DCT, smooth chroma upsampling.
    state.codec.out_color_space = JCS_RGB;
}

RgbDecoder::~RgbDecoder() = default;

Dimensions scaled(Dimensions size, unsigned scale) {
    return {(size.width + scale - 1) / scale, (size.height + scale - 1) / scale};
}

std::optional<Dimensions> RgbDecoder::dimensions() const {
    if (!state_->usable) return std::nullopt;
    return Dimensions{state_->codec.image_width, state_->codec.image_height};
}

std::optional<Demands> RgbDecoder::demands() const {
    return state_->demands;
}

std::expected<void, Stop> RgbDecoder::read(std::span<std::uint8_t> out, unsigned scale,
                                           const WorkClock& clock) {
    State& state = *state_;
    if (!state.usable || state.started || state.demands->cut_short) {
        return std::unexpected(Stop::Damaged);
    }
    state.started = true;
    const Dimensions size = scaled(state.demands->size, scale);
    const std::size_t stride = std::size_t{size.width} * 3;
    if (out.size() != stride * size.height) return std::unexpected(Stop::Damaged);
    state.progress.clock = &clock;
    state.progress.manager.progress_monitor = look_at_the_time;
    if (setjmp(state.errors.jump)) {
        return std::unexpected(state.progress.late ? Stop::Late : Stop::Damaged);
    }
    state.allowance.install(state.codec, state.demands->codec_bytes);
    state.codec.progress = &state.progress.manager;
    state.codec.scale_num = 1;
    state.codec.scale_denom = scale;
    jpeg_start_decompress(&state.codec);
    if (state.codec.output_width != size.width || state.codec.output_height != size.height) {
        jpeg_abort_decompress(&state.codec);
        return std::unexpected(Stop::Damaged);
    }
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
    // damage after it changes nothing. Its buffers (the whole picture's coefficients among them)
    // are given back now rather than with the decoder.
    jpeg_abort_decompress(&state.codec);
    state.allowance.whole_pictures.clear();
    state.codec.progress = nullptr;
    return {};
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

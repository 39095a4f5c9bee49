#include "lib/vips/vips_image.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include <vips/vips.h>
// After vips.h, which it needs.
#include <vips/vector.h>

#include "core/io/shared_library.hpp"
#include "lib/vips/jpeg_turbo.hpp"
#include "lib/vips/lanczos3.hpp"
#include "lib/vips/warnings.hpp"

namespace quillet::vips {

namespace {

void on_log_message(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    note_warning(message ? message : "");
}

// The library as Debian 12 installs it (libvips42); its major version names the ABI.
constexpr const char* kLibrary = "libvips.so.42";

// libvips and the libraries it needs (about a hundred: decoders of every image format it knows)
// are loaded on first use rather than with the program, so a server starts and answers without
// waiting for them (loading takes about 70 ms of processor time); one whose scan meets no new
// cover, or only covers of the common JPEG kind, never loads them.
// clang-format off
#define QUILLET_VIPS_FUNCTIONS(X) \
    X(vips_init) \
    X(vips_cache_set_max) \
    X(vips_vector_set_enabled) \
    X(vips_concurrency_set) \
    X(vips_error_clear) \
    X(g_object_ref) \
    X(g_object_unref) \
    X(g_free) \
    X(g_object_set_data_full) \
    X(g_log_set_handler) \
    X(vips_jpegload_buffer) \
    X(vips_pngload_buffer) \
    X(vips_jpegsave_buffer) \
    X(vips_image_get_width) \
    X(vips_image_get_height) \
    X(vips_image_get_bands) \
    X(vips_image_get_format) \
    X(vips_image_get_interpretation) \
    X(vips_image_guess_interpretation) \
    X(vips_image_hasalpha) \
    X(vips_format_sizeof) \
    X(vips_image_copy_memory) \
    X(vips_image_wio_input) \
    X(vips_image_get_data) \
    X(vips_image_new_from_memory) \
    X(vips_image_init_fields) \
    X(vips_colourspace) \
    X(vips_extract_band) \
    X(vips_cast_uchar) \
    X(vips_resize) \
    X(vips_gravity) \
    X(vips_image_pipelinev) \
    X(vips_region_new) \
    X(vips_region_prepare)
// clang-format on

struct Library {
    QUILLET_VIPS_FUNCTIONS(QUILLET_FUNCTION_POINTER)

    bool resolve(const io::SharedLibrary& library) {
        return true QUILLET_VIPS_FUNCTIONS(QUILLET_RESOLVE_FUNCTION);
    }
};

bool set_up(const Library& functions) {
    // Before anything of libvips runs: its warnings go to the server's log (warnings.hpp). Its
    // errors come back as results; its debugging messages are not wanted.
    functions.g_log_set_handler(
        "VIPS",
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                                    G_LOG_LEVEL_MESSAGE),
        on_log_message, nullptr);
    if (functions.vips_init("quillet") != 0) return false;
    // Loaders read straight from the caller's buffers, so cached operations must never outlive
    // a call.
    functions.vips_cache_set_max(0);
    // libvips compiles its vector kernels with liborc at run time, and Debian 12's liborc
    // (0.4.33) hands out code memory from a list it does not lock: pictures resized on several
    // threads at once (a scan stores covers on all its reader threads) now and then crash the
    // process there. Renditions are scaled by our own Lanczos3 (lanczos3.hpp) anyway; the plain
    // C kernels serve the rest.
    functions.vips_vector_set_enabled(FALSE);
    // Each call works on the calling thread alone. By default every pipeline starts a pool of
    // workers as large as the machine and splits a cover into tiles for them; a scan already
    // stores covers on all its reader threads at once, so those pools only add threads, locks and
    // wake-ups that compete with the readers and the catalogue writer. The pixels do not depend
    // on the number of workers.
    functions.vips_concurrency_set(1);
    return true;
}

// The library's functions, once it is loaded and set up; nothing when it cannot be loaded.
const Library* loaded() {
    static const std::optional<Library> library = io::load_functions<Library>(
        kLibrary, set_up,
        "no cover is made from PNG, greyscale, CMYK or RGB-coded JPEG pictures; their tracks are "
        "read again once it is installed and the server restarted (Debian package libvips42)");
    return library ? &*library : nullptr;
}

// The functions of a library that is loaded: only called where an image exists.
const Library& lib() {
    return *loaded();
}

// The bytes of the decoded pixels (what VIPS_IMAGE_SIZEOF_IMAGE gives, which needs a table of
// the library's own).
std::uint64_t pixel_bytes(VipsImage* image) {
    return static_cast<std::uint64_t>(lib().vips_image_get_width(image)) *
           static_cast<std::uint64_t>(lib().vips_image_get_height(image)) *
           static_cast<std::uint64_t>(lib().vips_image_get_bands(image)) *
           lib().vips_format_sizeof(lib().vips_image_get_format(image));
}

VipsImage* raw(const Image& image) {
    return static_cast<VipsImage*>(image.handle());
}

// Takes the image that a finished vips call stored in `*out`; nothing on failure. (The
// pointer is read only here, after the call, whatever the order of argument evaluation.)
std::optional<Image> adopt(int status, VipsImage** out) {
    if (status != 0) {
        if (*out) lib().g_object_unref(*out);
        lib().vips_error_clear();
        return std::nullopt;
    }
    return Image(*out);
}

// A new image in memory of the given size and samples, for our own code to fill. Its pixels are a
// PageBuffer that the image owns: large ones go back to the system when the image is freed,
// where libvips' own allocation would leave them with the heap of the thread that made them.
// Nothing when the memory cannot be had or libvips refuses it.
std::optional<Image> image_in_pages(int width, int height, int bands, VipsBandFormat format) {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                             static_cast<std::size_t>(bands) *
                             static_cast<std::size_t>(lib().vips_format_sizeof(format));
    std::unique_ptr<io::PageBuffer> pixels;
    try {
        pixels = std::make_unique<io::PageBuffer>(size);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    VipsImage* image =
        lib().vips_image_new_from_memory(pixels->data(), size, width, height, bands, format);
    if (!image) {
        lib().vips_error_clear();
        return std::nullopt;
    }
    lib().g_object_set_data_full(
        reinterpret_cast<GObject*>(image), "quillet-pixels", pixels.release(),
        [](gpointer pages) { delete static_cast<io::PageBuffer*>(pages); });
    return Image(image);
}

// A new image of 8-bit pixels in memory, for our own code to fill; nothing when libvips cannot
// make it.
std::optional<Image> new_pixels(std::uint32_t width, std::uint32_t height, std::uint32_t bands,
                                VipsInterpretation interpretation) {
    auto out = image_in_pages(static_cast<int>(width), static_cast<int>(height),
                              static_cast<int>(bands), VIPS_FORMAT_UCHAR);
    if (!out) return std::nullopt;
    lib().vips_image_init_fields(raw(*out), static_cast<int>(width), static_cast<int>(height),
                                 static_cast<int>(bands), VIPS_FORMAT_UCHAR, VIPS_CODING_NONE,
                                 interpretation, 1.0, 1.0);
    return out;
}

// The pixels of a libvips image made by new_pixels, to be filled.
std::span<std::uint8_t> writable_pixels(const Image& image) {
    return {static_cast<std::uint8_t*>(raw(image)->data),
            static_cast<std::size_t>(pixel_bytes(raw(image)))};
}

// The image as a libvips image: a new reference to it, or our own pixels copied into one (which
// loads libvips if it is not loaded yet).
std::optional<Image> as_vips(const Image& image) {
    if (image.handle()) {
        (lib().g_object_ref)(image.handle());
        return Image(image.handle());
    }
    if (!image.rgb() || !loaded()) return std::nullopt;
    const RgbPixels& rgb = *image.rgb();
    auto out = new_pixels(rgb.width, rgb.height, 3, VIPS_INTERPRETATION_sRGB);
    if (!out) return std::nullopt;
    std::copy_n(rgb.bytes.data(), rgb.size(), writable_pixels(*out).data());
    return out;
}

// Sequential access lets the decoder hand its rows straight to the one reader of the picture
// (the copy into memory) instead of decoding into a buffer of its own first. A JPEG is decoded at
// 1/`shrink` of its size (libjpeg's DCT scaling).
VipsImage* load(std::span<const std::uint8_t> bytes, PictureFormat format, unsigned shrink = 1) {
    VipsImage* out = nullptr;
    void* data = const_cast<std::uint8_t*>(bytes.data());
    const int status =
        format == PictureFormat::Jpeg
            ? lib().vips_jpegload_buffer(data, bytes.size(), &out, "fail_on", VIPS_FAIL_ON_ERROR,
                                         "access", VIPS_ACCESS_SEQUENTIAL, "shrink",
                                         static_cast<int>(shrink), nullptr)
            : lib().vips_pngload_buffer(data, bytes.size(), &out, "fail_on", VIPS_FAIL_ON_ERROR,
                                        "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (status != 0) {
        if (out) lib().g_object_unref(out);
        lib().vips_error_clear();
        return nullptr;
    }
    return out;
}

// Rows of a picture computed at once.
constexpr int kStripRows = 16;

// Lets go of a GObject of libvips.
struct Unref {
    void operator()(void* object) const { lib().g_object_unref(object); }
};

// `image` computed into a new image in memory, strip by strip from the top, on the calling thread
// (libvips would hand the work to a thread of its own, whose time the clock could not see). Late
// when `clock` runs out first, looked at after each strip; Damaged when libvips fails. The new
// image has the fields and metadata of `image` (its colour profile among them), as
// vips_image_copy_memory gives them.
std::expected<Image, DecodeStop> compute(VipsImage* image, const WorkClock& clock) {
    const int width = lib().vips_image_get_width(image);
    const int height = lib().vips_image_get_height(image);
    auto made = image_in_pages(width, height, lib().vips_image_get_bands(image),
                               lib().vips_image_get_format(image));
    if (!made) return std::unexpected(DecodeStop::Damaged);
    Image out = std::move(*made);
    if (lib().vips_image_pipelinev(raw(out), VIPS_DEMAND_STYLE_THINSTRIP, image, nullptr) != 0) {
        lib().vips_error_clear();
        return std::unexpected(DecodeStop::Damaged);
    }
    const auto line = static_cast<std::size_t>(pixel_bytes(image) / std::max(height, 1));
    const std::unique_ptr<VipsRegion, Unref> region(lib().vips_region_new(image));
    VipsRegion* strip = region.get();
    if (!strip) return std::unexpected(DecodeStop::Damaged);
    for (int top = 0; top < height; top += kStripRows) {
        const VipsRect rect{0, top, width, std::min(kStripRows, height - top)};
        if (lib().vips_region_prepare(strip, &rect) != 0) {
            lib().vips_error_clear();
            return std::unexpected(DecodeStop::Damaged);
        }
        for (int y = 0; y < rect.height; ++y) {
            const std::size_t from =
                static_cast<std::size_t>(top + y - strip->valid.top) * strip->bpl;
            std::copy_n(strip->data + from, line,
                        raw(out)->data + static_cast<std::size_t>(top + y) * line);
        }
        if (clock.over()) return std::unexpected(DecodeStop::Late);
    }
    return out;
}

// libvips' own buffers while it decodes a picture into memory, at most: its strips, a few hundred
// rows of the decoded picture (measured: up to about 700 rows).
constexpr std::uint64_t kLibvipsRows = 1024;
constexpr std::uint64_t kLibvipsFixed = std::uint64_t{4} << 20;

// Whether a PNG's header announces an interlaced picture. libvips decodes those whole into a
// buffer of its own before handing out any row.
bool interlaced_png(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kHeader[4] = {'I', 'H', 'D', 'R'};
    return bytes.size() > 28 && std::equal(kHeader, kHeader + 4, bytes.begin() + 12) &&
           bytes[28] == 1;
}

}  // namespace

struct PictureDecoder::State {
    std::span<const std::uint8_t> bytes;
    std::optional<PictureFormat> format;
    std::optional<jpeg::RgbDecoder> jpeg;  // a JPEG's header, read by libjpeg
    bool plain_jpeg = false;               // decoded by `jpeg` rather than by libvips
    VipsImage* lazy = nullptr;             // libvips' picture, its header read
    std::optional<Unusable> unusable;
    int scans = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bands = 0;
    std::uint64_t sample_bytes = 1;
    std::uint64_t codec_bytes = 0;  // libjpeg's share of the work, also when libvips drives it
    bool whole_first = false;       // an interlaced PNG
    bool rgb8 = false;              // decoded as 8-bit sRGB with three bands
    bool scales_before_rgb8 = false;
    bool decoded = false;

    ~State() {
        if (lazy) lib().g_object_unref(lazy);
    }

    // libjpeg rounds a reduced side up; libvips' loader, which reads the same reduction, cuts the
    // partial last column and row.
    jpeg::Dimensions at(unsigned scale) const {
        if (scale == 1) return {width, height};
        if (plain_jpeg) return jpeg::scaled({width, height}, scale);
        return {std::max(1u, width / scale), std::max(1u, height / scale)};
    }
};

PictureDecoder::PictureDecoder(std::span<const std::uint8_t> bytes)
    : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.bytes = bytes;
    state.format = sniff(bytes);
    if (!state.format) {
        state.unusable = Unusable::NotJpegOrPng;
        return;
    }
    if (state.format == PictureFormat::Jpeg) {
        const auto& decoder = state.jpeg.emplace(bytes);
        const auto demands = decoder.demands();
        if (!demands) {
            state.unusable = Unusable::Unreadable;
            return;
        }
        state.scans = demands->scans;
        if (demands->cut_short) {
            state.unusable = Unusable::CutShort;
            return;
        }
        if (demands->scans > kMaxScans) {
            state.unusable = Unusable::TooManyScans;
            return;
        }
        state.codec_bytes = demands->codec_bytes;
        if (const auto size = decoder.dimensions()) {
            state.plain_jpeg = true;
            state.width = size->width;
            state.height = size->height;
            state.bands = 3;
            state.rgb8 = true;
            state.scales_before_rgb8 = true;
            return;
        }
    }
    if (!loaded()) {
        state.unusable = Unusable::NeedsLibvips;
        return;
    }
    state.lazy = load(bytes, *state.format);
    if (!state.lazy) {
        state.unusable = Unusable::Unreadable;
        return;
    }
    VipsImage* image = state.lazy;
    state.width = static_cast<std::uint32_t>(lib().vips_image_get_width(image));
    state.height = static_cast<std::uint32_t>(lib().vips_image_get_height(image));
    state.bands = static_cast<std::uint32_t>(lib().vips_image_get_bands(image));
    state.sample_bytes = lib().vips_format_sizeof(lib().vips_image_get_format(image));
    state.whole_first = state.format == PictureFormat::Png && interlaced_png(bytes);
    const auto interpretation = lib().vips_image_guess_interpretation(image);
    const bool uchar = lib().vips_image_get_format(image) == VIPS_FORMAT_UCHAR;
    state.rgb8 = interpretation == VIPS_INTERPRETATION_sRGB && state.bands == 3 && uchar;
    state.scales_before_rgb8 =
        uchar &&
        ((interpretation == VIPS_INTERPRETATION_B_W && state.bands <= 2) ||
         (interpretation == VIPS_INTERPRETATION_sRGB && state.bands >= 3 && state.bands <= 4));
}

PictureDecoder::~PictureDecoder() = default;

std::optional<Unusable> PictureDecoder::unusable() const {
    return state_->unusable;
}

int PictureDecoder::scans() const {
    return state_->scans;
}

std::optional<std::uint64_t> PictureDecoder::memory(unsigned scale) const {
    const State& state = *state_;
    if (state.unusable || (scale != 1 && !scalable())) return std::nullopt;
    const auto [width, height] = state.at(scale);
    if (state.plain_jpeg) return std::uint64_t{width} * height * 3 + state.codec_bytes;
    const std::uint64_t row = std::uint64_t{width} * state.bands * state.sample_bytes;
    const std::uint64_t pixels = row * height;
    return pixels + (state.whole_first ? pixels : 0) + kLibvipsRows * row + kLibvipsFixed +
           state.codec_bytes;
}

std::uint32_t PictureDecoder::width() const {
    return state_->width;
}

std::uint32_t PictureDecoder::height() const {
    return state_->height;
}

bool PictureDecoder::scalable() const {
    return state_->format == PictureFormat::Jpeg;
}

std::uint32_t PictureDecoder::width_at(unsigned scale) const {
    return state_->at(scale).width;
}

std::uint32_t PictureDecoder::height_at(unsigned scale) const {
    return state_->at(scale).height;
}

std::uint32_t PictureDecoder::bands() const {
    return state_->bands;
}

std::uint64_t PictureDecoder::rgb8_copy_bytes(unsigned scale) const {
    if (state_->rgb8) return 0;
    const auto [width, height] = state_->at(scale);
    return std::uint64_t{width} * height * 3;
}

bool PictureDecoder::scales_before_rgb8() const {
    return state_->scales_before_rgb8;
}

std::expected<Image, DecodeStop> PictureDecoder::decode(unsigned scale, const WorkClock& clock) {
    State& state = *state_;
    const bool known_scale = scale == 1 || (scalable() && (scale == 2 || scale == 4 || scale == 8));
    if (state.unusable || state.decoded || !known_scale)
        return std::unexpected(DecodeStop::Damaged);
    state.decoded = true;
    const auto [width, height] = state.at(scale);
    if (state.plain_jpeg) {
        std::shared_ptr<RgbPixels> pixels;
        try {
            pixels = RgbPixels::allocate(width, height);
        } catch (const std::bad_alloc&) {
            return std::unexpected(DecodeStop::Damaged);
        }
        const auto read = state.jpeg->read(pixels->bytes.bytes(), scale, clock);
        if (!read) {
            return std::unexpected(read.error() == jpeg::Stop::Late ? DecodeStop::Late
                                                                    : DecodeStop::Damaged);
        }
        return Image(std::move(pixels));
    }
    // A reduced picture comes from a loader of its own; its header is read again.
    Image reduced;
    VipsImage* source = state.lazy;
    if (scale != 1) {
        reduced = Image(load(state.bytes, *state.format, scale));
        source = raw(reduced);
        if (!source || reduced.width() != width || reduced.height() != height) {
            return std::unexpected(DecodeStop::Damaged);
        }
    }
    return compute(source, clock);
}

std::shared_ptr<RgbPixels> RgbPixels::allocate(std::uint32_t width, std::uint32_t height) {
    auto pixels = std::make_shared<RgbPixels>();
    pixels->width = width;
    pixels->height = height;
    pixels->bytes = io::PageBuffer(pixels->size());
    return pixels;
}

Image::~Image() {
    if (image_) lib().g_object_unref(image_);
}

Image::Image(Image&& other) noexcept
    : image_(std::exchange(other.image_, nullptr)), pixels_(std::move(other.pixels_)) {}

Image& Image::operator=(Image&& other) noexcept {
    if (this != &other) {
        if (image_) lib().g_object_unref(image_);
        image_ = std::exchange(other.image_, nullptr);
        pixels_ = std::move(other.pixels_);
    }
    return *this;
}

std::uint32_t Image::width() const {
    if (pixels_) return pixels_->width;
    return static_cast<std::uint32_t>(lib().vips_image_get_width(raw(*this)));
}

std::uint32_t Image::height() const {
    if (pixels_) return pixels_->height;
    return static_cast<std::uint32_t>(lib().vips_image_get_height(raw(*this)));
}

std::uint32_t Image::bits_per_pixel() const {
    if (pixels_) return 24;
    return static_cast<std::uint32_t>(
        lib().vips_image_get_bands(raw(*this)) *
        lib().vips_format_sizeof(lib().vips_image_get_format(raw(*this))) * 8);
}

std::span<const std::uint8_t> Image::bytes() const {
    if (pixels_) return pixels_->bytes.bytes();
    if (!image_) return {};
    VipsImage* in = raw(*this);
    if (lib().vips_image_wio_input(in) != 0) {
        lib().vips_error_clear();
        return {};
    }
    return {static_cast<const std::uint8_t*>(lib().vips_image_get_data(in)),
            static_cast<std::size_t>(pixel_bytes(in))};
}

std::optional<PictureFormat> sniff(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return PictureFormat::Jpeg;
    }
    if (bytes.size() >= 8 && std::equal(kPng, kPng + 8, bytes.begin())) return PictureFormat::Png;
    return std::nullopt;
}

bool libvips_available() {
    return loaded() != nullptr;
}

bool decodes_without_libvips(std::span<const std::uint8_t> bytes) {
    return sniff(bytes) == PictureFormat::Jpeg && jpeg::RgbDecoder(bytes).dimensions();
}

std::optional<Header> read_header(std::span<const std::uint8_t> bytes) {
    const auto format = sniff(bytes);
    if (format == PictureFormat::Jpeg) {
        // What libvips reports for the JPEGs that PictureDecoder decodes without it.
        if (const auto size = jpeg::RgbDecoder(bytes).dimensions()) {
            return Header{.format = PictureFormat::Jpeg,
                          .width = size->width,
                          .height = size->height,
                          .bands = 3,
                          .bits_per_sample = 8,
                          .has_alpha = false,
                          .decoded_bytes = std::uint64_t{size->width} * size->height * 3};
        }
    }
    if (!format || !loaded()) return std::nullopt;
    // Loading is lazy: this reads the header only.
    VipsImage* image = load(bytes, *format);
    if (!image) return std::nullopt;
    Header header;
    header.format = *format;
    header.width = static_cast<std::uint32_t>(lib().vips_image_get_width(image));
    header.height = static_cast<std::uint32_t>(lib().vips_image_get_height(image));
    header.bands = static_cast<std::uint32_t>(lib().vips_image_get_bands(image));
    header.bits_per_sample = static_cast<std::uint32_t>(
        lib().vips_format_sizeof(lib().vips_image_get_format(image)) * 8);
    header.has_alpha = lib().vips_image_hasalpha(image) != 0;
    header.decoded_bytes = pixel_bytes(image);
    lib().g_object_unref(image);
    return header;
}

std::optional<Image> decode(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    PictureDecoder decoder(bytes);
    const auto memory = decoder.memory();
    if (!memory || *memory > max_bytes) return std::nullopt;
    auto decoded = decoder.decode();
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

std::optional<Image> decode_with_libvips(std::span<const std::uint8_t> bytes,
                                         std::uint64_t max_bytes) {
    const auto format = sniff(bytes);
    if (!format || !loaded()) return std::nullopt;
    VipsImage* lazy = load(bytes, *format);
    if (!lazy) return std::nullopt;
    if (pixel_bytes(lazy) > max_bytes) {
        lib().g_object_unref(lazy);
        return std::nullopt;
    }
    VipsImage* decoded = lib().vips_image_copy_memory(lazy);
    lib().g_object_unref(lazy);
    if (!decoded) {
        lib().vips_error_clear();
        return std::nullopt;
    }
    return Image(decoded);
}

std::optional<Image> to_rgb8(const Image& image, const WorkClock& clock) {
    if (image.rgb()) return Image(image.rgb());
    // Most covers decode as 8-bit sRGB already: the decoded pixels serve as they are, without
    // another pass over them.
    VipsImage* in = raw(image);
    if (lib().vips_image_guess_interpretation(in) == VIPS_INTERPRETATION_sRGB &&
        lib().vips_image_get_bands(in) == 3 &&
        lib().vips_image_get_format(in) == VIPS_FORMAT_UCHAR) {
        (lib().g_object_ref)(in);
        return Image(in);
    }
    VipsImage* srgb = nullptr;
    auto colour =
        adopt(lib().vips_colourspace(raw(image), &srgb, VIPS_INTERPRETATION_sRGB, nullptr), &srgb);
    if (!colour) return std::nullopt;
    Image current = std::move(*colour);
    if (lib().vips_image_get_bands(raw(current)) > 3) {
        VipsImage* bands = nullptr;
        auto three =
            adopt(lib().vips_extract_band(raw(current), &bands, 0, "n", 3, nullptr), &bands);
        if (!three) return std::nullopt;
        current = std::move(*three);
    }
    if (lib().vips_image_get_format(raw(current)) != VIPS_FORMAT_UCHAR) {
        VipsImage* cast = nullptr;
        auto narrow = adopt(lib().vips_cast_uchar(raw(current), &cast, nullptr), &cast);
        if (!narrow) return std::nullopt;
        current = std::move(*narrow);
    }
    auto materialised = compute(raw(current), clock);
    if (!materialised) return std::nullopt;
    return std::move(*materialised);
}

std::optional<Image> resize(const Image& image, std::uint32_t width, std::uint32_t height) {
    // 8-bit pixels (every rendition: they are made from the picture in 8-bit RGB) are scaled by
    // our own Lanczos3, which needs no run-time compiled kernels.
    const bool reduction =
        width > 0 && height > 0 && width <= image.width() && height <= image.height();
    if (reduction && image.rgb()) {
        const RgbPixels& in = *image.rgb();
        auto out = RgbPixels::allocate(width, height);
        lanczos3(in.bytes.bytes(), in.width, in.height, 3, out->bytes.bytes(), width, height);
        return Image(std::move(out));
    }
    if (reduction && image.handle() &&
        lib().vips_image_get_format(raw(image)) == VIPS_FORMAT_UCHAR) {
        const auto in = image.bytes();
        const auto channels = static_cast<std::uint32_t>(lib().vips_image_get_bands(raw(image)));
        auto out =
            new_pixels(width, height, channels, lib().vips_image_get_interpretation(raw(image)));
        if (in.empty() || !out) return std::nullopt;
        lanczos3(in, image.width(), image.height(), channels, writable_pixels(*out), width, height);
        return out;
    }
    auto scaled = resize_with_libvips(image, width, height);
    if (!scaled) return std::nullopt;
    if (scaled->width() == width && scaled->height() == height) return scaled;
    // Guard against a rounding difference of the resampler: crop or extend by the edge.
    VipsImage* fitted = nullptr;
    return adopt(lib().vips_gravity(raw(*scaled), &fitted, VIPS_COMPASS_DIRECTION_NORTH_WEST,
                                    static_cast<int>(width), static_cast<int>(height), "extend",
                                    VIPS_EXTEND_COPY, nullptr),
                 &fitted);
}

std::optional<Image> resize_with_libvips(const Image& image, std::uint32_t width,
                                         std::uint32_t height) {
    const auto source = as_vips(image);
    if (!source) return std::nullopt;
    const double hscale = static_cast<double>(width) / image.width();
    const double vscale = static_cast<double>(height) / image.height();
    VipsImage* out = nullptr;
    return adopt(lib().vips_resize(raw(*source), &out, hscale, "vscale", vscale, "kernel",
                                   VIPS_KERNEL_LANCZOS3, nullptr),
                 &out);
}

std::optional<std::vector<std::uint8_t>> encode_jpeg(const Image& image, int quality) {
    // 8-bit RGB (every rendition) goes to libjpeg-turbo directly (jpeg_turbo.hpp).
    if (image.rgb()) {
        return jpeg::encode_rgb(image.bytes(), image.width(), image.height(), quality);
    }
    VipsImage* in = raw(image);
    if (in && lib().vips_image_guess_interpretation(in) == VIPS_INTERPRETATION_sRGB &&
        lib().vips_image_get_bands(in) == 3 &&
        lib().vips_image_get_format(in) == VIPS_FORMAT_UCHAR) {
        const auto pixels = image.bytes();
        if (pixels.empty()) return std::nullopt;
        return jpeg::encode_rgb(pixels, image.width(), image.height(), quality);
    }
    return encode_jpeg_with_libvips(image, quality);
}

std::optional<std::vector<std::uint8_t>> encode_jpeg_with_libvips(const Image& image, int quality) {
    const auto source = as_vips(image);
    if (!source) return std::nullopt;
    void* buffer = nullptr;
    std::size_t length = 0;
    if (lib().vips_jpegsave_buffer(raw(*source), &buffer, &length, "Q", quality, "strip", TRUE,
                                   nullptr) != 0) {
        lib().vips_error_clear();
        return std::nullopt;
    }
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint8_t> out(data, data + length);
    lib().g_free(buffer);
    return out;
}

}  // namespace quillet::vips

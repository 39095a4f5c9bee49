#include "lib/vips/vips_image.hpp"

#include <mutex>
#include <utility>

#include <vips/vips.h>
// After vips.h, which it needs.
#include <vips/vector.h>

namespace quillet::vips {

namespace {

void initialise() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("quillet") != 0) vips_error_exit("cannot start libvips");
        // Loaders read straight from the caller's buffers, so cached operations must never
        // outlive a call.
        vips_cache_set_max(0);
        // libvips compiles its vector kernels with liborc at run time, and Debian 12's liborc
        // (0.4.33) hands out code memory from a list it does not lock: pictures resized on
        // several threads at once (a scan stores covers on all its reader threads) now and then
        // crash the process there. The plain C kernels are as fast here for cover-sized images.
        vips_vector_set_enabled(FALSE);
        // Each call works on the calling thread alone. By default every pipeline starts a pool
        // of workers as large as the machine and splits a cover into tiles for them; a scan
        // already stores covers on all its reader threads at once, so those pools only add
        // threads, locks and wake-ups that compete with the readers and the catalogue writer.
        // The pixels do not depend on the number of workers.
        vips_concurrency_set(1);
    });
}

VipsImage* raw(const Image& image) {
    return static_cast<VipsImage*>(image.handle());
}

// Takes the image that a finished vips call stored in `*out`; nothing on failure. (The
// pointer is read only here, after the call, whatever the order of argument evaluation.)
std::optional<Image> adopt(int status, VipsImage** out) {
    if (status != 0) {
        if (*out) g_object_unref(*out);
        vips_error_clear();
        return std::nullopt;
    }
    return Image(*out);
}

VipsImage* load(std::span<const std::uint8_t> bytes, PictureFormat format) {
    VipsImage* out = nullptr;
    void* data = const_cast<std::uint8_t*>(bytes.data());
    const int status =
        format == PictureFormat::Jpeg
            ? vips_jpegload_buffer(data, bytes.size(), &out, "fail_on", VIPS_FAIL_ON_ERROR, nullptr)
            : vips_pngload_buffer(data, bytes.size(), &out, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
    if (status != 0) {
        if (out) g_object_unref(out);
        vips_error_clear();
        return nullptr;
    }
    return out;
}

}  // namespace

Image::~Image() {
    if (image_) g_object_unref(image_);
}

Image::Image(Image&& other) noexcept : image_(std::exchange(other.image_, nullptr)) {}

Image& Image::operator=(Image&& other) noexcept {
    if (this != &other) {
        if (image_) g_object_unref(image_);
        image_ = std::exchange(other.image_, nullptr);
    }
    return *this;
}

std::uint32_t Image::width() const {
    return static_cast<std::uint32_t>(vips_image_get_width(raw(*this)));
}

std::uint32_t Image::height() const {
    return static_cast<std::uint32_t>(vips_image_get_height(raw(*this)));
}

std::uint32_t Image::bits_per_pixel() const {
    return static_cast<std::uint32_t>(vips_image_get_bands(raw(*this)) *
                                      vips_format_sizeof(vips_image_get_format(raw(*this))) * 8);
}

std::optional<PictureFormat> sniff(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return PictureFormat::Jpeg;
    }
    if (bytes.size() >= 8 && std::equal(kPng, kPng + 8, bytes.begin())) return PictureFormat::Png;
    return std::nullopt;
}

std::optional<Header> read_header(std::span<const std::uint8_t> bytes) {
    const auto format = sniff(bytes);
    if (!format) return std::nullopt;
    initialise();
    // Loading is lazy: this reads the header only.
    VipsImage* image = load(bytes, *format);
    if (!image) return std::nullopt;
    Header header;
    header.format = *format;
    header.width = static_cast<std::uint32_t>(vips_image_get_width(image));
    header.height = static_cast<std::uint32_t>(vips_image_get_height(image));
    header.bands = static_cast<std::uint32_t>(vips_image_get_bands(image));
    header.bits_per_sample =
        static_cast<std::uint32_t>(vips_format_sizeof(vips_image_get_format(image)) * 8);
    header.has_alpha = vips_image_hasalpha(image) != 0;
    header.decoded_bytes = static_cast<std::uint64_t>(VIPS_IMAGE_SIZEOF_IMAGE(image));
    g_object_unref(image);
    return header;
}

std::optional<Image> decode(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    const auto format = sniff(bytes);
    if (!format) return std::nullopt;
    initialise();
    VipsImage* lazy = load(bytes, *format);
    if (!lazy) return std::nullopt;
    if (static_cast<std::uint64_t>(VIPS_IMAGE_SIZEOF_IMAGE(lazy)) > max_bytes) {
        g_object_unref(lazy);
        return std::nullopt;
    }
    VipsImage* decoded = vips_image_copy_memory(lazy);
    g_object_unref(lazy);
    if (!decoded) {
        vips_error_clear();
        return std::nullopt;
    }
    return Image(decoded);
}

std::optional<Image> to_rgb8(const Image& image) {
    // Most covers decode as 8-bit sRGB already: the decoded pixels serve as they are, without
    // another pass over them.
    VipsImage* in = raw(image);
    if (vips_image_guess_interpretation(in) == VIPS_INTERPRETATION_sRGB &&
        vips_image_get_bands(in) == 3 && vips_image_get_format(in) == VIPS_FORMAT_UCHAR) {
        g_object_ref(in);
        return Image(in);
    }
    VipsImage* srgb = nullptr;
    auto colour =
        adopt(vips_colourspace(raw(image), &srgb, VIPS_INTERPRETATION_sRGB, nullptr), &srgb);
    if (!colour) return std::nullopt;
    Image current = std::move(*colour);
    if (vips_image_get_bands(raw(current)) > 3) {
        VipsImage* bands = nullptr;
        auto three = adopt(vips_extract_band(raw(current), &bands, 0, "n", 3, nullptr), &bands);
        if (!three) return std::nullopt;
        current = std::move(*three);
    }
    if (vips_image_get_format(raw(current)) != VIPS_FORMAT_UCHAR) {
        VipsImage* cast = nullptr;
        auto narrow = adopt(vips_cast_uchar(raw(current), &cast, nullptr), &cast);
        if (!narrow) return std::nullopt;
        current = std::move(*narrow);
    }
    VipsImage* materialised = vips_image_copy_memory(raw(current));
    if (!materialised) {
        vips_error_clear();
        return std::nullopt;
    }
    return Image(materialised);
}

std::optional<Image> resize(const Image& image, std::uint32_t width, std::uint32_t height) {
    const double hscale = static_cast<double>(width) / image.width();
    const double vscale = static_cast<double>(height) / image.height();
    VipsImage* out = nullptr;
    auto scaled = adopt(vips_resize(raw(image), &out, hscale, "vscale", vscale, "kernel",
                                    VIPS_KERNEL_LANCZOS3, nullptr),
                        &out);
    if (!scaled) return std::nullopt;
    if (scaled->width() == width && scaled->height() == height) return scaled;
    // Guard against a rounding difference of the resampler: crop or extend by the edge.
    VipsImage* fitted = nullptr;
    return adopt(vips_gravity(raw(*scaled), &fitted, VIPS_COMPASS_DIRECTION_NORTH_WEST,
                              static_cast<int>(width), static_cast<int>(height), "extend",
                              VIPS_EXTEND_COPY, nullptr),
                 &fitted);
}

std::optional<std::vector<std::uint8_t>> encode_jpeg(const Image& image, int quality) {
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_jpegsave_buffer(raw(image), &buffer, &length, "Q", quality, "strip", TRUE, nullptr) !=
        0) {
        vips_error_clear();
        return std::nullopt;
    }
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint8_t> out(data, data + length);
    g_free(buffer);
    return out;
}

void start() {
    initialise();
    // libvips sets each operation up, and libjpeg itself, the first time they run: a small
    // picture taken through the steps of storing a cover does that here, ahead of the first cover.
    static std::once_flag warmed;
    std::call_once(warmed, [] {
        VipsImage* black = nullptr;
        auto blank = adopt(vips_black(&black, 16, 16, "bands", 3, nullptr), &black);
        if (!blank) return;
        VipsImage* cast = nullptr;
        auto pixels = adopt(vips_cast_uchar(raw(*blank), &cast, nullptr), &cast);
        if (!pixels) return;
        const auto jpeg = encode_jpeg(*pixels, 88);
        if (!jpeg) return;
        const auto decoded = decode(*jpeg, std::uint64_t{1} << 20);
        if (!decoded) return;
        const auto rgb = to_rgb8(*decoded);
        if (!rgb) return;
        if (const auto smaller = resize(*rgb, 8, 8)) (void)encode_jpeg(*smaller, 88);
    });
}

}  // namespace quillet::vips

#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/io/page_buffer.hpp"
#include "lib/vips/work_clock.hpp"

// libvips behind a small RAII layer: the rest of the library never sees the C API. libvips is
// loaded the first time a picture needs it. Any thread may use these functions; each Image is
// used by one thread at a time.
namespace quillet::vips {

enum class PictureFormat { Jpeg, Png };

// What a picture's header says, read without decoding the pixels.
struct Header {
    PictureFormat format = PictureFormat::Jpeg;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bands = 0;            // colour channels, alpha included
    std::uint32_t bits_per_sample = 0;  // 8 or 16
    bool has_alpha = false;
    std::uint64_t decoded_bytes = 0;  // memory the decoded pixels need
};

// Pixels that our own code decoded or scaled, without libvips: 8-bit sRGB with three bands,
// rows of width × 3 bytes without padding. Large ones go back to the system when freed.
struct RgbPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    io::PageBuffer bytes;

    static std::shared_ptr<RgbPixels> allocate(std::uint32_t width, std::uint32_t height);
    std::size_t size() const { return std::size_t{width} * height * 3; }
};

// A decoded picture: our own RGB pixels, or one reference to a VipsImage. Move-only. The common
// JPEG covers are decoded, scaled and encoded without libvips (jpeg_turbo.hpp, lanczos3.hpp), so
// a scan that meets only those never loads it. The pixels that this layer has libvips compute
// into memory (a decoded picture, its 8-bit RGB copy, a scaled one) lie in pages of their own
// like RgbPixels', which go back to the system when the last reference to the image goes.
class Image {
  public:
    Image() = default;
    explicit Image(void* image) : image_(image) {}
    explicit Image(std::shared_ptr<const RgbPixels> pixels) : pixels_(std::move(pixels)) {}
    ~Image();
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    std::uint32_t width() const;
    std::uint32_t height() const;
    // Bands times bits per sample (24 for 8-bit RGB, 64 for 16-bit RGBA, 128 for float RGBA).
    std::uint32_t bits_per_pixel() const;
    // The pixels in memory, rows without padding (a libvips image is computed first); empty when
    // that fails.
    std::span<const std::uint8_t> bytes() const;
    // Our own pixels; nothing for a libvips image.
    const std::shared_ptr<const RgbPixels>& rgb() const { return pixels_; }
    // The VipsImage, for the functions of this layer; null for our own pixels.
    void* handle() const { return image_; }

  private:
    void* image_ = nullptr;
    std::shared_ptr<const RgbPixels> pixels_;
};

// JPEG or PNG by its magic number; nothing for any other format.
std::optional<PictureFormat> sniff(std::span<const std::uint8_t> bytes);

// Whether libvips is installed: loads it when it is not loaded yet.
bool libvips_available();

// Whether `decode` takes the picture without libvips: a JPEG of the common kind (jpeg_turbo.hpp).
// Reads the header only.
bool decodes_without_libvips(std::span<const std::uint8_t> bytes);

// Plain 8-bit YCbCr JPEGs are read without libvips, as `decode` does.
std::optional<Header> read_header(std::span<const std::uint8_t> bytes);

// Why a picture is refused before any of it is decoded, whatever the memory.
enum class Unusable {
    NotJpegOrPng,
    Unreadable,    // its header does not read
    CutShort,      // a picture of several scans whose data ends before the picture does
    TooManyScans,  // more than kMaxScans
    NeedsLibvips,  // a kind that only libvips decodes, and libvips is not installed
};

// The scans a JPEG may come in. Each scan of a progressive picture is read over all the blocks of
// its components before the first row comes out, however little data it holds: a picture of a
// few kilobytes can hold thousands. Ordinary progressive pictures have about ten.
inline constexpr int kMaxScans = 100;

// Why decoding stopped.
enum class DecodeStop {
    Damaged,  // also: more memory asked for than judged
    Late,     // its work clock ran out
};

// A picture opened for decoding: its header is read, and what decoding it takes is judged from
// that header, before any of it is taken. Plain 8-bit YCbCr JPEGs are decoded by libjpeg-turbo
// directly (jpeg_turbo.hpp), to the pixels libvips gives; the others by libvips. A JPEG can be
// decoded at 1/2, 1/4 or 1/8 of its size (libjpeg's DCT scaling): its memory then shrinks with
// the pixels. The bytes must outlive it. One thread at a time.
class PictureDecoder {
  public:
    explicit PictureDecoder(std::span<const std::uint8_t> bytes);
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    // Why the picture is refused whatever the memory; nothing when it can be decoded.
    std::optional<Unusable> unusable() const;
    // The scans of a JPEG counted in its markers (1 for one scan); 0 for a PNG.
    int scans() const;

    // The memory `decode` at 1/`scale` takes, all of it, at most: the decoded pixels and the
    // decoder's own buffers (libjpeg's coefficients of the whole picture when it comes in several
    // scans, whatever the scale, its rows at each component's sampling; libvips' strips, and its
    // whole-picture buffer of an interlaced PNG). Nothing when the picture is unusable.
    std::optional<std::uint64_t> memory(unsigned scale = 1) const;
    // The picture's size, when it is usable.
    std::uint32_t width() const;
    std::uint32_t height() const;
    // Whether `decode` can reduce the picture while decoding it (a JPEG).
    bool scalable() const;
    // The size `decode` at 1/`scale` gives (each side rounded up by libjpeg, down by libvips).
    std::uint32_t width_at(unsigned scale) const;
    std::uint32_t height_at(unsigned scale) const;
    // Bands of the decoded picture, alpha included.
    std::uint32_t bands() const;
    // What `to_rgb8` of the picture decoded at 1/`scale` takes beside it: 0 when it is 8-bit RGB
    // already.
    std::uint64_t rgb8_copy_bytes(unsigned scale = 1) const;
    // Whether scaling the decoded picture in its own bands and then making it 8-bit RGB gives the
    // very pixels that making it 8-bit RGB first and scaling then gives: 8-bit samples of grey or
    // RGB, with or without alpha, where the conversion only copies or drops bands.
    bool scales_before_rgb8() const;

    // Decodes the whole picture into memory at 1/`scale` of its size (1, or 2, 4 or 8 when it is
    // scalable), taking no more than `memory(scale)`, on the calling thread; stops when it is
    // damaged (or unusable) or `clock` runs out. Called at most once.
    std::expected<Image, DecodeStop> decode(unsigned scale = 1,
                                            const WorkClock& clock = WorkClock::unlimited());

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Decodes the whole picture into memory; nothing when it is damaged, is not JPEG or PNG, or
// would need more than `max_bytes` (PictureDecoder's `memory`).
std::optional<Image> decode(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes);

// libvips' own decoding, for comparison with `decode`.
std::optional<Image> decode_with_libvips(std::span<const std::uint8_t> bytes,
                                         std::uint64_t max_bytes);

// 8-bit sRGB with three bands: alpha dropped without blending, deeper samples reduced, computed
// on the calling thread. Nothing when libvips fails, or `clock` runs out while it converts.
std::optional<Image> to_rgb8(const Image& image, const WorkClock& clock = WorkClock::unlimited());

// Lanczos3 resampling to exactly width by height pixels. 8-bit pictures are reduced by
// `lanczos3` (lanczos3.hpp); others, and enlargements, by libvips.
std::optional<Image> resize(const Image& image, std::uint32_t width, std::uint32_t height);

// libvips' own Lanczos3 resize, for comparison with `resize` (its size can be off by a pixel).
std::optional<Image> resize_with_libvips(const Image& image, std::uint32_t width,
                                         std::uint32_t height);

// Baseline JPEG without metadata. 8-bit RGB pictures in memory are encoded by libjpeg-turbo
// directly (jpeg_turbo.hpp), with the settings libvips uses; others by libvips.
std::optional<std::vector<std::uint8_t>> encode_jpeg(const Image& image, int quality);

// libvips' own JPEG encoding, for comparison with `encode_jpeg`.
std::optional<std::vector<std::uint8_t>> encode_jpeg_with_libvips(const Image& image, int quality);

}  // namespace quillet::vips

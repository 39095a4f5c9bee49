#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "lib/vips/work_clock.hpp"

// JPEG decoding and encoding straight through libjpeg-turbo, the codec libvips itself uses, with
// the settings libvips gives it, so the pixels are the same. libvips 8.14 runs every decode and
// encode through its thread pool, strip by strip, handing each strip between threads: for a
// cover-sized picture that costs more than the codec's own work (a 500 × 500 cover decodes in
// about 0.7 ms here against 2 ms through libvips, and encodes in 0.55 ms against 1.1 ms).
namespace quillet::vips::jpeg {

struct Dimensions {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The size of a picture decoded at 1/`scale` of its size (libjpeg's DCT scaling, which libvips'
// "shrink" uses too): each side rounded up.
Dimensions scaled(Dimensions size, unsigned scale);

// Why decoding stopped before the last row.
enum class Stop {
    Damaged,  // data libvips refuses too, or more memory than judged
    Late,     // its work clock ran out
};

// What decoding a JPEG takes, judged from its header alone, before libjpeg takes any of it.
struct Demands {
    Dimensions size;
    int components = 0;  // in the file
    // What libjpeg holds besides the rows it hands out, at most: the coefficients of the whole
    // picture for one of several scans (a progressive picture: all its scans are read before the
    // first row comes out), its row buffers at each component's sampling, and its tables.
    std::uint64_t codec_bytes = 0;
    // A picture of several scans whose data ends before its end-of-image marker. libjpeg would
    // read every scan into its coefficient buffers before meeting the end of the data, which
    // refuses the picture (as libvips' loader refuses it too): it is refused without that work.
    bool cut_short = false;
    // The scans of the picture, counted in its markers: 1 for a picture of one scan. libjpeg
    // reads each scan of a progressive picture over all the picture's blocks of its components
    // before the first row comes out, however little data the scan holds, and without a limit
    // on their number.
    int scans = 1;
};

// Decodes one JPEG of 8-bit YCbCr samples (nearly every photograph and cover) into RGB. Any other
// kind (greyscale, CMYK, RGB-coded), and any picture whose header draws a warning, is left to
// libvips. Damage in the picture's data is judged as libvips' loader judges it (failing on
// errors): a picture cut short, one that draws a hundred warnings or an error is refused,
// one with fewer warnings decodes to the pixels libvips gives (the codec's own repair), so that a
// damaged picture is decoded once, here. One thread.
class RgbDecoder {
  public:
    // Reads the header.
    explicit RgbDecoder(std::span<const std::uint8_t> bytes);
    ~RgbDecoder();
    RgbDecoder(const RgbDecoder&) = delete;
    RgbDecoder& operator=(const RgbDecoder&) = delete;

    // The picture's size when it is a clean 8-bit YCbCr JPEG; nothing otherwise.
    std::optional<Dimensions> dimensions() const;

    // What decoding the picture takes, for any JPEG whose header reads (also the kinds left to
    // libvips, which decodes them with libjpeg too); nothing when the header does not read.
    std::optional<Demands> demands() const;

    // Decodes the pixels at 1/`scale` of the picture's size (1, 2, 4 or 8) into `out` (rows of
    // width × 3 bytes of that size, no padding). Damaged when the picture is not one this decoder
    // takes, `out` has another size, its data is damaged in a way libvips refuses too, or libjpeg
    // asks for more memory than `demands` judged (its memory manager refuses it before it is
    // taken); Late when `clock` runs out first (looked at after rows of blocks, also while the
    // scans of a progressive picture are read). `out` is then partly written. Called at most
    // once.
    std::expected<void, Stop> read(std::span<std::uint8_t> out, unsigned scale = 1,
                                   const WorkClock& clock = WorkClock::unlimited());

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Baseline JPEG at `quality` of `pixels` (height rows of width × 3 bytes of RGB, no padding), with
// the settings libvips' JPEG saver uses at that quality without metadata: the codec's standard
// tables scaled to the quality, 4:2:0 chroma below quality 90 and none from 90 up, no optimised
// Huffman tables, not progressive, no JFIF marker: the very bytes libvips writes. Nothing when the
// codec fails.
std::optional<std::vector<std::uint8_t>> encode_rgb(std::span<const std::uint8_t> pixels,
                                                    std::uint32_t width, std::uint32_t height,
                                                    int quality);

}  // namespace quillet::vips::jpeg

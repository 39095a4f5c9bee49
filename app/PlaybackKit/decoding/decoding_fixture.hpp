#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/PlaybackKit/decoding/stream_decoding.hpp"

// Test support for the decoders: real files made with sox, flac and ffmpeg, their samples as the
// reference tools decode them, and a driver that feeds a decoder in blocks of a chosen size.
namespace quillet::playback::testing {

using Bytes = std::vector<std::uint8_t>;

// Qt's event loops (the network thread's among them) need an application object; the app has
// one, and a test program that uses a NetworkThread registers this environment once.
class QtApplication : public ::testing::Environment {
  public:
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[5] = "test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

struct Tone {
    int rate = 44100;
    int bits = 16;
    int channels = 2;
    double seconds = 1.0;
};

// A WAV of a 440 Hz tone with pink noise mixed in (sox, repeatable), so that frames are not
// trivially predictable.
void make_source_wav(const std::filesystem::path& path, const Tone& tone);

// Signed little-endian integers of `bytes_per_sample` bytes, widened to 32 bits.
std::vector<std::int32_t> read_raw(const std::filesystem::path& path, int bytes_per_sample);

// The reference samples of a file: FLAC through `flac -d --force-raw-format`, anything else
// through ffmpeg's signed little-endian raw output at the given width.
std::vector<std::int32_t> reference_samples(const std::filesystem::path& path, int bits);

struct Decoded {
    std::vector<std::int32_t> samples;
    int channels = 0;
    int bits = 0;
    double rate = 0;
    std::string error;  // the first decoder error, when one came
};

// Feeds `bytes` in blocks of `block_size` (the last one shorter), then finishes.
Decoded decode_in_blocks(StreamDecoding& decoder, std::span<const std::uint8_t> bytes,
                         std::size_t block_size);

}  // namespace quillet::playback::testing

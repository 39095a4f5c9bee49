#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Decoding the audio of a FLAC file frame by frame with libFLAC. One decoder per file and
// thread.
namespace quillet::flac {

struct StreamInfo {
    unsigned sample_rate = 0;
    unsigned channels = 0;
    unsigned bits_per_sample = 0;
    std::uint64_t total_samples = 0;  // per channel; 0 when STREAMINFO does not say
};

class Decoder {
  public:
    // Opens a file that begins with the marker "fLaC" (libFLAC itself would skip an ID3 tag in
    // front of it; this refuses such a file) and reads its metadata up to the first audio
    // frame. The error is the decoder's or the system's description.
    static std::expected<Decoder, std::string> open(const std::filesystem::path& path);

    Decoder(Decoder&&) noexcept;
    Decoder& operator=(Decoder&&) noexcept;
    ~Decoder();

    const StreamInfo& info() const;
    // Replaces `samples` with the next frame's samples, channels interleaved, as the file holds
    // them (signed, `bits_per_sample` wide). False at the end of the stream.
    std::expected<bool, std::string> next_frame(std::vector<std::int32_t>& samples);

    struct State;

  private:
    explicit Decoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace quillet::flac

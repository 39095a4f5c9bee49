#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

// FFmpeg's ALAC decoder behind a small handle: packets in, interleaved integer samples out.
namespace quillet::playback {

class AlacCodec {
  public:
    // The error is FFmpeg's description.
    static std::expected<AlacCodec, std::string> open(std::span<const std::uint8_t> magic_cookie,
                                                      int channels, std::uint32_t sample_rate);

    AlacCodec(AlacCodec&&) noexcept;
    AlacCodec& operator=(AlacCodec&&) noexcept;
    ~AlacCodec();

    // Decodes one packet and appends its samples, channels interleaved, right-aligned to `bits`.
    std::expected<void, std::string> decode(std::span<const std::uint8_t> packet, int bits,
                                            std::vector<std::int32_t>& out);

    struct State;

  private:
    explicit AlacCodec(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace quillet::playback

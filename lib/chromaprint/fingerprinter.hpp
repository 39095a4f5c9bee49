#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

struct ChromaprintContextPrivate;

// One Chromaprint fingerprint computation with the library's default algorithm (TEST2). Not
// shared between threads; each computation has its own.
namespace quillet::chromaprint {

class Fingerprinter {
  public:
    // Ready for 16-bit samples of `channels` interleaved channels at `sample_rate`; the error
    // describes the refusal.
    static std::expected<Fingerprinter, std::string> start(int sample_rate, int channels);

    std::expected<void, std::string> feed(std::span<const std::int16_t> samples);
    // Ends the input: the compressed fingerprint in URL-safe Base64 without padding.
    std::expected<std::string, std::string> finish();

  private:
    struct Free {
        void operator()(ChromaprintContextPrivate* context) const;
    };
    explicit Fingerprinter(std::unique_ptr<ChromaprintContextPrivate, Free> context)
        : context_(std::move(context)) {}

    std::unique_ptr<ChromaprintContextPrivate, Free> context_;
};

}  // namespace quillet::chromaprint

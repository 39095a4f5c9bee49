#include "lib/chromaprint/fingerprinter.hpp"

#include <chromaprint.h>
#include <fmt/format.h>

namespace quillet::chromaprint {

void Fingerprinter::Free::operator()(ChromaprintContextPrivate* context) const {
    chromaprint_free(context);
}

std::expected<Fingerprinter, std::string> Fingerprinter::start(int sample_rate, int channels) {
    std::unique_ptr<ChromaprintContextPrivate, Free> context(
        chromaprint_new(CHROMAPRINT_ALGORITHM_DEFAULT));
    if (!context) return std::unexpected("cannot create a fingerprinter");
    if (!chromaprint_start(context.get(), sample_rate, channels)) {
        return std::unexpected(fmt::format("cannot fingerprint audio of {} Hz with {} channels",
                                           sample_rate, channels));
    }
    return Fingerprinter(std::move(context));
}

std::expected<void, std::string> Fingerprinter::feed(std::span<const std::int16_t> samples) {
    if (samples.empty()) return {};
    if (!chromaprint_feed(context_.get(), samples.data(), static_cast<int>(samples.size()))) {
        return std::unexpected("the fingerprinter refused the samples");
    }
    return {};
}

std::expected<std::string, std::string> Fingerprinter::finish() {
    if (!chromaprint_finish(context_.get())) {
        return std::unexpected("the fingerprinter could not finish");
    }
    char* text = nullptr;
    if (!chromaprint_get_fingerprint(context_.get(), &text) || !text) {
        return std::unexpected("the fingerprinter gave no fingerprint");
    }
    std::string out(text);
    chromaprint_dealloc(text);
    return out;
}

}  // namespace quillet::chromaprint

#include "lib/chromaprint/fingerprinter.hpp"

#include <optional>

#include <chromaprint.h>
#include <fmt/format.h>

#include "core/io/shared_library.hpp"

namespace quillet::chromaprint {

namespace {

// Chromaprint is built on FFmpeg's libavcodec, which brings some ninety libraries with it: it is
// loaded when the first fingerprint is made rather than with the program, so that the server
// starts without waiting for them. The name is that of Debian 12's libchromaprint1.
constexpr const char* kLibrary = "libchromaprint.so.1";

struct Library {
    decltype(&::chromaprint_new) make = nullptr;
    decltype(&::chromaprint_free) free = nullptr;
    decltype(&::chromaprint_start) start = nullptr;
    decltype(&::chromaprint_feed) feed = nullptr;
    decltype(&::chromaprint_finish) finish = nullptr;
    decltype(&::chromaprint_get_fingerprint) get_fingerprint = nullptr;
    decltype(&::chromaprint_dealloc) dealloc = nullptr;
};

// The library's functions; nothing when it cannot be loaded.
const Library* loaded() {
    static const std::optional<Library> library = []() -> std::optional<Library> {
        const auto shared = io::SharedLibrary::open(kLibrary);
        if (!shared) return std::nullopt;
        Library f;
        const bool complete = shared->resolve("chromaprint_new", f.make) &&
                              shared->resolve("chromaprint_free", f.free) &&
                              shared->resolve("chromaprint_start", f.start) &&
                              shared->resolve("chromaprint_feed", f.feed) &&
                              shared->resolve("chromaprint_finish", f.finish) &&
                              shared->resolve("chromaprint_get_fingerprint", f.get_fingerprint) &&
                              shared->resolve("chromaprint_dealloc", f.dealloc);
        if (!complete) return std::nullopt;
        return f;
    }();
    return library ? &*library : nullptr;
}

}  // namespace

void Fingerprinter::Free::operator()(ChromaprintContextPrivate* context) const {
    loaded()->free(context);
}

std::expected<Fingerprinter, std::string> Fingerprinter::start(int sample_rate, int channels) {
    const Library* library = loaded();
    if (!library) return std::unexpected(fmt::format("cannot load {}", kLibrary));
    std::unique_ptr<ChromaprintContextPrivate, Free> context(
        library->make(CHROMAPRINT_ALGORITHM_DEFAULT));
    if (!context) return std::unexpected("cannot create a fingerprinter");
    if (!library->start(context.get(), sample_rate, channels)) {
        return std::unexpected(fmt::format("cannot fingerprint audio of {} Hz with {} channels",
                                           sample_rate, channels));
    }
    return Fingerprinter(std::move(context));
}

std::expected<void, std::string> Fingerprinter::feed(std::span<const std::int16_t> samples) {
    if (samples.empty()) return {};
    if (!loaded()->feed(context_.get(), samples.data(), static_cast<int>(samples.size()))) {
        return std::unexpected("the fingerprinter refused the samples");
    }
    return {};
}

std::expected<std::string, std::string> Fingerprinter::finish() {
    const Library* library = loaded();
    if (!library->finish(context_.get())) {
        return std::unexpected("the fingerprinter could not finish");
    }
    char* text = nullptr;
    if (!library->get_fingerprint(context_.get(), &text) || !text) {
        return std::unexpected("the fingerprinter gave no fingerprint");
    }
    std::string out(text);
    library->dealloc(text);
    return out;
}

}  // namespace quillet::chromaprint

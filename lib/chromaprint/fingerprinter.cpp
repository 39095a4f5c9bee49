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

// clang-format off
#define QUILLET_CHROMAPRINT_FUNCTIONS(X) \
    X(chromaprint_new) \
    X(chromaprint_free) \
    X(chromaprint_start) \
    X(chromaprint_feed) \
    X(chromaprint_finish) \
    X(chromaprint_get_fingerprint) \
    X(chromaprint_dealloc)
// clang-format on

struct Library {
    QUILLET_CHROMAPRINT_FUNCTIONS(QUILLET_FUNCTION_POINTER)

    bool resolve(const io::SharedLibrary& library) {
        return true QUILLET_CHROMAPRINT_FUNCTIONS(QUILLET_RESOLVE_FUNCTION);
    }
};

// The library's functions; nothing when it cannot be loaded.
const Library* loaded() {
    static const std::optional<Library> library = io::load_functions<Library>(
        kLibrary, [](const Library&) { return true; },
        "no audio is fingerprinted for AcoustID matching (Debian package libchromaprint1)");
    return library ? &*library : nullptr;
}

}  // namespace

void Fingerprinter::Free::operator()(ChromaprintContextPrivate* context) const {
    loaded()->chromaprint_free(context);
}

std::expected<Fingerprinter, std::string> Fingerprinter::start(int sample_rate, int channels) {
    const Library* library = loaded();
    if (!library) return std::unexpected(fmt::format("cannot load {}", kLibrary));
    std::unique_ptr<ChromaprintContextPrivate, Free> context(
        library->chromaprint_new(CHROMAPRINT_ALGORITHM_DEFAULT));
    if (!context) return std::unexpected("cannot create a fingerprinter");
    if (!library->chromaprint_start(context.get(), sample_rate, channels)) {
        return std::unexpected(fmt::format("cannot fingerprint audio of {} Hz with {} channels",
                                           sample_rate, channels));
    }
    return Fingerprinter(std::move(context));
}

std::expected<void, std::string> Fingerprinter::feed(std::span<const std::int16_t> samples) {
    if (samples.empty()) return {};
    if (!loaded()->chromaprint_feed(context_.get(), samples.data(),
                                    static_cast<int>(samples.size()))) {
        return std::unexpected("the fingerprinter refused the samples");
    }
    return {};
}

std::expected<std::string, std::string> Fingerprinter::finish() {
    const Library* library = loaded();
    if (!library->chromaprint_finish(context_.get())) {
        return std::unexpected("the fingerprinter could not finish");
    }
    char* text = nullptr;
    if (!library->chromaprint_get_fingerprint(context_.get(), &text) || !text) {
        return std::unexpected("the fingerprinter gave no fingerprint");
    }
    std::string out(text);
    library->chromaprint_dealloc(text);
    return out;
}

}  // namespace quillet::chromaprint

/*
 * Wraps the BLAKE3 C library: a Hasher takes input piece by piece and gives a digest on request,
 * and the hash functions do the same for one whole buffer.
 */
#include "core/hash/blake3.hpp"

#include <algorithm>

#include <blake3.h>

#include "core/text/hex.hpp"

namespace quillet::hash {

struct Hasher::State {
    blake3_hasher hasher;
};

Hasher::Hasher() : state_(std::make_unique<State>()) {
    blake3_hasher_init(&state_->hasher);
}

// Defaulted here, where State is complete, because destroying state_ needs its full type.
Hasher::~Hasher() = default;
// The source is left without a State, so afterwards it may only be destroyed or assigned to.
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::update(std::span<const std::uint8_t> bytes) {
    blake3_hasher_update(&state_->hasher, bytes.data(), bytes.size());
}

void Hasher::update(std::string_view bytes) {
    blake3_hasher_update(&state_->hasher, bytes.data(), bytes.size());
}

// Finalizing leaves the hasher's state unchanged, so more input may follow.
Digest Hasher::finish() const {
    Digest digest;
    blake3_hasher_finalize(&state_->hasher, digest.data(), digest.size());
    return digest;
}

Digest hash(std::span<const std::uint8_t> bytes) {
    Hasher hasher;
    hasher.update(bytes);
    return hasher.finish();
}

Digest hash(std::string_view bytes) {
    Hasher hasher;
    hasher.update(bytes);
    return hasher.finish();
}

// Each byte gives two characters, so 8 digits show the first four bytes. The min matters because
// resize would pad a longer request with null characters.
std::string hex(const Digest& digest, std::size_t digits) {
    std::string text = text::to_hex(digest);
    text.resize(std::min(digits, text.size()));
    return text;
}

}  // namespace quillet::hash

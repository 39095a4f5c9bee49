/*
 * Folds 64-bit words one after another into a running state, so the result depends on the order of
 * the calls. Byte strings take the same path in eight-byte pieces.
 */
#include "app/QuilletKit/types/hasher.hpp"

#include <cstring>

namespace quillet::kit {

namespace {

// The finaliser of SplitMix64: every input bit reaches every output bit.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

}  // namespace

void Hasher::combine_word(std::uint64_t word) {
    state_ = mix(state_ ^ mix(word + 0x9e3779b97f4a7c15ULL));
}

void Hasher::combine_bytes(std::string_view bytes) {
    // The length goes in first because the tail is padded with zero bytes: without it, "a" and "a"
    // followed by a zero byte would feed the same word.
    combine_word(bytes.size());
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        combine_word(word);
    }
    if (i < bytes.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, bytes.size() - i);
        combine_word(word);
    }
}

std::size_t Hasher::finish() const {
    return static_cast<std::size_t>(mix(state_));
}

}  // namespace quillet::kit

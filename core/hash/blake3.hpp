#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// BLAKE3 hashing over the C implementation built from Debian's sources.
namespace quillet::hash {

using Digest = std::array<std::uint8_t, 32>;

// Incremental hasher; move-only, any thread, one thread at a time.
class Hasher {
  public:
    Hasher();
    ~Hasher();
    Hasher(Hasher&&) noexcept;
    Hasher& operator=(Hasher&&) noexcept;
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);
    Digest finish() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

Digest hash(std::span<const std::uint8_t> bytes);
Digest hash(std::string_view bytes);

// The first `digits` lower-case hex digits of the digest (at most 64).
std::string hex(const Digest& digest, std::size_t digits = 64);

}  // namespace quillet::hash

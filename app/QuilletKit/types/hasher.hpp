#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillet::kit {

// Accumulates the fields of a record into one hash value. Values live only in memory (sets,
// dictionaries, change detection); they are neither stored nor sent.
class Hasher {
  public:
    void combine_word(std::uint64_t word);
    void combine_bytes(std::string_view bytes);
    std::size_t finish() const;

  private:
    std::uint64_t state_ = 0x9e3779b97f4a7c15ULL;
};

}  // namespace quillet::kit

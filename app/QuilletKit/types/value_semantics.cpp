/*
 * Feeds values into a Hasher so that fields that compare equal also hash equal. Texts go in as
 * NFC, numbers as 64-bit words, and a JSON value as a word for its kind followed by its content,
 * recursing through arrays and objects.
 */
#include "app/QuilletKit/types/value_semantics.hpp"

#include <bit>

#include "app/QuilletKit/types/text_equivalence.hpp"

namespace quillet::kit {

bool field_equal(const std::string& a, const std::string& b) {
    return canonically_equal(a, b);
}

void hash_append(Hasher& hasher, const std::string& text) {
    hash_append(hasher, std::string_view(text));
}

void hash_append(Hasher& hasher, std::string_view text) {
    // Text already in NFC is hashed in place, without a copy.
    if (is_nfc(text))
        hasher.combine_bytes(text);
    else
        hasher.combine_bytes(to_nfc(text));
}

void hash_append(Hasher& hasher, std::int64_t value) {
    hasher.combine_word(static_cast<std::uint64_t>(value));
}

void hash_append(Hasher& hasher, std::int32_t value) {
    // Widening makes an int32 hash like the int64 of the same value.
    hash_append(hasher, static_cast<std::int64_t>(value));
}

void hash_append(Hasher& hasher, bool value) {
    hasher.combine_word(value ? 1 : 0);
}

void hash_append(Hasher& hasher, double value) {
    // -0.0 == 0.0 holds, so both take the bits of 0.0; their own bits differ in the sign.
    hasher.combine_word(std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value));
}

void hash_append(Hasher& hasher, const JsonValue& value) {
    value.visit([&](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        // The kind word keeps equal-looking contents apart: null gives 0, false gives 1 then 0,
        // and the integer 0 gives 2 then 0.
        if constexpr (std::is_same_v<T, std::monostate>) {
            hasher.combine_word(0);
        } else if constexpr (std::is_same_v<T, bool>) {
            hasher.combine_word(1);
            hash_append(hasher, held);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            hasher.combine_word(2);
            hash_append(hasher, held);
        } else if constexpr (std::is_same_v<T, double>) {
            hasher.combine_word(3);
            hash_append(hasher, held);
        } else if constexpr (std::is_same_v<T, std::string>) {
            hasher.combine_word(4);
            hash_append(hasher, held);
        } else if constexpr (std::is_same_v<T, JsonValue::Array>) {
            hasher.combine_word(5);
            hash_append(hasher, held);
        } else {
            hasher.combine_word(6);
            // The count marks where the object ends, so its members cannot run into what follows.
            hasher.combine_word(held.size());
            for (const auto& [key, member] : held) {
                hasher.combine_bytes(key);
                hash_append(hasher, member);
            }
        }
    });
}

}  // namespace quillet::kit

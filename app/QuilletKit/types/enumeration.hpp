#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// String enumerations: each case has one raw text. `Enumeration<E>` is specialised for every
// one of them, with its cases in declaration order (the enumerators are 0, 1, 2... in that
// order) and their raw texts:
//
//   template <> struct Enumeration<PlayState> {
//       static constexpr std::string_view name = "PlayState";
//       static constexpr std::array allCases{PlayState::stopped, ...};
//       static constexpr std::array<std::string_view, 4> rawValues{"stopped", ...};
//   };
namespace quillet::kit {

template <class E>
struct Enumeration;

template <class E>
concept StringEnumeration = requires {
    Enumeration<E>::name;
    Enumeration<E>::allCases;
    Enumeration<E>::rawValues;
};

template <StringEnumeration E>
constexpr std::string_view rawValue(E value) {
    return Enumeration<E>::rawValues[static_cast<std::size_t>(value)];
}

// The case whose raw text is exactly `text` (letter case included), or none.
template <StringEnumeration E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < Enumeration<E>::rawValues.size(); ++i) {
        if (Enumeration<E>::rawValues[i] == text) return Enumeration<E>::allCases[i];
    }
    return std::nullopt;
}

template <StringEnumeration E>
constexpr const auto& allCases() {
    return Enumeration<E>::allCases;
}

// Records: every record has `enum class CodingKeys` (one entry per stored property, named like
// it) and `codingKeyTexts`, the JSON key of each entry in the same order.
template <class R>
concept KeyedRecord = requires {
    typename R::CodingKeys;
    R::codingKeyTexts;
};

// The key whose JSON text is exactly `text`, or none.
template <KeyedRecord R>
constexpr std::optional<typename R::CodingKeys> codingKey(std::string_view text) {
    for (std::size_t i = 0; i < R::codingKeyTexts.size(); ++i) {
        if (R::codingKeyTexts[i] == text) return static_cast<typename R::CodingKeys>(i);
    }
    return std::nullopt;
}

template <KeyedRecord R>
constexpr std::string_view keyText(typename R::CodingKeys key) {
    return R::codingKeyTexts[static_cast<std::size_t>(key)];
}

}  // namespace quillet::kit

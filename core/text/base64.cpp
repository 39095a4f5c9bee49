#include "core/text/base64.hpp"

#include <array>
#include <cstddef>

namespace quillet::text {

namespace {

struct Alphabet {
    std::string_view digits;                // the 64 digits in value order
    std::array<std::int8_t, 256> values{};  // digit value of each byte, -1 for any other byte
    bool padded;

    constexpr Alphabet(std::string_view alphabet, bool with_padding)
        : digits(alphabet), padded(with_padding) {
        values.fill(-1);
        for (std::size_t i = 0; i < digits.size(); ++i) {
            values[static_cast<unsigned char>(digits[i])] = static_cast<std::int8_t>(i);
        }
    }
};

constexpr Alphabet kStandard("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
                             true);
constexpr Alphabet kUrlSafe("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_",
                            false);

std::string encode(std::span<const std::uint8_t> bytes, const Alphabet& alphabet) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        out.push_back(alphabet.digits[group >> 18 & 0x3F]);
        out.push_back(alphabet.digits[group >> 12 & 0x3F]);
        out.push_back(alphabet.digits[group >> 6 & 0x3F]);
        out.push_back(alphabet.digits[group & 0x3F]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return out;
    const std::uint32_t group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out.push_back(alphabet.digits[group >> 18 & 0x3F]);
    out.push_back(alphabet.digits[group >> 12 & 0x3F]);
    if (rest == 2) out.push_back(alphabet.digits[group >> 6 & 0x3F]);
    if (alphabet.padded) out.append(3 - rest, '=');
    return out;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text, const Alphabet& alphabet) {
    if (alphabet.padded) {
        if (text.size() % 4 != 0) return std::nullopt;
        // At most two '=' and only at the very end; an '=' anywhere else is a stray character.
        for (int n = 0; n < 2 && !text.empty() && text.back() == '='; ++n)
            text.remove_suffix(1);
        if (text.size() % 4 == 1 || (!text.empty() && text.back() == '=')) return std::nullopt;
    } else if (text.size() % 4 == 1) {
        return std::nullopt;
    }

    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t group = 0;
    std::size_t count = 0;
    for (char c : text) {
        const int value = alphabet.values[static_cast<unsigned char>(c)];
        if (value < 0) return std::nullopt;
        group = group << 6 | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    // A final group of two digits carries one byte and four spare bits, one of three digits two
    // bytes and two spare bits; spare bits that are not zero mean the text was not made by an
    // encoder, so it is refused.
    if (count == 2) {
        if ((group & 0x0F) != 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (count == 3) {
        if ((group & 0x03) != 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    return encode(bytes, kStandard);
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    return decode(text, kStandard);
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
    return encode(bytes, kUrlSafe);
}

std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text) {
    return decode(text, kUrlSafe);
}

}  // namespace quillet::text

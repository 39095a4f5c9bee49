/*
 * Compares texts by their NFC form, taking the cheapest path first: equal bytes, then ASCII, then
 * a check for NFC, and a real normalisation only when one side needs it. If ICU cannot supply its
 * normaliser, texts are taken as they are and comparison falls back to bytes.
 */
#include "app/QuilletKit/types/text_equivalence.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <algorithm>

namespace quillet::kit {

namespace {

bool is_ascii(std::string_view text) {
    // The cast matters where char is signed, because bytes from 0x80 up would then be negative and
    // pass as ASCII.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ICU's NFC instance is built once by ICU itself and shared; it is immutable and thread-safe.
const icu::Normalizer2* nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

}  // namespace

bool is_nfc(std::string_view text) {
    if (is_ascii(text)) return true;
    const icu::Normalizer2* normalizer = nfc();
    if (normalizer == nullptr) return true;
    UErrorCode status = U_ZERO_ERROR;
    const bool normalized = normalizer->isNormalizedUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status);
    return U_SUCCESS(status) && normalized;
}

std::string to_nfc(std::string_view text) {
    if (is_ascii(text)) return std::string(text);
    const icu::Normalizer2* normalizer = nfc();
    if (normalizer == nullptr) return std::string(text);
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    normalizer->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                              sink, nullptr, status);
    // Output may be incomplete after a failure, so the input is returned unchanged.
    if (U_FAILURE(status)) return std::string(text);
    return out;
}

bool canonically_equal(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Two NFC texts with different bytes cannot be equivalent, which saves building two strings.
    if (is_nfc(a) && is_nfc(b)) return false;
    return to_nfc(a) == to_nfc(b);
}

}  // namespace quillet::kit

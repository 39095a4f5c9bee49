/*
 * Captures on one thread form a stack linked through outer_, so they must end in reverse order;
 * note_warning hands each text to the innermost, or logs it when there is none.
 */
#include "lib/vips/warnings.hpp"

#include <algorithm>
#include <utility>

#include "core/log/escaped.hpp"
#include "core/log/log.hpp"

namespace quillet::vips {

namespace {

// The innermost capture of each thread; a warning belongs to the picture its thread works on.
thread_local WarningCapture* current = nullptr;

}  // namespace

WarningCapture::WarningCapture() : outer_(current) {
    current = this;
}

WarningCapture::~WarningCapture() {
    // Restored before the loop, so that note_warning passes the texts left to the outer capture or
    // the log, not back into the texts_ being walked.
    current = outer_;
    for (const auto& text : texts_)
        note_warning(text);
}

std::vector<std::string> WarningCapture::take() {
    return std::exchange(texts_, {});
}

void WarningCapture::add(std::string_view text) {
    // A ninth distinct text is dropped; after take() the count starts again.
    if (texts_.size() < kMaxWarnings && std::ranges::find(texts_, text) == texts_.end()) {
        texts_.emplace_back(text);
    }
}

void note_warning(std::string_view text) {
    if (current) {
        current->add(text);
        return;
    }
    log::get("vips")->warn("libvips warning message={}", log::escaped(text));
}

std::string listed(std::span<const std::string> warnings) {
    std::string text;
    for (const auto& warning : warnings)
        text += (text.empty() ? "" : "; ") + warning;
    return text;
}

}  // namespace quillet::vips

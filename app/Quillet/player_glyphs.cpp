/*
 * Looks a symbol name up in a small table of characters and leaves names that are not in it to
 * SymbolGlyphs.
 */
#include "app/Quillet/player_glyphs.hpp"

#include <array>
#include <utility>

#include "app/QuilletUI/symbol_glyphs.hpp"

namespace quillet::app {

QString PlayerGlyphs::glyph(const QString& symbol) {
    // The count must follow the list: too small a number does not compile, and too large a one
    // leaves null pointers at the end.
    static constexpr std::array<std::pair<const char*, const char16_t*>, 15> glyphs{{
        {"shuffle", u"\u2928"},
        {"backward.fill", u"\u25C0\u25C0"},
        {"forward.fill", u"\u25B6\u25B6"},
        {"pause.fill", u"\u275A\u275A"},
        {"repeat", u"\u21BB"},
        {"repeat.1", u"\u21BB\u00B9"},
        {"checkmark", u"\u2713"},
        {"laptopcomputer", u"\u2328"},
        {"hifispeaker.2", u"\u25AE\u25AE"},
        {"ipad.and.iphone", u"\u25AF"},
        {"speaker.wave.2", u"\u25C1)"},
        {"infinity", u"\u221E"},
        {"music.note.list", u"\u266B"},
        {"xmark.octagon", u"\u2297"},
        {"list.bullet", u"\u2630"},
    }};
    // Names match whole and case-sensitively, so "repeat" does not catch "repeat.1" and the order
    // of the entries is free.
    for (const auto& [name, character] : glyphs)
        if (symbol == QLatin1String(name)) return QString::fromUtf16(character);
    return ui::SymbolGlyphs::glyph(symbol);
}

}  // namespace quillet::app

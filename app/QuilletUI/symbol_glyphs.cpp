/*
 * Finds the characters for a symbol name by walking one constant table and comparing whole names,
 * with a circle when none matches.
 */
#include "app/QuilletUI/symbol_glyphs.hpp"

#include <array>
#include <utility>

namespace quillet::ui {

QString SymbolGlyphs::glyph(const QString& symbol) {
    // The values are strings because some symbols take two characters, such as the two bars of
    // "pause.fill". The size must equal the number of entries: one entry more does not compile,
    // and one fewer leaves a pair of null pointers at the end, which an empty symbol would match,
    // drawing nothing instead of the circle.
    static constexpr std::array<std::pair<const char*, const char16_t*>, 59> glyphs{{
        {"waveform", u"\u223F"},
        {"network", u"\u21C4"},
        {"cpu", u"\u25A3"},
        {"slider.horizontal.3", u"\u2261"},
        {"point.3.connected.trianglepath.dotted", u"\u2234"},
        {"speaker.fill", u"\u25C0"},
        {"checkmark.seal.fill", u"\u2714"},
        {"exclamationmark.triangle.fill", u"\u26A0"},
        {"info.circle", u"\u24D8"},
        {"play.fill", u"\u25B6"},
        {"sparkles.rectangle.stack", u"\u2756"},
        {"square.grid.2x2", u"\u229E"},
        {"music.mic", u"\u266C"},
        {"music.note.list", u"\u266B"},
        {"guitars", u"\u266E"},
        {"chart.bar", u"\u2587"},
        {"clock.arrow.circlepath", u"\u21BA"},
        {"sparkles", u"\u2727"},
        {"plus", u"+"},
        {"heart.fill", u"\u2665"},
        {"laptopcomputer", u"\u2328"},
        {"server.rack", u"\u25A4"},
        {"checkmark", u"\u2713"},
        {"ellipsis.circle", u"\u22EF"},
        {"speaker.wave.2.fill", u"\u25C0)"},
        {"exclamationmark.triangle", u"\u26A0"},
        {"heart", u"\u2661"},
        {"square.stack", u"\u2750"},
        {"line.3.horizontal.decrease.circle.fill", u"\u2630"},
        {"shuffle", u"\u21C6"},
        {"ellipsis", u"\u22EF"},
        {"wifi.exclamationmark", u"\u26A0"},
        {"music.note.house", u"\u266B"},
        {"hifispeaker", u"\u223F"},
        {"checkmark.circle.fill", u"\u2714"},
        {"pencil.circle", u"\u270E"},
        {"arrow.right", u"\u2192"},
        {"photo.badge.minus", u"\u2296"},
        {"lock.fill", u"\u26BF"},
        {"sparkle.magnifyingglass", u"\u2727"},
        {"questionmark.circle", u"?"},
        {"pause.fill", u"\u275A\u275A"},
        {"backward.fill", u"\u25C0\u25C0"},
        {"forward.fill", u"\u25B6\u25B6"},
        {"list.bullet", u"\u2630"},
        {"pin", u"\u25BD"},
        {"pin.fill", u"\u25BC"},
        {"arrow.up.left.and.arrow.down.right", u"\u2922"},
        {"line.3.horizontal.decrease.circle", u"\u2261"},
        {"rectangle.inset.topright.filled", u"\u25F3"},
        {"bolt.horizontal.circle", u"\u21AF"},
        {"chevron.left", u"\u2039"},
        {"repeat", u"\u21BB"},
        {"repeat.1", u"\u21BB\u00B9"},
        {"hifispeaker.2", u"\u25AE\u25AE"},
        {"ipad.and.iphone", u"\u25AF"},
        {"speaker.wave.2", u"\u25C1)"},
        {"infinity", u"\u221E"},
        {"xmark.octagon", u"\u2297"},
    }};
    // The comparison is exact and minds case, so "pin" never matches "pin.fill" and the order of
    // the entries does not matter. QLatin1String wraps each name without allocating a QString for
    // it.
    for (const auto& [name, character] : glyphs)
        if (symbol == QLatin1String(name)) return QString::fromUtf16(character);
    // No entry uses this character, so a circle on screen means that the name is not in the table.
    return QStringLiteral(u"\u25CB");
}

}  // namespace quillet::ui

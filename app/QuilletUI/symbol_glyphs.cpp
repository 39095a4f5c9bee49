#include "app/QuilletUI/symbol_glyphs.hpp"

#include <array>
#include <utility>

namespace quillet::ui {

QString SymbolGlyphs::glyph(const QString& symbol) {
    static constexpr std::array<std::pair<const char*, const char16_t*>, 18> glyphs{{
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
        {"speaker.wave.2.fill", u"\u25C0)"},
        {"exclamationmark.triangle", u"\u26A0"},
        {"heart", u"\u2661"},
        {"heart.fill", u"\u2665"},
        {"square.stack", u"\u2750"},
        {"line.3.horizontal.decrease.circle.fill", u"\u2630"},
        {"music.note.house", u"\u266B"},
        {"hifispeaker", u"\u25AF"},
    }};
    for (const auto& [name, character] : glyphs)
        if (symbol == QLatin1String(name)) return QString::fromUtf16(character);
    return QStringLiteral(u"\u25CB");
}

}  // namespace quillet::ui

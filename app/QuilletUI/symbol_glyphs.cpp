#include "app/QuilletUI/symbol_glyphs.hpp"

#include <array>
#include <utility>

namespace quillet::ui {

QString SymbolGlyphs::glyph(const QString& symbol) {
    static constexpr std::array<std::pair<const char*, const char16_t*>, 24> glyphs{{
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
        {"pause.fill", u"\u23F8"},
        {"backward.fill", u"\u23EE"},
        {"forward.fill", u"\u23ED"},
        {"shuffle", u"\u21C4"},
        {"list.bullet", u"\u2630"},
        {"pin", u"\u25BD"},
        {"pin.fill", u"\u25BC"},
        {"arrow.up.left.and.arrow.down.right", u"\u2922"},
    }};
    for (const auto& [name, character] : glyphs)
        if (symbol == QLatin1String(name)) return QString::fromUtf16(character);
    return QStringLiteral(u"\u25CB");
}

}  // namespace quillet::ui

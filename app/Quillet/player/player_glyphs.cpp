#include "app/Quillet/player/player_glyphs.hpp"

#include "app/QuilletUI/symbol_glyphs.hpp"

namespace quillet::app {

QString PlayerGlyphs::glyph(const QString& symbol) {
    // The player views' shuffle arrow crosses; the album page's turns back.
    if (symbol == QLatin1String("shuffle")) return QString::fromUtf16(u"\u2928");
    return ui::SymbolGlyphs::glyph(symbol);
}

}  // namespace quillet::app

/*
 * Fades a colour by scaling the alpha it already has: 0.5 faded by 0.5 gives 0.25.
 */
#include "app/QuilletUI/theme.hpp"

namespace quillet::ui {

QColor Theme::withOpacity(const QColor& colour, qreal opacity) {
    QColor faded = colour;
    faded.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return faded;
}

}  // namespace quillet::ui

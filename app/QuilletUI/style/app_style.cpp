#include "app/QuilletUI/style/app_style.hpp"

#include <QQuickStyle>

namespace quillet::ui {

void useAppStyle() {
    QQuickStyle::setStyle(QStringLiteral("QuilletStyle"));
}

}  // namespace quillet::ui

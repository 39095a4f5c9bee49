/*
 * Sets the Qt Quick Controls style, then installs the wheel and menu key filters if an application
 * exists to carry them.
 */
#include "app/QuilletUI/style/app_style.hpp"

#include <QCoreApplication>
#include <QQuickStyle>

#include "app/QuilletUI/style/menu_keys.hpp"
#include "app/QuilletUI/style/wheel_scrolling.hpp"

namespace quillet::ui {

void useAppStyle() {
    QQuickStyle::setStyle(QStringLiteral("QuilletStyle"));
    if (auto* app = QCoreApplication::instance()) {
        installWheelScrolling(*app);
        installMenuKeys(*app);
    }
}

}  // namespace quillet::ui

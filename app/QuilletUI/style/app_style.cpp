#include "app/QuilletUI/style/app_style.hpp"

#include <QCoreApplication>
#include <QQuickStyle>

#include "app/QuilletUI/style/wheel_scrolling.hpp"

namespace quillet::ui {

void useAppStyle() {
    QQuickStyle::setStyle(QStringLiteral("QuilletStyle"));
    if (auto* app = QCoreApplication::instance()) installWheelScrolling(*app);
}

}  // namespace quillet::ui

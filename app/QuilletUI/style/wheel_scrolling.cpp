#include "app/QuilletUI/style/wheel_scrolling.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QStyleHints>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace quillet::ui {
namespace {

// A line of list text.
constexpr double kLineHeight = 20;

// The values of Flickable.flickableDirection.
constexpr int kHorizontalFlick = 0x1;
constexpr int kVerticalFlick = 0x2;
constexpr int kAutoFlickIfNeeded = 0xc;

// One axis of a Flickable, read through its QML properties.
struct Axis {
    const char* position;
    const char* origin;
    const char* content;
    const char* startMargin;
    const char* endMargin;
    int flick;
};
constexpr Axis kVertical{"contentY",  "originY",      "contentHeight",
                         "topMargin", "bottomMargin", kVerticalFlick};
constexpr Axis kHorizontal{"contentX",   "originX",     "contentWidth",
                           "leftMargin", "rightMargin", kHorizontalFlick};

double real(const QQuickItem& view, const char* name) {
    return view.property(name).toDouble();
}

// Whether the view scrolls along `axis` at all, as Flickable decides for a drag.
bool flicks(const QQuickItem& view, const Axis& axis, double extent, double size) {
    const int direction = view.property("flickableDirection").toInt();
    if ((direction & kAutoFlickIfNeeded) == kAutoFlickIfNeeded) return extent > size;
    if (direction == 0) return extent != size;
    return (direction & axis.flick) != 0;
}

// Moves the view `distance` pixels back along `axis` (a positive distance shows what lies before),
// within its ends; false when it could not move.
bool scroll(QQuickItem& view, const Axis& axis, double distance) {
    if (distance == 0) return false;
    const double size = &axis == &kVertical ? view.height() : view.width();
    const double start = real(view, axis.origin) - real(view, axis.startMargin);
    const double extent =
        real(view, axis.content) + real(view, axis.startMargin) + real(view, axis.endMargin);
    if (!flicks(view, axis, extent, size)) return false;
    const double end = std::max(start, start + extent - size);
    const double from = real(view, axis.position);
    const double to = std::clamp(from - distance, start, end);
    if (std::abs(to - from) < 0.5) return false;
    view.setProperty(axis.position, to);
    return true;
}

}  // namespace

double WheelScrolling::notchDistance() {
    return QGuiApplication::styleHints()->wheelScrollLines() * kLineHeight;
}

bool WheelScrolling::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !watched->inherits("QQuickFlickable")) return false;
    auto& view = static_cast<QQuickItem&>(*watched);
    // A view that is not interactive leaves the wheel to the views around it, as Qt's does.
    if (!view.property("interactive").toBool()) return false;
    const auto& wheel = static_cast<const QWheelEvent&>(*event);
    const QPointF distance = wheel.pixelDelta().isNull()
                                 ? QPointF(wheel.angleDelta()) / 120.0 * notchDistance()
                                 : QPointF(wheel.pixelDelta());
    // A flick under way (a drag let go) stops where the wheel takes over. Flickable's class is
    // private to Qt: its QML method is the way in.
    QMetaObject::invokeMethod(&view, "cancelFlick");
    const bool down = scroll(view, kVertical, distance.y());
    const bool across = scroll(view, kHorizontal, distance.x());
    // Taken here either way, since Qt's own handling would start a flick; refused, the event goes
    // on to the views around this one.
    event->setAccepted(down || across);
    return true;
}

void installWheelScrolling(QCoreApplication& app) {
    if (app.findChild<WheelScrolling*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) return;
    app.installEventFilter(new WheelScrolling(&app));
}

}  // namespace quillet::ui

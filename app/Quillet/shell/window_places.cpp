/*
 * Reads a window's geometry from the settings when the object is made and writes it back when the
 * window hides. `restore` runs before the visibility signal is connected, and `shown_` then gates
 * `save`. Both directions refuse an empty size, so `stored` yields either a usable rectangle or
 * nothing.
 */
#include "app/Quillet/shell/window_places.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QVariantList>
#include <utility>

namespace quillet::app {

// `store` is held by reference and must outlive this object; the window is held by a QPointer and
// may go first.
WindowPlace::WindowPlace(QWindow& window, QSettings& store, QString key)
    : window_(&window), store_(store), key_(std::move(key)) {
    restore();
    shown_ = window.isVisible();
    QObject::connect(&window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible)
            shown_ = true;
        else
            save();
    });
}

std::optional<QRect> WindowPlace::stored() const {
    const QVariantList values = store_.value(key_ + QStringLiteral("/geometry")).toList();
    if (values.size() != 4) return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = values[i].toInt(&ok);
        if (!ok) return std::nullopt;
    }
    const QRect geometry(numbers[0], numbers[1], numbers[2], numbers[3]);
    if (geometry.width() <= 0 || geometry.height() <= 0) return std::nullopt;
    return geometry;
}

void WindowPlace::save() {
    // A window never shown has only its default place, which is not the user's.
    if (!window_ || !shown_) return;
    const QRect geometry = window_->geometry();
    // Returning here keeps the last good entry, which an empty size would overwrite.
    if (geometry.width() <= 0 || geometry.height() <= 0) return;
    store_.setValue(key_ + QStringLiteral("/geometry"),
                    QVariantList{geometry.x(), geometry.y(), geometry.width(), geometry.height()});
    // Writes to disk now instead of at some later time.
    store_.sync();
}

void WindowPlace::restore() {
    const auto geometry = stored();
    if (!geometry) return;
    // Any overlap with one screen is enough, even a corner.
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableVirtualGeometry().intersects(*geometry);
    if (!onScreen) return;
    // A window of fixed size keeps its own size and takes only the place.
    if (window_->minimumSize() == window_->maximumSize())
        window_->setPosition(geometry->topLeft());
    else
        window_->setGeometry(*geometry);
}

}  // namespace quillet::app

#pragma once

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

namespace quillet::app {

// Sets the level of the window it is in: above other windows while `floating` is true, the normal
// level otherwise. It also lets the user move the window by dragging its background: place it
// behind the window's content, filling it; a press on it that no control above it took starts
// the system's window move.
//
// Each change of `floating` (and each move into a window) applies the value of that moment on a
// later turn of the event loop, after the current update has finished; the changes apply in the
// order they were made, so the last one wins. An item in no window changes nothing.
// Main thread only.
class WindowLevel : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool floating READ floating WRITE setFloating NOTIFY floatingChanged)

  public:
    explicit WindowLevel(QQuickItem* parent = nullptr);

    bool floating() const { return floating_; }
    void setFloating(bool floating);

  signals:
    void floatingChanged();

  protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void scheduleApply();

    bool floating_ = false;
};

}  // namespace quillet::app

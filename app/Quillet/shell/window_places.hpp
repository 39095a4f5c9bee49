#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QWindow>
#include <optional>

namespace quillet::app {

// Keeps a window's place and size between runs, as desktop users expect: the window comes back
// where it was left. The geometry is stored under `<key>/geometry` as [x, y, width, height]
// whenever the window hides and when `save` is called (the app calls it before quitting), once
// the window has been shown. A
// stored geometry that no screen shows any part of is not applied. It may outlive the window.
class WindowPlace : public QObject {
    Q_OBJECT
  public:
    WindowPlace(QWindow& window, QSettings& store, QString key);

    // The stored geometry, if any.
    std::optional<QRect> stored() const;
    void save();

  private:
    void restore();

    QPointer<QWindow> window_;
    QSettings& store_;
    QString key_;
    bool shown_ = false;
};

}  // namespace quillet::app

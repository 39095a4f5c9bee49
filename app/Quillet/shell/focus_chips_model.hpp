#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>

#include "app/Quillet/library/library_actions.hpp"

namespace quillet::app {

// The strip of active filters above the album grid and the track list (FocusChips.qml): shown
// only while the focus filters, with one chip per filter value and "Clear Focus".
// `refresh` reads the focus anew (the page calls it when the app model's focus changed).
// Main thread only.
class FocusChipsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that shows the strip")

    Q_PROPERTY(bool filtered READ filtered NOTIFY changed)
    Q_PROPERTY(QStringList chips READ chips NOTIFY changed)

  public:
    explicit FocusChipsModel(LibraryActions& actions, QObject* parent = nullptr);

    bool filtered() const { return filtered_; }
    const QStringList& chips() const { return chips_; }

    Q_INVOKABLE void refresh();
    // Replaces the focus with an empty query.
    Q_INVOKABLE void clear();

  signals:
    void changed();

  private:
    LibraryActions& actions_;
    bool filtered_ = false;
    QStringList chips_;
};

}  // namespace quillet::app

#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace quillet::app {

class AppModel;

// The signal-path popover's view model: the selected zone's signal path as the card's
// properties (this computer's own engine's path for its own zone, the reported one elsewhere),
// and the local player's last playback error, shown only while the own zone is selected. Reads
// the app model only. Main thread only.
class SignalPathViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for the player views.")

    Q_PROPERTY(bool hasPath READ hasPath NOTIFY changed)
    // "bitPerfect", "stages" and "reasons" for SignalPathCard; empty without a path.
    Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
    Q_PROPERTY(bool showsError READ showsError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

  public:
    explicit SignalPathViewModel(AppModel& model, QObject* parent = nullptr);

    bool hasPath() const;
    QVariantMap card() const;
    bool showsError() const;
    // The error line's text while it is shown, else empty.
    QString errorText() const;

  signals:
    void changed();

  private:
    AppModel& model_;
};

}  // namespace quillet::app

#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/Quillet/settings/eq_editor_model.hpp"

namespace quillet::app {

class AppModel;

// The Audio tab of the settings window: how this computer plays. It keeps nothing of its own:
// every control reads and writes the app model's player endpoint, which stores each change and
// applies it to the engine at once, and changes made elsewhere show here through the model's
// `playerChanged`.
//
// Thread: the main thread.
class AudioSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the app model")

    Q_PROPERTY(QStringList deviceLabels READ deviceLabels NOTIFY changed)
    Q_PROPERTY(int deviceIndex READ deviceIndex WRITE setDeviceIndex NOTIFY changed)
    Q_PROPERTY(bool exclusive READ exclusive WRITE setExclusive NOTIFY changed)
    Q_PROPERTY(bool hasCurrentDevice READ hasCurrentDevice NOTIFY changed)
    Q_PROPERTY(QString currentDeviceName READ currentDeviceName NOTIFY changed)
    Q_PROPERTY(QStringList replayGainLabels READ replayGainLabels NOTIFY changed)
    Q_PROPERTY(int replayGainIndex READ replayGainIndex WRITE setReplayGainIndex NOTIFY changed)
    Q_PROPERTY(quillet::app::EQEditorModel* eq READ eq CONSTANT)

  public:
    explicit AudioSettingsModel(AppModel& app, QObject* parent = nullptr);

    // "System Default", then each output device as "name (transport)".
    QStringList deviceLabels() const;
    // 0 for the system default, 1 + the device's place for a chosen device; -1 when the chosen
    // device is not among the devices.
    int deviceIndex() const;
    void setDeviceIndex(int index);
    bool exclusive() const;
    void setExclusive(bool exclusive);

    bool hasCurrentDevice() const;
    QString currentDeviceName() const;
    // "Automatic (on)" or "Automatic (off)" after the device's default, "On", "Off".
    QStringList replayGainLabels() const;
    // 0 automatic, 1 on, 2 off: the current device's own choice.
    int replayGainIndex() const;
    void setReplayGainIndex(int index);

    EQEditorModel* eq() { return &eq_; }

    // The tab is shown: reads the output devices again.
    Q_INVOKABLE void shown();

  signals:
    void changed();

  private:
    AppModel& app_;
    EQEditorModel eq_;
};

}  // namespace quillet::app

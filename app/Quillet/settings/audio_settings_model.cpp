/*
 * Turns the player's output settings into labels and list positions for a form, and turns chosen
 * positions back into player calls. Getters ask the player afresh each time, so there is no copy
 * to keep in step. Setters emit nothing themselves: the player's change comes back through
 * `playerChanged`, which refreshes every property and tells the equaliser editor to signal as
 * well.
 */
#include "app/Quillet/settings/audio_settings_model.hpp"

#include <cstddef>
#include <optional>
#include <string>

#include "app/PlaybackKit/output/audio_device.hpp"
#include "app/PlaybackKit/output/output_route.hpp"
#include "app/Quillet/shell/app_model.hpp"
#include "app/QuilletPlayer/player_agent.hpp"

namespace quillet::app {

// The equaliser's read and write functions hold a reference to `app`, as this object does, so the
// app model must outlive it.
AudioSettingsModel::AudioSettingsModel(AppModel& app, QObject* parent)
    : QObject(parent),
      app_(app),
      eq_({.read = [&app] { return app.player().eq(); },
           .write = [&app](const playback::EQSettings& eq) { app.player().setEQ(eq); }},
          this) {
    connect(&app_, &AppModel::playerChanged, this, [this] {
        emit changed();
        eq_.boundValueChanged();
    });
}

QStringList AudioSettingsModel::deviceLabels() const {
    QStringList labels{tr("System Default")};
    for (const auto& device : app_.player().devices())
        labels << tr("%1 (%2)").arg(QString::fromStdString(device.name()),
                                    QString::fromStdString(device.transportName()));
    return labels;
}

int AudioSettingsModel::deviceIndex() const {
    // Position 0 is the system default, so devices are shifted by one: the second device, at i =
    // 1, gives 2.
    const auto& uid = app_.player().deviceUID();
    if (!uid) return 0;
    const auto& devices = app_.player().devices();
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].uid() == *uid) return int(i) + 1;
    return -1;
}

void AudioSettingsModel::setDeviceIndex(int index) {
    const auto& devices = app_.player().devices();
    // The upper bound is inclusive because of that extra first entry: with two devices, 0 to 2 are
    // valid.
    if (index < 0 || index > int(devices.size())) return;
    app_.player().setDeviceUID(index == 0 ? std::nullopt
                                          : std::optional(devices[std::size_t(index - 1)].uid()));
}

bool AudioSettingsModel::exclusive() const {
    return app_.player().exclusive();
}

void AudioSettingsModel::setExclusive(bool exclusive) {
    app_.player().setExclusive(exclusive);
}

bool AudioSettingsModel::hasCurrentDevice() const {
    return app_.player().currentDevice().has_value();
}

QString AudioSettingsModel::currentDeviceName() const {
    const auto device = app_.player().currentDevice();
    return device ? QString::fromStdString(device->name()) : QString();
}

QStringList AudioSettingsModel::replayGainLabels() const {
    const auto device = app_.player().currentDevice();
    // Without a current device the label reads "off".
    const bool automatic = device && playback::VolumePolicy::defaultReplayGain(*device);
    return {tr("Automatic (%1)").arg(automatic ? QStringLiteral("on") : QStringLiteral("off")),
            tr("On"), tr("Off")};
}

int AudioSettingsModel::replayGainIndex() const {
    const auto device = app_.player().currentDevice();
    if (!device) return 0;
    const auto& overrides = app_.player().replayGainOverrides();
    const auto found = overrides.find(device->uid());
    // No entry means automatic; a stored false is a choice of its own and gives 2.
    if (found == overrides.end()) return 0;
    return found->second ? 1 : 2;
}

void AudioSettingsModel::setReplayGainIndex(int index) {
    switch (index) {
        case 0:
            // An empty value removes the override, whereas false would store one.
            app_.player().setReplayGain(std::nullopt);
            break;
        case 1:
            app_.player().setReplayGain(true);
            break;
        case 2:
            app_.player().setReplayGain(false);
            break;
        default:
            break;
    }
}

void AudioSettingsModel::shown() {
    app_.player().refreshDevices();
}

}  // namespace quillet::app

/*
 * Ties the limit on device waits to the application's quit signal.
 */
#include "app/Quillet/shell/quit_device_waits.hpp"

#include <QCoreApplication>

#include "app/PlaybackKit/output/alsa_audio_system.hpp"

namespace quillet::app {

QMetaObject::Connection boundDeviceWaitsOnQuit(QCoreApplication& app,
                                               playback::AlsaAudioSystem& audio,
                                               std::chrono::milliseconds limit) {
    // The limit is copied but the audio system is captured by reference, so it must still exist
    // when the signal fires.
    return QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                            [&audio, limit] { audio.shortenDeviceWaits(limit); });
}

}  // namespace quillet::app

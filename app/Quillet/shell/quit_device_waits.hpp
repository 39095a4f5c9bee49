#pragma once

#include <chrono>

#include <QMetaObject>

class QCoreApplication;

namespace quillet::playback {
class AlsaAudioSystem;
}

namespace quillet::app {

// How long the quit waits, all told, for the audio devices: a device that does not answer (a sound
// server that hangs) is left behind with what the output still had to say to it. A device that
// answers does so in far less.
inline constexpr std::chrono::milliseconds kQuitDeviceWait{500};

// From the quit on (QCoreApplication::aboutToQuit), no call waits for a device beyond `limit`
// counted from the quit, those in progress included. Connect it before anything else that acts
// on the quit, so that the bound starts with it: the model's shutdown waits for the server it
// carries, while the engine stops on its own thread.
// The connection lives as long as `app`; disconnect it first if `audio` goes before.
QMetaObject::Connection boundDeviceWaitsOnQuit(QCoreApplication& app,
                                               playback::AlsaAudioSystem& audio,
                                               std::chrono::milliseconds limit = kQuitDeviceWait);

}  // namespace quillet::app

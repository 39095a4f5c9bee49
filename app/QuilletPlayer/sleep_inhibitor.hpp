#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <optional>

namespace quillet::player {

// Holds off idle sleep while music plays, through logind's Inhibit ("idle:sleep", "Playing
// music", mode "block"). The lock is a file descriptor that logind watches: releasing it is
// closing it. Where there is no logind (or no system bus) nothing is held and playback goes on.
//
// Thread: the Qt thread that made it; the request is asynchronous, so a slow bus never blocks.
class SleepInhibitor {
  public:
    explicit SleepInhibitor(QDBusConnection bus = QDBusConnection::systemBus());
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // Takes the lock when playing starts, releases it when playing stops. A refusal (or no
    // logind) holds for the rest of that playing: the next start asks again.
    void setPlaying(bool playing);
    bool holding() const { return lock_.has_value(); }

  private:
    void ask();

    QDBusConnection bus_;
    bool wanted_ = false;
    bool asking_ = false;
    bool refused_ = false;  // logind said no (or is absent): not asked again until playing stops
    std::optional<QDBusUnixFileDescriptor> lock_;
    QObject context_;  // owns the pending call's watcher
};

}  // namespace quillet::player

/*
 * Asks logind over D-Bus for a lock while playback is wanted and keeps the returned descriptor
 * until it stops. setPlaying records the wish and starts a request; the reply handler judges the
 * answer by the wish as it stands then, not as it was when asked.
 */
#include "app/QuilletPlayer/sleep_inhibitor.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "core/log/log.hpp"

namespace quillet::player {

SleepInhibitor::SleepInhibitor(QDBusConnection bus) : bus_(std::move(bus)) {}

void SleepInhibitor::setPlaying(bool playing) {
    wanted_ = playing;
    if (!playing) {
        lock_.reset();
        refused_ = false;
        return;
    }
    // At most one request is in flight: on play, stop, play before the answer, the first call's
    // reply serves the second play.
    if (!lock_ && !asking_ && !refused_) ask();
}

void SleepInhibitor::ask() {
    if (!bus_.isConnected()) {
        // No call goes out here, so no reply handler would set this.
        refused_ = true;
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Quillet")
         << QStringLiteral("Playing music") << QStringLiteral("block");
    asking_ = true;
    // context_ is both parent and receiver, so destroying the inhibitor drops a pending reply
    // before the handler could use a dangling this.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                     [this](QDBusPendingCallWatcher* done) {
                         done->deleteLater();
                         asking_ = false;
                         // A reply of another type than a file descriptor also counts as an error.
                         const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
                         if (reply.isError()) {
                             // Asked again at the next start when playing already stopped.
                             refused_ = wanted_;
                             log::get("player")->info("idle sleep is not held off: {}",
                                                      reply.error().message().toStdString());
                             return;
                         }
                         // Released at once when playing stopped while the answer was on its way.
                         if (wanted_) lock_ = reply.value();
                     });
}

}  // namespace quillet::player

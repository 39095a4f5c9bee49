/*
 * Lets Avahi wait for sockets and timeouts on the Qt event loop, through a table of C functions
 * that Avahi calls. A watch becomes a pair of socket notifiers and a timeout becomes a single-shot
 * timer, whose signals call Avahi back. Those callbacks may free the very object that fired, so
 * freeing stops the Qt objects at once but leaves their deletion to the event loop.
 */
#include "app/QuilletKit/link/avahi_poll.hpp"

#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <memory>

// Avahi names its opaque watch and timeout types in the global namespace; they are defined here.
struct AvahiWatch {
    int fd;
    AvahiWatchEvent wanted;
    // Set just before each callback, so that Avahi can ask from inside it which event happened.
    AvahiWatchEvent last = static_cast<AvahiWatchEvent>(0);
    AvahiWatchCallback callback;
    void* userdata;
    // Two notifiers, since a `QSocketNotifier` watches one direction only.
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QSocketNotifier> writable;
};

struct AvahiTimeout {
    QTimer* timer;
    AvahiTimeoutCallback callback;
    void* userdata;
};

namespace quillet::kit {
namespace {

void fire(AvahiWatch* watch, AvahiWatchEvent event) {
    // The callback may free the watch: nothing touches it afterwards.
    watch->last = event;
    watch->callback(watch, watch->fd, event, watch->userdata);
}

void applyEvents(AvahiWatch* watch, AvahiWatchEvent events) {
    watch->wanted = events;
    watch->readable->setEnabled((events & AVAHI_WATCH_IN) != 0);
    watch->writable->setEnabled((events & AVAHI_WATCH_OUT) != 0);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void* userdata) {
    auto* watch = new AvahiWatch{fd,
                                 events,
                                 static_cast<AvahiWatchEvent>(0),
                                 callback,
                                 userdata,
                                 std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read),
                                 std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write)};
    QObject::connect(watch->readable.get(), &QSocketNotifier::activated,
                     [watch] { fire(watch, AVAHI_WATCH_IN); });
    QObject::connect(watch->writable.get(), &QSocketNotifier::activated,
                     [watch] { fire(watch, AVAHI_WATCH_OUT); });
    // New notifiers start enabled, so the unwanted direction must be switched off here; a socket
    // ready for writing would otherwise keep firing.
    applyEvents(watch, events);
    return watch;
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent events) {
    applyEvents(watch, events);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch) {
    return watch->last;
}

void watchFree(AvahiWatch* watch) {
    // May be called from inside the watch's own callback: the notifiers go later.
    watch->readable->setEnabled(false);
    watch->writable->setEnabled(false);
    // `release` takes the notifier out of the watch, so that `delete watch` does not destroy it
    // while its signal may still be running.
    watch->readable.release()->deleteLater();
    watch->writable.release()->deleteLater();
    delete watch;
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* tv) {
    if (tv == nullptr) {
        timeout->timer->stop();
        return;
    }
    // `tv` is a wall-clock time, not a delay. For 100 s and 250000 µs, `due` is 100250 ms; with
    // `now` at 100000 the timer gets 250 ms. A time already past gives 0 and fires on a coming
    // turn of the loop.
    const qint64 due = qint64(tv->tv_sec) * 1000 + tv->tv_usec / 1000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    timeout->timer->start(static_cast<int>(std::max<qint64>(0, due - now)));
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback,
                         void* userdata) {
    auto* timeout = new AvahiTimeout{new QTimer, callback, userdata};
    // An Avahi timeout fires once and then rests until it is updated; a repeating timer would call
    // it again.
    timeout->timer->setSingleShot(true);
    QObject::connect(timeout->timer, &QTimer::timeout,
                     [timeout] { timeout->callback(timeout, timeout->userdata); });
    // A null `tv` leaves the timeout made but not running, until an update gives it a time.
    timeoutUpdate(timeout, tv);
    return timeout;
}

void timeoutFree(AvahiTimeout* timeout) {
    // May be called from inside the timeout's own callback: the timer goes later.
    timeout->timer->stop();
    // The connected lambda holds the raw `timeout`, which is deleted below while the timer lives
    // on until the event loop deletes it.
    timeout->timer->disconnect();
    timeout->timer->deleteLater();
    delete timeout;
}

}  // namespace

AvahiQtPoll::AvahiQtPoll() {
    api_.userdata = this;
    api_.watch_new = watchNew;
    api_.watch_update = watchUpdate;
    api_.watch_get_events = watchGetEvents;
    api_.watch_free = watchFree;
    api_.timeout_new = timeoutNew;
    api_.timeout_update = timeoutUpdate;
    api_.timeout_free = timeoutFree;
}

}  // namespace quillet::kit

/*
 * Passes D-Bus calls and property reads on to the MprisService, keeping no playback state of its
 * own. Property reads ask the service at that moment, and the five plain transport methods share
 * one entry point, remote(), told apart by a RemoteCommand.
 */
#include "app/QuilletUI/mpris_interfaces.hpp"

#include <QGuiApplication>

#include "app/QuilletUI/mpris_service.hpp"

namespace quillet::ui {

// Qt exports an adaptor through the object that is its parent, so the service must be passed on as
// such. The parent also deletes the adaptor, which keeps the reference from outliving the service.
MprisRootInterface::MprisRootInterface(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(*service) {}

bool MprisRootInterface::canRaise() const {
    return service_.canRaise();
}

QString MprisRootInterface::desktopEntry() const {
    return QGuiApplication::desktopFileName();
}

void MprisRootInterface::Raise() {
    service_.raise();
}

MprisPlayerInterface::MprisPlayerInterface(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(*service) {}

QString MprisPlayerInterface::playbackStatus() const {
    return service_.playbackStatus();
}
QVariantMap MprisPlayerInterface::metadata() const {
    return service_.metadata();
}
qlonglong MprisPlayerInterface::position() const {
    return service_.positionUs();
}

void MprisPlayerInterface::Next() {
    service_.remote(RemoteCommand::next);
}
void MprisPlayerInterface::Previous() {
    service_.remote(RemoteCommand::previous);
}
void MprisPlayerInterface::Pause() {
    service_.remote(RemoteCommand::pause);
}
void MprisPlayerInterface::PlayPause() {
    service_.remote(RemoteCommand::playPause);
}
void MprisPlayerInterface::Play() {
    service_.remote(RemoteCommand::play);
}
// The offset is signed and relative to the current position, unlike the absolute position of
// SetPosition.
void MprisPlayerInterface::Seek(qlonglong offsetUs) {
    service_.seekBy(offsetUs);
}
void MprisPlayerInterface::SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs) {
    // The object path is unwrapped to its plain string before it goes to the service.
    service_.setPosition(trackId.path(), positionUs);
}

}  // namespace quillet::ui

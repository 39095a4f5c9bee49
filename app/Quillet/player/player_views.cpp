/*
 * Turns zone, track, queue and audio device values into the text, menu items and commands that the
 * player views show or send. The functions keep no state between calls, and those that build
 * commands only return them, leaving the sending to the caller. Queue rows come in as list
 * offsets, pass through validOffsets and are then exchanged for the queue positions of their
 * entries. Zones are told apart by comparing ids with the player's own id, and an absent selection
 * stands for that own zone.
 */
#include "app/Quillet/player/player_views.hpp"

#include <algorithm>

#include <QCoreApplication>

#include "app/QuilletKit/types/formatting.hpp"

namespace quillet::app::player_views {

namespace zc = kit::zone_commands;
using kit::RepeatMode;

namespace {

// The source string is both the lookup key in the "Quillet" context and the result when there is
// no translation, so rewording a literal also detaches it from its translations.
QString text(const char* source) {
    return QCoreApplication::translate("Quillet", source);
}

// Sorted, without repeats, and only offsets inside the list.
std::vector<int> validOffsets(std::vector<int> offsets, std::size_t count) {
    // std::unique drops only neighbouring repeats, so the sort has to come before it. With a count
    // of 5, {3, 1, 9, 3} becomes {3, 1, 3}, then {1, 3, 3}, then {1, 3}.
    std::erase_if(offsets, [&](int offset) { return offset < 0 || std::size_t(offset) >= count; });
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    return offsets;
}

}  // namespace

QString clockText(double milliseconds) {
    // The cast drops fractions of a millisecond: 187'999.9 is passed on as 187'999.
    return QString::fromStdString(
        kit::clock(std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds))));
}

QUrl trackArtwork(const kit::QuilletServer& server, const kit::schemas::Track& track, int size) {
    // A track without artwork and a server that yields no URL both end as an empty QUrl, so the
    // caller has one case to test.
    if (!track.artwork) return {};
    return server.artworkURL(QString::fromStdString(*track.artwork), size).value_or(QUrl());
}

bool isOwnZone(const std::optional<std::string>& selectedZoneId, const std::string& playerId) {
    return !selectedZoneId || *selectedZoneId == playerId;
}

kit::ZoneCommand shuffleCommand(const kit::schemas::ZoneState* zone) {
    return zc::SetShuffle{.shuffle = !(zone && zone->shuffle)};
}

kit::ZoneCommand repeatCommand(const kit::schemas::ZoneState* zone) {
    if (!zone) return zc::SetRepeat{.repeat = RepeatMode::all};
    // The zone reports the schema's enum while the command takes kit::RepeatMode, so each case
    // also maps between two types. `one` leaves the switch for the shared return below it.
    switch (zone->_repeat) {
        case kit::schemas::RepeatMode::off:
            return zc::SetRepeat{.repeat = RepeatMode::all};
        case kit::schemas::RepeatMode::all:
            return zc::SetRepeat{.repeat = RepeatMode::one};
        case kit::schemas::RepeatMode::one:
            break;
    }
    return zc::SetRepeat{.repeat = RepeatMode::off};
}

QString nowPlayingSubtitle(const kit::schemas::Track* track) {
    if (!track) return QStringLiteral(" ");
    return QString::fromStdString(track->artist) + QStringLiteral(" — ") +
           QString::fromStdString(track->album.value_or(""));
}

std::optional<double> sliderKeyTarget(int key, double positionMs, double durationMs) {
    double target = positionMs;
    switch (key) {
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Plus:
            target += kSliderStepMs;
            break;
        case Qt::Key_Left:
        case Qt::Key_Down:
        case Qt::Key_Minus:
            target -= kSliderStepMs;
            break;
        case Qt::Key_PageUp:
            target += kSliderPageMs;
            break;
        case Qt::Key_PageDown:
            target -= kSliderPageMs;
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            // Negative on a track shorter than the margin, which the clamp below turns into the
            // start: 3'000 - 5'000 gives -2'000, then 0.
            target = durationMs - kSliderEndMarginMs;
            break;
        default:
            // No value tells a foreign key apart from a slider key that changes nothing, such as
            // Home at 0.
            return std::nullopt;
    }
    // std::clamp needs its lower bound not to exceed the upper one, so a negative duration is
    // raised to 0 first. At 198'000 of 200'000 a step forward gives 203'000 and is cut to 200'000.
    return std::clamp(target, 0.0, std::max(durationMs, 0.0));
}

QString sliderValueText(double positionMs, double durationMs) {
    // Both times go into one arg call, so a translation may swap %1 and %2.
    return text("%1 of %2").arg(clockText(positionMs), clockText(durationMs));
}

QString zoneTitle(const kit::schemas::ZoneState& zone, const std::string& playerId) {
    const QString name = QString::fromStdString(zone.name);
    QString title = zone.id == playerId ? text("%1 (this computer)").arg(name) : name;
    if (!zone.playerOnline) title += text(" — offline");
    return title;
}

std::vector<ZoneMenuItem> zoneMenuItems(const std::vector<kit::schemas::ZoneState>& zones,
                                        const std::optional<std::string>& selectedZoneId,
                                        const std::string& playerId) {
    // Both branches are existing strings of the same type, so the reference binds to the caller's
    // string without a copy.
    const std::string& effective = selectedZoneId ? *selectedZoneId : playerId;
    std::vector<ZoneMenuItem> items;
    items.reserve(zones.size());
    for (const auto& zone : zones) {
        ZoneMenuItem item;
        item.id = QString::fromStdString(zone.id);
        item.title = zoneTitle(zone, playerId);
        item.checked = zone.id == effective;
        // Tested first because the check replaces the device symbol. The prefix tests look at
        // playerId, not at the zone's id.
        if (item.checked)
            item.icon = QStringLiteral("checkmark");
        else if (zone.playerId.starts_with("ios-"))
            item.icon = QStringLiteral("ipad.and.iphone");
        else if (zone.playerId.starts_with("endpoint-"))
            item.icon = QString::fromLatin1(kSpeakerPair);
        else
            item.icon = QStringLiteral("laptopcomputer");
        // The own zone stays open to choice while offline, so that the user can get back to it
        // from another zone.
        item.enabled = zone.playerOnline || zone.id == playerId;
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<std::string> selectionFor(const std::string& zoneId, const std::string& playerId) {
    if (zoneId == playerId) return std::nullopt;
    return zoneId;
}

std::vector<OutputMenuItem> outputMenuItems(const std::vector<playback::AudioDevice>& devices,
                                            const std::optional<std::string>& deviceUID) {
    std::vector<OutputMenuItem> items;
    // When deviceUID names a device that is not in the list, neither this item nor a device's is
    // checked.
    items.push_back({.uid = std::nullopt, .title = text("System Default"), .checked = !deviceUID});
    for (const auto& device : devices) {
        items.push_back(
            {.uid = device.uid(),
             .title = QStringLiteral("%1 (%2)").arg(QString::fromStdString(device.name()),
                                                    QString::fromStdString(device.transportName())),
             .checked = deviceUID == device.uid()});
    }
    return items;
}

QString outputHelp(const std::optional<playback::AudioDevice>& current) {
    return text("Output: ") + (current ? QString::fromStdString(current->name()) : text("none"));
}

std::optional<std::int64_t> firstAutoPosition(const std::optional<kit::schemas::Queue>& queue) {
    if (!queue) return std::nullopt;
    for (const auto& item : queue->items) {
        // A missing flag counts as false. The result is the entry's queue position, not its row.
        if (item.auto_.value_or(false)) return item.position;
    }
    return std::nullopt;
}

bool autoplayOn(const kit::schemas::ZoneState* zone) {
    return !zone || zone->autoplay.value_or(true);
}

QString formatLine(const kit::schemas::AudioFormat& format) {
    const QString channels =
        format.channels == 2 ? text("Stereo") : QStringLiteral("%1 ch").arg(format.channels);
    return QString::fromStdString(format.codec).toUpper() + QStringLiteral(" · ") + channels;
}

std::optional<kit::ZoneCommand> removeCommand(const std::vector<kit::schemas::QueueEntry>& items,
                                              std::vector<int> offsets) {
    // Filtering first keeps the indexing below in range and a row given twice from being removed
    // twice.
    offsets = validOffsets(std::move(offsets), items.size());
    if (offsets.empty()) return std::nullopt;
    zc::Remove remove;
    for (int offset : offsets)
        remove.positions.push_back(items[std::size_t(offset)].position);
    // The offsets are ascending by now, but the positions they lead to need not be, so these are
    // sorted themselves.
    std::sort(remove.positions.begin(), remove.positions.end());
    return remove;
}

std::optional<kit::ZoneCommand> moveCommand(const std::vector<kit::schemas::QueueEntry>& items,
                                            std::vector<int> offsets, int destination) {
    offsets = validOffsets(std::move(offsets), items.size());
    // The destination is a gap between rows, so it may equal the row count: after the last row.
    if (offsets.empty() || destination < 0 || std::size_t(destination) > items.size())
        return std::nullopt;
    const int from = offsets.front();
    // Taking the row out shifts the later ones up by one: row 1 dropped at 4 lands at 3, row 4
    // dropped at 1 lands at 1. The index stays in the list, since a destination of size() lies
    // beyond `from` and becomes size() - 1.
    const int landing = from < destination ? destination - 1 : destination;
    return zc::Move{.from = items[std::size_t(from)].position,
                    .to = items[std::size_t(landing)].position};
}

}  // namespace quillet::app::player_views

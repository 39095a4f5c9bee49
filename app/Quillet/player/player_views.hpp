#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QUrl>

#include "app/PlaybackKit/output/audio_device.hpp"
#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/link/zone_command.hpp"
#include "app/QuilletKit/types/schemas.hpp"

// The rules of the player views (player bar, zone picker, output menu, queue panel) on plain
// values, apart from the app model so that each can be checked on its own.
namespace quillet::app::player_views {

// The selected zone is this computer's own when nothing is selected or its own id is.
bool isOwnZone(const std::optional<std::string>& selectedZoneId, const std::string& playerId);

// The player views' clock text of a time in milliseconds ("3:07", "1:02:03").
QString clockText(double milliseconds);
// The cover of `track` at `size` pixels on `server`; empty without an artwork key.
QUrl trackArtwork(const kit::QuilletServer& server, const kit::schemas::Track& track, int size);

// ----- player bar

// `setShuffle` with the negation of the zone's flag; true without a zone.
kit::ZoneCommand shuffleCommand(const kit::schemas::ZoneState* zone);
// `setRepeat` with the next mode: off → all → one → off; all without a zone.
kit::ZoneCommand repeatCommand(const kit::schemas::ZoneState* zone);
// "Artist — Album" for a track (the album part empty without an album), " " without one.
QString nowPlayingSubtitle(const kit::schemas::Track* track);

// The position slider's keys, as a desktop slider takes them: the arrows, + and - step it by
// kSliderStepMs (Right, Up and + forward), Page Up and Page Down by kSliderPageMs, Home goes to
// the start and End to kSliderEndMarginMs before the end, so that the end is heard and the track
// still ends by playing rather than by a seek onto its last frame.
inline constexpr double kSliderStepMs = 5'000;
inline constexpr double kSliderPageMs = 30'000;
inline constexpr double kSliderEndMarginMs = 5'000;
// Where `key` (a Qt::Key) takes the slider from `positionMs` on a track of `durationMs`, within 0
// and the duration; none for a key the slider leaves alone.
std::optional<double> sliderKeyTarget(int key, double positionMs, double durationMs);
// What a screen reader reads as the slider's value: "1:05 of 3:20".
QString sliderValueText(double positionMs, double durationMs);

// ----- zone picker

struct ZoneMenuItem {
    QString id;
    QString title;
    QString icon;  // symbol name
    bool checked = false;
    bool enabled = true;
    bool operator==(const ZoneMenuItem&) const = default;
};

// The symbol of the pair of loudspeakers.
inline constexpr const char* kSpeakerPair = "hifispeaker.2";

// "Name (this Mac)" for the own zone, the name otherwise; " — offline" after either when its
// player is offline.
QString zoneTitle(const kit::schemas::ZoneState& zone, const std::string& playerId);
// One item per zone, in the given order.
std::vector<ZoneMenuItem> zoneMenuItems(const std::vector<kit::schemas::ZoneState>& zones,
                                        const std::optional<std::string>& selectedZoneId,
                                        const std::string& playerId);
// What choosing the zone stores as the selection: none for the own zone, else its id.
std::optional<std::string> selectionFor(const std::string& zoneId, const std::string& playerId);

// ----- output menu

struct OutputMenuItem {
    std::optional<std::string> uid;  // none: "System Default"
    QString title;
    bool checked = false;
    bool operator==(const OutputMenuItem&) const = default;
};

// "System Default" and then one item per device (the divider lies between them).
std::vector<OutputMenuItem> outputMenuItems(const std::vector<playback::AudioDevice>& devices,
                                            const std::optional<std::string>& deviceUID);
// "Output: <name>", or "Output: none".
QString outputHelp(const std::optional<playback::AudioDevice>& current);

// ----- queue panel

// The queue's first entry that autoplay added has this position; none when there is no queue
// or no such entry.
std::optional<std::int64_t> firstAutoPosition(const std::optional<kit::schemas::Queue>& queue);
// On unless the zone exists and reports false.
bool autoplayOn(const kit::schemas::ZoneState* zone);
// "FLAC · Stereo", "FLAC · 6 ch".
QString formatLine(const kit::schemas::AudioFormat& format);

// The list's rows are the queue's items in order. The commands name queue positions, which
// differ from the rows' offsets once the queue has gaps (an offset outside the list sends
// nothing):
// removing rows removes their items' positions, in ascending order;
std::optional<kit::ZoneCommand> removeCommand(const std::vector<kit::schemas::QueueEntry>& items,
                                              std::vector<int> offsets);
// dragging rows moves the first (lowest) of them to the place it ends up at: the row before the
// destination when it moved down, the row at the destination when it moved up.
std::optional<kit::ZoneCommand> moveCommand(const std::vector<kit::schemas::QueueEntry>& items,
                                            std::vector<int> offsets, int destination);

}  // namespace quillet::app::player_views

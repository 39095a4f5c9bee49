/*
 * Turns the app model's zone and queue into what the queue panel shows, and the panel's gestures
 * into zone commands. Control runs in a circle: a gesture sends a command through the app model,
 * and the rows change only when queueChanged brings a new queue back through update. The header
 * getters store nothing and read the zone anew on each call, so a single changed signal is enough
 * to refresh them.
 */
#include "app/Quillet/player/queue_panel_model.hpp"

#include "app/Quillet/player/player_views.hpp"
#include "app/Quillet/shell/app_model.hpp"
#include "app/QuilletKit/types/display.hpp"

namespace quillet::app {

namespace zc = kit::zone_commands;

namespace {

// A value that does not convert to an int is dropped, because toInt returns 0 on failure and 0 is
// also a real row. The result can therefore be shorter than the input: 2, "x", 5 gives 2, 5.
std::vector<int> offsetsOf(const QVariantList& rows) {
    std::vector<int> offsets;
    for (const auto& row : rows) {
        bool ok = false;
        const int offset = row.toInt(&ok);
        if (ok) offsets.push_back(offset);
    }
    return offsets;
}

}  // namespace

QueuePanelModel::QueuePanelModel(AppModel& model, QObject* parent)
    : QObject(parent),
      model_(model),
      rows_({"position", "title", "artist", "artworkUrl", "durationText", "current", "past",
             "autoplayHeading"}) {
    // The rows come from the queue alone: a zone state (one a second while playing) changes only
    // the header, and leaves the list, its current row and a drag in progress as they are.
    connect(&model_, &AppModel::zoneChanged, this, &QueuePanelModel::changed);
    connect(&model_, &AppModel::queueChanged, this, &QueuePanelModel::update);
    // The artwork URLs in the rows are built from the server, so they must be made again when it
    // changes, even if the queue stays the same.
    connect(&model_, &AppModel::serverChanged, this, &QueuePanelModel::update);
    // Shows a queue that was already there before the connections were made, for which no signal
    // would arrive.
    update();
}

// Points into the zone the app model hands out, not at a copy, so callers use it at once and do
// not store it. Null stands both for no zone and for a zone without a current track.
const kit::schemas::Track* QueuePanelModel::headerTrack() const {
    const auto* zone = model_.zone();
    return zone && zone->currentTrack ? &*zone->currentTrack : nullptr;
}

bool QueuePanelModel::hasItems() const {
    return model_.queue() && !model_.queue()->items.empty();
}

bool QueuePanelModel::autoplayOn() const {
    return player_views::autoplayOn(model_.zone());
}

QString QueuePanelModel::headerTitle() const {
    return headerTrack() ? QString::fromStdString(headerTrack()->title) : QString();
}

QString QueuePanelModel::headerArtist() const {
    return headerTrack() ? QString::fromStdString(headerTrack()->artist) : QString();
}

QString QueuePanelModel::headerAlbum() const {
    return headerTrack() ? QString::fromStdString(headerTrack()->album.value_or("")) : QString();
}

QUrl QueuePanelModel::headerArtworkUrl() const {
    const auto* track = headerTrack();
    return track ? player_views::trackArtwork(model_.server(), *track, 600) : QUrl();
}

QString QueuePanelModel::headerQuality() const {
    return headerTrack() ? QString::fromStdString(kit::qualityText(*headerTrack())) : QString();
}

bool QueuePanelModel::headerHiRes() const {
    return headerTrack() && kit::isHiRes(*headerTrack());
}

QString QueuePanelModel::headerFormat() const {
    return headerTrack() ? player_views::formatLine(headerTrack()->format) : QString();
}

void QueuePanelModel::toggleAutoplay() {
    // The new value comes from the zone state held at the moment of the call, so a second call
    // before that state changes sends the same value again.
    model_.command(zc::SetAutoplay{.autoplay = !autoplayOn()});
}

void QueuePanelModel::clear() {
    model_.command(zc::ClearQueue{});
}

void QueuePanelModel::jumpTo(int row) {
    const auto& queue = model_.queue();
    // The row comes from the view, so it is checked against the queue as it is now: with 3 items
    // only rows 0 to 2 pass.
    if (!queue || row < 0 || std::size_t(row) >= queue->items.size()) return;
    // With items at positions 4, 7 and 9, row 1 sends index 7.
    model_.command(zc::JumpTo{.index = queue->items[std::size_t(row)].position});
}

void QueuePanelModel::removeRows(const QVariantList& rows) {
    if (!model_.queue()) return;
    // The helper may give no command for these rows, and then nothing is sent; moveRows works the
    // same way.
    if (auto command = player_views::removeCommand(model_.queue()->items, offsetsOf(rows)))
        model_.command(*command);
}

void QueuePanelModel::moveRows(const QVariantList& rows, int destination) {
    if (!model_.queue()) return;
    if (auto command =
            player_views::moveCommand(model_.queue()->items, offsetsOf(rows), destination))
        model_.command(*command);
}

// Builds every row afresh, then compares the entries with the previous ones to decide whether the
// list is updated in place or replaced.
void QueuePanelModel::update() {
    QList<QVariantList> rows;
    std::vector<std::pair<std::int64_t, std::int64_t>> entries;
    // Without a queue both lists stay empty, which clears the panel instead of leaving old rows in
    // it.
    if (const auto& queue = model_.queue()) {
        const auto firstAuto = player_views::firstAutoPosition(queue);
        for (const auto& item : queue->items) {
            const auto& track = item.track;
            const QUrl artwork = player_views::trackArtwork(model_.server(), track, 300);
            // currentIndex is a queue position, not a row offset. With currentIndex 7 and
            // positions 4, 7 and 9, the entry at 4 is past, the one at 7 is current and the one at
            // 9 is neither. Without a currentIndex no entry is marked.
            const bool current = queue->currentIndex && *queue->currentIndex == item.position;
            const bool past = queue->currentIndex && item.position < *queue->currentIndex;
            const bool heading = item.auto_.value_or(false) && firstAuto == item.position;
            // The values must stand in the order of the role names given to rows_ in the
            // constructor.
            rows.push_back(
                {QVariant::fromValue<qint64>(item.position), QString::fromStdString(track.title),
                 QString::fromStdString(track.artist), artwork,
                 QString::fromStdString(kit::durationText(track)), current, past, heading});
            // The track id is compared along with the position, so another track at the same
            // position replaces the list: (4, 10), (7, 11) against (4, 10), (7, 12) differs, while
            // a mere change of currentIndex does not.
            entries.emplace_back(item.position, track.id);
        }
    }
    // The same entries with another one playing (the zone went on to the next track): the rows
    // change in place, and a list scrolled far down stays where it is with its rows.
    if (entries == entries_)
        rows_.updateRows(std::move(rows));
    else
        rows_.setRows(std::move(rows));
    // Stored only now, since the comparison above needs the previous entries.
    entries_ = std::move(entries);
    emit changed();
}

}  // namespace quillet::app

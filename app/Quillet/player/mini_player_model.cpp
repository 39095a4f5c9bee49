/*
 * Presents the current track, its progress and the queue to the mini player, and turns clicks into
 * zone commands. State is read through a `MiniPlayerSource`, either one handed in or an adapter
 * over the `AppModel`. A change in the source runs `refresh`, which rebuilds the rows if needed,
 * emits `changed()` and updates the progress; `tick` can also be called by itself to move the
 * progress on. Commands go to the source without touching the state held here, so their effect
 * shows only when the source reports it. The two view options live in the settings.
 */
#include "app/Quillet/player/mini_player_model.hpp"

#include <algorithm>
#include <utility>

#include "app/Quillet/player/player_views.hpp"
#include "app/Quillet/shell/app_model.hpp"
#include "app/QuilletKit/types/display.hpp"
#include "app/QuilletKit/types/formatting.hpp"
#include "app/QuilletUI/theme.hpp"

namespace quillet::app {

namespace {

namespace zc = kit::zone_commands;

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Forwards each call to the app model and holds no state of its own, so the model must outlive it.
class AppModelSource : public MiniPlayerSource {
  public:
    explicit AppModelSource(AppModel& model) : model_(model) {}

    const kit::schemas::ZoneState* zone() const override { return model_.zone(); }
    const std::optional<kit::schemas::Queue>& queue() const override { return model_.queue(); }
    bool isPlaying() const override { return model_.isPlaying(); }
    std::optional<playback::SignalPath> signalPath() const override { return model_.signalPath(); }
    const kit::QuilletServer& server() const override { return model_.server(); }
    std::int64_t position(std::chrono::system_clock::time_point at) const override {
        return model_.position(at);
    }
    void command(const kit::ZoneCommand& command) override { model_.command(command); }
    // Four separate signals lead to the same callback. Passing `receiver` as the context makes Qt
    // drop the connections when it is destroyed, so the callback cannot run on a dead object.
    void follow(QObject* receiver, std::function<void()> changed) override {
        QObject::connect(&model_, &AppModel::zoneChanged, receiver, changed);
        QObject::connect(&model_, &AppModel::queueChanged, receiver, changed);
        QObject::connect(&model_, &AppModel::playerChanged, receiver, changed);
        QObject::connect(&model_, &AppModel::serverChanged, receiver, changed);
    }

  private:
    AppModel& model_;
};

}  // namespace

std::unique_ptr<MiniPlayerSource> appModelSource(AppModel& model) {
    return std::make_unique<AppModelSource>(model);
}

// The source is only borrowed here and must outlive this object.
MiniPlayerModel::MiniPlayerModel(MiniPlayerSource& source, QSettings& settings, Clock now,
                                 QObject* parent)
    : MiniPlayerModel(nullptr, &source, settings, std::move(now), parent) {}

// Owns the adapter it creates; the empty clock makes the shared constructor fall back to the
// system clock.
MiniPlayerModel::MiniPlayerModel(AppModel& model, QSettings& settings, QObject* parent)
    : MiniPlayerModel(appModelSource(model), nullptr, settings, {}, parent) {}

MiniPlayerModel::~MiniPlayerModel() = default;

// One of `own` and `source` must be set. `source_` is bound through `ownSource_`, because `own`
// has been moved from by then; `ownSource_` must therefore be declared before `source_`. The role
// names given to `rows_` fix the order of the values in `refreshRows`.
MiniPlayerModel::MiniPlayerModel(std::unique_ptr<MiniPlayerSource> own, MiniPlayerSource* source,
                                 QSettings& settings, Clock now, QObject* parent)
    : QObject(parent),
      ownSource_(std::move(own)),
      source_(source != nullptr ? *source : *ownSource_),
      settings_(settings),
      now_(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })),
      rows_({"position", "title", "artist", "artworkUrl", "durationText", "current", "played"}) {
    // Following comes before the first refresh, which fills the model without waiting for a
    // change.
    source_.follow(this, [this] { refresh(); });
    refresh();
}

// Null both without a zone and with a zone that has no current track. The pointer leads into the
// source's own state, so use it at once and do not keep it across a change.
const kit::schemas::Track* MiniPlayerModel::track() const {
    const auto* zone = source_.zone();
    if (zone == nullptr || !zone->currentTrack) return nullptr;
    return &*zone->currentTrack;
}

// In milliseconds; 0 without a track, which `tick` and `seekAt` treat as having no length.
double MiniPlayerModel::duration() const {
    const auto* current = track();
    return current != nullptr ? static_cast<double>(current->durationMs) : 0;
}

QString MiniPlayerModel::title() const {
    const auto* current = track();
    return current != nullptr ? text(current->title) : tr("Not playing");
}

QString MiniPlayerModel::subtitle() const {
    return player_views::nowPlayingSubtitle(track());
}

QUrl MiniPlayerModel::artworkUrl() const {
    const auto* current = track();
    return current != nullptr ? player_views::trackArtwork(source_.server(), *current, 600)
                              : QUrl();
}

bool MiniPlayerModel::canPlayPause() const {
    const auto* zone = source_.zone();
    return zone != nullptr && zone->queueLength != 0;
}

QString MiniPlayerModel::playPauseSymbol() const {
    return playing() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
}

bool MiniPlayerModel::shuffle() const {
    const auto* zone = source_.zone();
    return zone != nullptr && zone->shuffle;
}

QString MiniPlayerModel::qualityText() const {
    const auto* current = track();
    return current != nullptr ? text(kit::qualityText(*current)) : QString();
}

// A path that is not bit-perfect and a missing path share the same word; `statusColor` is what
// tells them apart.
QString MiniPlayerModel::statusWord() const {
    const auto path = source_.signalPath();
    return path && path->bitPerfect ? tr("Bit-perfect") : tr("Signal Path");
}

QColor MiniPlayerModel::statusColor() const {
    const auto path = source_.signalPath();
    if (!path) return ui::Theme::textSecondary();
    return path->bitPerfect ? ui::Theme::gold() : ui::Theme::warn();
}

// Read from the settings on each call, so there is no second copy to keep in step. Until the user
// has chosen, the queue is shown and the window is not kept on top.
bool MiniPlayerModel::showQueue() const {
    return settings_.value(kShowQueueKey, true).toBool();
}

bool MiniPlayerModel::onTop() const {
    return settings_.value(kOnTopKey, false).toBool();
}

QString MiniPlayerModel::queueHelp() const {
    return showQueue() ? tr("Hide the queue") : tr("Show the queue");
}

QString MiniPlayerModel::onTopHelp() const {
    return onTop() ? tr("Stop keeping on top") : tr("Keep on top of other windows");
}

QString MiniPlayerModel::onTopSymbol() const {
    return onTop() ? QStringLiteral("pin.fill") : QStringLiteral("pin");
}

QString MiniPlayerModel::countText() const {
    const auto& queue = source_.queue();
    return tr("%1 tracks").arg(queue ? qsizetype(queue->items.size()) : 0);
}

// The position is capped at the track's length. With a length of 200000 ms, a position of 50000
// gives the fraction 0.25 and 150000 ms remaining, while 210000 counts as 200000 and gives 1 and
// 0. Without a length the cap is 1 ms and the fraction stays 0, which avoids a division by zero.
void MiniPlayerModel::tick() {
    const double length = duration();
    const double position =
        std::min(static_cast<double>(source_.position(now_())), std::max(length, 1.0));
    const double fraction = length > 0 ? position / length : 0;
    QString elapsed = player_views::clockText(position);
    QString remaining =
        QStringLiteral("-") + player_views::clockText(std::max(length - position, 0.0));
    // Repeated ticks with the same outcome, as when the position stands still, emit nothing.
    if (fraction == fraction_ && elapsed == elapsedText_ && remaining == remainingText_) return;
    fraction_ = fraction;
    elapsedText_ = std::move(elapsed);
    remainingText_ = std::move(remaining);
    emit progressChanged();
}

// Maps a click on the bar to a time: x 75 of width 300 in a track of 200000 ms seeks to 50000.
// Clicks beyond either end are clamped to it, a bar without width seeks to the start, and without
// a track length no command is sent.
void MiniPlayerModel::seekAt(double x, double width) {
    const double length = duration();
    if (length <= 0) return;
    const double fraction = width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0.0;
    source_.command(zc::Seek{.positionMs = static_cast<std::int64_t>(length * fraction)});
}

void MiniPlayerModel::toggleShuffle() {
    source_.command(player_views::shuffleCommand(source_.zone()));
}

void MiniPlayerModel::previous() {
    source_.command(zc::Previous{});
}

// Repeats the check behind `canPlayPause`, so a call that does not come from an enabled button
// sends nothing for an empty queue. `previous` and `next` have no such check.
void MiniPlayerModel::playPause() {
    if (!canPlayPause()) return;
    source_.command(zc::PlayPause{});
}

void MiniPlayerModel::next() {
    source_.command(zc::Next{});
}

// Takes the entry's queue position, which the rows carry in their "position" role, not the row's
// index in the list.
void MiniPlayerModel::jumpTo(qint64 position) {
    source_.command(zc::JumpTo{.index = position});
}

void MiniPlayerModel::remove(qint64 position) {
    source_.command(zc::Remove{.positions = {position}});
}

void MiniPlayerModel::toggleShowQueue() {
    // The new value is stored before `optionsChanged` goes out, because whoever reacts to the
    // signal reads it back through `showQueue`. The same order holds in `toggleOnTop`.
    settings_.setValue(kShowQueueKey, !showQueue());
    settings_.sync();
    emit optionsChanged();
}

void MiniPlayerModel::toggleOnTop() {
    settings_.setValue(kOnTopKey, !onTop());
    settings_.sync();
    emit optionsChanged();
}

// The rows come first, so that listeners to `changed()` already find the new rows and current row.
void MiniPlayerModel::refresh() {
    refreshRows();
    emit changed();
    tick();
}

void MiniPlayerModel::refreshRows() {
    const auto& queue = source_.queue();
    const auto& server = source_.server();
    // Rebuilt only when the queue or the server changed, so that the list keeps its place while
    // zone states come and go.
    if (rowsBuilt_ && queue == shownQueue_ && server.baseURL() == shownServer_) return;
    // Lets the first call build the rows even if the queue and address happen to equal the initial
    // members.
    rowsBuilt_ = true;
    shownQueue_ = queue;
    // The address is part of the comparison because the rows contain artwork addresses made from
    // it.
    shownServer_ = server.baseURL();
    QList<QVariantList> rows;
    // Stays -1 when there is no queue, no current index or no entry at that index.
    int currentRow = -1;
    if (queue) {
        for (const auto& entry : queue->items) {
            // Compares queue positions, not row indexes. With positions 3, 4, 5 and the current
            // index 4, the first row is played, the second is current and `currentRow` becomes 1.
            // Without a current index no row is either.
            const bool current = queue->currentIndex && *queue->currentIndex == entry.position;
            const bool played = queue->currentIndex && entry.position < *queue->currentIndex;
            // The row is not yet appended, so the size so far is the index it will get.
            if (current) currentRow = int(rows.size());
            // Same order as the role names in the constructor; a change here needs one there.
            rows.append({QVariant(qint64(entry.position)), text(entry.track.title),
                         text(entry.track.artist),
                         player_views::trackArtwork(server, entry.track, 300),
                         player_views::clockText(static_cast<double>(entry.track.durationMs)),
                         current, played});
        }
    }
    rows_.setRows(std::move(rows));
    currentRow_ = currentRow;
}

}  // namespace quillet::app

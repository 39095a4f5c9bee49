/*
 * Presents the current zone to the player bar and turns its controls into zone commands. Nearly
 * everything is read from the app model on demand; the model itself keeps only the last position
 * read from the clock and, during a drag or key steps, a scrub position that hides it. A scrub
 * runs from `scrub()` through `endScrub()`, which sends one seek and holds the shown position
 * until a delayed release. Key steps use the same path, with their end put off until the keys have
 * rested.
 */
#include "app/Quillet/player/player_bar_model.hpp"

#include <algorithm>
#include <cmath>

#include "app/Quillet/player/player_views.hpp"
#include "app/Quillet/shell/app_model.hpp"
#include "app/QuilletKit/types/display.hpp"
#include "app/QuilletKit/types/formatting.hpp"
#include "app/QuilletPlayer/player_agent.hpp"

namespace quillet::app {

namespace zc = kit::zone_commands;

PlayerBarModel::PlayerBarModel(AppModel& model, QObject* parent)
    : PlayerBarModel(model, Timing{}, parent) {}

PlayerBarModel::PlayerBarModel(AppModel& model, Timing timing, QObject* parent)
    : QObject(parent), model_(model), timing_(std::move(timing)) {
    // Each part of the timing that was left empty gets its real counterpart, while a given one is
    // kept. The timers have this model as their context, so a callback still waiting when the
    // model is destroyed does not run.
    if (!timing_.now) timing_.now = [] { return std::chrono::system_clock::now(); };
    if (!timing_.afterRelease) {
        timing_.afterRelease = [this](std::function<void()> release) {
            QTimer::singleShot(std::chrono::milliseconds(800), this, std::move(release));
        };
    }
    if (!timing_.afterKeyRelease) {
        timing_.afterKeyRelease = [this](std::function<void()> end) {
            QTimer::singleShot(std::chrono::milliseconds(150), this, std::move(end));
        };
    }
    // Another zone or zone state can move the position as well as the other values, so the clock
    // is read at once instead of at the next timer tick. Player and server changes only announce
    // the values.
    const auto refresh = [this] {
        emit changed();
        tick();
    };
    connect(&model_, &AppModel::zoneChanged, this, refresh);
    connect(&model_, &AppModel::selectedZoneIdChanged, this, refresh);
    connect(&model_, &AppModel::playerChanged, this, &PlayerBarModel::changed);
    connect(&model_, &AppModel::serverChanged, this, &PlayerBarModel::changed);
    if (timing_.tickEvery) {
        timeline_.setInterval(*timing_.tickEvery);
        connect(&timeline_, &QTimer::timeout, this, &PlayerBarModel::tick);
        timeline_.start();
    }
    // Sets the first position without a signal, as nothing can be connected yet.
    tickPosition_ = model_.position(timing_.now());
}

const kit::schemas::Track* PlayerBarModel::track() const {
    const auto* zone = model_.zone();
    return zone && zone->currentTrack ? &*zone->currentTrack : nullptr;
}

bool PlayerBarModel::hasZone() const {
    return model_.zone() != nullptr;
}

QString PlayerBarModel::title() const {
    return track() ? QString::fromStdString(track()->title) : tr("Not playing");
}

QString PlayerBarModel::subtitle() const {
    return player_views::nowPlayingSubtitle(track());
}

QUrl PlayerBarModel::artworkUrl() const {
    const auto* t = track();
    return t ? player_views::trackArtwork(model_.server(), *t, 300) : QUrl();
}

bool PlayerBarModel::favorite() const {
    return track() && track()->favorite;
}

bool PlayerBarModel::shuffleOn() const {
    const auto* zone = model_.zone();
    return zone && zone->shuffle;
}

bool PlayerBarModel::repeatOn() const {
    const auto* zone = model_.zone();
    return zone && zone->_repeat != kit::schemas::RepeatMode::off;
}

QString PlayerBarModel::repeatIcon() const {
    const auto* zone = model_.zone();
    return zone && zone->_repeat == kit::schemas::RepeatMode::one ? QStringLiteral("repeat.1")
                                                                  : QStringLiteral("repeat");
}

bool PlayerBarModel::playing() const {
    return model_.isPlaying();
}

bool PlayerBarModel::playPauseEnabled() const {
    const auto* zone = model_.zone();
    return zone && zone->queueLength != 0;
}

double PlayerBarModel::duration() const {
    return track() ? static_cast<double>(track()->durationMs) : 0.0;
}

// At least 1, so that the slider keeps a range that is not empty when there is no track or its
// duration is 0.
double PlayerBarModel::sliderMaximum() const {
    return std::max(duration(), 1.0);
}

QString PlayerBarModel::totalText() const {
    return player_views::clockText(duration());
}

QString PlayerBarModel::qualityText() const {
    return track() ? QString::fromStdString(kit::qualityText(*track())) : QString();
}

QString PlayerBarModel::signalState() const {
    const auto path = model_.signalPath();
    if (!path) return QStringLiteral("none");
    return path->bitPerfect ? QStringLiteral("good") : QStringLiteral("warn");
}

bool PlayerBarModel::ownZone() const {
    return player_views::isOwnZone(model_.selectedZoneId(), model_.player().playerId());
}

double PlayerBarModel::position() const {
    return scrub_ ? *scrub_ : static_cast<double>(tickPosition_);
}

// A reported position can lie past the end: 260,000 ms in a track of 200,000 gives 200,000.
double PlayerBarModel::sliderValue() const {
    return std::min(position(), sliderMaximum());
}

QString PlayerBarModel::elapsedText() const {
    return player_views::clockText(position());
}

QString PlayerBarModel::valueText() const {
    return player_views::sliderValueText(position(), duration());
}

double PlayerBarModel::keyStep() {
    return player_views::kSliderStepMs;
}

void PlayerBarModel::setShowSignalPath(bool show) {
    if (show == showSignalPath_) return;
    showSignalPath_ = show;
    emit showSignalPathChanged();
}

void PlayerBarModel::toggleShuffle() {
    model_.command(player_views::shuffleCommand(model_.zone()));
}

void PlayerBarModel::previous() {
    model_.command(zc::Previous{});
}

void PlayerBarModel::playPause() {
    if (!playPauseEnabled()) return;
    model_.command(zc::PlayPause{});
}

void PlayerBarModel::next() {
    model_.command(zc::Next{});
}

void PlayerBarModel::cycleRepeat() {
    model_.command(player_views::repeatCommand(model_.zone()));
}

void PlayerBarModel::toggleFavorite() {
    if (const auto* t = track()) model_.toggleFavorite(*t);
}

// Moves only what is shown; nothing is sent until the scrub ends. The new generation also keeps a
// release still waiting from an earlier seek from ending this scrub.
void PlayerBarModel::scrub(double positionMs) {
    if (!std::isfinite(positionMs)) return;
    scrub_ = positionMs;
    ++scrubGeneration_;
    emit positionChanged();
}

// Sends the seek but keeps the scrub position for now. Dropping it at once would let the bar jump
// back to the old position until the zone reports the new one.
void PlayerBarModel::endScrub() {
    keySteps_ = false;
    if (!scrub_) return;
    model_.command(zc::Seek{.positionMs = static_cast<std::int64_t>(*scrub_)});
    timing_.afterRelease([this, generation = scrubGeneration_] {
        // A newer scrub has taken over, and its own end will release it.
        if (generation != scrubGeneration_ || !scrub_) return;
        scrub_.reset();
        // The scrub is already cleared, so this reads the real position; the signal after it is
        // needed even when that position has not changed, because the shown one has.
        tick();
        emit positionChanged();
    });
}

bool PlayerBarModel::stepByKey(int key) {
    // Presses that move nothing count too, so an end waiting from an earlier release sees that
    // another key came after it.
    ++keyPresses_;
    if (!hasTrack()) return false;
    const auto target = player_views::sliderKeyTarget(key, position(), duration());
    if (!target) return false;
    scrub(*target);
    // Set only after a step was taken, so that releasing a key that did nothing, or one pressed
    // during a drag, sends no seek.
    keySteps_ = true;
    return true;
}

void PlayerBarModel::endKeySteps() {
    if (keySteps_) endScrub();
}

// A held key can repeat as releases and presses in quick succession. The end waits and runs only
// if no press came in between, so a run of steps sends one seek at its last position instead of
// one for each step.
void PlayerBarModel::keyReleased() {
    if (!keySteps_) return;
    timing_.afterKeyRelease([this, presses = keyPresses_] {
        if (presses == keyPresses_) endKeySteps();
    });
}

// A single step with no key to release, so it ends at once and sends its seek without the wait.
void PlayerBarModel::stepForward() {
    if (stepByKey(Qt::Key_Right)) endKeySteps();
}

void PlayerBarModel::stepBack() {
    if (stepByKey(Qt::Key_Left)) endKeySteps();
}

// Keeps reading the position during a scrub but does not announce it, since `position()` then
// returns the scrub. The release so finds a current value.
void PlayerBarModel::tick() {
    const std::int64_t position = model_.position(timing_.now());
    if (position == tickPosition_) return;
    tickPosition_ = position;
    if (!scrub_) emit positionChanged();
}

}  // namespace quillet::app

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

namespace quillet::kit::schemas {
struct Track;
}

namespace quillet::app {

class AppModel;

// The player bar's view model: what the selected zone plays, its transport controls as zone
// commands, the progress between two zone states (re-read from the app model's extrapolated
// position on every tick of a 0.5 s timeline) and the slider's scrubbing. It holds no playback
// state: every value follows the app model, and a control changes only once the next zone state
// arrived. Main thread only.
class PlayerBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for the bar by the main window.")

    Q_PROPERTY(bool hasZone READ hasZone NOTIFY changed)
    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QUrl artworkUrl READ artworkUrl NOTIFY changed)
    Q_PROPERTY(bool favorite READ favorite NOTIFY changed)
    Q_PROPERTY(bool shuffleOn READ shuffleOn NOTIFY changed)
    Q_PROPERTY(bool repeatOn READ repeatOn NOTIFY changed)
    Q_PROPERTY(QString repeatIcon READ repeatIcon NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool playPauseEnabled READ playPauseEnabled NOTIFY changed)
    Q_PROPERTY(double duration READ duration NOTIFY changed)
    Q_PROPERTY(double sliderMaximum READ sliderMaximum NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QString qualityText READ qualityText NOTIFY changed)
    // "none" without a signal path, "good" when it is bit-perfect, else "warn".
    Q_PROPERTY(QString signalState READ signalState NOTIFY changed)
    Q_PROPERTY(bool ownZone READ ownZone NOTIFY changed)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY positionChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY positionChanged)
    Q_PROPERTY(bool scrubbing READ scrubbing NOTIFY positionChanged)
    // What a screen reader reads as the slider's value: "1:05 of 3:20".
    Q_PROPERTY(QString valueText READ valueText NOTIFY positionChanged)
    // How far an arrow key moves the slider (its step, for assistive technology too).
    Q_PROPERTY(double keyStep READ keyStep CONSTANT)
    Q_PROPERTY(bool showSignalPath READ showSignalPath WRITE setShowSignalPath NOTIFY
                   showSignalPathChanged)

  public:
    // Where the bar's time comes from. The defaults: the system clock, a timeline that ticks
    // every 0.5 s, the scrub value released 0.8 s after the user let go, and key steps ended
    // 0.15 s after a key was let go.
    struct Timing {
        std::function<std::chrono::system_clock::time_point()> now;
        // No timeline when absent (the owner calls `tick()`).
        std::optional<std::chrono::milliseconds> tickEvery = std::chrono::milliseconds(500);
        // Runs the release of a scrub value later.
        std::function<void(std::function<void()>)> afterRelease;
        // Runs the end of key steps a moment after a key was let go (`keyReleased`).
        std::function<void(std::function<void()>)> afterKeyRelease;
    };

    explicit PlayerBarModel(AppModel& model, QObject* parent = nullptr);
    PlayerBarModel(AppModel& model, Timing timing, QObject* parent = nullptr);

    bool hasZone() const;
    bool hasTrack() const { return track() != nullptr; }
    QString title() const;
    QString subtitle() const;
    QUrl artworkUrl() const;
    bool favorite() const;
    bool shuffleOn() const;
    bool repeatOn() const;
    QString repeatIcon() const;
    bool playing() const;
    bool playPauseEnabled() const;
    double duration() const;
    double sliderMaximum() const;
    QString totalText() const;
    QString qualityText() const;
    QString signalState() const;
    bool ownZone() const;

    // The scrub value while there is one, else the zone's position at the last tick.
    double position() const;
    // The position, at most the slider's maximum.
    double sliderValue() const;
    QString elapsedText() const;
    bool scrubbing() const { return scrub_.has_value(); }
    QString valueText() const;
    static double keyStep();

    bool showSignalPath() const { return showSignalPath_; }
    void setShowSignalPath(bool show);

    Q_INVOKABLE void toggleShuffle();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void next();
    Q_INVOKABLE void cycleRepeat();
    Q_INVOKABLE void toggleFavorite();
    // A drag movement of the slider: shown instead of the position, nothing is sent.
    Q_INVOKABLE void scrub(double positionMs);
    // The user let go: one seek to the scrub value, which stays on screen until released.
    Q_INVOKABLE void endScrub();
    // A key pressed (or repeated while held) on the focused slider: the arrows, + and -, Page Up
    // and Page Down step the position shown, Home and End take it to the start and near the end
    // (player_views::sliderKeyTarget), as a drag would; nothing is sent yet. False for a key the
    // slider leaves to others, and without a track.
    Q_INVOKABLE bool stepByKey(int key);
    // The key let go, or the slider lost the keys: one seek to where the keys took the position,
    // which stays on screen until released as after a drag. A key held down therefore seeks once.
    Q_INVOKABLE void endKeySteps();
    // A key let go on the slider: the key steps end a moment later unless a key is pressed
    // meanwhile. X reports each repeat of a held key as a release and a press at once, and on a
    // busy machine the press may not have been read yet when the release is handled, so the
    // release alone cannot tell a repeat from the key let go.
    Q_INVOKABLE void keyReleased();
    // A screen reader's Increase and Decrease: one step and its seek.
    Q_INVOKABLE void stepForward();
    Q_INVOKABLE void stepBack();
    // Reads the position for the current time.
    Q_INVOKABLE void tick();

  signals:
    void changed();
    void positionChanged();
    void showSignalPathChanged();

  private:
    const kit::schemas::Track* track() const;

    AppModel& model_;
    Timing timing_;
    QTimer timeline_;
    std::int64_t tickPosition_ = 0;
    std::optional<double> scrub_;
    // Counts scrubs, so that the release of an earlier one leaves a newer drag alone.
    std::uint64_t scrubGeneration_ = 0;
    // The scrub value came from keys whose seek has not gone yet.
    bool keySteps_ = false;
    // Counts the slider's key presses, so that the end of key steps after a release that a press
    // followed does not go.
    std::uint64_t keyPresses_ = 0;
    bool showSignalPath_ = false;
};

}  // namespace quillet::app

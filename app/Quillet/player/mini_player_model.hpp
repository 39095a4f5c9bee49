#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QUrl>

#include "app/PlaybackKit/engine/signal_path.hpp"
#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/link/zone_command.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletUI/row_list_model.hpp"

namespace quillet::app {

class AppModel;

// What the mini player reads of the app model, and the one way it acts: a zone command for the
// current zone. The app's is `appModelSource`; tests give their own.
class MiniPlayerSource {
  public:
    virtual ~MiniPlayerSource() = default;
    virtual const kit::schemas::ZoneState* zone() const = 0;
    virtual const std::optional<kit::schemas::Queue>& queue() const = 0;
    virtual bool isPlaying() const = 0;
    virtual std::optional<playback::SignalPath> signalPath() const = 0;
    virtual const kit::QuilletServer& server() const = 0;
    // The zone's position at `at`, in milliseconds.
    virtual std::int64_t position(std::chrono::system_clock::time_point at) const = 0;
    virtual void command(const kit::ZoneCommand& command) = 0;
    // Calls `changed` while `receiver` lives, whenever any of the above may have changed.
    virtual void follow(QObject* receiver, std::function<void()> changed) = 0;
};

// The app model as the mini player's source; the model outlives it.
std::unique_ptr<MiniPlayerSource> appModelSource(AppModel& model);

// The mini player: the current zone's track, progress, transport, signal-path summary and queue,
// read from its source on every change, and the user's two options of the window, kept in the
// app's settings ("miniShowQueue", default true; "miniOnTop", default false). It keeps no
// playback state: each control sends one zone command and shows what the next zone state says.
//
// The progress is computed when `tick()` is called (the window calls it twice a second) from the
// clock given. Main thread only.
class MiniPlayerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app for each mini player window.")

    Q_PROPERTY(bool hasZone READ hasZone NOTIFY changed)
    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QUrl artworkUrl READ artworkUrl NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool canPlayPause READ canPlayPause NOTIFY changed)
    Q_PROPERTY(QString playPauseSymbol READ playPauseSymbol NOTIFY changed)
    Q_PROPERTY(bool shuffle READ shuffle NOTIFY changed)
    Q_PROPERTY(QString qualityText READ qualityText NOTIFY changed)
    Q_PROPERTY(QString statusWord READ statusWord NOTIFY changed)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)

    Q_PROPERTY(bool showQueue READ showQueue NOTIFY optionsChanged)
    Q_PROPERTY(bool onTop READ onTop NOTIFY optionsChanged)
    Q_PROPERTY(QString queueHelp READ queueHelp NOTIFY optionsChanged)
    Q_PROPERTY(QString onTopHelp READ onTopHelp NOTIFY optionsChanged)
    Q_PROPERTY(QString onTopSymbol READ onTopSymbol NOTIFY optionsChanged)

    Q_PROPERTY(double fraction READ fraction NOTIFY progressChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY progressChanged)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY progressChanged)

    Q_PROPERTY(quillet::ui::RowListModel* queueRows READ queueRows CONSTANT)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(int currentRow READ currentRow NOTIFY changed)

  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr const char* kShowQueueKey = "miniShowQueue";
    static constexpr const char* kOnTopKey = "miniOnTop";

    // `source` and `settings` outlive the model; `now` defaults to the system clock.
    MiniPlayerModel(MiniPlayerSource& source, QSettings& settings, Clock now = {},
                    QObject* parent = nullptr);
    // The app's: the app model's state, the app's settings.
    MiniPlayerModel(AppModel& model, QSettings& settings, QObject* parent = nullptr);
    ~MiniPlayerModel() override;

    bool hasZone() const { return source_.zone() != nullptr; }
    bool hasTrack() const { return track() != nullptr; }
    // The track's title; "Not playing" without one.
    QString title() const;
    // "artist — album" ("artist — " without an album); " " without a track.
    QString subtitle() const;
    // The cover at size 600; empty without a track or an artwork key.
    QUrl artworkUrl() const;
    bool playing() const { return source_.isPlaying(); }
    // False without a zone or with an empty queue.
    bool canPlayPause() const;
    QString playPauseSymbol() const;
    bool shuffle() const;
    // "24/96" of the track; empty without one.
    QString qualityText() const;
    // "Bit-perfect" or "Signal Path".
    QString statusWord() const;
    QColor statusColor() const;

    bool showQueue() const;
    bool onTop() const;
    QString queueHelp() const;
    QString onTopHelp() const;
    QString onTopSymbol() const;

    double fraction() const { return fraction_; }
    const QString& elapsedText() const { return elapsedText_; }
    const QString& remainingText() const { return remainingText_; }

    // One row per queue item, in queue order: "position", "title", "artist", "artworkUrl" (size
    // 300), "durationText", "current", "played".
    ui::RowListModel* queueRows() { return &rows_; }
    QString countText() const;
    // The row whose position is the queue's current index; -1 when there is none.
    int currentRow() const { return currentRow_; }

    // Recomputes the progress from the clock.
    Q_INVOKABLE void tick();
    // Seeks to where a click or drag ended on a bar `width` wide: nothing when the track's
    // duration is 0; `x` left of the bar seeks to 0, right of it to the end.
    Q_INVOKABLE void seekAt(double x, double width);

    Q_INVOKABLE void toggleShuffle();
    Q_INVOKABLE void previous();
    // Nothing while the button is disabled (no zone, empty queue).
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void next();
    Q_INVOKABLE void jumpTo(qint64 position);
    Q_INVOKABLE void remove(qint64 position);
    Q_INVOKABLE void toggleShowQueue();
    Q_INVOKABLE void toggleOnTop();

  signals:
    void changed();
    void optionsChanged();
    void progressChanged();

  private:
    // Reads `source`, else its own source `own`.
    MiniPlayerModel(std::unique_ptr<MiniPlayerSource> own, MiniPlayerSource* source,
                    QSettings& settings, Clock now, QObject* parent);

    const kit::schemas::Track* track() const;
    double duration() const;
    void refresh();
    void refreshRows();

    std::unique_ptr<MiniPlayerSource> ownSource_;
    MiniPlayerSource& source_;
    QSettings& settings_;
    Clock now_;
    ui::RowListModel rows_;
    int currentRow_ = -1;
    bool rowsBuilt_ = false;
    std::optional<kit::schemas::Queue> shownQueue_;
    QUrl shownServer_;
    double fraction_ = 0;
    QString elapsedText_;
    QString remainingText_;
};

}  // namespace quillet::app

#pragma once

#include <memory>
#include <vector>

#include <QJsonArray>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>

#include "app/PlaybackKit/engine/engine_fixture.hpp"
#include "app/Quillet/shell/app_model.hpp"
#include "app/Quillet/shell/app_settings.hpp"
#include "app/Quillet/shell/main_window_model.hpp"
#include "app/QuilletPlayer/player_agent.hpp"
#include "app/QuilletPlayer/player_defaults.hpp"
#include "server/enrichment/web_access.hpp"

// Test support: the whole app in this process, as the app starts it: the model with the real
// server of this build (launched by the supervisor on a free port) on the demo library, this
// computer's player on a fake audio system, and the main window loaded from the app's QML.
// Needs a QGuiApplication.
namespace quillet::app::testing {

// The visible items of `window` whose object name is `name`, in tree order.
std::vector<QQuickItem*> visibleItemsIn(QQuickWindow& window, const QString& name);
// The items named `name` under `root` (shown or not), in tree order.
void itemsNamed(QQuickItem* root, const QString& name, std::vector<QQuickItem*>& found);
// Clicks the centre of `item` in `window` where the window shows it: first waits until the item's
// ancestors are laid out. A list places items that came in since the last frame (a menu, the
// entries added while it was closed) only in the next one; until then they sit at its top, out of
// reach of the pointer. When the item goes away meanwhile, says so on stderr and clicks nothing.
void clickIn(QQuickWindow& window, QQuickItem& item);
// Waits until no image of `window` is loading, then a few frames for the last layout; false when
// images are still loading after the wait.
bool imagesSettle(QQuickWindow& window);
// The server's settings that send its requests to MusicBrainz, AcoustID, the Cover Art Archive,
// Wikidata and Wikipedia to `urls` (a fake's), with no AcoustID key: albums are matched by name.
QProcessEnvironment webServicesAt(const enrichment::ServiceUrls& urls);

class LiveApp {
  public:
    // `serverSettings` go into the server's environment on top of this process's own; without
    // `withOutput` this computer has no output device at all, with it `output` is its default.
    // `music` is the library's folder, made beforehand (a benchmark's large library, whose
    // catalogue the settings' XDG_DATA_HOME holds); the demo library when empty.
    explicit LiveApp(const QProcessEnvironment& serverSettings = {}, bool withOutput = true,
                     playback::testing::FakeDevice output = playback::testing::usbConverter(),
                     const QString& music = {});
    ~LiveApp();
    LiveApp(const LiveApp&) = delete;
    LiveApp& operator=(const LiveApp&) = delete;

    // Starts the model and waits until it is connected, the demo library scanned and shown, and
    // this computer's zone online; false (with the reason on stderr) when that does not happen.
    bool start();

    AppModel& model() { return *model_; }
    MainWindowModel& main() { return *main_; }
    QQuickWindow& window() { return *window_; }
    QQmlApplicationEngine& engine() { return *engine_; }
    player::PlayerAgent& player() { return *player_; }
    // The clock of this computer's fake audio system: its devices play what became due when it
    // moves, and only then.
    playback::testing::ManualClock& playerClock() { return playerClock_; }

    // The visible items of the window whose object name is `name`, in tree order.
    std::vector<QQuickItem*> visibleItems(const QString& name) const;
    // Clicks the centre of `item`, as clickIn() does.
    void click(QQuickItem& item);
    // Waits until the detail column's top page has rows and its images have loaded.
    bool settle();
    // The catalogue's albums, tracks or whatever `path` lists, from the server's REST interface.
    QByteArray get(const QString& path) const;

    // Makes a playlist `name` of the album's tracks on the server and has the sidebar list it;
    // gives its id, -1 when the server refused it.
    qint64 createPlaylistOf(const QString& name, qint64 albumId);

    QString logFile() const;
    // The folder of the demo library's files, which the server scans.
    QString musicFolder() const { return music_; }

  private:
    QTemporaryDir dir_;
    QString music_;
    AppSettings settings_;
    playback::testing::ManualClock playerClock_;
    playback::testing::FakeAudioSystem audio_{playerClock_};
    player::PlayerDefaults defaults_;
    std::unique_ptr<player::PlayerAgent> player_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<MainWindowModel> main_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
};

// The catalogue's albums, tracks or whatever `path` lists, from the server's REST interface.
QJsonArray listOf(LiveApp& app, const QString& path);
// The id of the catalogue's album titled `title`; -1 when there is none.
qint64 albumNamed(LiveApp& app, const QString& title);
// The id of the catalogue's artist named `name`; -1 when there is none.
qint64 artistNamed(LiveApp& app, const QString& name);

}  // namespace quillet::app::testing

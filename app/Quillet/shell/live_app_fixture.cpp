/*
 * Runs the whole app against a real server process for tests and drives its window like a user.
 * The LiveApp constructor prepares a temporary folder, settings, player, models and QML window;
 * start() then connects, waits out the scan and brings the zone online, so it comes before calls
 * that need server data. The free functions find items in the scene, wait for layout and images,
 * and click. REST answers go through LiveApp::get() to listOf() and the lookups by name. Nearly
 * everything here is asynchronous underneath and is made to look synchronous by polling with
 * waitUntil().
 */
#include "app/Quillet/shell/live_app_fixture.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include <QDirIterator>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcessEnvironment>
#include <QQmlContext>
#include <QTcpServer>
#include <QTest>
#include <QtQuickTest>

#include "app/Quillet/shell/fake_now_playing_fixture.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"
#include "app/QuilletKit/link/fake_dnssd_fixture.hpp"
#include "app/QuilletUI/accessibility_bridge.hpp"
#include "app/QuilletUI/focused_space_key.hpp"
#include "app/QuilletUI/style/app_style.hpp"
#include "formats/audio_fixture.hpp"

namespace quillet::app::testing {

namespace {

using namespace std::chrono_literals;

// Listening on port 0 makes the system pick an unused port. The probe closes when it goes out of
// scope, which releases the port for the server process to bind.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
    // A hidden item ends the descent, so nothing below it is reported either; itemsNamed() is the
    // search that goes on through hidden items.
    if (!item->isVisible()) return;
    if (item->objectName() == name) found.push_back(item);
    for (QQuickItem* child : item->childItems())
        collect(child, name, found);
}

// Whether an image of the tree under `item` is still loading (also within hidden items, which
// the artwork tiles draw through a mask).
bool imagesLoading(QQuickItem* item) {
    // 2 is the Loading value of an Image's status. An image that failed has another value and
    // counts as settled, so a broken cover does not hold up the wait.
    if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2) return true;
    for (QQuickItem* child : item->childItems())
        if (imagesLoading(child)) return true;
    return false;
}

// Whether one of the list models that `page` shows has rows.
bool hasRows(const QObject& page) {
    const QMetaObject* meta = page.metaObject();
    // Starting at propertyOffset() skips inherited properties: a list model declared by a base
    // class of the page is not looked at.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        // A property that holds no object, or an object that is no item model, gives null here and
        // is passed over.
        auto* list =
            qobject_cast<QAbstractItemModel*>(meta->property(i).read(&page).value<QObject*>());
        if (list != nullptr && list->rowCount() > 0) return true;
    }
    return false;
}

}  // namespace

std::vector<QQuickItem*> visibleItemsIn(QQuickWindow& window, const QString& name) {
    std::vector<QQuickItem*> found;
    collect(window.contentItem(), name, found);
    return found;
}

// Appends to `found` without clearing it, so one vector can gather the results of several roots.
void itemsNamed(QQuickItem* root, const QString& name, std::vector<QQuickItem*>& found) {
    if (root->objectName() == name) found.push_back(root);
    for (QQuickItem* child : root->childItems())
        itemsNamed(child, name, found);
}

void clickIn(QQuickWindow& window, QQuickItem& item) {
    // The item can be destroyed while the wait runs; the QPointer then turns null instead of
    // dangling.
    const QPointer<QQuickItem> target(&item);
    const bool placed = waitUntil([&] {
        // An item that is gone ends the wait at once rather than using up the timeout; the check
        // after the wait tells this case from a finished layout.
        if (target == nullptr) return true;
        // An item's position is set by its ancestors when they are polished, so a pending polish
        // anywhere up the chain means the coordinates may still change.
        for (const QQuickItem* above = target->parentItem(); above != nullptr;
             above = above->parentItem())
            if (QQuickTest::qIsPolishScheduled(above)) return false;
        return true;
    });
    if (target == nullptr) {
        std::fprintf(stderr, "the item to click went away before it was laid out\n");
        return;
    }
    if (!placed) std::fprintf(stderr, "the item to click was not laid out; clicked where it is\n");
    // For an unscaled item of 100 by 30 whose corner is at (40, 60) in the scene, this gives (90,
    // 75).
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

bool imagesSettle(QQuickWindow& window) {
    const bool loaded = waitUntil([&] { return !imagesLoading(window.contentItem()); });
    // The condition is never true, so this lasts the full 300 ms. The result was taken before it
    // and is not affected.
    waitUntil([] { return false; }, 300ms);
    return loaded;
}

QProcessEnvironment webServicesAt(const enrichment::ServiceUrls& urls) {
    QProcessEnvironment services;
    services.insert("QUILLET_MUSICBRAINZ_URL", QString::fromStdString(urls.musicbrainz));
    services.insert("QUILLET_ACOUSTID_URL", QString::fromStdString(urls.acoustid));
    services.insert("QUILLET_COVERART_URL", QString::fromStdString(urls.coverart));
    services.insert("QUILLET_WIKIDATA_URL", QString::fromStdString(urls.wikidata));
    services.insert("QUILLET_WIKIPEDIA_URL", QString::fromStdString(urls.wikipedia.value_or("")));
    services.insert("QUILLET_ACOUSTID_KEY", "");
    return services;
}

LiveApp::LiveApp(const QProcessEnvironment& serverSettings, bool withOutput,
                 playback::testing::FakeDevice output, const QString& music)
    : music_(music.isEmpty() ? dir_.filePath("music") : music),
      settings_(dir_.filePath("settings.json")),
      defaults_(dir_.filePath("player.json").toStdString()) {
    if (withOutput) audio_.setDefault(audio_.add(std::move(output)));
    // A folder passed in is used as it stands; the demo library is generated only when none was
    // given.
    if (music.isEmpty())
        formats::testing::run("bash " +
                              formats::testing::quote(QUILLET_SOURCE_DIR "/scripts/demo-library") +
                              " " + formats::testing::quote(music_.toStdString()));
    settings_.setLocalMusicFolder(music_);
    player_ = std::make_unique<player::PlayerAgent>(
        player::PlayerAgent::Options{.name = "Test Computer", .clock = &playerClock_}, defaults_,
        audio_);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dir_.filePath("data"));
    environment.insert("QUILLET_BONJOUR", "0");
    environment.remove("QUILLET_DATA_DIR");
    // Inserted last, so a caller's setting replaces the values above, XDG_DATA_HOME for example,
    // and can bring back QUILLET_DATA_DIR.
    environment.insert(serverSettings);
    model_ = std::make_unique<AppModel>(AppModelParts{
        .settings = settings_,
        .player = *player_,
        .supervisor = std::make_unique<ServerSupervisor>(
            SupervisorSetup{.executable = QUILLET_SERVER_BINARY,
                            .environment = environment,
                            .logFile = logFile(),
                            .hostName = "Test Computer"},
            std::make_unique<ChildProcessLauncher>(), freePort()),
        .clock = std::make_unique<EventLoopClock>(),
        .session = std::make_shared<kit::RestSession>(),
        .nowPlaying = std::make_unique<FakeNowPlaying>(),
        .browser =
            std::make_unique<kit::ServerBrowser>(std::make_shared<kit::testing::FakeDnsSd>()),
        .hostName = "Test Computer",
        .defaultMusicFolder = "/nonexistent",
        .makeSocket = nullptr,
        .pollLimits = {},
    });
    main_ = std::make_unique<MainWindowModel>(*model_);
    ui::useAppStyle();
    ui::extendAccessibilityBridge();
    ui::letTheFocusedControlTakeSpace();
    engine_ = std::make_unique<QQmlApplicationEngine>();
    // The import path and initial properties have to be in place before load(), which creates the
    // root object with them. The engine gets plain pointers; model_ and main_ stay the owners.
    engine_->addImportPath(QStringLiteral("qrc:/"));
    engine_->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model_.get())},
                                   {QStringLiteral("main"), QVariant::fromValue(main_.get())}});
    engine_->load(QUrl(QStringLiteral("qrc:/Quillet/Main.qml")));
    // window_ stays null when the QML failed to load or its root is no window. start() reports
    // that, so call it before window(), click() or settle().
    if (!engine_->rootObjects().isEmpty())
        window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().constFirst());
}

// The QML objects use both models, and main_ is built on model_, so they go in that order. dir_ is
// the first member and is destroyed last, after the objects that use its files.
LiveApp::~LiveApp() {
    engine_.reset();
    main_.reset();
    model_.reset();
}

qint64 LiveApp::createPlaylistOf(const QString& name, qint64 albumId) {
    std::vector<std::int64_t> ids;
    for (const auto& track : QJsonDocument::fromJson(get(QString("api/albums/%1").arg(albumId)))
                                 .object()["tracks"]
                                 .toArray())
        ids.push_back(track.toObject()["id"].toInteger());
    // Empty means no answer yet, -1 a refusal. Keeping them apart lets the wait end on a refusal
    // too.
    std::optional<std::int64_t> playlist;
    model_->server().createPlaylist(name, ids,
                                    [&](auto made) { playlist = made ? made->playlist.id : -1; });
    if (!waitUntil([&] { return playlist.has_value(); }) || *playlist <= 0) return -1;
    model_->setPlaylistsVersion(model_->playlistsVersion() + 1);
    return *playlist;
}

QString LiveApp::logFile() const {
    return dir_.filePath("state/quillet/server.log");
}

bool LiveApp::start() {
    if (window_ == nullptr) {
        std::fprintf(stderr, "the main window did not load\n");
        return false;
    }
    model_->start();
    // The wait ends on any status but Connecting, so a failed connection is reported without
    // sitting out the 60 s; the second test then tells success from failure.
    if (!waitUntil([&] { return model_->status() != AppModel::Status::Connecting; }, 60s) ||
        model_->status() != AppModel::Status::Connected) {
        std::fprintf(stderr, "not connected: %s\n%s\n", qPrintable(model_->failure()),
                     qPrintable(readText(logFile())));
        return false;
    }
    // The scan runs after the server is up: once every file of the music folder is in (the demo
    // library's nine and any a test added), the pages reload.
    qsizetype files = 0;
    // Counted once, before the wait: files a test adds must be in the folder before start(), and
    // only names ending in .flac count.
    for (QDirIterator it(musicFolder(), {"*.flac"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext(); it.next())
        ++files;
    const bool scanned = waitUntil(
        [&] {
            // Each poll sends a fresh request and waits for its answer. With nine files, a count
            // of 5, or 9 while still scanning, gives false and the server is asked again; so does
            // a failed request or one unanswered for 10 s.
            std::optional<bool> done;
            model_->server().info(
                [&](auto info) { done = info && info->trackCount == files && !info->scanning; });
            waitUntil([&] { return done.has_value(); }, 10s);
            return done.value_or(false);
        },
        120s);
    if (!scanned) {
        std::fprintf(stderr, "the demo library was not scanned\n");
        return false;
    }
    model_->refreshLibrary();
    if (!waitUntil([&] { return model_->zone() != nullptr && model_->zone()->playerOnline; })) {
        std::fprintf(stderr, "this computer's zone is not online\n");
        return false;
    }
    return true;
}

std::vector<QQuickItem*> LiveApp::visibleItems(const QString& name) const {
    return visibleItemsIn(*window_, name);
}

void LiveApp::click(QQuickItem& item) {
    clickIn(*window_, item);
}

bool LiveApp::settle() {
    // Pushed pages lie over the sidebar's page: at depth 2 the top one is routePage(1), at depth 0
    // it is page(). It is looked up again on each poll, since navigation may replace the page
    // meanwhile.
    auto topPage = [this]() -> QObject* {
        if (main_->depth() > 0) return main_->routePage(main_->depth() - 1);
        return main_->page();
    };
    const bool loaded = waitUntil([&] {
        QObject* page = topPage();
        // A page that stays without rows lets the wait run out, so settle() gives false for an
        // empty list.
        return page != nullptr && hasRows(*page) && !imagesLoading(window_->contentItem());
    });
    // A few frames for the last layout.
    waitUntil([] { return false; }, 300ms);
    return loaded;
}

QByteArray LiveApp::get(const QString& path) const {
    QNetworkAccessManager network;
    // `path` is resolved relative to the server's base URL, so callers write it without a leading
    // slash, as in "api/genres".
    QNetworkReply* reply = network.get(QNetworkRequest(model_->server().baseURL().resolved(path)));
    waitUntil([&] { return reply->isFinished(); });
    // The body is copied out before returning because the reply is a child of the local `network`
    // and cannot outlive it.
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

QJsonArray listOf(LiveApp& app, const QString& path) {
    const QJsonDocument reply = QJsonDocument::fromJson(app.get(path));
    // Accepts both a bare array and an object with the array under "items". Any other reply,
    // invalid JSON included, gives an empty list, which the lookups below turn into -1.
    return reply.isArray() ? reply.array() : reply.object()["items"].toArray();
}

qint64 albumNamed(LiveApp& app, const QString& title) {
    // The title must match exactly, case included, and the first match wins. The search covers
    // what this one request returns, with its limit of 500.
    for (const auto& album : listOf(app, "api/albums?limit=500"))
        if (album.toObject()["title"].toString() == title)
            return album.toObject()["id"].toInteger();
    return -1;
}

qint64 artistNamed(LiveApp& app, const QString& name) {
    for (const auto& artist : listOf(app, "api/artists?limit=500"))
        if (artist.toObject()["name"].toString() == name)
            return artist.toObject()["id"].toInteger();
    return -1;
}

}  // namespace quillet::app::testing

// The mini player over the real app model: the own zone's state and queue reach it from the
// socket and the server, and its commands leave through the socket.
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "app/Quillet/player/mini_player_fixture.hpp"
#include "app/Quillet/player/mini_player_model.hpp"
#include "app/Quillet/settings/settings_app_fixture.hpp"
#include "app/QuilletKit/types/coding.hpp"

namespace quillet::app {
namespace {

using kit::testing::waitUntil;
using namespace std::chrono_literals;

// Follows one path in each direction: a zone event and a fetched queue go in, a jump command comes
// out as a socket frame. The zone id is the player's own id throughout, in the queue, the request
// path, the event and the expected command.
TEST(MiniPlayerAppTest, TheOwnZoneReachesTheMiniPlayerAndItsCommandsGoOut) {
    testing::SettingsApp app;
    ASSERT_TRUE(app.connect());
    AppModel& model = app.model();
    const std::string own = app.player->playerId();

    kit::schemas::Queue queue = testing::miniQueue({0, 1}, 1);
    queue.zoneId = own;
    queue.version = 4;
    // The stub answer is in place before the zone event that leads to the queue being loaded.
    app.http.on("GET", QByteArray("/api/zones/") + QByteArray::fromStdString(own) + "/queue",
                {.body = QByteArray::fromStdString(kit::encode_json(queue))});
    MiniPlayerModel mini(model, app.settings->store());
    EXPECT_EQ(mini.title(), "Not playing");

    auto zone = testing::miniZone(testing::miniTrack(101), 2);
    zone.id = own;
    zone.playerId = own;
    zone.state = kit::schemas::PlayState::playing;
    // Matches the version of the stubbed queue, so zone and queue describe the same state.
    zone.queueVersion = 4;
    // The event is handed straight to the model, so the checks on title, state and artwork can
    // follow without waiting. The queue comes over HTTP and needs the wait below.
    model.handle(kit::events::ZoneState{zone});
    EXPECT_EQ(mini.title(), "Song 101");
    EXPECT_TRUE(mini.playing());
    EXPECT_EQ(mini.artworkUrl(), QUrl(app.base() + "/api/artwork/art-101?size=600"));
    ASSERT_TRUE(waitUntil([&] { return mini.queueRows()->count() == 2; }, 30s));
    EXPECT_EQ(mini.currentRow(), 1);

    mini.jumpTo(0);
    ASSERT_TRUE(waitUntil(
        [&] {
            // Other frames may be among those received, so they are skipped; the first `jumpTo`
            // frame decides the outcome.
            for (const auto& frame : app.ws.received()) {
                const QJsonObject object = QJsonDocument::fromJson(frame).object();
                if (object.value("type") == "zone.command" && object.value("command") == "jumpTo")
                    return object.value("index").toInt() == 0 &&
                           object.value("zoneId").toString().toStdString() == own;
            }
            return false;
        },
        30s));
}

}  // namespace
}  // namespace quillet::app

/*
 * Runs `ServerSocket` and `QuilletServer` together against one server process and checks that what
 * goes out on one channel shows up on the other. Socket events are appended to `received` in order
 * of arrival, and the tests pump the event loop with `waitUntil` until a matching event is there.
 * `await` does the same for the REST calls, turning a completion callback into a return value. The
 * first test is one long sequence in which later steps build on the zone state and track ids from
 * earlier ones, so its steps cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/link/server_socket.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"
#include "server/api/library_server_fixture.hpp"

// The link against the real quillet-server on a library of four FLAC files.
namespace quillet::kit {
namespace {

using testing::waitUntil;
namespace zc = zone_commands;

// The app's own player: its zone's id is its player id, which holds a "/" here so that the
// REST paths must carry it as one encoded segment.
const std::string playerId = "mac-e2e/1";

class ServerLinkTest : public ::testing::Test {
  protected:
    ServerLinkTest() {
        // Only begins connecting; nothing arrives until a test pumps the event loop. The player
        // registers from the connect callback, so it would register again after a reconnect.
        socket.start([this](const ServerEvent& event) { received.push_back(event); },
                     [this] {
                         socket.send({{"type", JsonValue("player.hello")},
                                      {"playerId", JsonValue(playerId)},
                                      {"name", JsonValue("Link Test")},
                                      {"kind", JsonValue("mac")}});
                     });
    }
    // Runs before any member is destroyed. `received` is declared after `socket` and therefore
    // goes first, so the handler must be silenced before that.
    ~ServerLinkTest() override { socket.close(); }

    // The newest state of the player's zone that satisfies `holds`, waiting for it.
    std::optional<schemas::ZoneState> zoneWhere(
        const std::function<bool(const schemas::ZoneState&)>& holds) {
        std::optional<schemas::ZoneState> found;
        // Each poll scans the whole history, so a state that arrived before the call counts as
        // well. There is no early exit from the loop, which is what makes the last match win. On a
        // timeout the result is empty and the caller's assertion fails.
        waitUntil([&] {
            for (const auto& event : received)
                if (const auto* state = std::get_if<events::ZoneState>(&event);
                    state != nullptr && state->zone.id == playerId && holds(state->zone))
                    found = state->zone;
            return found.has_value();
        });
        return found;
    }

    // The pointer refers to an element of `received`. A further event may reallocate the vector,
    // so use the pointer before pumping the event loop again.
    template <class Event>
    const Event* firstEvent() {
        for (const auto& event : received)
            if (const auto* found = std::get_if<Event>(&event)) return found;
        return nullptr;
    }

    // Callers name T themselves, because it cannot be deduced from a lambda through
    // `std::function`. This is for calls expected to succeed; tests of failures keep the
    // `std::expected` instead.
    template <class T>
    T await(const std::function<void(Completion<T>)>& operation) {
        std::optional<std::expected<T, LinkError>> result;
        operation([&](std::expected<T, LinkError> r) { result = std::move(r); });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(result && result->has_value())
            << (result && !result->has_value() ? result->error().description().toStdString() : "");
        // The first dereference opens the optional, the second the expected value inside it.
        return std::move(**result);
    }

    // Declaration order matters: the server client needs the library's base URL, and the socket
    // needs the URL from the server client. Destruction runs the other way, so the clients go
    // before the server process.
    api::testing::LibraryServer library;
    QuilletServer server{QUrl(QString::fromStdString(library.process().base_url())),
                         std::make_shared<RestSession>()};
    ServerSocket socket{server.webSocketURL()};
    std::vector<ServerEvent> received;
};

TEST_F(ServerLinkTest, ZoneCommandsSentByTheLinkComeBackAsZoneStates) {
    // An online zone shows that the server has handled the player's registration, so the commands
    // below have a zone to act on.
    ASSERT_TRUE(zoneWhere([](const auto& zone) { return zone.playerOnline; }));
    ASSERT_NE(firstEvent<events::Hello>(), nullptr);
    const auto hello = std::find_if(received.begin(), received.end(), [](const auto& e) {
        return std::holds_alternative<events::Hello>(e);
    });
    const auto connected = std::find_if(received.begin(), received.end(), [](const auto& e) {
        return std::holds_alternative<events::Connected>(e);
    });
    // Both iterators point into `received`, so this compares positions: the socket's own
    // `Connected` precedes the first server frame.
    EXPECT_LT(connected, hello);

    socket.send(zc::SetShuffle{true}, playerId);
    ASSERT_TRUE(zoneWhere([](const auto& zone) { return zone.shuffle; }));
    socket.send(zc::SetRepeat{RepeatMode::all}, playerId);
    ASSERT_TRUE(
        zoneWhere([](const auto& zone) { return zone._repeat == schemas::RepeatMode::all; }));

    const auto info = await<schemas::ServerInfo>([&](auto done) { server.info(done); });
    EXPECT_EQ(info.trackCount, 4);
    const auto page =
        await<schemas::TrackPage>([&](auto done) { server.tracks(ListQuery{}, done); });
    ASSERT_EQ(page.items.size(), 4u);
    const std::int64_t first = page.items[0].id;
    const std::int64_t second = page.items[1].id;

    // Start index 1 in {first, second} picks `second`, which is why the zone's current track and
    // the load below are both expected to be `second`.
    socket.send(zc::PlayTracks{{first, second}, 1}, playerId);
    const auto playing = zoneWhere([](const auto& zone) { return zone.queueLength == 2; });
    ASSERT_TRUE(playing);
    ASSERT_TRUE(playing->currentTrack.has_value());
    EXPECT_EQ(playing->currentTrack->id, second);  // the start track, shuffled or not
    ASSERT_TRUE(waitUntil([&] { return firstEvent<events::Load>() != nullptr; }));
    const events::Load& load = *firstEvent<events::Load>();
    EXPECT_EQ(load.track.id, second);
    // The url carried by the load, once resolved against the server, must equal the one the client
    // builds from the track id alone.
    EXPECT_EQ(server.resolve(QString::fromStdString(load.url)), server.streamURL(second));

    // Over REST, with the zone id in the path: the queue and the HTTP form of a command.
    const auto queue = await<schemas::Queue>([&](auto done) { server.queue(playerId, done); });
    EXPECT_EQ(queue.items.size(), 2u);
    // The command's HTTP reply already carries the new state. The wait after it checks that the
    // same change is also pushed over the socket.
    const auto state = await<schemas::ZoneState>(
        [&](auto done) { server.command(playerId, zc::SetRepeat{RepeatMode::one}, done); });
    EXPECT_EQ(state._repeat, schemas::RepeatMode::one);
    ASSERT_TRUE(
        zoneWhere([](const auto& zone) { return zone._repeat == schemas::RepeatMode::one; }));

    socket.send(zc::Play{}, "no-such-zone");
    ASSERT_TRUE(waitUntil([&] {
        // The first error in the history decides, so an unrelated error earlier in the test would
        // keep this false until the timeout.
        for (const auto& event : received)
            if (const auto* error = std::get_if<events::Error>(&event))
                return error->message == "unknown zone no-such-zone";
        return false;
    }));
}

TEST_F(ServerLinkTest, ServerErrorsAndDecodedRecords) {
    // `await` expects success, so the expected failure is captured by hand here.
    std::optional<std::expected<schemas::ArtistDetail, LinkError>> missing;
    server.artist(999999, [&](auto result) { missing = std::move(result); });
    ASSERT_TRUE(waitUntil([&] { return missing.has_value(); }));
    ASSERT_FALSE(missing->has_value());
    EXPECT_EQ(missing->error().description(), "Server error 404: artist not found");

    // Called on the spot; the optional stays empty if no answer came in time, which the assertion
    // below tells apart from an error result.
    const auto unknownQueue = [&] {
        std::optional<std::expected<schemas::Queue, LinkError>> result;
        server.queue("nobody/here", [&](auto r) { result = std::move(r); });
        waitUntil([&] { return result.has_value(); });
        return result;
    }();
    ASSERT_TRUE(unknownQueue && !unknownQueue->has_value());
    EXPECT_EQ(unknownQueue->error().status, 404);

    const auto genres = await<std::vector<schemas::Genre>>([&](auto done) { server.genres(done); });
    EXPECT_EQ(genres.size(), 2u);
    const auto created =
        await<schemas::PlaylistDetail>([&](auto done) { server.createPlaylist("Link", {}, done); });
    EXPECT_TRUE(created.tracks.empty());
}

}  // namespace
}  // namespace quillet::kit

/*
 * Drives a Hub through registrations, commands and player reports, then checks three outlets: the
 * broadcast queue, the messages sent to a player, and the zones stored in the catalogue. The drain
 * helpers empty what they read, so a test drains first when it wants to see the next step's
 * messages alone. A restart is played by creating a second Hub on the same library, which knows
 * earlier zones only from the stored data. Some tests pass their own picker to Hub::create to hold
 * up, observe or fail the autoplay step.
 */
#include "server/zones/hub.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "model/ws_message_reader.hpp"
#include "model/ws_message_writer.hpp"
#include "server/catalogue/catalogue_fixture.hpp"

namespace quillet::zones {
namespace {

namespace cmd = model::zone_command;
using catalogue::testing::OpenCatalogue;

// A player that keeps the messages it receives, in order.
class RecordingPlayer final : public Player {
  public:
    void receive(model::ServerMessage message) override {
        // The lock matters once a command runs on a thread of its own, as in the test of
        // overlapping operations.
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }

    std::vector<model::ServerMessage> take() {
        std::lock_guard lock(mutex_);
        // Leaves an empty vector behind, so the next call returns only what arrived after this
        // one.
        return std::exchange(messages_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<model::ServerMessage> messages_;
};

// The written text of every message the player received since the last drain, in order.
std::vector<std::string> drain(RecordingPlayer& player) {
    std::vector<std::string> texts;
    for (const auto& message : player.take())
        texts.push_back(model::write_server_message(message));
    return texts;
}

// Every text that reached a queue, in order.
std::vector<std::string> drain(MessageQueue& queue) {
    std::vector<std::string> texts;
    // Only std::monostate ends the loop. A Lagged item matches neither branch and is skipped, so
    // messages lost to a full queue would show up here only as missing texts.
    for (;;) {
        auto item = queue.pop();
        if (auto* text = std::get_if<MessageText>(&item)) {
            texts.push_back(**text);
        } else if (std::holds_alternative<std::monostate>(item)) {
            return texts;
        }
    }
}

// The "type" of each message.
std::vector<std::string> types(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const auto& text : texts) {
        // Takes the first string value in the text, which works because "type" is written first.
        // In {"type":"zone.state", the colon and quote are found at 7, so start is 9; the closing
        // quote is at 19, which gives 10 characters.
        const auto start = text.find(":\"") + 2;
        out.push_back(text.substr(start, text.find('"', start) - start));
    }
    return out;
}

// The members depend on their order, as they are initialised from top to bottom: the tracks need
// the source, the source and the hub need the catalogue, and the subscription must exist before a
// test registers its first zone. GoogleTest builds a new fixture for each test, so nothing carries
// over.
struct HubTest : ::testing::Test {
    OpenCatalogue catalogue;
    std::int64_t source = catalogue.write.source("/music");
    std::int64_t a = track("A", 180000);
    std::int64_t b = track("B", 200000);
    // A duration of 0 is a track without a known length, which the completion test relies on.
    std::int64_t c = track("C", 0);

    std::int64_t track(const std::string& title, std::int64_t duration) {
        return catalogue.write.track({.source = source,
                                      .file_name = title + ".flac",
                                      .title = title,
                                      .duration_ms = duration});
    }

    std::shared_ptr<Hub> hub = Hub::create(catalogue.library);
    // No wake function is given: the tests pop the queue themselves, and push skips an empty one.
    std::shared_ptr<MessageQueue> broadcasts = hub->channel().subscribe({});
    std::shared_ptr<RecordingPlayer> player = std::make_shared<RecordingPlayer>();

    catalogue::StoredZone stored(const std::string& id) {
        auto zones = catalogue.library->load_zones();
        EXPECT_TRUE(zones);
        for (auto& zone : zones->zones) {
            if (zone.id == id) return zone;
        }
        // A missing zone fails the test without stopping it, and the caller goes on with an empty
        // zone.
        ADD_FAILURE() << "no stored zone " << id;
        return {};
    }
};

TEST_F(HubTest, ANewPlayerGetsAZoneThatIsBroadcastAndStored) {
    hub->register_player("mac-1", "Desk", "mac", 1, player);
    const auto sent = drain(*broadcasts);
    // ASSERT rather than EXPECT, as sent[0] is read next and must exist.
    ASSERT_EQ(types(sent), (std::vector<std::string>{"zone.state"}));
    EXPECT_NE(sent[0].find(R"("id":"mac-1","name":"Desk","playerId":"mac-1","playerOnline":true,)"
                           R"("state":"stopped","currentIndex":null)"),
              std::string::npos)
        << sent[0];
    EXPECT_EQ(stored("mac-1").name, "Desk");
    EXPECT_TRUE(drain(*player).empty());
}

TEST_F(HubTest, CommandsReachThePlayerAndUnknownZonesAreReported) {
    hub->register_player("p", "P", "mac", 1, player);
    // Throws away the zone.state of the registration, so that the broadcasts checked below are
    // those of the command alone.
    drain(*broadcasts);
    // The result is true when no zone has the id: "P" misses the zone "p", while the same id in
    // lower case gives false below.
    EXPECT_TRUE(hub->command("P", cmd::Play{}));  // ids are compared exactly
    EXPECT_FALSE(hub->command("p", cmd::PlayTracks{.trackIds = {a, b}, .startIndex = 1}));
    const auto to_player = drain(*player);
    ASSERT_EQ(types(to_player), (std::vector<std::string>{"player.load"}));
    // startIndex 1 of {a, b} selects b, so the stream URL must end in b's id.
    EXPECT_NE(to_player[0].find(R"("url":"/api/stream/)" + std::to_string(b) +
                                R"(","startMs":0,"play":true})"),
              std::string::npos);
    EXPECT_EQ(types(drain(*broadcasts)), (std::vector<std::string>{"queue.changed", "zone.state"}));
    EXPECT_EQ(stored("p").queue.size(), 2u);

    // setVolume tells the player; the zone's own volume waits for the player's report.
    hub->command("p", cmd::SetVolume{.volume = 40});
    EXPECT_EQ(drain(*player),
              (std::vector<std::string>{R"({"type":"player.volume","volume":40.0})"}));
    EXPECT_FALSE(hub->zone_state("p")->volume);
}

TEST_F(HubTest, ALoadOfAMissingTrackSendsNothing) {
    hub->register_player("p", "P", "mac", 1, player);
    hub->command("p", cmd::PlayTracks{.trackIds = {999}});
    EXPECT_TRUE(drain(*player).empty());
    const auto state = hub->zone_state("p");
    // The zone still points at entry 0 of its queue; only the track behind it can't be found.
    EXPECT_EQ(state->currentIndex, 0);
    EXPECT_FALSE(state->currentTrack);
}

TEST_F(HubTest, ASecondConnectionOfThePlayerTakesOver) {
    auto newer = std::make_shared<RecordingPlayer>();
    hub->register_player("p", "P", "mac", 1, player);
    // Same player id, but connection number 2. The number is what later tells the end of the
    // replaced connection from the end of the current one.
    hub->register_player("p", "P", "mac", 2, newer);
    hub->command("p", cmd::PlayTracks{.trackIds = {a}});
    EXPECT_TRUE(drain(*player).empty());
    EXPECT_EQ(types(drain(*newer)), (std::vector<std::string>{"player.load"}));
    hub->unregister_player("p", 1);  // the replaced connection ends: nothing changes
    EXPECT_TRUE(hub->zone_state("p")->playerOnline);
    hub->unregister_player("p", 2);
    const auto state = hub->zone_state("p");
    EXPECT_FALSE(state->playerOnline);
    EXPECT_EQ(state->state, model::PlayState::stopped);
}

TEST_F(HubTest, RestartKeepsQueuePositionAndNameAndSendsNoLoad) {
    hub->register_player("p", "P", "mac", 1, player);
    hub->command("p", cmd::PlayTracks{.trackIds = {a, b, c}, .startIndex = 1});
    // The lambda gets the zone and returns the outcome of the report to the hub. This report puts
    // b at 61000 ms with volume 30, the values expected after the restart.
    hub->from_player("p", [&](zones::Zone& zone) {
        return zone.player_state(model::PlayState::playing, b, 61000, 30.0, std::nullopt);
    });
    hub->command("p", cmd::SetRepeat{.repeat = model::RepeatMode::one});
    hub->unregister_player("p", 1);

    auto restarted = Hub::create(catalogue.library);
    auto reconnected = std::make_shared<RecordingPlayer>();
    restarted->register_player("p", "Renamed", "mac", 7, reconnected);
    const auto state = restarted->zone_state("p");
    EXPECT_EQ(state->name, "Renamed");
    EXPECT_EQ(state->currentIndex, 1);
    EXPECT_EQ(state->currentTrack->title, "B");
    EXPECT_EQ(state->positionMs, 61000);
    EXPECT_EQ(state->repeat, model::RepeatMode::one);
    EXPECT_EQ(state->volume, 30.0);
    EXPECT_EQ(state->queueVersion, 1);
    EXPECT_TRUE(state->autoplay);
    // Reconnecting must not start playback, even though a current track and a position were
    // restored.
    EXPECT_TRUE(drain(*reconnected).empty());
    // Play resumes where it was.
    restarted->command("p", cmd::Play{});
    const auto sent = drain(*reconnected);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(R"("startMs":61000,"play":true)"), std::string::npos);
}

// A renderer's zone stored when its UDN's Latin-1 byte went into ids as it was: its player now
// registers under the repaired id and meets its zone again, across restarts too.
TEST_F(HubTest, AZoneStoredUnderAnIllFormedIdMeetsItsPlayerAgain) {
    // The literal is split because a hex escape takes in every hex digit that follows: in
    // "\xfcche" the first c would become part of the escape. A lone 0xfc byte is never valid
    // UTF-8; the repaired id has U+FFFD in its place.
    const std::string old_id =
        "upnp-K\xfc"
        "che";
    const std::string player_id =
        "upnp-K\uFFFD"
        "che";
    ASSERT_TRUE(catalogue.library->save_zone({.id = old_id,
                                              .name = "Kitchen",
                                              .player_id = old_id,
                                              .current_index = 1,
                                              .queue = {{a, std::nullopt}, {b, std::nullopt}}},
                                             true));
    // The first pass meets the zone under its old id, the second meets whatever the first one
    // stored. A single zone in both passes shows that the repair leaves no second copy behind.
    for (int start = 0; start < 2; ++start) {
        auto restarted = Hub::create(catalogue.library);
        restarted->register_player(player_id, "Kitchen", "upnp", 1, player);
        const auto states = restarted->zone_states();
        ASSERT_EQ(states.size(), 1u) << start;
        EXPECT_EQ(states[0].id, player_id);
        EXPECT_EQ(states[0].queueLength, 2);
        // The stored current_index of 1 is the second queue entry, b.
        EXPECT_EQ(states[0].currentTrack->title, "B");
        restarted->unregister_player(player_id, 1);
    }
}

TEST_F(HubTest, LongNamesAreCutWhenSentAndWhenRestored) {
    const std::string long_name(256 * 1024, 'x');
    hub->register_player("p", long_name, "mac", 1, player);
    // 262144 characters go in and 200 come out, both in the live state and in the store.
    EXPECT_EQ(hub->zone_state("p")->name, std::string(200, 'x'));
    EXPECT_EQ(stored("p").name, std::string(200, 'x'));

    // A zone stored with a longer name before names were cut.
    auto old = stored("p");
    old.name = long_name;
    ASSERT_TRUE(catalogue.library->save_zone(old, false));
    // Saving went straight to the library, past the hub that cuts names, so here the cut has to
    // happen while the zone is restored.
    EXPECT_EQ(Hub::create(catalogue.library)->zone_state("p")->name, std::string(200, 'x'));
}

TEST_F(HubTest, PlaysAreRecordedWithTheirCompletion) {
    hub->register_player("p", "P", "mac", 1, player);
    // c, which has no length, stands in the middle, so that both Next commands leave a track with
    // a reported position.
    hub->command("p", cmd::PlayTracks{.trackIds = {a, c, b}});
    hub->from_player("p", [&](zones::Zone& zone) {
        // The position has to be reported before Next, as the completion is worked out from it:
        // 90000 / 180000 = 0.5.
        return zone.player_state(model::PlayState::playing, a, 90000, std::nullopt, std::nullopt);
    });
    hub->command("p", cmd::Next{});  // a at 90 s of 180 s: 0.5
    hub->from_player("p", [&](zones::Zone& zone) {
        return zone.player_state(model::PlayState::playing, c, 5000, std::nullopt, std::nullopt);
    });
    hub->command("p", cmd::Next{});  // c has no length: 0
    hub->from_player("p", [&](zones::Zone& zone) { return zone.track_ended(b); });  // 1.0
    auto db = catalogue.library->pool().read();
    // Ordering by id returns the plays in the order they were recorded.
    auto statement =
        db->prepare("SELECT track_id, zone_id, completion FROM play_history ORDER BY id");
    ASSERT_TRUE(statement);
    auto rows = sqlite::collect(*statement, [](sqlite::Row& row) {
        return std::tuple(row.integer(0), row.text(1), row.real(2));
    });
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, (std::vector<std::tuple<std::int64_t, std::string, double>>{
                         {a, "p", 0.5}, {c, "p", 0.0}, {b, "p", 1.0}}));
}

TEST_F(HubTest, ZoneStatesAreSortedByNameByteByByte) {
    for (const char* name : {"b", "A", "a"}) {
        hub->register_player(std::string("id-") + name, name, "mac", 1, player);
    }
    std::vector<std::string> names;
    for (const auto& state : hub->zone_states())
        names.push_back(state.name);
    // 'A' is byte 65, 'a' is 97 and 'b' is 98, so upper case comes first whatever the order of
    // registration.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "b"}));
}

TEST_F(HubTest, AStoredRepeatTextOtherThanAllOrOneRestoresAsOff) {
    // "All" differs from "all" only in case, which is enough for it not to match.
    catalogue::StoredZone zone{.id = "z", .name = "Z", .player_id = "z", .repeat = "All"};
    ASSERT_TRUE(catalogue.library->save_zone(zone, true));
    EXPECT_EQ(Hub::create(catalogue.library)->zone_state("z")->repeat, model::RepeatMode::off);
}

TEST_F(HubTest, AnUnreadableStoredZoneIsNeverWrittenOver) {
    ASSERT_TRUE(catalogue.library->save_zone(
        {.id = "good", .name = "G", .player_id = "good", .queue = {{a, std::nullopt}}}, true));
    // Plain SQL puts the text 'x' where a number belongs; SQLite keeps a text that it can't
    // convert. The two queue rows are there to show whether the stored queue survives as well.
    catalogue.write.exec(
        "INSERT INTO zones (id, name, player_id, position_ms) VALUES ('bad', 'B', 'bad', 'x');"
        "INSERT INTO queue_items (zone_id, position, track_id) VALUES ('bad', 0, 1), ('bad', 1, "
        "2)");
    auto restarted = Hub::create(catalogue.library);
    EXPECT_TRUE(restarted->zone_state("good"));
    EXPECT_EQ(restarted->queue("good")->slots.size(), 1u);
    EXPECT_FALSE(restarted->zone_state("bad"));

    // The player of the unreadable zone comes back: it plays, but its stored zone stays.
    restarted->register_player("bad", "B2", "mac", 1, player);
    // The new name "B2" and a queue of one track differ from the stored "B" and two rows, so a
    // write over the stored zone would show in the query below.
    restarted->command("bad", cmd::PlayTracks{.trackIds = {b}});
    auto db = catalogue.library->pool().read();
    auto statement = db->prepare(
        "SELECT name, position_ms, (SELECT count(*) FROM queue_items WHERE zone_id = 'bad') "
        "FROM zones WHERE id = 'bad'");
    ASSERT_TRUE(statement && *statement->step());
    auto row = statement->row();
    EXPECT_EQ(row.text(0), "B");
    EXPECT_EQ(row.text(1), "x");
    EXPECT_EQ(row.integer(2), 2);
}

// A command that runs while an older operation of the same zone is still carrying out its
// effects: the older operation's save and broadcasts must not come after the newer ones.
TEST_F(HubTest, AnOlderOperationNeverStoresOrAnnouncesOverANewerOne) {
    // The two promises fix the order of the threads: asked tells the test that the older command
    // has reached its picker, and answer lets that picker return.
    std::promise<void> asked;
    std::promise<void> answer;
    // The picker captures this by value, which needs a copyable shared_future; a plain future can
    // only be moved.
    auto answered = answer.get_future().share();
    auto slow_hub = Hub::create(catalogue.library, [&, answered](auto&, auto, const auto&, auto) {
        // A promise can be set only once, so a second call of this picker would throw.
        asked.set_value();
        answered.wait();
        return catalogue::Result<std::vector<std::int64_t>>(std::vector<std::int64_t>{});
    });
    auto seen = slow_hub->channel().subscribe({});
    slow_hub->register_player("p", "P", "mac", 1, player);

    // playTracks announces and stores its queue, then waits in autoplay; the newer command runs
    // meanwhile, and the older one's answer must not bring back its queue.
    std::thread older([&] { slow_hub->command("p", cmd::PlayTracks{.trackIds = {a, b}}); });
    asked.get_future().wait();
    // Runs while the older command is still inside its picker, so it can finish only if the hub
    // holds no lock that it needs during the pick.
    slow_hub->command("p", cmd::ClearQueue{});
    answer.set_value();
    // After the join both commands have finished all their effects, so the store and the
    // broadcasts are final.
    older.join();

    EXPECT_TRUE(slow_hub->queue("p")->slots.empty());
    EXPECT_TRUE(stored("p").queue.empty());
    EXPECT_FALSE(stored("p").current_index);
    const auto texts = drain(*seen);
    std::string last_state;
    for (const auto& text : texts) {
        // Each match replaces the one before, leaving the last announcement, which is the one
        // clients are left with.
        if (text.starts_with(R"({"type":"zone.state")")) last_state = text;
    }
    EXPECT_NE(last_state.find(R"("queueLength":0)"), std::string::npos) << last_state;
    std::string last_queue;
    for (const auto& text : texts) {
        if (text.starts_with(R"({"type":"queue.changed")")) last_queue = text;
    }
    EXPECT_EQ(last_queue, R"({"type":"queue.changed","zoneId":"p","version":3})");
}

// The radio picks read the whole catalogue: a command's own messages and save go out before.
TEST_F(HubTest, AutoplayRunsAfterTheCommandsOtherEffects) {
    // The picker holds this by reference and reads it when called, so it can be filled in after
    // the hub exists, but must be set before the first pick.
    std::shared_ptr<MessageQueue> seen;
    std::vector<std::string> before_picks;
    std::vector<std::string> player_before_picks;
    auto picking = Hub::create(catalogue.library, [&](auto&, auto, const auto&, auto) {
        // Draining inside the picker captures exactly what had gone out by the time the picks were
        // asked for, and leaves the queue empty for the announcements that follow.
        before_picks = types(drain(*seen));
        player_before_picks = types(drain(*player));
        EXPECT_EQ(stored("p").queue.size(), 1u);
        return catalogue::Result<std::vector<std::int64_t>>(std::vector<std::int64_t>{b});
    });
    picking->register_player("p", "P", "mac", 1, player);
    drain(*player);
    seen = picking->channel().subscribe({});
    picking->command("p", cmd::PlayTracks{.trackIds = {a}});
    EXPECT_EQ(before_picks, (std::vector<std::string>{"queue.changed", "zone.state"}));
    EXPECT_EQ(player_before_picks, std::vector<std::string>{"player.load"});
    // The picks' own announcements follow.
    EXPECT_EQ(types(drain(*seen)), std::vector<std::string>{"queue.changed"});
    EXPECT_EQ(picking->queue("p")->slots.size(), 2u);
}

TEST_F(HubTest, AutoplayAppendsPicksAndAFailedPickStillAnswersTheZone) {
    int calls = 0;
    auto picking = Hub::create(
        catalogue.library, [&](auto&, auto seeds, const auto& excluded, std::size_t count) {
            ++calls;
            EXPECT_EQ(count, 10u);
            // The seed is among the excluded tracks, so a track that is already queued is not
            // picked again.
            EXPECT_TRUE(excluded.contains(seeds[0]));
            if (calls == 1)
                return catalogue::Result<std::vector<std::int64_t>>(
                    std::unexpected(sqlite::Error{1, "no model"}));
            return catalogue::Result<std::vector<std::int64_t>>(std::vector<std::int64_t>{b, c});
        });
    picking->register_player("p", "P", "mac", 1, player);
    picking->command("p", cmd::PlayTracks{.trackIds = {a}});
    // A failed pick is not tried again within the same command.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(picking->queue("p")->slots.size(), 1u);
    // The failed pick cleared the pending request, so the next check asks again.
    picking->command("p", cmd::SetAutoplay{.autoplay = true});
    EXPECT_EQ(calls, 2);
    const auto view = picking->queue("p");
    // The flag tells picked tracks from chosen ones: a came with the command, b and c from the
    // picker.
    EXPECT_EQ(view->slots,
              (std::vector<std::pair<std::int64_t, bool>>{{a, false}, {b, true}, {c, true}}));
}

}  // namespace
}  // namespace quillet::zones

// The player views' models over a real app model: zone states come in as server events, and the
// zone commands go out over a real socket to a stub WebSocket server.
#include <algorithm>
#include <numeric>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/output/transport.hpp"
#include "app/Quillet/player/output_menu_model.hpp"
#include "app/Quillet/player/player_bar_model.hpp"
#include "app/Quillet/player/player_views_fixture.hpp"
#include "app/Quillet/player/queue_panel_model.hpp"
#include "app/Quillet/player/signal_path_view_model.hpp"
#include "app/Quillet/player/zone_picker_model.hpp"
#include "app/Quillet/shell/main_window_model.hpp"
#include "app/Quillet/shell/memory_return.hpp"
#include "app/QuilletKit/types/coding.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using kit::schemas::PlayState;
using kit::schemas::RepeatMode;
namespace ev = kit::events;

[[maybe_unused]] const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new playback::testing::QtApplication);

kit::schemas::Track track(std::int64_t id, std::int64_t durationMs = 200'000) {
    kit::schemas::Track t;
    t.id = id;
    t.title = "Track " + std::to_string(id);
    t.artist = "Artist";
    t.durationMs = durationMs;
    t.format.bitsPerSample = 24;
    t.format.sampleRate = 96000;
    t.format.channels = 2;
    t.format.codec = "flac";
    t.available = true;
    return t;
}

kit::schemas::ZoneState zoneState(const std::string& id, PlayState state = PlayState::stopped,
                                  std::int64_t positionMs = 0) {
    kit::schemas::ZoneState zone;
    zone.id = id;
    zone.name = "Zone " + id;
    zone.playerId = id;
    zone.playerOnline = true;
    zone.state = state;
    zone.positionMs = positionMs;
    zone.queueLength = 3;
    return zone;
}

QJsonObject command(const std::string& zoneId, const QByteArray& fields) {
    QJsonObject object = QJsonDocument::fromJson("{" + fields + "}").object();
    object.insert("zoneId", QString::fromStdString(zoneId));
    return object;
}

class PlayerViewModelsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(rig_.connect()); }

    AppModel& model() { return rig_.model(); }
    const std::string& own() const { return rig_.ownId(); }

    // A bar on the test's clock, without a timeline; releases of the scrub wait in `releases_`,
    // the ends of key steps after a key was let go in `keyReleases_`.
    std::unique_ptr<PlayerBarModel> bar() {
        return std::make_unique<PlayerBarModel>(
            model(), PlayerBarModel::Timing{.now = [this] { return now_; },
                                            .tickEvery = std::nullopt,
                                            .afterRelease =
                                                [this](std::function<void()> release) {
                                                    releases_.push_back(std::move(release));
                                                },
                                            .afterKeyRelease =
                                                [this](std::function<void()> end) {
                                                    keyReleases_.push_back(std::move(end));
                                                }});
    }

    // Waits for the commands sent since `mark`.
    std::vector<QJsonObject> commandsSince(std::size_t mark, std::size_t count) {
        EXPECT_TRUE(rig_.waitForCommands(mark + count));
        auto all = rig_.zoneCommands();
        return {all.begin() + std::ptrdiff_t(mark), all.end()};
    }

    testing::PlayerViewsRig rig_;
    std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
    std::vector<std::function<void()>> releases_;
    std::vector<std::function<void()>> keyReleases_;
};

// ----- player bar

TEST_F(PlayerViewModelsTest, WithoutAZoneTheBarIsEmptyAndItsButtonsStillCommandTheSelection) {
    auto b = bar();
    EXPECT_FALSE(b->hasZone());
    EXPECT_FALSE(b->hasTrack());
    EXPECT_EQ(b->title(), "Not playing");
    EXPECT_EQ(b->subtitle(), " ");
    EXPECT_TRUE(b->artworkUrl().isEmpty());
    EXPECT_FALSE(b->playPauseEnabled());
    EXPECT_EQ(b->sliderMaximum(), 1.0);
    EXPECT_EQ(b->elapsedText(), "0:00");
    EXPECT_EQ(b->totalText(), "0:00");
    EXPECT_EQ(b->signalState(), "none");
    EXPECT_TRUE(b->ownZone());

    b->playPause();  // disabled: nothing goes out
    b->toggleShuffle();
    b->cycleRepeat();
    model().setSelectedZoneId("kitchen");  // gone or not yet known
    EXPECT_FALSE(b->ownZone());
    b->toggleShuffle();
    b->previous();
    b->next();
    EXPECT_EQ(commandsSince(0, 5),
              (std::vector<QJsonObject>{
                  command(own(), R"("command":"setShuffle","shuffle":true)"),
                  command(own(), R"("command":"setRepeat","repeat":"all")"),
                  command("kitchen", R"("command":"setShuffle","shuffle":true)"),
                  command("kitchen", R"("command":"previous")"),
                  command("kitchen", R"("command":"next")"),
              }));
}

TEST_F(PlayerViewModelsTest, TheBarShowsTheZonesTrackAndFollowsItsStates) {
    auto b = bar();
    int changes = 0;
    QObject::connect(b.get(), &PlayerBarModel::changed, [&] { ++changes; });
    auto zone = zoneState(own(), PlayState::buffering);
    zone.currentTrack = track(7, 3'723'000);
    zone.currentTrack->album = "Live";
    zone.currentTrack->artwork = "abc";
    zone.currentTrack->favorite = true;
    zone.shuffle = true;
    zone._repeat = RepeatMode::one;
    zone.queueLength = 0;
    model().handle(ev::ZoneState{zone});
    EXPECT_GE(changes, 1);
    EXPECT_EQ(b->title(), "Track 7");
    EXPECT_EQ(b->subtitle(), "Artist — Live");
    EXPECT_EQ(b->artworkUrl(), QUrl(rig_.base() + "/api/artwork/abc?size=300"));
    EXPECT_TRUE(b->favorite());
    EXPECT_TRUE(b->shuffleOn());
    EXPECT_TRUE(b->repeatOn());
    EXPECT_EQ(b->repeatIcon(), "repeat.1");
    EXPECT_TRUE(b->playing());            // buffering shows the pause image
    EXPECT_FALSE(b->playPauseEnabled());  // an empty queue
    EXPECT_EQ(b->totalText(), "1:02:03");
    EXPECT_EQ(b->sliderMaximum(), 3'723'000.0);
    EXPECT_EQ(b->qualityText(), "24/96");

    zone.currentTrack->durationMs = 0;
    zone.queueLength = 2;
    zone.state = PlayState::paused;
    zone._repeat = RepeatMode::off;
    model().handle(ev::ZoneState{zone});
    EXPECT_EQ(b->sliderMaximum(), 1.0);
    EXPECT_EQ(b->totalText(), "0:00");
    EXPECT_FALSE(b->playing());
    EXPECT_TRUE(b->playPauseEnabled());
    EXPECT_FALSE(b->repeatOn());
    EXPECT_EQ(b->repeatIcon(), "repeat");

    // The heart asks the model, which asks the server; once the server has taken the change the
    // bar shows it (no zone state follows a favourite change), so the next click takes it back.
    rig_.http.on("DELETE", "/api/favorites/7", {.status = 204});
    const qint64 version = model().libraryVersion();
    b->toggleFavorite();
    ASSERT_TRUE(
        kit::testing::waitUntil([&] { return model().libraryVersion() == version + 1; }, 60s));
    EXPECT_EQ(std::count_if(rig_.http.requests().begin(), rig_.http.requests().end(),
                            [](const auto& r) {
                                return r.method == "DELETE" && r.target == "/api/favorites/7";
                            }),
              1);
    EXPECT_FALSE(b->favorite());
    rig_.http.on("PUT", "/api/favorites/7", {.status = 204});
    b->toggleFavorite();
    ASSERT_TRUE(kit::testing::waitUntil([&] { return b->favorite(); }, 60s));
}

TEST_F(PlayerViewModelsTest, RepeatCyclesThroughTheModesAsEachStateArrives) {
    auto b = bar();
    auto zone = zoneState(own());
    for (RepeatMode mode : {RepeatMode::off, RepeatMode::all, RepeatMode::one}) {
        zone._repeat = mode;
        model().handle(ev::ZoneState{zone});
        b->cycleRepeat();
    }
    EXPECT_EQ(commandsSince(0, 3), (std::vector<QJsonObject>{
                                       command(own(), R"("command":"setRepeat","repeat":"all")"),
                                       command(own(), R"("command":"setRepeat","repeat":"one")"),
                                       command(own(), R"("command":"setRepeat","repeat":"off")"),
                                   }));
}

TEST_F(PlayerViewModelsTest, TheTimelineExtrapolatesAndAScrubSeeksOnceAndHoldsUntilReleased) {
    auto zone = zoneState(own(), PlayState::playing, 60'000);
    zone.currentTrack = track(1, 200'000);
    model().handle(ev::ZoneState{zone});
    now_ = model().zoneReceivedAt();
    auto b = bar();
    EXPECT_EQ(b->position(), 60'000.0);
    int moves = 0;
    QObject::connect(b.get(), &PlayerBarModel::positionChanged, [&] { ++moves; });

    now_ += 5s;
    b->tick();
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(b->position(), 65'000.0);
    EXPECT_EQ(b->elapsedText(), "1:05");
    b->tick();  // the same instant: nothing new
    EXPECT_EQ(moves, 1);

    b->endScrub();  // nothing was dragged: nothing is sent
    b->scrub(120'000.4);
    b->scrub(150'000.7);
    EXPECT_TRUE(b->scrubbing());
    EXPECT_EQ(b->position(), 150'000.7);
    EXPECT_EQ(b->elapsedText(), "2:30");
    now_ += 1s;
    b->tick();  // the scrub value stays on screen
    EXPECT_EQ(b->position(), 150'000.7);
    b->endScrub();
    ASSERT_EQ(releases_.size(), 1u);
    EXPECT_TRUE(b->scrubbing());  // until the release
    releases_.front()();
    EXPECT_FALSE(b->scrubbing());
    EXPECT_EQ(b->position(), 66'000.0);

    // A release that comes after a new drag began leaves that drag alone.
    b->scrub(10'000);
    b->endScrub();
    b->scrub(20'000);
    releases_.back()();
    EXPECT_TRUE(b->scrubbing());
    EXPECT_EQ(b->position(), 20'000.0);

    // The slider never reads past its range.
    b->scrub(500'000);
    EXPECT_EQ(b->sliderValue(), 200'000.0);

    EXPECT_EQ(commandsSince(0, 2), (std::vector<QJsonObject>{
                                       command(own(), R"("command":"seek","positionMs":150000)"),
                                       command(own(), R"("command":"seek","positionMs":10000)"),
                                   }));
}

// The slider's keys step the position shown as a drag does and seek once the key is let go, so a
// key held down (its repeats) seeks once; a screen reader's Increase and Decrease seek at once.
TEST_F(PlayerViewModelsTest, TheSlidersKeysStepThePositionAndSeekWhenLetGo) {
    auto zone = zoneState(own(), PlayState::playing, 60'000);
    zone.currentTrack = track(1, 200'000);
    model().handle(ev::ZoneState{zone});
    now_ = model().zoneReceivedAt();
    auto b = bar();
    EXPECT_EQ(b->valueText(), "1:00 of 3:20");

    // Each key from where the last one left the slider, within the track.
    const struct {
        int key;
        double to;
    } steps[] = {
        {Qt::Key_Right, 65'000},   {Qt::Key_Up, 70'000},       {Qt::Key_Plus, 75'000},
        {Qt::Key_Left, 70'000},    {Qt::Key_Down, 65'000},     {Qt::Key_Minus, 60'000},
        {Qt::Key_PageUp, 90'000},  {Qt::Key_PageDown, 60'000}, {Qt::Key_End, 195'000},
        {Qt::Key_PageUp, 200'000}, {Qt::Key_Home, 0},          {Qt::Key_Left, 0},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(b->stepByKey(step.key)) << step.key;
        EXPECT_EQ(b->position(), step.to) << step.key;
    }
    EXPECT_EQ(b->valueText(), "0:00 of 3:20");
    EXPECT_FALSE(b->stepByKey(Qt::Key_Tab));
    EXPECT_FALSE(b->stepByKey(Qt::Key_Space));
    // One seek for all of them, when the key is let go; a key let go that stepped nothing sends
    // nothing.
    b->stepByKey(Qt::Key_Right);
    b->endKeySteps();
    b->endKeySteps();
    EXPECT_TRUE(b->scrubbing());
    ASSERT_EQ(releases_.size(), 1u);
    releases_.front()();
    EXPECT_FALSE(b->scrubbing());

    // After a drag, a key let go sends nothing more (Tab leaving the slider, say).
    b->scrub(42'000);
    b->endScrub();
    b->endKeySteps();

    // Increase and Decrease: each a step with its seek.
    b->stepForward();
    b->stepForward();
    b->stepBack();

    // A short track: End goes to its start.
    zone.currentTrack = track(2, 3'000);
    model().handle(ev::ZoneState{zone});
    EXPECT_TRUE(b->stepByKey(Qt::Key_End));
    EXPECT_EQ(b->position(), 0.0);
    EXPECT_TRUE(b->stepByKey(Qt::Key_Right));
    EXPECT_EQ(b->position(), 3'000.0);

    EXPECT_EQ(commandsSince(0, 5), (std::vector<QJsonObject>{
                                       command(own(), R"("command":"seek","positionMs":5000)"),
                                       command(own(), R"("command":"seek","positionMs":42000)"),
                                       command(own(), R"("command":"seek","positionMs":47000)"),
                                       command(own(), R"("command":"seek","positionMs":52000)"),
                                       command(own(), R"("command":"seek","positionMs":47000)"),
                                   }));

    // Without a track the slider takes no key.
    zone.currentTrack.reset();
    model().handle(ev::ZoneState{zone});
    EXPECT_FALSE(b->stepByKey(Qt::Key_Right));
}

// A held key's repeats can reach the slider as a release and a press: a release that a press
// follows is no key let go, and only the last release seeks.
TEST_F(PlayerViewModelsTest, AKeyRepeatSeenAsAReleaseAndAPressSeeksOnceTheKeyIsLetGo) {
    auto zone = zoneState(own(), PlayState::paused, 60'000);
    zone.currentTrack = track(1, 200'000);
    model().handle(ev::ZoneState{zone});
    now_ = model().zoneReceivedAt();
    auto b = bar();

    // Each release's moment passes after the next repeat's press, the last one's after the key
    // was let go.
    ASSERT_TRUE(b->stepByKey(Qt::Key_Right));
    b->keyReleased();
    for (int repeat = 0; repeat < 2; ++repeat) {
        ASSERT_TRUE(b->stepByKey(Qt::Key_Right));
        keyReleases_.back()();
        b->keyReleased();
    }
    ASSERT_EQ(keyReleases_.size(), 3u);
    keyReleases_.back()();
    EXPECT_TRUE(b->scrubbing());
    EXPECT_EQ(b->position(), 75'000.0);
    EXPECT_EQ(commandsSince(0, 1), (std::vector<QJsonObject>{
                                       command(own(), R"("command":"seek","positionMs":75000)"),
                                   }));

    // A release with no key steps before it waits for nothing.
    releases_.front()();
    b->keyReleased();
    EXPECT_EQ(keyReleases_.size(), 3u);
}

TEST_F(PlayerViewModelsTest, TheSignalColourFollowsTheSelectedZonesPath) {
    auto b = bar();
    playback::SignalPath lossy{.bitPerfect = false, .reasons = {"Resampled"}};
    auto json = kit::parse_json(playback::toJson(lossy).dump());
    ASSERT_TRUE(json.has_value());
    auto kitchen = zoneState("kitchen");
    kitchen.signalPath = *json;
    model().handle(ev::Hello{{kitchen, zoneState(own())}});
    EXPECT_EQ(b->signalState(), "none");  // nothing played here
    model().setSelectedZoneId("kitchen");
    EXPECT_EQ(b->signalState(), "warn");
    EXPECT_FALSE(b->ownZone());
    lossy.bitPerfect = true;
    kitchen.signalPath = *kit::parse_json(playback::toJson(lossy).dump());
    model().handle(ev::ZoneState{kitchen});
    EXPECT_EQ(b->signalState(), "good");
    model().setSelectedZoneId(own());
    EXPECT_TRUE(b->ownZone());
}

// ----- zone picker

TEST_F(PlayerViewModelsTest, ThePickerFollowsTheZonesAndChoosingTheOwnZoneClearsTheSelection) {
    ZonePickerModel picker(model());
    EXPECT_EQ(picker.items()->count(), 0);
    EXPECT_EQ(picker.labelIcon(), "laptopcomputer");
    EXPECT_EQ(picker.labelText(), "");

    auto garden = zoneState("garden");
    garden.playerOnline = false;
    model().handle(ev::Hello{{zoneState(own()), zoneState("kitchen"), garden}});
    ASSERT_EQ(picker.items()->count(), 3);
    EXPECT_EQ(picker.items()->value(0, "checked"), true);
    EXPECT_EQ(picker.items()->value(2, "available"), false);

    picker.choose(2);  // offline: not chosen
    EXPECT_EQ(model().selectedZoneId(), std::nullopt);
    picker.choose(1);
    EXPECT_EQ(model().selectedZoneId(), "kitchen");
    EXPECT_EQ(picker.labelIcon(), player_views::kSpeakerPair);
    EXPECT_EQ(picker.labelText(), "Zone kitchen");
    EXPECT_EQ(picker.items()->value(1, "checked"), true);
    EXPECT_EQ(picker.items()->value(0, "checked"), false);

    picker.choose(0);
    EXPECT_EQ(model().selectedZoneId(), std::nullopt);  // not the own id
    EXPECT_EQ(picker.labelIcon(), "laptopcomputer");
    EXPECT_EQ(picker.labelText(), "");

    // A selected zone that has left the list: the pair of loudspeakers and no name.
    model().setSelectedZoneId("attic");
    EXPECT_EQ(picker.labelIcon(), player_views::kSpeakerPair);
    EXPECT_EQ(picker.labelText(), "");
    for (int row = 0; row < picker.items()->count(); ++row)
        EXPECT_EQ(picker.items()->value(row, "checked"), false);
}

// ----- output menu

TEST_F(PlayerViewModelsTest, TheOutputMenuListsTheDevicesAndSetsTheChosenOne) {
    OutputMenuModel menu(model());
    playback::testing::FakeDevice speakers;
    speakers.uid = "hdmi-1";
    speakers.name = "Monitor";
    speakers.transportType = playback::transport::kHDMI;
    const auto monitor = rig_.audio.add(speakers);
    menu.refresh();
    const std::vector<player_views::OutputMenuItem> listed = {
        {std::nullopt, "System Default", true},
        {"usb", "USB DAC (USB)", false},
        {"hdmi-1", "Monitor (HDMI)", false},
    };
    EXPECT_EQ(menu.menu(), listed);
    EXPECT_EQ(menu.items()->value(0, "isDefault"), true);
    EXPECT_EQ(menu.help(), "Output: USB DAC");

    menu.choose(2);
    EXPECT_EQ(rig_.player().deviceUID(), "hdmi-1");
    EXPECT_EQ(menu.help(), "Output: Monitor");
    EXPECT_EQ(menu.items()->value(2, "chosen"), true);
    EXPECT_EQ(menu.items()->value(0, "chosen"), false);
    // The choice is stored with the player's output settings.
    QFile stored(rig_.dir.filePath("player.json"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll().contains("hdmi-1"));

    // The chosen device leaves: nothing is checked and the help names the default output.
    rig_.audio.unplug(monitor);
    menu.refresh();
    EXPECT_EQ(menu.menu().size(), 2u);
    for (const auto& item : menu.menu())
        EXPECT_FALSE(item.checked) << item.title.toStdString();
    EXPECT_EQ(menu.help(), "Output: USB DAC");

    menu.choose(0);
    EXPECT_EQ(rig_.player().deviceUID(), std::nullopt);
    EXPECT_TRUE(menu.menu().front().checked);
}

TEST_F(PlayerViewModelsTest, WithoutDevicesTheMenuHoldsOnlyTheSystemDefault) {
    rig_.audio.setDefault(std::nullopt);
    rig_.audio.unplug(rig_.audio.devices().at(0).id);
    OutputMenuModel menu(model());
    menu.refresh();
    ASSERT_EQ(menu.menu().size(), 1u);
    EXPECT_EQ(menu.menu().front().title, "System Default");
    EXPECT_EQ(menu.help(), "Output: none");
}

// ----- signal path popover

TEST_F(PlayerViewModelsTest, ThePopoverShowsTheReportedPathOrTheNoteAndTheOwnPlayersError) {
    SignalPathViewModel view(model());
    EXPECT_FALSE(view.hasPath());  // nothing played yet
    EXPECT_TRUE(view.card().isEmpty());
    EXPECT_FALSE(view.showsError());

    playback::SignalPath path{
        .nodes = {{.kind = "source", .title = "FLAC", .detail = "24/96", .lossless = true},
                  {.kind = "processing", .title = "Volume", .detail = "-3 dB", .lossless = false}},
        .bitPerfect = false,
        .reasons = {"Volume is applied"}};
    auto kitchen = zoneState("kitchen");
    kitchen.signalPath = *kit::parse_json(playback::toJson(path).dump());
    auto attic = zoneState("attic");
    attic.signalPath = kit::JsonValue(std::string("not a path"));
    playback::SignalPath bare{.nodes = {}, .bitPerfect = true, .reasons = {}};
    auto porch = zoneState("porch");
    porch.signalPath = *kit::parse_json(playback::toJson(bare).dump());
    model().handle(ev::Hello{{zoneState(own()), kitchen, attic, porch}});

    int changes = 0;
    QObject::connect(&view, &SignalPathViewModel::changed, [&] { ++changes; });
    model().setSelectedZoneId("kitchen");
    EXPECT_GE(changes, 1);
    ASSERT_TRUE(view.hasPath());
    const QVariantMap card = view.card();
    EXPECT_EQ(card.value("bitPerfect"), false);
    const QVariantList stages = card.value("stages").toList();
    ASSERT_EQ(stages.size(), 2);
    EXPECT_EQ(stages[0].toMap().value("title"), "FLAC");
    EXPECT_EQ(stages[1].toMap().value("kind"), "processing");
    EXPECT_EQ(stages[1].toMap().value("lossless"), false);
    EXPECT_EQ(card.value("reasons").toStringList(), QStringList{"Volume is applied"});

    model().setSelectedZoneId("attic");  // does not decode
    EXPECT_FALSE(view.hasPath());
    EXPECT_FALSE(view.showsError());

    model().setSelectedZoneId("porch");  // no stages: still the card
    ASSERT_TRUE(view.hasPath());
    EXPECT_TRUE(view.card().value("stages").toList().isEmpty());
    EXPECT_EQ(view.card().value("bitPerfect"), true);
}

TEST_F(PlayerViewModelsTest, TheOwnPlayersErrorShowsOnlyWhileTheOwnZoneIsSelected) {
    SignalPathViewModel view(model());
    // A track the server cannot stream: the player reports its error.
    rig_.http.on("GET", "/api/stream/7", {.status = 404});
    rig_.ws.sendText(QByteArray(R"({"type":"player.load","track":)") +
                     QByteArray::fromStdString(kit::encode_json(track(7))) +
                     R"(,"url":"/api/stream/7","startMs":0,"play":true})");
    ASSERT_TRUE(kit::testing::waitUntil([&] { return view.showsError(); }, 60s));
    EXPECT_FALSE(view.errorText().isEmpty());

    model().setSelectedZoneId("kitchen");
    EXPECT_FALSE(view.showsError());
    EXPECT_EQ(view.errorText(), "");
    model().setSelectedZoneId(own());
    EXPECT_TRUE(view.showsError());
}

// ----- queue panel

class QueuePanelTest : public PlayerViewModelsTest {
  protected:
    // Serves `queue` as the own zone's queue and waits until the model holds it.
    void setQueue(kit::schemas::Queue queue) {
        queue.zoneId = own();
        queue.version = ++version_;
        kit::testing::StubReply reply;
        reply.body = QByteArray::fromStdString(kit::encode_json(queue));
        rig_.http.on("GET", QByteArray::fromStdString("/api/zones/" + own() + "/queue"), reply);
        model().handle(ev::QueueChanged{.zoneId = own(), .version = version_});
        ASSERT_TRUE(kit::testing::waitUntil(
            [&] { return model().queue() && model().queue()->version == version_; }, 60s));
    }

    static kit::schemas::Queue queueOf(const std::vector<std::int64_t>& positions,
                                       std::optional<std::int64_t> currentIndex) {
        kit::schemas::Queue queue;
        queue.currentIndex = currentIndex;
        for (auto position : positions) {
            kit::schemas::QueueEntry entry;
            entry.position = position;
            entry.track = track(100 + position, 3'725'000);
            queue.items.push_back(entry);
        }
        return queue;
    }

    std::int64_t version_ = 0;
};

TEST_F(QueuePanelTest, RowsMarkTheCurrentThePastAndTheFirstAutoplayEntry) {
    QueuePanelModel panel(model());
    EXPECT_FALSE(panel.hasItems());
    EXPECT_FALSE(panel.hasHeader());
    EXPECT_TRUE(panel.autoplayOn());

    auto queue = queueOf({0, 1, 2, 3, 4}, 2);
    queue.items[0].auto_ = false;
    queue.items[3].auto_ = true;
    queue.items[4].auto_ = true;
    queue.items[1].track.artwork = "cafe";
    setQueue(queue);
    ui::RowListModel& rows = *panel.rows();
    ASSERT_EQ(rows.count(), 5);
    const bool past[] = {true, true, false, false, false};
    const bool current[] = {false, false, true, false, false};
    const bool heading[] = {false, false, false, true, false};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(rows.value(row, "past"), past[row]) << row;
        EXPECT_EQ(rows.value(row, "current"), current[row]) << row;
        EXPECT_EQ(rows.value(row, "autoplayHeading"), heading[row]) << row;
        EXPECT_EQ(rows.value(row, "durationText"), "1:02:05");
    }
    EXPECT_EQ(rows.value(1, "artworkUrl"), QUrl(rig_.base() + "/api/artwork/cafe?size=300"));
    EXPECT_EQ(rows.value(0, "artworkUrl"), QUrl());

    setQueue(queueOf({0, 1}, std::nullopt));  // nothing current, nothing dimmed
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(rows.value(row, "past"), false);
        EXPECT_EQ(rows.value(row, "current"), false);
    }

    auto zone = zoneState(own(), PlayState::playing);
    zone.currentTrack = track(9);
    zone.currentTrack->album = "Blue";
    zone.currentTrack->artwork = "beef";
    zone.autoplay = false;
    model().handle(ev::ZoneState{zone});
    EXPECT_TRUE(panel.hasHeader());
    EXPECT_EQ(panel.headerTitle(), "Track 9");
    EXPECT_EQ(panel.headerAlbum(), "Blue");
    EXPECT_EQ(panel.headerArtworkUrl(), QUrl(rig_.base() + "/api/artwork/beef?size=600"));
    EXPECT_EQ(panel.headerQuality(), "24/96");
    EXPECT_TRUE(panel.headerHiRes());
    EXPECT_EQ(panel.headerFormat(), "FLAC · Stereo");
    EXPECT_FALSE(panel.autoplayOn());
}

// A long queue whose zone goes on to the next track keeps its rows: only the two rows whose marks
// change are reported, so a list scrolled far down is neither rebuilt nor sent back to its top.
// Another queue replaces the rows.
TEST_F(QueuePanelTest, TheZoneGoingOnChangesTwoRowsOfALongQueueInPlace) {
    QueuePanelModel panel(model());
    std::vector<std::int64_t> positions(3000);
    std::iota(positions.begin(), positions.end(), 0);
    setQueue(queueOf(positions, 0));
    auto zone = zoneState(own(), PlayState::playing);
    zone.queueVersion = version_;
    zone.currentIndex = 0;
    model().handle(ev::ZoneState{zone});
    ASSERT_TRUE(kit::testing::waitUntil([&] { return panel.rows()->count() == 3000; }, 60s));

    int resets = 0;
    std::vector<int> changed;
    QObject::connect(panel.rows(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(panel.rows(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex& last) {
                         for (int row = first.row(); row <= last.row(); ++row)
                             changed.push_back(row);
                     });
    zone.currentIndex = 1;
    model().handle(ev::ZoneState{zone});
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changed, (std::vector<int>{0, 1}));
    EXPECT_EQ(panel.rows()->value(0, "past"), true);
    EXPECT_EQ(panel.rows()->value(1, "current"), true);

    positions.pop_back();
    setQueue(queueOf(positions, 1));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(panel.rows()->count(), 2999);
}

// What a long queue took is given back to the system once it is cleared, and what a page took
// once it is left; a queue that grows or goes on to its next track, or a page pushed, gives
// nothing back, and releases close together are given back once.
TEST_F(QueuePanelTest, ALongQueueClearedOrAPageLeftGivesTheMemoryBackOnce) {
    MainWindowModel window(model());
    int given = 0;
    MemoryReturn memory(
        model(), window, [&] { ++given; }, 20ms);
    const auto idle = [] { kit::testing::waitUntil([] { return false; }, 200ms); };
    std::vector<std::int64_t> positions(3000);
    std::iota(positions.begin(), positions.end(), 0);
    setQueue(queueOf(positions, 0));
    auto zone = zoneState(own(), PlayState::playing);
    zone.queueVersion = version_;
    zone.currentIndex = 1;
    model().handle(ev::ZoneState{zone});
    window.openAlbum(1);
    idle();
    EXPECT_EQ(given, 0);

    setQueue(queueOf({}, std::nullopt));
    EXPECT_TRUE(kit::testing::waitUntil([&] { return given == 1; }, 10s));
    window.goBack();
    EXPECT_TRUE(kit::testing::waitUntil([&] { return given == 2; }, 10s));
    window.setSearch("river");
    window.setSearch("");
    EXPECT_TRUE(kit::testing::waitUntil([&] { return given == 3; }, 10s));
    idle();
    EXPECT_EQ(given, 3);
}

TEST_F(QueuePanelTest, CommandsNameQueuePositionsEvenWhenTheQueueHasGaps) {
    QueuePanelModel panel(model());
    panel.toggleAutoplay();  // no zone: autoplay counts as on
    setQueue(queueOf({3, 4, 8, 9}, 4));
    panel.jumpTo(2);
    panel.removeRows({3, 1});
    panel.moveRows({1}, 4);
    panel.moveRows({3}, 0);
    panel.clear();
    panel.jumpTo(9);        // outside the list: nothing
    panel.removeRows({});   // nothing
    panel.moveRows({}, 1);  // nothing
    auto zone = zoneState(own());
    zone.autoplay = false;
    model().handle(ev::ZoneState{zone});
    panel.toggleAutoplay();
    EXPECT_EQ(commandsSince(0, 7),
              (std::vector<QJsonObject>{
                  command(own(), R"("command":"setAutoplay","autoplay":false)"),
                  command(own(), R"("command":"jumpTo","index":8)"),
                  command(own(), R"("command":"remove","positions":[4,9])"),
                  command(own(), R"("command":"move","from":4,"to":9)"),
                  command(own(), R"("command":"move","from":9,"to":3)"),
                  command(own(), R"("command":"clearQueue")"),
                  command(own(), R"("command":"setAutoplay","autoplay":true)"),
              }));
}

}  // namespace
}  // namespace quillet::app

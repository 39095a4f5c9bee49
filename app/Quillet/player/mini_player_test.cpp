// The mini player's view model against a fake source: texts, progress, commands, queue rows and
// the two options kept in the app's settings.
#include "app/Quillet/player/mini_player_model.hpp"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/Quillet/player/mini_player_fixture.hpp"
#include "app/Quillet/shell/app_settings.hpp"
#include "app/QuilletUI/theme.hpp"

namespace quillet::app {
namespace {

using namespace std::chrono_literals;
using testing::miniQueue;
using testing::miniTrack;
using testing::miniZone;
namespace zc = kit::zone_commands;
using Commands = std::vector<kit::ZoneCommand>;

// The one time the fixture's player ever reads, so the tests can check which time the source was
// asked for without depending on the real clock.
const auto kNow = std::chrono::system_clock::time_point(1'700'000'000s);

// Gives each test a fake source, a settings file of its own and a player that is made at the first
// `player()` call. What a test puts in the source before that call is read when the player is
// built; what it changes later must be followed by `source_.changed()`, or by `tick()` for the
// position alone.
class MiniPlayerTest : public ::testing::Test {
  protected:
    MiniPlayerModel& player() {
        if (!player_) {
            player_ =
                std::make_unique<MiniPlayerModel>(source_, settings_->store(), [] { return kNow; });
        }
        return *player_;
    }

    // The rows' values of `role`, in order.
    QVariantList column(const QByteArray& role) {
        QVariantList values;
        for (int row = 0; row < player().queueRows()->count(); ++row)
            values << player().queueRows()->value(row, role);
        return values;
    }

    // The order of these members matters, since they are destroyed from the last to the first: the
    // player goes before the source and the settings it holds by reference, and the directory goes
    // after the settings whose file lies in it.
    QTemporaryDir dir_;
    std::unique_ptr<AppSettings> settings_ =
        std::make_unique<AppSettings>(dir_.filePath("settings.json"));
    testing::FakeMiniPlayerSource source_;
    std::unique_ptr<MiniPlayerModel> player_;
};

TEST_F(MiniPlayerTest, WithoutAZoneNothingPlaysAndOnlyTheFreeButtonsSend) {
    MiniPlayerModel& p = player();
    EXPECT_FALSE(p.hasZone());
    EXPECT_FALSE(p.hasTrack());
    EXPECT_EQ(p.title(), "Not playing");
    EXPECT_EQ(p.subtitle(), " ");
    EXPECT_TRUE(p.artworkUrl().isEmpty());
    EXPECT_FALSE(p.canPlayPause());
    EXPECT_EQ(p.playPauseSymbol(), "play.fill");
    EXPECT_EQ(p.fraction(), 0);
    EXPECT_EQ(p.elapsedText(), "0:00");
    EXPECT_EQ(p.remainingText(), "-0:00");
    EXPECT_EQ(p.countText(), "0 tracks");
    EXPECT_EQ(p.queueRows()->count(), 0);
    EXPECT_EQ(p.currentRow(), -1);
    EXPECT_EQ(p.statusColor(), ui::Theme::textSecondary());
    EXPECT_EQ(p.statusWord(), "Signal Path");

    p.playPause();
    p.seekAt(50, 100);
    p.toggleShuffle();
    p.previous();
    p.next();
    // Three commands from five calls: play/pause is disabled without a queue, and the seek has no
    // duration to take a fraction of. A missing zone counts as shuffle off, so its negation is
    // true.
    EXPECT_EQ(source_.commands,
              (Commands{zc::SetShuffle{.shuffle = true}, zc::Previous{}, zc::Next{}}));
}

TEST_F(MiniPlayerTest, TheTrackGivesTitlesCoverAndQuality) {
    auto track = miniTrack(7);
    source_.zoneValue = miniZone(track);
    EXPECT_EQ(player().title(), "Song 7");
    EXPECT_EQ(player().subtitle(), QStringLiteral(u"Artist 7 \u2014 Album 7"));
    EXPECT_EQ(player().artworkUrl().toString(), "http://127.0.0.1:8840/api/artwork/art-7?size=600");
    EXPECT_EQ(player().qualityText(), "24/96");

    // Without an album nothing follows the dash; without an artwork key there is no cover.
    track.album.reset();
    track.artwork.reset();
    source_.zoneValue = miniZone(track);
    source_.changed();
    EXPECT_EQ(player().subtitle(), QStringLiteral(u"Artist 7 \u2014 "));
    EXPECT_TRUE(player().artworkUrl().isEmpty());
}

// The cases run on one player, so each must replace what the case before left. For the first,
// 50,000 of 200,000 ms is a quarter, and the 150,000 ms left read as "-2:30". For the hour-long
// one, 3,724 s are left, which is 1:02:04.
TEST_F(MiniPlayerTest, ProgressIsCappedAtTheDurationAndReadsTheClockGiven) {
    struct Case {
        std::int64_t durationMs;
        std::int64_t positionMs;
        double fraction;
        const char* elapsed;
        const char* remaining;
    };
    const Case cases[] = {
        {200'000, 50'000, 0.25, "0:50", "-2:30"},
        // Reported beyond the end: a full bar, the duration elapsed, nothing remaining.
        {200'000, 260'000, 1.0, "3:20", "-0:00"},
        // An hour or longer shows hours.
        {3'725'000, 1'000, 1'000.0 / 3'725'000, "0:01", "-1:02:04"},
        // No duration: an empty bar.
        {0, 5'000, 0.0, "0:00", "-0:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.durationMs);
        source_.zoneValue = miniZone(miniTrack(1, c.durationMs));
        source_.positionValue = c.positionMs;
        source_.changed();
        EXPECT_DOUBLE_EQ(player().fraction(), c.fraction);
        EXPECT_EQ(player().elapsedText(), c.elapsed);
        EXPECT_EQ(player().remainingText(), c.remaining);
    }
    EXPECT_EQ(source_.askedAt.back(), kNow);

    // tick() reads the position again.
    source_.positionValue = 1'500;
    // The spy starts after the last case, whose track has no duration, so it counts only what
    // `tick()` itself causes.
    QSignalSpy progress(&player(), &MiniPlayerModel::progressChanged);
    player().tick();
    EXPECT_EQ(progress.count(), 0);  // capped at max(duration, 1) = 1 ms: still "0:00"
    source_.zoneValue = miniZone(miniTrack(1, 10'000));
    source_.changed();
    // The same position now lies within a 10 s track, so 1,500 ms shows, with the part second
    // dropped.
    EXPECT_EQ(player().elapsedText(), "0:01");
}

// The odd duration makes the truncation visible: x = 100 on a bar 200 wide is half of 200,001, or
// 100,000.5, and 100,000 is sent. Likewise 33 / 200 gives 33,000.165 and sends 33,000. The ends
// are clamped, so -30 sends 0 and 250 sends the full 200,001.
TEST_F(MiniPlayerTest, SeekingTakesTheFractionOfTheBarClampedAndTruncated) {
    source_.zoneValue = miniZone(miniTrack(1, 200'001));
    const std::pair<double, std::int64_t> cases[] = {
        {-30, 0}, {0, 0}, {100, 100'000}, {250, 200'001}, {33, 33'000}};
    Commands expected;
    for (const auto& [x, positionMs] : cases) {
        player().seekAt(x, 200);
        expected.push_back(zc::Seek{.positionMs = positionMs});
    }
    EXPECT_EQ(source_.commands, expected);

    // A track without duration: clicks send nothing.
    source_.commands.clear();
    source_.zoneValue = miniZone(miniTrack(1, 0));
    source_.changed();
    player().seekAt(100, 200);
    EXPECT_TRUE(source_.commands.empty());
}

// A track alone does not enable the button: the first zone has one but a queue length of 0. The
// second has four items and is already playing, which changes the symbol but not the command, as
// the same PlayPause serves both ways.
TEST_F(MiniPlayerTest, PlayPauseNeedsAQueueAndShuffleSendsTheNegation) {
    source_.zoneValue = miniZone(miniTrack(1), /*queueLength=*/0);
    EXPECT_TRUE(player().hasTrack());
    EXPECT_FALSE(player().canPlayPause());
    player().playPause();
    EXPECT_TRUE(source_.commands.empty());

    source_.zoneValue = miniZone(miniTrack(1), 4);
    source_.zoneValue->shuffle = true;
    source_.playingValue = true;
    source_.changed();
    EXPECT_TRUE(player().canPlayPause());
    EXPECT_TRUE(player().shuffle());
    EXPECT_EQ(player().playPauseSymbol(), "pause.fill");
    player().playPause();
    player().toggleShuffle();
    EXPECT_EQ(source_.commands, (Commands{zc::PlayPause{}, zc::SetShuffle{.shuffle = false}}));
}

// The word is "Signal Path" both for a path that is not bit-perfect and for no path at all, so the
// colour is what tells them apart: a warning colour here, the secondary text colour without a
// path.
TEST_F(MiniPlayerTest, TheSignalStatusFollowsTheSignalPath) {
    source_.zoneValue = miniZone(miniTrack(1));
    playback::SignalPath path;
    path.bitPerfect = true;
    source_.pathValue = path;
    EXPECT_EQ(player().statusWord(), "Bit-perfect");
    EXPECT_EQ(player().statusColor(), ui::Theme::gold());

    path.bitPerfect = false;
    path.reasons = {"Resampled"};
    source_.pathValue = path;
    source_.changed();
    EXPECT_EQ(player().statusWord(), "Signal Path");
    EXPECT_EQ(player().statusColor(), ui::Theme::warn());
}

TEST_F(MiniPlayerTest, QueueRowsCarryTheirPositionsAndMarkTheCurrentAndPlayedOnes) {
    // Positions with gaps: the rows' offsets are not the positions.
    source_.queueValue = miniQueue({0, 2, 5, 9}, 5);
    EXPECT_EQ(player().countText(), "4 tracks");
    EXPECT_EQ(column("position"), (QVariantList{0, 2, 5, 9}));
    EXPECT_EQ(column("current"), (QVariantList{false, false, true, false}));
    // Played means a position below the current index, so with 5 current the items at 0 and 2
    // count and the current one does not.
    EXPECT_EQ(column("played"), (QVariantList{true, true, false, false}));
    EXPECT_EQ(column("title").at(1), "Song 102");
    EXPECT_EQ(column("artworkUrl").at(1).toUrl().toString(),
              "http://127.0.0.1:8840/api/artwork/art-102?size=300");
    EXPECT_EQ(column("durationText").at(1), "3:20");
    // Here the row offset is wanted, for scrolling to a row: position 5 is the third item, so row
    // 2.
    EXPECT_EQ(player().currentRow(), 2);

    player().jumpTo(9);
    player().remove(2);
    // Both commands carry queue positions as given, not row offsets: 9 is the item in row 3, and 2
    // the one in row 1.
    EXPECT_EQ(source_.commands, (Commands{zc::JumpTo{.index = 9}, zc::Remove{.positions = {2}}}));

    // Without a current index no row is marked or dimmed.
    source_.queueValue = miniQueue({0, 1}, std::nullopt);
    source_.changed();
    EXPECT_EQ(column("current"), (QVariantList{false, false}));
    EXPECT_EQ(column("played"), (QVariantList{false, false}));
    EXPECT_EQ(player().currentRow(), -1);
}

// Zone states arrive far more often than queue changes, and a model reset makes a view rebuild its
// rows. The rows must therefore be rebuilt only when the queue differs from the one shown.
TEST_F(MiniPlayerTest, ZoneStatesLeaveTheQueueRowsAlone) {
    source_.queueValue = miniQueue({0, 1, 2}, 1);
    // Calling `player()` here builds the rows for the first time before the spy is attached, so
    // that first fill is not counted.
    QSignalSpy resets(player().queueRows(), &QAbstractItemModel::modelReset);
    source_.zoneValue = miniZone(miniTrack(1));
    source_.changed();
    source_.positionValue = 9'000;
    source_.changed();
    EXPECT_EQ(resets.count(), 0);

    // The items are the same and only the current index moves, yet one reset is due, because the
    // "current" and "played" values of the rows depend on it.
    source_.queueValue = miniQueue({0, 1, 2}, 2);
    source_.changed();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(player().currentRow(), 2);
}

TEST_F(MiniPlayerTest, TheOptionsStartAtTheirDefaultsAndSurviveARelaunch) {
    EXPECT_TRUE(player().showQueue());
    EXPECT_FALSE(player().onTop());
    EXPECT_EQ(player().queueHelp(), "Hide the queue");
    EXPECT_EQ(player().onTopHelp(), "Keep on top of other windows");
    EXPECT_EQ(player().onTopSymbol(), "pin");

    // Each toggle announces itself once, and the help texts and the symbol follow from the same
    // signal.
    QSignalSpy options(&player(), &MiniPlayerModel::optionsChanged);
    player().toggleShowQueue();
    player().toggleOnTop();
    EXPECT_EQ(options.count(), 2);
    EXPECT_FALSE(player().showQueue());
    EXPECT_TRUE(player().onTop());
    EXPECT_EQ(player().queueHelp(), "Show the queue");
    EXPECT_EQ(player().onTopHelp(), "Stop keeping on top");
    EXPECT_EQ(player().onTopSymbol(), "pin.fill");

    // A new window of a new launch reads the stored values.
    player_.reset();
    settings_ = std::make_unique<AppSettings>(dir_.filePath("settings.json"));
    EXPECT_FALSE(player().showQueue());
    EXPECT_TRUE(player().onTop());
    // The getters alone would not show a value that came back as text, since "true" also converts
    // to a true bool, so the stored type is checked itself.
    EXPECT_TRUE(settings_->store().value("miniOnTop").typeId() == QMetaType::Bool);
}

}  // namespace
}  // namespace quillet::app

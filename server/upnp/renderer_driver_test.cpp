#include "server/upnp/renderer_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "server/upnp/renderer_time.hpp"

namespace quillet::upnp {
namespace {

using namespace std::chrono_literals;
using model::PlayState;

// A renderer as the driver's SOAP calls see it: the actions it was sent, and the state, position
// and track URI its next poll answers with.
struct FakeRenderer {
    std::vector<std::string> actions;  // "Action args"
    std::string state = "STOPPED";
    std::int64_t position_ms = 0;
    std::string uri;
    bool answers = true;

    SoapSender sender() {
        return [this](const std::string& url, std::string_view service, std::string_view action,
                      std::string_view args) -> std::expected<std::string, std::string> {
            (void)url;
            (void)service;
            actions.push_back(fmt::format("{} {}", action, args));
            if (!answers) return std::unexpected("Couldn't connect to server");
            if (action == "GetTransportInfo") {
                return fmt::format("<CurrentTransportState>{}</CurrentTransportState>", state);
            }
            if (action == "GetPositionInfo") {
                return fmt::format("<RelTime>{}</RelTime><TrackURI>{}</TrackURI>",
                                   renderer_time(position_ms), uri);
            }
            return std::string();
        };
    }
};

struct Report {
    std::string kind;  // "state", "needNext", "started", "ended"
    std::int64_t track_id = 0;
    PlayState state = PlayState::stopped;
    std::int64_t position_ms = 0;
    bool signal_path = false;
    friend bool operator==(const Report&, const Report&) = default;
};

struct RecordedReports final : ZoneReports {
    std::vector<Report> seen;
    void state(PlayState state, std::int64_t track_id, std::int64_t position_ms,
               std::optional<json::Value> signal_path) override {
        seen.push_back({"state", track_id, state, position_ms, signal_path.has_value()});
    }
    void need_next(std::int64_t track_id) override { seen.push_back({"needNext", track_id}); }
    void track_started(std::int64_t track_id) override { seen.push_back({"started", track_id}); }
    void track_ended(std::int64_t track_id) override { seen.push_back({"ended", track_id}); }
    std::vector<std::string> kinds(std::string_view except = "state") const {
        std::vector<std::string> out;
        for (const auto& r : seen) {
            if (r.kind != except) out.push_back(fmt::format("{} {}", r.kind, r.track_id));
        }
        return out;
    }
};

constexpr const char* base = "http://10.0.0.2:8840";

model::Track track(std::int64_t id, std::int64_t duration_ms) {
    model::Track t;
    t.id = id;
    t.title = "Title";
    t.artist = "Artist";
    t.durationMs = duration_ms;
    t.format.codec = "flac";
    return t;
}

std::string url_of(std::int64_t id) {
    return fmt::format("{}/api/stream/{}", base, id);
}

class DriverTest : public testing::Test {
  protected:
    DriverTest()
        : driver_(Renderer{.udn = "uuid:abc",
                           .name = "Kitchen",
                           .model = "Acme R1",
                           .location = "http://10.0.0.7:49152/desc.xml",
                           .av_transport_url = "http://10.0.0.7:49152/avt",
                           .rendering_control_url = "http://10.0.0.7:49152/rc"},
                  base, reports_, renderer_.sender(), [this] { return now_; }) {}

    void load(std::int64_t id, std::int64_t duration_ms, std::int64_t start_ms = 0,
              bool play = true) {
        driver_.handle(model::server_message::PlayerLoad{
            track(id, duration_ms), fmt::format("/api/stream/{}", id), start_ms, play});
        renderer_.uri = url_of(id);
    }
    void preload(std::int64_t id, std::int64_t duration_ms) {
        driver_.handle(model::server_message::PlayerPreload{track(id, duration_ms),
                                                            fmt::format("/api/stream/{}", id)});
    }
    // One poll a second later, the renderer answering with this state.
    bool poll(std::string state, std::int64_t position_ms) {
        renderer_.state = std::move(state);
        renderer_.position_ms = position_ms;
        now_ += 1s;
        EXPECT_TRUE(driver_.poll_due());
        return driver_.poll();
    }
    std::vector<std::string> actions_named(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& a : renderer_.actions) {
            if (a.starts_with(prefix)) out.push_back(a);
        }
        return out;
    }

    std::chrono::steady_clock::time_point now_{};
    FakeRenderer renderer_;
    RecordedReports reports_;
    RendererDriver driver_;
};

TEST_F(DriverTest, LoadSendsStopUriSeekAndPlayInOrder) {
    load(7, 180000, 61000);
    ASSERT_EQ(renderer_.actions.size(), 4u);
    EXPECT_EQ(renderer_.actions[0], "Stop <InstanceID>0</InstanceID>");
    EXPECT_TRUE(renderer_.actions[1].starts_with(
        "SetAVTransportURI <InstanceID>0</InstanceID><CurrentURI>http://10.0.0.2:8840/api/stream/7"
        "</CurrentURI><CurrentURIMetaData>&lt;DIDL-Lite "))
        << renderer_.actions[1];
    EXPECT_EQ(renderer_.actions[2],
              "Seek <InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>0:01:01</Target>");
    EXPECT_EQ(renderer_.actions[3], "Play <InstanceID>0</InstanceID><Speed>1</Speed>");

    renderer_.actions.clear();
    load(8, 180000, 0, true);
    EXPECT_EQ(actions_named("Seek"), std::vector<std::string>{});
    EXPECT_EQ(actions_named("Play").size(), 1u);
}

TEST_F(DriverTest, VolumeIsRoundedAndClamped) {
    for (const auto& [volume, sent] : std::vector<std::pair<double, std::string>>{
             {37.5, "38"}, {150, "100"}, {-3, "0"}, {std::nan(""), "0"}}) {
        renderer_.actions.clear();
        driver_.handle(model::server_message::PlayerVolume{volume});
        EXPECT_EQ(
            renderer_.actions,
            std::vector<std::string>{
                "SetVolume <InstanceID>0</InstanceID><Channel>Master</Channel><DesiredVolume>" +
                sent + "</DesiredVolume>"})
            << volume;
    }
}

TEST_F(DriverTest, NeedNextOnceWhenLessThanTwentySecondsAreLeft) {
    load(1, 180000);
    poll("PLAYING", 160000);  // exactly 20 s left
    EXPECT_EQ(reports_.kinds(), std::vector<std::string>{});
    poll("PLAYING", 161000);
    poll("PLAYING", 100000);  // a seek back does not ask again
    poll("PLAYING", 170000);
    EXPECT_EQ(reports_.kinds(), std::vector<std::string>{"needNext 1"});
}

TEST_F(DriverTest, SignalPathOnlyWithTheFirstReportOfATrack) {
    load(1, 180000);
    poll("PLAYING", 1000);
    poll("PLAYING", 2000);
    load(1, 180000);
    poll("PLAYING", 1000);
    load(2, 180000);
    poll("PLAYING", 1000);
    std::vector<bool> with_path;
    for (const auto& r : reports_.seen)
        with_path.push_back(r.signal_path);
    EXPECT_EQ(with_path, (std::vector<bool>{true, false, false, true}));
}

TEST_F(DriverTest, StopNearTheEndIsTheTrackEnd) {
    struct Case {
        std::int64_t duration, furthest;
        bool ended;
    };
    for (const Case c :
         {Case{180000, 166000, true}, Case{180000, 150000, false}, Case{300000, 275000, true}}) {
        reports_.seen.clear();
        load(1, c.duration);
        poll("PLAYING", c.furthest);
        poll("STOPPED", 0);
        const std::vector<std::string> ended = {"state 1", "state 1", "ended 1"};
        EXPECT_EQ(reports_.kinds("needNext") == ended, c.ended) << c.duration << " " << c.furthest;
    }
}

// A seek moves the track to where it was sought (a seek to the end or past it, to its last
// second, which the renderer then plays out): a stop after
// it is the end by the usual rule, whether or not a poll saw it play from there, as a track sought
// into its last second plays out between two polls. A seek back followed by a stop well before
// the end is no end.
TEST_F(DriverTest, StopAfterASeekEndsTheTrackWhenTheSeekWasNearItsEnd) {
    struct Case {
        std::int64_t played_ms;  // where it was seen playing before the seek
        std::int64_t seek_ms;
        std::string target;  // the Seek sent
        bool playing_seen;   // a poll sees it play after the seek
        bool ended;
    };
    for (const Case& c :
         {Case{20000, 179400, "0:02:59", false, true}, Case{20000, 180000, "0:02:59", false, true},
          Case{20000, 240000, "0:02:59", false, true}, Case{20000, 179400, "0:02:59", true, true},
          Case{172000, 10000, "0:00:10", true, false}}) {
        const std::string name = fmt::format("from {} ms to {} ms", c.played_ms, c.seek_ms);
        reports_.seen.clear();
        load(1, 180000);
        poll("PLAYING", c.played_ms);
        renderer_.actions.clear();
        driver_.handle(model::server_message::PlayerSeek{c.seek_ms});
        EXPECT_EQ(actions_named("Seek"),
                  std::vector<std::string>{
                      "Seek <InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>" + c.target +
                      "</Target>"})
            << name;
        if (c.playing_seen) poll("PLAYING", c.seek_ms + 500);
        poll("STOPPED", std::min<std::int64_t>(c.seek_ms, 180000));
        const auto kinds = reports_.kinds();
        EXPECT_EQ(std::find(kinds.begin(), kinds.end(), "ended 1") != kinds.end(), c.ended) << name;
        driver_.handle(model::server_message::PlayerStop{});
    }
}

// A track started (or sought) near its end and never seen playing has only its rest to play: a
// stop on its URI ends it once that rest has had the time to play, not its whole length.
TEST_F(DriverTest, ATrackStartedNearItsEndEndsUnseenAfterItsRest) {
    load(1, 180000, 178500);
    poll("STOPPED", 0);  // a second after Play: a renderer slow to start looks the same
    EXPECT_EQ(reports_.kinds(), std::vector<std::string>{});
    poll("STOPPED", 0);
    poll("STOPPED", 0);
    EXPECT_EQ(reports_.kinds(), std::vector<std::string>{"ended 1"});

    reports_.seen.clear();
    load(2, 180000);
    driver_.handle(model::server_message::PlayerSeek{179000});
    poll("STOPPED", 0);
    poll("STOPPED", 0);
    EXPECT_EQ(reports_.kinds(), std::vector<std::string>{"ended 2"});
}

// A short track loaded to play reports STOPPED before the renderer has started it; that is not
// its end.
TEST_F(DriverTest, ShortTrackIsNotEndedBeforeItWasSeenPlaying) {
    load(1, 4000);
    poll("STOPPED", 0);
    poll("TRANSITIONING", 0);
    EXPECT_EQ(reports_.kinds(), std::vector<std::string>{});
    poll("PLAYING", 1000);
    poll("STOPPED", 0);
    EXPECT_EQ(reports_.kinds(), (std::vector<std::string>{"needNext 1", "ended 1"}));
}

TEST_F(DriverTest, GaplessAdvanceWhenTheUriMovesToTheNextTrack) {
    load(1, 180000);
    poll("PLAYING", 150000);
    preload(2, 200000);
    poll("PLAYING", 179000);
    renderer_.uri = url_of(2);
    poll("PLAYING", 1000);
    poll("PLAYING", 2000);
    EXPECT_EQ(reports_.kinds(), (std::vector<std::string>{"needNext 1", "started 2"}));
    EXPECT_EQ(reports_.seen.back(), (Report{"state", 2, PlayState::playing, 2000, false}));
}

// With repeat one (or the same track twice in a row) the next URL is the current one: only the
// position going back to the start means the renderer moved on.
TEST_F(DriverTest, SameUrlAdvancesOnlyWhenThePositionGoesBack) {
    load(1, 180000);
    poll("PLAYING", 159000);  // needNext
    preload(1, 180000);
    for (std::int64_t at = 162000; at < 180000; at += 2000)
        poll("PLAYING", at);
    EXPECT_EQ(reports_.kinds(), std::vector<std::string>{"needNext 1"});
    poll("PLAYING", 1000);
    poll("PLAYING", 2000);
    EXPECT_EQ(reports_.kinds(), (std::vector<std::string>{"needNext 1", "started 1"}));
}

// Between the two copies of one URL the renderer may report TRANSITIONING at 0: that position is
// not the one the move back is measured from.
TEST_F(DriverTest, SameUrlAdvancesAcrossATransitioningPollAtTheStart) {
    load(1, 180000);
    poll("PLAYING", 161000);  // needNext
    preload(1, 180000);
    poll("PLAYING", 179000);
    poll("TRANSITIONING", 0);
    poll("PLAYING", 1000);
    EXPECT_EQ(reports_.kinds(), (std::vector<std::string>{"needNext 1", "started 1"}));
}

// A track shorter than the polls' spacing can play whole between two polls: the renderer is
// stopped on its URI once it has had the time to play it.
TEST_F(DriverTest, ATrackThatEndsBetweenTwoPollsIsEnded) {
    load(1, 500);
    poll("STOPPED", 0);  // a second after Play: a renderer slow to start looks the same
    EXPECT_EQ(reports_.kinds(), std::vector<std::string>{});
    poll("STOPPED", 0);
    EXPECT_EQ(reports_.kinds(), std::vector<std::string>{"ended 1"});

    // Not when the renderer shows another URI, was never told to play, or has been seen playing
    // (then the usual rule holds).
    reports_.seen.clear();
    load(2, 500);
    renderer_.uri = url_of(9);
    poll("STOPPED", 0);
    poll("STOPPED", 0);
    load(3, 500, 0, false);
    poll("STOPPED", 0);
    poll("STOPPED", 0);
    EXPECT_EQ(reports_.kinds(), std::vector<std::string>{});
    driver_.handle(model::server_message::PlayerPlay{});
    poll("STOPPED", 0);
    poll("STOPPED", 0);
    EXPECT_EQ(reports_.kinds(), std::vector<std::string>{"ended 3"});
}

// A short track reached by a gapless advance may be over before a poll sees the advance: the
// renderer is then stopped on its URI. It ends once it has had the time to play since the advance
// was seen, as it does after a Play.
TEST_F(DriverTest, AShortTrackReachedByAGaplessAdvanceEndsBetweenPollsToo) {
    load(1, 180000);
    poll("PLAYING", 170000);  // needNext
    preload(2, 1500);
    renderer_.uri = url_of(2);
    poll("STOPPED", 0);
    poll("STOPPED", 0);
    poll("STOPPED", 0);
    EXPECT_EQ(reports_.kinds(), (std::vector<std::string>{"needNext 1", "started 2"}));
    poll("STOPPED", 0);
    EXPECT_EQ(reports_.kinds(), (std::vector<std::string>{"needNext 1", "started 2", "ended 2"}));
    poll("STOPPED", 0);
    EXPECT_EQ(reports_.kinds().size(), 3u);
}

// A track may also play whole while polls go unanswered, whatever started it: a Play, or the
// renderer moving on to it by itself. Never seen playing, it is at its start as far as the polls
// know, so a stop on its URI ends it when that is near enough to its end (a track of 15 s or
// less), once it has had the time to play since it was started or seen to start.
TEST_F(DriverTest, ATrackPlayedWholeWhilePollsWereMissedEnds) {
    struct Case {
        bool advance;  // started by the renderer's own move on, else by a Play
        std::int64_t duration_ms;
        bool ends;
    };
    for (const Case c :
         {Case{true, 2000, true}, Case{true, 9500, true}, Case{true, 15000, true},
          Case{true, 16000, false}, Case{true, 180000, false}, Case{false, 2000, true},
          Case{false, 15000, true}, Case{false, 16000, false}}) {
        const std::string name =
            fmt::format("{} {} ms", c.advance ? "advance" : "play", c.duration_ms);
        std::vector<std::string> expected;
        if (c.advance) {
            load(1, 180000);
            poll("PLAYING", 170000);  // needNext
            preload(2, c.duration_ms);
            renderer_.answers = false;
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(poll("PLAYING", 0)) << name;
            renderer_.answers = true;
            renderer_.uri = url_of(2);
            expected.push_back("started 2");
        } else {
            load(2, c.duration_ms);
        }
        reports_.seen.clear();
        // Seen started at the first of these polls after an advance, started a second before it
        // by a Play; then one poll interval of grace for a renderer slow to start.
        const int polls_to_end =
            static_cast<int>((c.duration_ms + 999) / 1000) + (c.advance ? 2 : 1);
        for (int i = 1; i < polls_to_end; ++i)
            poll("STOPPED", 0);
        EXPECT_EQ(reports_.kinds(), expected) << name;
        for (int i = 0; i < 3; ++i)
            poll("STOPPED", 0);
        if (c.ends) expected.push_back("ended 2");
        EXPECT_EQ(reports_.kinds(), expected) << name;
        driver_.handle(model::server_message::PlayerStop{});
    }
}

// A RelTime out of every range (as a hostile or broken renderer may send) leaves the arithmetic
// in range: no needNext from a negative position, no end from an overflowing product.
TEST_F(DriverTest, HostileRelTimesKeepTheArithmeticInRange) {
    std::string rel_time = "-1e300:00:00";
    const auto send = renderer_.sender();
    RendererDriver hostile(
        Renderer{.udn = "uuid:h", .name = "H", .av_transport_url = "http://10.0.0.7/avt"}, base,
        reports_,
        [&](const std::string& url, std::string_view service, std::string_view action,
            std::string_view args) -> std::expected<std::string, std::string> {
            if (action == "GetPositionInfo")
                return "<RelTime>" + rel_time + "</RelTime><TrackURI>" + url_of(1) + "</TrackURI>";
            return send(url, service, action, args);
        },
        [this] { return now_; });
    hostile.handle(model::server_message::PlayerLoad{track(1, 180000), "/api/stream/1", 0, true});
    reports_.seen.clear();
    renderer_.state = "PLAYING";
    for (const char* text : {"-1e300:00:00", "-9223372036854775808:00:00", "1e300:00:00"}) {
        rel_time = text;
        now_ += 1s;
        EXPECT_TRUE(hostile.poll());
    }
    EXPECT_EQ(reports_.kinds(), std::vector<std::string>{"needNext 1"});
    EXPECT_EQ(reports_.seen.at(0).position_ms, 0);
    renderer_.state = "STOPPED";
    now_ += 1s;
    EXPECT_TRUE(hostile.poll());
    EXPECT_EQ(reports_.kinds(), (std::vector<std::string>{"needNext 1", "ended 1"}));
}

TEST_F(DriverTest, SameUrlSeekBackIsNoAdvance) {
    load(1, 180000);
    poll("PLAYING", 161000);
    preload(1, 180000);
    driver_.handle(model::server_message::PlayerSeek{10000});
    poll("PLAYING", 10000);
    poll("STOPPED", 0);  // a stop is no gapless move either
    EXPECT_EQ(reports_.kinds(), std::vector<std::string>{"needNext 1"});
}

TEST_F(DriverTest, UriDifferingInCaseOrQueryIsNoAdvance) {
    load(1, 180000);
    preload(2, 180000);
    renderer_.uri = url_of(2) + "?x=1";
    poll("PLAYING", 1000);
    renderer_.uri = "HTTP://10.0.0.2:8840/api/stream/2";
    poll("PLAYING", 2000);
    EXPECT_EQ(reports_.kinds(), std::vector<std::string>{});
}

TEST_F(DriverTest, AfterStopNothingIsReportedButPollsGoOn) {
    load(1, 180000);
    poll("PLAYING", 1000);
    driver_.handle(model::server_message::PlayerStop{});
    reports_.seen.clear();
    renderer_.actions.clear();
    poll("STOPPED", 0);
    EXPECT_TRUE(reports_.seen.empty());
    EXPECT_EQ(actions_named("Get").size(), 2u);
}

TEST_F(DriverTest, GoneOnlyAfterNinetySecondsOfSilence) {
    load(1, 180000);
    renderer_.answers = false;
    now_ += 88s;
    EXPECT_TRUE(poll("PLAYING", 0));  // 89 s
    renderer_.answers = true;
    EXPECT_TRUE(poll("PLAYING", 0));  // answers: the silence starts again
    renderer_.answers = false;
    now_ += 89s;
    EXPECT_TRUE(poll("PLAYING", 0));  // exactly 90 s
    EXPECT_FALSE(poll("PLAYING", 0));
}

TEST_F(DriverTest, PollIsDueOnceASecond) {
    EXPECT_TRUE(driver_.poll_due());
    driver_.poll();
    now_ += 999ms;
    EXPECT_FALSE(driver_.poll_due());
    now_ += 1ms;
    EXPECT_TRUE(driver_.poll_due());
}

}  // namespace
}  // namespace quillet::upnp

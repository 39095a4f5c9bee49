/*
 * Feeds literal JSON frames to `decodeServerEvent` and checks which alternative of `ServerEvent`
 * comes back, if any. Three outcomes are told apart: an event with its fields, an `events::Error`
 * when a known type carries a payload that does not fit, and an empty optional for a frame without
 * a known type. Larger frames are spliced together from the shared `track` and `zone` objects, so
 * an edit to either object reaches several tests.
 */
#include "app/QuilletKit/link/server_event.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillet::kit {
namespace {

// Must stay a track that decodes completely: the missing-url test relies on it, so that the url is
// the one thing wrong with its frame. The load test reads back id 7.
const std::string track =
    R"({"addedAt":1,"album":null,"albumArtist":null,"albumId":null,"artist":"A","artists":[],)"
    R"("artwork":null,"available":true,"composer":null,"discNo":null,"durationMs":1000,)"
    R"("favorite":false,"fileName":"a.flac","folder":"","format":{"bitsPerSample":16,)"
    R"("channels":2,"codec":"flac","md5":"00","sampleRate":44100,"totalSamples":44100},)"
    R"("genres":[],"id":7,"metadataDamaged":false,"replayGain":{},"size":10,)"
    R"("tagsIncomplete":false,"title":"T","trackNo":null,"year":null})";

// The tests depend on three values in here: id "mac-1", queueVersion 3, and the exact text
// "stopped", which the bad-zone test searches for and replaces.
const std::string zone =
    R"({"autoplay":null,"currentIndex":null,"currentTrack":null,"id":"mac-1","name":"Desk",)"
    R"("playerId":"mac-1","playerOnline":true,"positionMs":0,"queueLength":0,"queueVersion":3,)"
    R"("repeat":"off","shuffle":false,"signalPath":null,"state":"stopped","volume":null})";

// The reference points into the optional that was passed in. With a temporary it lasts until the
// end of the full expression, so such callers read the field at once. A wrong alternative is
// reported with its index, and then `std::get` throws.
template <class Event>
const Event& as(const std::optional<ServerEvent>& event) {
    EXPECT_TRUE(event.has_value());
    EXPECT_TRUE(std::holds_alternative<Event>(*event)) << "index " << event->index();
    return std::get<Event>(*event);
}

// Gives a marker text when there is no error event, so the caller's comparison fails and prints
// it. An error sent by the server and a failed decode both arrive as `events::Error`, so one
// helper serves both.
std::string errorOf(const std::string& frame) {
    const auto event = decodeServerEvent(frame);
    if (!event || !std::holds_alternative<events::Error>(*event)) return "<no error event>";
    return std::get<events::Error>(*event).message;
}

TEST(ServerEventDecode, FramesWithPayload) {
    const auto hello =
        decodeServerEvent(R"({"type":"server.hello","apiVersion":1,"zones":[)" + zone + "]}");
    ASSERT_EQ(as<events::Hello>(hello).zones.size(), 1u);
    EXPECT_EQ(as<events::Hello>(hello).zones[0].queueVersion, 3);

    const auto load = decodeServerEvent(R"({"type":"player.load","track":)" + track +
                                        R"(,"url":"/api/stream/7","startMs":1500,"play":true})");
    EXPECT_EQ(as<events::Load>(load).track.id, 7);
    EXPECT_EQ(as<events::Load>(load).url, "/api/stream/7");
    EXPECT_EQ(as<events::Load>(load).startMs, 1500);
    EXPECT_TRUE(as<events::Load>(load).play);

    const auto preload =
        decodeServerEvent(R"({"type":"player.preload","track":)" + track + R"(,"url":"/u"})");
    EXPECT_EQ(as<events::Preload>(preload).url, "/u");
    EXPECT_EQ(
        as<events::Seek>(decodeServerEvent(R"({"type":"player.seek","positionMs":42})")).positionMs,
        42);
    EXPECT_EQ(
        as<events::Volume>(decodeServerEvent(R"({"type":"player.volume","volume":0.5})")).volume,
        0.5);
    EXPECT_EQ(
        as<events::ZoneState>(decodeServerEvent(R"({"type":"zone.state","zone":)" + zone + "}"))
            .zone.id,
        "mac-1");
    const auto queue =
        decodeServerEvent(R"({"type":"queue.changed","zoneId":"mac-1","version":9})");
    EXPECT_EQ(as<events::QueueChanged>(queue).zoneId, "mac-1");
    EXPECT_EQ(as<events::QueueChanged>(queue).version, 9);
    // The server's own error text comes through unchanged, without the "cannot decode" prefix of a
    // local failure.
    EXPECT_EQ(errorOf(R"({"type":"error","message":"unknown zone x"})"), "unknown zone x");
}

TEST(ServerEventDecode, FramesWithoutPayloadIgnoreOtherKeys) {
    const struct {
        const char* type;
        // Expected indexes are taken from constructed values, so reordering the variant's
        // alternatives does not break the table.
        std::size_t index;
    } cases[] = {
        {"player.cancelPreload", ServerEvent(events::CancelPreload{}).index()},
        {"player.play", ServerEvent(events::Play{}).index()},
        {"player.pause", ServerEvent(events::Pause{}).index()},
        {"player.stop", ServerEvent(events::Stop{}).index()},
        {"library.changed", ServerEvent(events::LibraryChanged{}).index()},
        {"source.status", ServerEvent(events::SourceStatus{}).index()},
    };
    for (const auto& c : cases) {
        // The added keys include a "sources" that is a string, which shows that these types are
        // recognised without their other keys being checked.
        const auto event = decodeServerEvent(std::string(R"({"type":")") + c.type +
                                             R"(","extra":1,"sources":"not a list"})");
        ASSERT_TRUE(event.has_value()) << c.type;
        EXPECT_EQ(event->index(), c.index) << c.type;
    }
}

TEST(ServerEventDecode, UnknownOrMalformedFramesGiveNothing) {
    // Covers text that is not JSON, a value that is not an object, a missing type, a type that is
    // not a string, a type in the wrong case, and two types that the app sends rather than
    // receives.
    for (const char* frame :
         {"", "not json", "[]", "{}", R"({"type":1})", R"({"type":"Player.Play"})",
          R"({"type":"player.hello"})", R"({"type":"zone.command"})"})
        EXPECT_FALSE(decodeServerEvent(frame).has_value()) << frame;
}

TEST(ServerEventDecode, PayloadThatDoesNotDecodeGivesAnErrorEvent) {
    const std::string missingUrl =
        errorOf(R"({"type":"player.load","track":)" + track + R"(,"startMs":0,"play":true})");
    EXPECT_TRUE(missingUrl.starts_with("cannot decode player.load: ")) << missingUrl;
    EXPECT_NE(missingUrl.find("url"), std::string::npos) << missingUrl;

    // A fraction is refused, not cut down to 1.
    EXPECT_TRUE(errorOf(R"({"type":"player.seek","positionMs":1.5})")
                    .starts_with("cannot decode player.seek: "));
    // Twenty digits lie beyond the 64-bit maximum of 9223372036854775807, so the number is refused
    // instead of wrapping.
    EXPECT_TRUE(errorOf(R"({"type":"player.seek","positionMs":99999999999999999999})")
                    .starts_with("cannot decode player.seek: "));
    EXPECT_TRUE(errorOf(R"({"type":"queue.changed","zoneId":"z"})")
                    .starts_with("cannot decode queue.changed: "));
    // One bad zone fails the whole hello.
    std::string badZone = zone;
    // The 9 is the length of "stopped" with its two quotes: 7 + 2.
    badZone.replace(badZone.find(R"("stopped")"), 9, R"("Playing")");
    EXPECT_TRUE(errorOf(R"({"type":"server.hello","zones":[)" + zone + "," + badZone + "]}")
                    .starts_with("cannot decode server.hello: "));
}

}  // namespace
}  // namespace quillet::kit

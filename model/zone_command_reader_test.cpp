/*
 * Checks the two ways into a zone command, JSON body text and buffered message keys, and then the
 * second step by itself. from_body and from_message turn an outcome into one string, the
 * description of the command on success or the error text on failure, so that each table row is an
 * input next to the text it must give. The body and message tables differ on purpose: a body's
 * name failures carry path, line and column, and only a message may name its command by number.
 */
#include "model/zone_command_reader.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "model/zone_command_json.hpp"

namespace quillet::model {
namespace {

namespace zc = zone_command;

// A short text of a command, to compare outcomes in tables.
std::string describe(const ZoneCommand& command) {
    // The variant index is also the command's number, so zone_command_names has to list the names
    // in the order of the variant's alternatives: index 6 gives "seek" and must come with
    // zc::Seek.
    const std::string name(zone_command_names[command.index()]);
    return std::visit(
        [&](const auto& c) -> std::string {
            using C = std::decay_t<decltype(c)>;
            // One branch for each command that has fields. A command without a branch falls to the
            // last one and prints its name alone, so the fields of a new command stay out of the
            // comparison until it gets a branch here.
            if constexpr (std::is_same_v<C, zc::Seek>) {
                return fmt::format("{} {}", name, c.positionMs);
            } else if constexpr (std::is_same_v<C, zc::PlayTracks>) {
                // An absent startIndex and a null one both arrive as an empty optional and print
                // as "none", which keeps them apart from an index of 0.
                return fmt::format("{} {} {}", name, c.trackIds,
                                   c.startIndex ? std::to_string(*c.startIndex) : "none");
            } else if constexpr (std::is_same_v<C, zc::AddToQueue>) {
                return fmt::format("{} {} {}", name, c.trackIds,
                                   json::Codec<QueueMode>::text(c.mode));
            } else if constexpr (std::is_same_v<C, zc::JumpTo>) {
                return fmt::format("{} {}", name, c.index);
            } else if constexpr (std::is_same_v<C, zc::Remove>) {
                return fmt::format("{} {}", name, c.positions);
            } else if constexpr (std::is_same_v<C, zc::Move>) {
                return fmt::format("{} {} {}", name, c.from, c.to);
            } else if constexpr (std::is_same_v<C, zc::SetShuffle>) {
                return fmt::format("{} {}", name, c.shuffle);
            } else if constexpr (std::is_same_v<C, zc::SetRepeat>) {
                return fmt::format("{} {}", name, json::Codec<RepeatMode>::text(c.repeat));
            } else if constexpr (std::is_same_v<C, zc::SetVolume>) {
                // format_double keeps the fraction of a whole number, so a volume sent as 40 is
                // expected as "40.0".
                return fmt::format("{} {}", name, json::format_double(c.volume));
            } else if constexpr (std::is_same_v<C, zc::SetAutoplay>) {
                return fmt::format("{} {}", name, c.autoplay);
            } else {
                return name;
            }
        },
        command);
}

// An error is given with its path and position where it has them, so the body tables check the
// place of a failure along with its wording.
std::string from_body(std::string_view body) {
    auto command = read_zone_command(body);
    return command ? describe(*command) : command.error().to_string();
}

// The message keys other than "type" and "zoneId", as the message reader hands them over.
std::string from_message(std::string_view members) {
    // Both steps rely on the table text: value() throws if it is not valid JSON, and the result of
    // as_object() is dereferenced unchecked, so each row must be an object. The parsed value is
    // kept in a local because the reader is given a span, which owns no members.
    const json::Value value = json::parse_value(members).value();
    auto command = read_zone_command(*value.as_object());
    if (!command) {
        // A line of 0 means that there is no position. Checking it here covers each failing
        // message row, and the rows need not repeat it.
        EXPECT_EQ(command.error().line, 0u);
        EXPECT_TRUE(command.error().path.empty());
    }
    return command ? describe(*command) : command.error().to_string();
}

// The names in the order of their numbers, from 0 for `play` to 16 for `setAutoplay`. The error
// for an unknown name lists them all, in bodies and in messages alike.
constexpr std::string_view all_names =
    "one of `play`, `pause`, `playPause`, `stop`, `next`, `previous`, `seek`, `playTracks`, "
    "`addToQueue`, `jumpTo`, `remove`, `move`, `clearQueue`, `setShuffle`, `setRepeat`, "
    "`setVolume`, `setAutoplay`";

// The object form is tried for all 17 commands. The first seek row has its field ahead of the
// name, which works only because the rest is buffered. Values are checked for type and not for
// range: an index of -1 and a volume of -0.5 pass. Keys match by exact case, so "positionMS" is
// just an unknown key, and its string does no harm. In the array form an unset startIndex still
// needs its place, filled with null.
TEST(ZoneCommandReader, ReadsEveryCommandFromBodies) {
    const struct {
        const char* body;
        const char* outcome;
    } cases[] = {
        {R"({"command":"play"})", "play"},
        {R"({"command":"pause","x":1})", "pause"},
        {R"({"command":"playPause"})", "playPause"},
        {R"({"command":"stop"})", "stop"},
        {R"({"command":"next"})", "next"},
        {R"({"command":"previous"})", "previous"},
        {R"({"positionMs":1500,"command":"seek"})", "seek 1500"},
        {R"({"command":"playTracks","trackIds":[3,1,2]})", "playTracks [3, 1, 2] none"},
        {R"({"command":"playTracks","trackIds":[3],"startIndex":null})", "playTracks [3] none"},
        {R"({"command":"playTracks","trackIds":[3],"startIndex":1})", "playTracks [3] 1"},
        {R"({"command":"addToQueue","trackIds":[],"mode":"end"})", "addToQueue [] end"},
        {R"({"command":"addToQueue","trackIds":[4],"mode":{"next":null}})", "addToQueue [4] next"},
        {R"({"command":"jumpTo","index":-1})", "jumpTo -1"},
        {R"({"command":"remove","positions":[0,2]})", "remove [0, 2]"},
        {R"({"command":"move","from":2,"to":0})", "move 2 0"},
        {R"({"command":"clearQueue"})", "clearQueue"},
        {R"({"command":"setShuffle","shuffle":true})", "setShuffle true"},
        {R"({"command":"setRepeat","repeat":"all"})", "setRepeat all"},
        {R"({"command":"setVolume","volume":40})", "setVolume 40.0"},
        {R"({"command":"setVolume","volume":-0.5})", "setVolume -0.5"},
        {R"({"command":"setAutoplay","autoplay":false})", "setAutoplay false"},
        // Keys that are not the command's are skipped, whatever they hold.
        {R"({"command":"play","extra":[{"a":[1,{}]},null]})", "play"},
        {R"({"command":"seek","positionMs":1,"positionMS":"x"})", "seek 1"},
        // The array form.
        {R"(["seek",2000])", "seek 2000"},
        {R"(["playTracks",[1],null])", "playTracks [1] none"},
        {R"(["move",1,2])", "move 1 2"},
        {R"(["play"])", "play"},
    };
    // The input is added to the failure message, since a failing row would otherwise show only the
    // two outcomes. EXPECT_EQ lets the remaining rows run.
    for (const auto& c : cases) {
        EXPECT_EQ(from_body(c.body), c.outcome) << c.body;
    }
}

// The rows follow the order in which failures are found: first the name and the text up to the end
// of the value, then the fields of the command, then what follows the value. So a seek without
// positionMs and with a stray x behind it reports the missing field, while the same text with the
// field present reports the trailing characters at column 35.
TEST(ZoneCommandReader, BodyFailures) {
    // The position is that of the last character read. In {"command":"Play"} the name fills
    // columns 12 to 17, so the error points at its closing quote. A repeated key is likewise
    // reported at the end of the key, before its value is read.
    const std::string unknown_play =
        fmt::format("command: unknown variant `Play`, expected {} at line 1 column 17", all_names);
    // Strings rather than character pointers, because the message for the unknown name is put
    // together at run time.
    const struct {
        std::string body;
        std::string message;
    } cases[] = {
        // Found while the text is read: with path and position.
        {"5",
         "invalid type: integer `5`, expected internally tagged enum ZoneCommand at line 1 "
         "column 1"},
        {R"("play")",
         "invalid type: string \"play\", expected internally tagged enum ZoneCommand at line 1 "
         "column 6"},
        {"{}", "missing field `command` at line 1 column 2"},
        {"[]", "missing field `command` at line 1 column 2"},
        {R"({"command":"play","command":"stop"})", "duplicate field `command` at line 1 column 27"},
        {R"({"command":6,"positionMs":0})",
         "command: invalid type: integer `6`, expected variant identifier at line 1 column 12"},
        {R"({"command":null})",
         "command: invalid type: null, expected variant identifier at line 1 column 15"},
        {R"([6,0])",
         "[0]: invalid type: integer `6`, expected variant identifier at line 1 column 2"},
        {R"({"command":"Play"})", unknown_play},
        {R"({"x":[1,}, "command":"play"})", "x[1]: expected value at line 1 column 9"},
        {R"({"command":"play")", "EOF while parsing an object at line 1 column 17"},
        // Found after the whole value was read: no path, no position.
        {R"({"command":"seek"})", "missing field `positionMs`"},
        {R"({"command":"seek"} x)", "missing field `positionMs`"},
        {R"({"command":"seek","positionMs":1,"positionMs":2})", "duplicate field `positionMs`"},
        {R"({"command":"seek","positionMs":null})", "invalid type: null, expected i64"},
        {R"({"command":"addToQueue","trackIds":[1]})", "missing field `mode`"},
        {R"({"command":"addToQueue","trackIds":[1],"mode":"last"})",
         "unknown variant `last`, expected `next` or `end`"},
        {R"({"command":"setRepeat","repeat":null})", "invalid type: null, expected string or map"},
        {R"({"command":"setShuffle","shuffle":1})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"command":"setAutoplay","autoplay":"true"})",
         "invalid type: string \"true\", expected a boolean"},
        {R"({"command":"setVolume","volume":"40"})", "invalid type: string \"40\", expected f64"},
        {R"({"command":"jumpTo","index":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"command":"jumpTo","index":2.5})", "invalid type: floating point `2.5`, expected i64"},
        {R"({"command":"remove","positions":{}})", "invalid type: map, expected a sequence"},
        {R"({"command":"playTracks","trackIds":[1,"x"]})",
         "invalid type: string \"x\", expected i64"},
        {R"(["playTracks",[1]])",
         "invalid length 1, expected struct variant ZoneCommand::PlayTracks with 2 elements"},
        {R"(["seek"])",
         "invalid length 0, expected struct variant ZoneCommand::Seek with 1 element"},
        {R"(["seek",1,2])", "invalid length 2, expected 1 element in sequence"},
        {R"(["move",1,2,3])", "invalid length 3, expected 2 elements in sequence"},
        {R"(["play",1])", "invalid length 1, expected 0 elements in sequence"},
        // The JSON text after the value is looked at last.
        {R"({"command":"seek","positionMs":1} x)", "trailing characters at line 1 column 35"},
        {R"(["seek",1]])", "trailing characters at line 1 column 11"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(from_body(c.body), c.message) << c.body;
    }
    // The category does not depend on the step: a missing field is a data error both for the name,
    // found in the first step, and for positionMs, found in the second. Text after a complete
    // value is a syntax error, even though the command itself could be read.
    EXPECT_EQ(read_zone_command("{}").error().category, json::ErrorCategory::data);
    EXPECT_EQ(read_zone_command(R"({"command":"seek"})").error().category,
              json::ErrorCategory::data);
    EXPECT_EQ(read_zone_command(R"({"command":"play"} x)").error().category,
              json::ErrorCategory::syntax);
}

// Numbers 0 and 16 are the two ends of the accepted range and 17 is the first one past it. -1 and
// 1.0 fail by type instead, since only an unsigned integer counts as a number for a command. A
// repeated "command" is refused even when both say the same, and a bad "volume" does not matter to
// `play`, which has no such key.
TEST(ZoneCommandReader, ReadsMessageKeys) {
    const struct {
        std::string members;
        std::string outcome;
    } cases[] = {
        {R"({"command":"seek","positionMs":0})", "seek 0"},
        {R"({"command":6,"positionMs":0})", "seek 0"},
        {R"({"command":0})", "play"},
        {R"({"command":16,"autoplay":true})", "setAutoplay true"},
        {R"({"volume":"x","command":"play"})", "play"},
        {R"({"command":17})", "invalid value: integer `17`, expected variant index 0 <= i < 17"},
        {R"({"command":-1})", "invalid type: integer `-1`, expected variant identifier"},
        {R"({"command":1.0})", "invalid type: floating point `1.0`, expected variant identifier"},
        {R"({"command":null})", "invalid type: null, expected variant identifier"},
        {R"({"command":"Play"})", fmt::format("unknown variant `Play`, expected {}", all_names)},
        {R"({})", "missing field `command`"},
        {R"({"command":"play","command":"play"})", "duplicate field `command`"},
        {R"({"command":"seek"})", "missing field `positionMs`"},
        {R"({"command":"setShuffle","shuffle":1})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"command":"setRepeat","repeat":{"one":1}})",
         "invalid type: integer `1`, expected unit"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(from_message(c.members), c.outcome) << c.members;
    }
}

// The first three rows are refused for their kind alone, and their messages say nothing of the
// value. With Kind::json the value itself is looked at, so the same payload is named as integer
// `5`.
TEST(ZoneCommandReader, RefusesRestsThatAreNotObjectsOrArrays) {
    // One payload for all rows, so that differences between the messages come from the kind and
    // the number.
    const json::Value payload = json::Value(std::int64_t{5});
    const struct {
        std::size_t number;
        CommandRest::Kind kind;
        const char* message;
    } cases[] = {
        {6, CommandRest::Kind::optional_value,
         "invalid type: Option value, expected struct variant ZoneCommand::Seek"},
        {7, CommandRest::Kind::byte_buffer,
         "invalid type: byte array, expected struct variant ZoneCommand::PlayTracks"},
        {16, CommandRest::Kind::wrapped_value,
         "invalid type: newtype struct, expected struct variant ZoneCommand::SetAutoplay"},
        {15, CommandRest::Kind::json,
         "invalid type: integer `5`, expected struct variant ZoneCommand::SetVolume"},
    };
    for (const auto& c : cases) {
        auto command = read_zone_command_rest(c.number, CommandRest{c.kind, payload});
        // Stops the test before error() is called on a result that holds a command, which would be
        // undefined behaviour.
        ASSERT_FALSE(command.has_value());
        EXPECT_EQ(command.error().to_string(), c.message);
    }
    // The same number and kind as the last refused row, now with an object. The rest has no
    // "command" key: the number alone picks the command.
    auto volume = read_zone_command_rest(
        15, CommandRest{CommandRest::Kind::json, json::parse_value(R"({"volume":12.5})").value()});
    ASSERT_TRUE(volume.has_value());
    EXPECT_EQ(describe(*volume), "setVolume 12.5");
}

}  // namespace
}  // namespace quillet::model

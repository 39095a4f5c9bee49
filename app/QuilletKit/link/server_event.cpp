/*
 * Decodes one server frame in two steps: the JSON object's "type" picks a reader from a table, and
 * that reader fills the matching event from the object's members. A reader writes its result only
 * after all the keys it needs have decoded, and otherwise returns false with the reason left in
 * the shared DecodeState. An unknown type gives nothing, while a known type with a bad payload
 * becomes an Error event, so the caller can tell the two apart.
 */
#include "app/QuilletKit/link/server_event.hpp"

#include <functional>
#include <map>

#include "app/QuilletKit/types/coding.hpp"

namespace quillet::kit {
namespace {

using Members = JsonValue::Object;
using PayloadReader = std::function<bool(const Members&, ServerEvent&, DecodeState&)>;

// Makes a reader for types whose arrival is the whole message. It ignores the members and so
// cannot fail, whatever else the frame holds.
template <class Event>
PayloadReader without_payload() {
    return [](const Members&, ServerEvent& out, DecodeState&) {
        out = Event{};
        return true;
    };
}

const std::map<std::string_view, PayloadReader>& readers() {
    // Built once, on the first call. The keys are views of string literals, which last as long as
    // the program.
    static const std::map<std::string_view, PayloadReader> table{
        {"server.hello",
         [](const Members& m, ServerEvent& out, DecodeState& s) {
             events::Hello e;
             // The event is decoded into a local and moved out at the end, so a failure leaves
             // `out` untouched. The other readers with a payload do the same.
             if (!decode_required(m, "zones", e.zones, s)) return false;
             out = std::move(e);
             return true;
         }},
        {"player.load",
         [](const Members& m, ServerEvent& out, DecodeState& s) {
             events::Load e;
             // The keys are read in this order and the first failure ends the chain, so the later
             // ones are not tried.
             if (!decode_required(m, "track", e.track, s) || !decode_required(m, "url", e.url, s) ||
                 !decode_required(m, "startMs", e.startMs, s) ||
                 !decode_required(m, "play", e.play, s))
                 return false;
             out = std::move(e);
             return true;
         }},
        {"player.preload",
         [](const Members& m, ServerEvent& out, DecodeState& s) {
             events::Preload e;
             if (!decode_required(m, "track", e.track, s) || !decode_required(m, "url", e.url, s))
                 return false;
             out = std::move(e);
             return true;
         }},
        {"player.seek",
         [](const Members& m, ServerEvent& out, DecodeState& s) {
             events::Seek e;
             if (!decode_required(m, "positionMs", e.positionMs, s)) return false;
             out = e;
             return true;
         }},
        {"player.volume",
         [](const Members& m, ServerEvent& out, DecodeState& s) {
             events::Volume e;
             if (!decode_required(m, "volume", e.volume, s)) return false;
             out = e;
             return true;
         }},
        {"zone.state",
         [](const Members& m, ServerEvent& out, DecodeState& s) {
             events::ZoneState e;
             if (!decode_required(m, "zone", e.zone, s)) return false;
             out = std::move(e);
             return true;
         }},
        {"queue.changed",
         [](const Members& m, ServerEvent& out, DecodeState& s) {
             events::QueueChanged e;
             if (!decode_required(m, "zoneId", e.zoneId, s) ||
                 !decode_required(m, "version", e.version, s))
                 return false;
             out = std::move(e);
             return true;
         }},
        {"error",
         [](const Members& m, ServerEvent& out, DecodeState& s) {
             // The server's own errors use the same event type as the decoding failures reported
             // below, so a consumer handles both in one place.
             events::Error e;
             if (!decode_required(m, "message", e.message, s)) return false;
             out = std::move(e);
             return true;
         }},
        {"player.cancelPreload", without_payload<events::CancelPreload>()},
        {"player.play", without_payload<events::Play>()},
        {"player.pause", without_payload<events::Pause>()},
        {"player.stop", without_payload<events::Stop>()},
        {"library.changed", without_payload<events::LibraryChanged>()},
        {"source.status", without_payload<events::SourceStatus>()},
    };
    return table;
}

}  // namespace

std::optional<ServerEvent> decodeServerEvent(std::string_view frame) {
    const auto json = parse_json(frame);
    if (!json) return std::nullopt;
    // The pointers taken here lead into the parsed document, so `json` has to stay alive until the
    // reader is done.
    const Members* members = json->as_object();
    const JsonValue* type = json->find("type");
    if (members == nullptr || type == nullptr || type->as_string() == nullptr) return std::nullopt;
    const auto reader = readers().find(*type->as_string());
    // A type that the table lacks is passed over without an error, so a new kind of message does
    // not show up as a problem.
    if (reader == readers().end()) return std::nullopt;

    // A default variant holds its first alternative, here a Hello without zones. That value does
    // not get out, because a reader that returns true has assigned the event first.
    ServerEvent event;
    DecodeState state;
    // For example, a "player.seek" frame without "positionMs" becomes an Error whose message
    // starts with "cannot decode player.seek: ", followed by the reason kept in the state.
    if (!reader->second(*members, event, state))
        return events::Error{"cannot decode " + *type->as_string() + ": " +
                             state.take_error().to_string()};
    return event;
}

}  // namespace quillet::kit

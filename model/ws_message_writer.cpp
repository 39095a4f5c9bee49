/*
 * Writes a server message as one JSON object by visiting its active alternative and walking that
 * record's declared fields, with the tag name looked up by variant index.
 */
#include "model/ws_message_writer.hpp"

#include "model/ws_message_json.hpp"

namespace quillet::model {

namespace {

template <class Message>
void write_message(json::Writer& w, std::string_view type, const Message& message) {
    w.begin_object();
    w.key("type");
    w.string(type);
    json::detail::for_each_field<Message>([&](const auto& f) {
        using M = typename std::remove_cvref_t<decltype(f)>::member_type;
        // The tag is already written, so each field needs a comma before it and an empty message
        // gets none.
        w.comma();
        w.key(f.key);
        json::Codec<M>::write(w, message.*(f.member));
    });
    w.end_object();
}

}  // namespace

std::string write_server_message(const ServerMessage& message) {
    std::string out;
    out.reserve(128);
    json::Writer w(out);
    std::visit([&](const auto& m) { write_message(w, server_message_types[message.index()], m); },
               static_cast<const ServerMessage::variant&>(message));
    return out;
}

}  // namespace quillet::model

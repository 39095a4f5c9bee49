/*
 * Builds the in-memory replies handlers return. Each one fills `body` and leaves `stream` and
 * `content_length` unset, so the body's own size gives the length; errors are serialized as a
 * record and then take the same path as other JSON.
 */
#include "server/http/reply.hpp"

#include "core/json/record.hpp"
#include "model/error_body.hpp"

namespace quillet::http {

Reply json_reply(std::string json, unsigned status) {
    Reply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", "application/json");
    reply.body = std::move(json);
    return reply;
}

Reply error_reply(unsigned status, std::string_view text) {
    std::string body;
    body.reserve(128);
    json::append_json(body, model::ErrorBody{std::string(text)});
    return json_reply(std::move(body), status);
}

Reply text_reply(unsigned status, std::string text) {
    Reply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    reply.body = std::move(text);
    return reply;
}

// No Content-Type is set, as there is no content to describe.
Reply empty_reply(unsigned status) {
    Reply reply;
    reply.status = status;
    return reply;
}

}  // namespace quillet::http

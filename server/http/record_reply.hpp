#pragma once

#include <string>
#include <utility>

#include "core/json/record.hpp"
#include "server/http/reply.hpp"

namespace quillet::http {

// A success reply with the JSON of a record, written once into one growing buffer.
template <class T>
Reply record_reply(const T& value, unsigned status = 200) {
    std::string body;
    body.reserve(128);
    json::append_json(body, value);
    return json_reply(std::move(body), status);
}

}  // namespace quillet::http

#pragma once

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "server/api/app_state.hpp"
#include "server/api/db.hpp"
#include "server/catalogue/library.hpp"
#include "server/http/record_reply.hpp"
#include "server/http/reply.hpp"

// The two endings of most catalogue handlers: one operation on the blocking pool, then its value
// as JSON, or the 404 of an operation that found nothing.
namespace quillet::api {

// `op(Library&)` gives a catalogue result; its value is the reply body.
template <class Op>
http::Reply catalogue_reply(const AppState& state, Op&& op, unsigned status = 200) {
    auto value = db(*state.library, std::forward<Op>(op));
    if (!value) return std::move(value.error());
    return http::record_reply(*value, status);
}

// `op(Library&)` gives an optional record; none is answered 404 "{what} not found".
template <class Op>
http::Reply found_reply(const AppState& state, std::string_view what, Op&& op,
                        unsigned status = 200) {
    auto value = db(*state.library, std::forward<Op>(op));
    if (!value) return std::move(value.error());
    if (!*value) return http::error_reply(404, fmt::format("{} not found", what));
    return http::record_reply(**value, status);
}

}  // namespace quillet::api

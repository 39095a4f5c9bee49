#pragma once

#include <exception>
#include <expected>
#include <string_view>
#include <type_traits>
#include <utility>

#include "server/catalogue/library.hpp"
#include "server/http/reply.hpp"
#include "server/http/task_failure.hpp"

namespace quillet::api {

// The 500 reply of a catalogue error, after logging it at ERROR as "database error" with the
// field `error` (logger "quillet_api"); the reply carries the error's own text.
http::Reply database_error_reply(std::string_view error);

// Runs one catalogue operation (a function of the Library giving `catalogue::Result<T>`) and gives
// its value, or the 500 reply for a catalogue error or an exception (the failed task's reply).
// Handlers already run on the blocking pool, so the operation runs right here on the calling
// thread.
template <class F>
auto db(catalogue::Library& library, F&& op)
    -> std::expected<typename std::invoke_result_t<F, catalogue::Library&>::value_type,
                     http::Reply> {
    using Value = typename std::invoke_result_t<F, catalogue::Library&>::value_type;
    try {
        auto result = std::forward<F>(op)(library);
        if (!result) return std::unexpected(database_error_reply(result.error().message));
        if constexpr (std::is_void_v<Value>) {
            return {};
        } else {
            return std::move(*result);
        }
    } catch (...) {
        return std::unexpected(http::task_failure_reply(std::current_exception()));
    }
}

}  // namespace quillet::api

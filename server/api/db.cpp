/*
 * Builds the reply that db gives for a failed catalogue operation.
 */
#include "server/api/db.hpp"

#include "core/log/escaped.hpp"
#include "core/log/log.hpp"

namespace quillet::api {

http::Reply database_error_reply(std::string_view error) {
    // Only the log line gets the escaped text; the reply is given the original.
    log::get("quillet_api")->error("database error error={}", log::escaped(error));
    return http::error_reply(500, error);
}

}  // namespace quillet::api

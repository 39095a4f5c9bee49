#pragma once

#include <functional>

#include "server/api/app_state.hpp"
#include "server/api/http/reply.hpp"
#include "server/api/http/request.hpp"

namespace quillet::api::http {

// A route's handler. Handlers run on the elastic blocking pool, never on the network threads, so
// catalogue calls, file reads and tag writes inside them may block. The extractors
// (server/api/http/extract.hpp) turn a request into path ids, query records and body records, or
// into the framework's exact rejection reply; `db` (server/api/db.hpp) runs one catalogue
// operation and turns its failure into the 500 reply.
using Handler = std::function<Reply(const AppState&, const Request&)>;

}  // namespace quillet::api::http

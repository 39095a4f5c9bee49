#pragma once

#include <functional>

#include "server/api/app_state.hpp"
#include "server/http/reply.hpp"
#include "server/http/request.hpp"

namespace quillet::http {

// A route's handler. Handlers run on the elastic blocking pool, never on the network threads, so
// catalogue calls, file reads and tag writes inside them may block. The extractors
// (server/http/extract.hpp) turn a request into path ids, query records and body records, or
// into the framework's exact rejection reply; `db` (server/api/db.hpp) runs one catalogue
// operation and turns its failure into the 500 reply.
using Handler = std::function<Reply(const api::AppState&, const Request&)>;

}  // namespace quillet::http

#pragma once

#include <functional>

#include "server/http/reply.hpp"
#include "server/http/request.hpp"

namespace quillet::http {

// A route's handler. Handlers run on the elastic blocking pool, never on the network threads, so
// blocking work inside them is fine; whatever state a handler needs is bound into it when the
// route table is built. The extractors (server/http/extract.hpp) turn a request into path ids,
// query records and body records, or into the framework's exact rejection reply. An exception
// that leaves a handler is answered with the failed task's 500 reply
// (server/http/task_failure.hpp).
using Handler = std::function<Reply(const Request&)>;

}  // namespace quillet::http

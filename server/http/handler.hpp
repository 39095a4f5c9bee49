#pragma once

#include <functional>
#include <optional>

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

// A route's answer from memory (a reply kept from an earlier request): runs on the network thread
// before the handler, once the request is whole, and gives the reply or none, which hands the
// request on to the handler. It must not block and must not throw.
using QuickHandler = std::function<std::optional<Reply>(const Request&)>;

}  // namespace quillet::http

#pragma once

#include <exception>

#include "server/http/reply.hpp"

namespace quillet::http {

// The 500 reply of a blocking task that did not complete: "task {id} panicked with message
// \"...\"" (or "task {id} panicked" when the failure carries no text), ids counting the failures
// of this process from 1. Nothing is logged. Any thread may call it.
Reply task_failure_reply(std::exception_ptr failure);

}  // namespace quillet::http

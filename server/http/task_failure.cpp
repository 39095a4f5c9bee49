#include "server/http/task_failure.hpp"

#include <atomic>
#include <cstdint>
#include <stdexcept>

#include <fmt/format.h>

#include "core/json/read_error.hpp"
#include "core/text/wire_texts.hpp"

namespace quillet::http {

namespace {

// Failed tasks are numbered in the order they fail, so two failure texts can be told apart.
std::uint64_t next_task_id() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

}  // namespace

Reply task_failure_reply(std::exception_ptr failure) {
    const std::uint64_t id = next_task_id();
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return error_reply(500, fmt::format(text::wire_task_failed_with_message, id,
                                            json::quote_for_message(e.what())));
    } catch (...) {
    }
    return error_reply(500, fmt::format(text::wire_task_failed, id));
}

}  // namespace quillet::http

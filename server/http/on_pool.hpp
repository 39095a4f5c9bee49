#pragma once

#include <type_traits>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "server/http/blocking_pool.hpp"

namespace quillet::http {

// Runs `f` on the blocking pool and resumes the awaiting coroutine on its own executor with the
// result. The pending job keeps the network threads' work count up, so the runtime does not end
// under it. For the few sources that run coroutines on Asio.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F>> on_pool(BlockingPool& pool, F f) {
    namespace asio = boost::asio;
    using R = std::invoke_result_t<F>;
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(R)>(
        [&pool](auto handler, F job) {
            auto work = asio::make_work_guard(asio::get_associated_executor(handler));
            pool.submit([handler = std::move(handler), job = std::move(job),
                         work = std::move(work)]() mutable {
                R result = job();
                auto executor = work.get_executor();
                asio::post(executor,
                           [handler = std::move(handler), result = std::move(result)]() mutable {
                               std::move(handler)(std::move(result));
                           });
            });
        },
        asio::use_awaitable, std::move(f));
}

}  // namespace quillet::http

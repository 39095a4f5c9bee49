#include "server/host/parent_watch.hpp"

#include <unistd.h>
#include <cstdlib>

#include <spdlog/spdlog.h>

#include "core/log/log.hpp"

namespace quillet::host {

ParentWatch::ParentWatch(pid_t parent) : parent_(parent) {
    thread_ = std::thread([this] { run(); });
}

ParentWatch::~ParentWatch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ParentWatch::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) return;
        if (::getppid() == parent_) continue;
        log::get("quillet_server")->info("parent app exited; stopping");
        spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
        // No graceful stop, no waiting for a running scan: the app that owned the server is gone.
        std::_Exit(0);
    }
}

}  // namespace quillet::host

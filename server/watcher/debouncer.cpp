#include "server/watcher/debouncer.hpp"

#include <algorithm>

namespace quillet::watcher {

void Debouncer::changed(const std::filesystem::path& path, Clock::time_point now) {
    const auto [it, added] = index_.try_emplace(path.string(), pending_.size());
    if (added) {
        pending_.push_back(Pending{path, now});
    } else {
        pending_[it->second].last = now;
    }
}

void Debouncer::rescan(Clock::time_point now) {
    rescan_since_ = now;
}

void Debouncer::error(std::string message) {
    errors_.push_back(std::move(message));
}

Delivery Debouncer::take_due(Clock::time_point now) {
    Delivery delivery;
    delivery.errors = std::move(errors_);
    errors_.clear();
    if (rescan_since_ && now - *rescan_since_ >= quiet_) {
        delivery.rescan = true;
        rescan_since_.reset();
    }
    const bool any_due = std::ranges::any_of(
        pending_, [&](const Pending& entry) { return now - entry.last >= quiet_; });
    if (!any_due) return delivery;
    std::vector<Pending> waiting;
    for (auto& entry : pending_) {
        if (now - entry.last >= quiet_) {
            delivery.paths.push_back(std::move(entry.path));
        } else {
            waiting.push_back(std::move(entry));
        }
    }
    pending_ = std::move(waiting);
    index_.clear();
    for (std::size_t i = 0; i < pending_.size(); ++i)
        index_.emplace(pending_[i].path.string(), i);
    return delivery;
}

Delivery Debouncer::take_all() {
    Delivery delivery;
    delivery.errors = std::move(errors_);
    errors_.clear();
    delivery.rescan = rescan_since_.has_value();
    rescan_since_.reset();
    for (auto& entry : pending_)
        delivery.paths.push_back(std::move(entry.path));
    pending_.clear();
    index_.clear();
    return delivery;
}

std::optional<Debouncer::Clock::time_point> Debouncer::next_due() const {
    if (!errors_.empty()) return Clock::time_point::min();
    std::optional<Clock::time_point> due;
    if (rescan_since_) due = *rescan_since_ + quiet_;
    for (const auto& entry : pending_) {
        const auto at = entry.last + quiet_;
        if (!due || at < *due) due = at;
    }
    return due;
}

}  // namespace quillet::watcher

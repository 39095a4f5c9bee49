/*
 * Records change events and works out when they may go out together. next_due() tells the caller
 * when to come back and take_due() then decides what leaves; both build on last_change() and
 * hold_ends(), and must agree, or the caller would wake to nothing or sleep too long. index_ holds
 * places in pending_, so the two change together.
 */
#include "server/watcher/debouncer.hpp"

#include <algorithm>

namespace quillet::watcher {

void Debouncer::changed(const std::filesystem::path& path, Clock::time_point now) {
    // pending_.size() is the place a new entry is about to take. For a known path try_emplace
    // changes nothing, so the entry keeps its place and only its time moves.
    const auto [it, added] = index_.try_emplace(path.string(), pending_.size());
    if (added) {
        pending_.push_back(Pending{path, now});
    } else {
        pending_[it->second].last = now;
    }
    // Only the first change starts the hold; restarting it each time would let steady changes put
    // off delivery without end.
    if (!holding_since_) holding_since_ = now;
}

void Debouncer::rescan(Clock::time_point now) {
    rescan_last_ = now;
    if (!holding_since_) holding_since_ = now;
}

void Debouncer::error(std::string message) {
    errors_.push_back(std::move(message));
}

Debouncer::Clock::time_point Debouncer::last_change() const {
    // min() gives way to any real time. Callers rule out an empty state first, because subtracting
    // min() from the current time would overflow.
    Clock::time_point last = rescan_last_.value_or(Clock::time_point::min());
    for (const auto& entry : pending_)
        last = std::max(last, entry.last);
    return last;
}

std::optional<Debouncer::Clock::time_point> Debouncer::hold_ends() const {
    if (!holding_since_) return std::nullopt;
    return *holding_since_ + kLongestHold * quiet_;
}

void Debouncer::reindex() {
    // Taking entries out of the middle shifts the later ones, which makes the old places wrong.
    index_.clear();
    for (std::size_t i = 0; i < pending_.size(); ++i)
        index_.emplace(pending_[i].path.string(), i);
}

Delivery Debouncer::take_due(Clock::time_point now) {
    Delivery delivery;
    delivery.errors = std::move(errors_);
    errors_.clear();
    if (nothing_pending()) return delivery;
    if (now - last_change() >= quiet_) {
        Delivery all = take_all();
        // take_all() finds errors_ already emptied, so the errors taken above are put back into
        // its delivery.
        all.errors = std::move(delivery.errors);
        return all;
    }
    const auto held = hold_ends();
    if (!held || now < *held) return delivery;
    // Held long enough while changes go on: what is quiet goes out.
    if (rescan_last_ && now - *rescan_last_ >= quiet_) {
        delivery.rescan = true;
        rescan_last_.reset();
    }
    std::vector<Pending> waiting;
    for (auto& entry : pending_) {
        if (now - entry.last >= quiet_) {
            delivery.paths.push_back(std::move(entry.path));
        } else {
            waiting.push_back(std::move(entry));
        }
    }
    pending_ = std::move(waiting);
    reindex();
    // Something is still pending here, or the whole watch would have been quiet and returned
    // above. If nothing went out, the old start stays, so the next entry to turn quiet need not
    // wait through another hold.
    if (delivery.rescan || !delivery.paths.empty()) holding_since_ = now;
    return delivery;
}

Delivery Debouncer::take_all() {
    Delivery delivery;
    delivery.errors = std::move(errors_);
    errors_.clear();
    delivery.rescan = rescan_last_.has_value();
    rescan_last_.reset();
    for (auto& entry : pending_)
        delivery.paths.push_back(std::move(entry.path));
    pending_.clear();
    index_.clear();
    holding_since_.reset();
    return delivery;
}

std::optional<Debouncer::Clock::time_point> Debouncer::next_due() const {
    // The earliest possible time counts as due whatever the clock says.
    if (!errors_.empty()) return Clock::time_point::min();
    if (nothing_pending()) return std::nullopt;
    const Clock::time_point all_quiet = last_change() + quiet_;
    const auto held = hold_ends();
    if (!held) return all_quiet;
    // The first thing to turn quiet once held long enough.
    Clock::time_point first_quiet = rescan_last_.value_or(Clock::time_point::max());
    for (const auto& entry : pending_)
        first_quiet = std::min(first_quiet, entry.last);
    // With five seconds of quiet, a hold since 0 s and last changes at 58 s and 62 s, everything
    // is quiet at 67 s, the hold ends at 60 s and the first path is quiet at 63 s, so the answer
    // is 63 s.
    return std::min(all_quiet, std::max(*held, first_quiet + quiet_));
}

}  // namespace quillet::watcher

#pragma once

#include <avahi-common/watch.h>

// Avahi's main-loop interface on the Qt event loop of the thread that makes it, so that every
// Avahi callback runs on that thread.
namespace quillet::kit {

class AvahiQtPoll {
  public:
    AvahiQtPoll();
    AvahiQtPoll(const AvahiQtPoll&) = delete;
    AvahiQtPoll& operator=(const AvahiQtPoll&) = delete;

    const AvahiPoll* api() const { return &api_; }

  private:
    AvahiPoll api_{};
};

}  // namespace quillet::kit

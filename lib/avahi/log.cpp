/*
 * Hands Avahi's messages to the program's own logger.
 */
#include "lib/avahi/log.hpp"

#include <avahi-core/log.h>

#include "core/log/log.hpp"

namespace quillet::avahi {

namespace {

void to_log(AvahiLogLevel level, const char* text) {
    const auto logger = log::get("avahi");
    // Avahi numbers its levels from the most severe up, so errors pass this test too.
    if (level <= AVAHI_LOG_WARN) {
        logger->debug("avahi warning: {}", text);
    } else {
        logger->trace("avahi: {}", text);
    }
}

}  // namespace

void forward_log() {
    avahi_set_log_function(to_log);
}

}  // namespace quillet::avahi

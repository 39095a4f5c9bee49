#pragma once

namespace quillet::avahi {

// Sends Avahi's own messages to the "avahi" area of the log: its warnings and errors at debug
// level, the rest at trace. Avahi keeps one log function per process; call before starting a
// server, from any thread.
void forward_log();

}  // namespace quillet::avahi

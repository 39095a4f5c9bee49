#pragma once

#include <expected>
#include <string>

namespace quillet::io {

// Lowers the calling thread to the nice level of background work (10), so that on a busy or small
// machine the threads answering requests get the processors first; threads it starts afterwards
// inherit the level. A thread that already runs lower stays where it is. A thread's nice level
// can only be raised again by a privileged process, so this is for threads that do background
// work for the rest of their lives.
std::expected<void, std::string> lower_to_background_priority();

}  // namespace quillet::io

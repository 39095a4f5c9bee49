#pragma once

#include <cstdint>

#include <QtGlobal>

namespace quillet::app {

// Whether process `pid` holds an open TCP socket (IPv4 or IPv6) that listens on `port`. Read from
// /proc: the listening sockets of the process's network namespace, matched by inode against the
// process's open descriptors, so it needs the right to read that process's descriptors (our own
// children). False when anything cannot be read.
bool processListensOn(qint64 pid, std::uint16_t port);

}  // namespace quillet::app

#pragma once

#include <sys/types.h>

#include <expected>

#include <QString>

namespace quillet::app {

// Makes `path` a folder that only `owner` can use (mode 0700), making its parents as needed. An
// existing folder is taken when it is a real folder (not a link) that `owner` owns; its mode is
// narrowed to 0700. Anything else is refused: in a shared folder such as /tmp another user may
// have made it first. The error is a sentence for the user.
std::expected<void, QString> makePrivateFolder(const QString& path, uid_t owner);

}  // namespace quillet::app

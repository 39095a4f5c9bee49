/*
 * Plain value records that need no set-up: a default-made ServerInfo can already be written as
 * JSON.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Music folders and the server's own description.
namespace quillet::model {

struct Source {
    std::int64_t id = 0;
    std::string name;
    std::string root;
    bool online = false;
    bool writable = false;
    // Written as JSON `null` when empty, not left out, so the key is still there to read.
    std::optional<std::int64_t> lastScanAt;
};

enum class ServerMode { local, nas };

struct ServerInfo {
    std::string serverId;
    std::string name;
    std::string version;
    std::uint32_t apiVersion = 0;
    ServerMode mode = ServerMode::local;
    std::vector<Source> sources;
    std::int64_t trackCount = 0;
    std::int64_t albumCount = 0;
    bool scanning = false;
};

}  // namespace quillet::model

#pragma once

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

#include "app/QuilletKit/types/coding.hpp"
#include "app/QuilletKit/types/schemas.hpp"

// Test support: playlist records and tracks as the server sends them.
namespace quillet::app::testing {

kit::schemas::Track track(std::int64_t id, bool available = true);
kit::schemas::Playlist playlist(std::int64_t id, std::string name, kit::schemas::PlaylistKind kind,
                                std::int64_t trackCount = 0, std::int64_t durationMs = 0);
// A playlist with its tracks; the playlist's track count is theirs.
kit::schemas::PlaylistDetail detail(
    std::int64_t id, std::string name, std::vector<kit::schemas::Track> tracks,
    kit::schemas::PlaylistKind kind = kit::schemas::PlaylistKind::manual);

template <class T>
QByteArray json(const T& value) {
    return QByteArray::fromStdString(kit::encode_json(value));
}

// The ids of `tracks`, in order.
std::vector<std::int64_t> ids(const std::vector<kit::schemas::Track>& tracks);

}  // namespace quillet::app::testing

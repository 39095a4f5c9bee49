#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Test support: the JSON of the catalogue records that the library pages load, as the server
// writes them.
namespace quillet::app::testing {

struct AlbumFields {
    std::int64_t id = 1;
    std::string title = "Album";
    std::optional<std::int64_t> artistId = 7;
    std::string artistName = "Artist";
    std::optional<std::string> artwork;
    std::int64_t bits = 16;
    std::int64_t rate = 44100;
};

QByteArray albumJson(const AlbumFields& fields);
// Albums `first` to `first + count - 1` (titles "Album <id>"), with the list's `total`.
QByteArray albumPageJson(std::int64_t first, std::int64_t count, std::int64_t total);
QByteArray trackJson(std::int64_t id, bool available);
// The album `id` with tracks of these ids; `available[i]` for track i.
QByteArray albumDetailJson(std::int64_t id, const std::vector<std::int64_t>& trackIds,
                           const std::vector<bool>& available);

}  // namespace quillet::app::testing

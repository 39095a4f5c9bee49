/*
 * Turns a path segment into a SmartPlaylist by exact, case-sensitive match, or lists the accepted
 * names in the failure.
 */
#include "model/playlist_json.hpp"

namespace quillet::model {

std::expected<SmartPlaylist, std::string> read_smart_playlist(std::string_view segment) {
    using Codec = json::Codec<SmartPlaylist>;
    SmartPlaylist kind{};
    if (Codec::from_text(segment, kind)) return kind;
    return std::unexpected(json::unknown_variant_message(segment, Codec::names()));
}

}  // namespace quillet::model

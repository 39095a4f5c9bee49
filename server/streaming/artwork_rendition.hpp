#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/artwork/artwork_store.hpp"

namespace quillet::streaming {

// The edge length served when a request names none.
inline constexpr std::uint32_t kDefaultArtworkSize = 600;

// The bytes of the stored JPEG rendition that serves `size` for the picture `hash`; nothing when
// the hash is malformed or the rendition is missing or unreadable. Renditions are small, so they
// are read whole. Blocks: call it off the network threads.
std::optional<std::string> read_rendition(const artwork::ArtworkStore& store, std::string_view hash,
                                          std::uint32_t size);

}  // namespace quillet::streaming

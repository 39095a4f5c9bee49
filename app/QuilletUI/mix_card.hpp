#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/QuilletKit/types/schemas.hpp"

// What a mix card shows of one mix of the home feed, and how it asks for playback.
namespace quillet::ui {

// Resolves one artwork key to the picture's address; nothing drops the key.
using ArtworkResolver = std::function<std::optional<QUrl>(const std::string& key)>;

// How the page plays a mix from its card. `play` is required for playing; `shuffle` empty means
// the page offers no shuffle, and the card's menu then has only "Play".
struct MixPlayback {
    std::function<void(const kit::schemas::Mix&)> play;
    std::function<void(const kit::schemas::Mix&)> shuffle;
};

// The addresses of the mosaic: the first four artwork keys at most, resolved, the absent ones
// left out, in order. No address: the gradient tile; one to three: the first picture alone;
// four: a two by two grid.
std::vector<QUrl> mosaicURLs(const kit::schemas::Mix& mix, const ArtworkResolver& artworkURL);

// The properties of a MixCard for this mix: "mixId", "title", "subtitle", "trackCount",
// "artworkUrls" (list of URLs, as mosaicURLs) and "shuffleOffered".
QVariantMap mixCardProperties(const kit::schemas::Mix& mix, const ArtworkResolver& artworkURL,
                              bool shuffleOffered);

}  // namespace quillet::ui

/*
 * Turns a mix into the property map of its card, resolving the artwork keys through a function
 * that the caller supplies.
 */
#include "app/QuilletUI/mix_card.hpp"

#include <QVariantList>
#include <algorithm>

namespace quillet::ui {

std::vector<QUrl> mosaicURLs(const kit::schemas::Mix& mix, const ArtworkResolver& artworkURL) {
    std::vector<QUrl> urls;
    // Calling an empty std::function throws, so a missing resolver ends here with no addresses.
    if (!artworkURL) return urls;
    // The limit counts keys, not resolved addresses: with five keys of which the first is absent,
    // keys two to four give three addresses and the fifth is not tried.
    const auto keys = std::min<std::size_t>(mix.artwork.size(), 4);
    for (std::size_t i = 0; i < keys; ++i)
        if (auto url = artworkURL(mix.artwork[i])) urls.push_back(std::move(*url));
    return urls;
}

QVariantMap mixCardProperties(const kit::schemas::Mix& mix, const ArtworkResolver& artworkURL,
                              bool shuffleOffered) {
    QVariantList urls;
    for (const QUrl& url : mosaicURLs(mix, artworkURL))
        urls.push_back(url);
    return {
        {QStringLiteral("mixId"), QString::fromStdString(mix.id)},
        {QStringLiteral("title"), QString::fromStdString(mix.title)},
        {QStringLiteral("subtitle"), QString::fromStdString(mix.subtitle)},
        {QStringLiteral("trackCount"), static_cast<qlonglong>(mix.tracks.size())},
        {QStringLiteral("artworkUrls"), urls},
        {QStringLiteral("shuffleOffered"), shuffleOffered},
    };
}

}  // namespace quillet::ui

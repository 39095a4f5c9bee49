/*
 * Ties a paged feed to the library actions: the constructor supplies the feed's cover addresses
 * and mix playback, and forwards its state changes as footerChanged. A call to refresh starts the
 * feed over when the library version has moved, and loadMore then asks for further pages, doing
 * nothing until a refresh has recorded a version.
 */
#include "app/Quillet/for_you_page_model.hpp"

#include <QVariantMap>
#include <string>

#include "app/Quillet/page_rows.hpp"

namespace quillet::app {

ForYouPageModel::ForYouPageModel(LibraryActions& actions, QObject* parent)
    : QObject(parent), actions_(actions) {
    feed_.setArtworkResolver([this](const std::string& key) {
        return actions_.server().artworkURL(QString::fromStdString(key), 300);
    });
    feed_.setMixPlayback({
        .play = [this](const kit::schemas::Mix& mix) { actions_.play(mix.tracks, 0); },
        .shuffle =
            [this](const kit::schemas::Mix& mix) {
                // The shuffle command goes out before play, so the mode is already requested when
                // the mix's tracks arrive.
                actions_.command(kit::zone_commands::SetShuffle{true});
                actions_.play(mix.tracks, 0);
            },
    });
    for (auto signal : {&ui::FeedLoader::nextPageChanged, &ui::FeedLoader::failedChanged,
                        &ui::FeedLoader::emptyChanged})
        connect(&feed_, signal, this, &ForYouPageModel::footerChanged);
}

ForYouPageModel::Footer ForYouPageModel::footer() const {
    // The order decides: a next page reads as LoadingMore even if failed() is set, and a failure
    // shows only while the feed is empty.
    if (feed_.hasNextPage()) return Footer::LoadingMore;
    if (!feed_.empty()) return Footer::End;
    if (feed_.failed()) return Footer::Failed;
    return Footer::Nothing;
}

void ForYouPageModel::refresh() {
    const qint64 version = actions_.libraryVersion();
    if (loadedVersion_ == version) return;
    // Recorded before the load, so a repeated refresh at the same version neither resets the feed
    // nor asks again.
    loadedVersion_ = version;
    feed_.reset();
    feed_.loadMore(actions_.server());
}

void ForYouPageModel::loadMore() {
    // Before the first start the footer's page 0 is the one the start asks for; asking for it
    // here as well would only be abandoned by the start's reset.
    if (loadedVersion_) feed_.loadMore(actions_.server());
}

QVariantList ForYouPageModel::albumsOf(int section) const {
    const auto& sections = feed_.sections();
    if (section < 0 || std::size_t(section) >= sections.size()) return {};
    const auto roles = albumRowRoles();
    QVariantList out;
    for (const auto& row : albumRows(sections[std::size_t(section)].albums, actions_.server())) {
        QVariantMap album;
        // Values pair with role names by position, so each row must be at least as long as the
        // role list.
        for (qsizetype i = 0; i < roles.size(); ++i)
            album.insert(QString::fromUtf8(roles[i]), row[i]);
        out.push_back(album);
    }
    return out;
}

}  // namespace quillet::app

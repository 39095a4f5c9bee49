#include "app/Quillet/library/for_you_page_model.hpp"

#include <utility>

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
                actions_.command(kit::zone_commands::SetShuffle{true});
                actions_.play(mix.tracks, 0);
            },
    });
    for (auto signal : {&ui::FeedLoader::nextPageChanged, &ui::FeedLoader::failedChanged,
                        &ui::FeedLoader::emptyChanged})
        connect(&feed_, signal, this, &ForYouPageModel::footerChanged);
    connect(&feed_, &ui::FeedLoader::modelReset, this, [this] {
        // The album rows still shown let go of their lists before these go.
        for (auto& [id, albums] : sectionAlbums_)
            albums->deleteLater();
        sectionAlbums_.clear();
    });
}

ForYouPageModel::Footer ForYouPageModel::footer() const {
    if (feed_.hasNextPage()) return Footer::LoadingMore;
    if (!feed_.empty()) return Footer::End;
    if (feed_.failed()) return Footer::Failed;
    return Footer::Nothing;
}

void ForYouPageModel::refresh() {
    const qint64 version = actions_.libraryVersion();
    if (!loadedVersion_.changesTo(version)) return;
    feed_.reset();
    feed_.loadMore(actions_.server());
}

void ForYouPageModel::loadMore() {
    // Before the first start the footer's page 0 is the one the start asks for; asking for it
    // here as well would only be abandoned by the start's reset.
    if (loadedVersion_.isLoaded()) feed_.loadMore(actions_.server());
}

QObject* ForYouPageModel::albumsOf(int section) {
    const auto& sections = feed_.sections();
    if (section < 0 || std::size_t(section) >= sections.size()) return nullptr;
    const auto& shown = sections[std::size_t(section)];
    auto& albums = sectionAlbums_[shown.id];
    if (!albums) {
        albums = new AlbumListModel(actions_, this);
        albums->setAlbums(shown.albums);
    }
    return albums;
}

}  // namespace quillet::app

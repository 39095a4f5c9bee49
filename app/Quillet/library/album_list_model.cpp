/*
 * Holds a list of albums with display values worked out beforehand, and serves both to the view by
 * role. setAlbums fills two parallel vectors that data() reads at the same row. The card actions
 * first look the id up in the list and then go to AlbumActions, with trigger translating menu
 * action names into those calls.
 */
#include "app/Quillet/library/album_list_model.hpp"

#include <algorithm>
#include <utility>

#include <QVariantMap>

#include "app/QuilletKit/types/display.hpp"

namespace quillet::app {

AlbumListModel::AlbumListModel(LibraryActions& actions, QObject* parent)
    : QAbstractListModel(parent), actions_(actions), albumActions_(actions) {}

void AlbumListModel::setAlbums(std::vector<kit::schemas::Album> albums) {
    const kit::QuilletServer& server = actions_.server();
    // The base address is compared too, because equal albums from another server need new artwork
    // addresses.
    if (albums == albums_ && server.baseURL() == serverBase_) return;
    // The cards are built before the reset begins, while the old list is still in place. They are
    // appended in album order, so cards_[i] belongs to albums_[i].
    std::vector<Card> cards;
    cards.reserve(albums.size());
    for (const kit::schemas::Album& album : albums) {
        Card card;
        card.title = QString::fromStdString(album.title);
        card.artistName =
            album.artist ? QString::fromStdString(album.artist->name) : tr("Unknown Artist");
        card.artistId = album.artist ? album.artist->id : -1;
        if (album.artwork)
            card.artworkUrl = server.artworkURL(QString::fromStdString(*album.artwork), artworkSize)
                                  .value_or(QUrl());
        card.quality = QString::fromStdString(kit::qualityText(album));
        card.hiRes = kit::isHiRes(album);
        cards.push_back(std::move(card));
    }
    // Has to be worked out before the move below, which empties the argument and replaces the old
    // list.
    const bool countChanges = albums.size() != albums_.size();
    // Both vectors change between the begin and end calls, so no view reads new albums with old
    // cards.
    beginResetModel();
    albums_ = std::move(albums);
    serverBase_ = server.baseURL();
    cards_ = std::move(cards);
    endResetModel();
    // Sent after the reset, when count() already gives the new value. Swapping two albums for two
    // others resets the model without this signal.
    if (countChanges) emit countChanged();
}

QVariantList AlbumListModel::menuEntries() const {
    // Only the text is translated; the action stays a fixed name that trigger can compare.
    const auto entry = [](const QString& text, const char* action) {
        return QVariantMap{{QStringLiteral("text"), text},
                           {QStringLiteral("action"), QString::fromLatin1(action)}};
    };
    return {
        entry(tr("Play"), "play"),
        entry(tr("Play Next"), "playNext"),
        entry(tr("Add to Queue"), "addToQueue"),
        QVariantMap{{QStringLiteral("separator"), true}},
        entry(tr("Edit Album Tags…"), "editTags"),
        entry(tr("Find Album Info…"), "findInfo"),
    };
}

// Searches linearly and returns a pointer into albums_, which holds only until setAlbums next
// replaces the list.
const kit::schemas::Album* AlbumListModel::find(qint64 albumId) const {
    const auto found = std::ranges::find(albums_, albumId, &kit::schemas::Album::id);
    return found == albums_.end() ? nullptr : &*found;
}

void AlbumListModel::play(qint64 albumId) {
    if (find(albumId)) albumActions_.play(albumId);
}

void AlbumListModel::enqueue(qint64 albumId, bool next) {
    if (find(albumId)) albumActions_.enqueue(albumId, next);
}

void AlbumListModel::editTags(qint64 albumId) {
    if (find(albumId)) albumActions_.editTags(albumId);
}

void AlbumListModel::findAlbumInfo(qint64 albumId) {
    if (const kit::schemas::Album* album = find(albumId)) albumActions_.findAlbumInfo(*album);
}

// "playNext" and "addToQueue" differ only in the flag given to enqueue; an unknown name matches no
// branch and does nothing.
void AlbumListModel::trigger(const QString& action, qint64 albumId) {
    if (action == QLatin1String("play"))
        play(albumId);
    else if (action == QLatin1String("playNext"))
        enqueue(albumId, true);
    else if (action == QLatin1String("addToQueue"))
        enqueue(albumId, false);
    else if (action == QLatin1String("editTags"))
        editTags(albumId);
    else if (action == QLatin1String("findInfo"))
        findAlbumInfo(albumId);
}

int AlbumListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, which would be a row, has no children.
    return parent.isValid() ? 0 : count();
}

QVariant AlbumListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const kit::schemas::Album& album = albums_[std::size_t(index.row())];
    const Card& card = cards_[std::size_t(index.row())];
    switch (role) {
        case AlbumIdRole:
            return qint64(album.id);
        case TitleRole:
            return card.title;
        case ArtistNameRole:
            return card.artistName;
        case ArtistIdRole:
            return card.artistId;
        case ArtworkUrlRole:
            return card.artworkUrl;
        case HasArtworkRole:
            // Tells whether the album has an artwork key, not whether an address could be made
            // from it.
            return album.artwork.has_value();
        case QualityRole:
            return card.quality;
        case HiResRole:
            return card.hiRes;
        default:
            return {};
    }
}

QHash<int, QByteArray> AlbumListModel::roleNames() const {
    return {{AlbumIdRole, "albumId"},       {TitleRole, "title"},
            {ArtistNameRole, "artistName"}, {ArtistIdRole, "artistId"},
            {ArtworkUrlRole, "artworkUrl"}, {HasArtworkRole, "hasArtwork"},
            {QualityRole, "quality"},       {HiResRole, "hiRes"}};
}

}  // namespace quillet::app

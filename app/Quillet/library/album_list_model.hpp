#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <vector>

#include "app/Quillet/library/album_actions.hpp"
#include "app/Quillet/library/library_actions.hpp"
#include "app/QuilletKit/types/schemas.hpp"

namespace quillet::app {

// The albums of an album grid or row (AlbumGrid.qml, AlbumRow.qml), one row per album in list
// order, with what a card shows and the card's actions. A page that shows albums owns one, gives
// it its list with `setAlbums` and hands it to the QML view.
//
// Roles: "albumId", "title", "artistName" ("Unknown Artist" without an artist), "artistId" (-1
// without one), "artworkUrl" (300 px; empty without an artwork key), "hasArtwork", "quality"
// ("24/96") and "hiRes". The cards' texts are computed once per list, not per paint, so a grid
// of many thousand albums scrolls without work on the model side. Main thread only.
class AlbumListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that shows the albums")

    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The card's context menu: maps with "text" and "action" (the name to pass to `trigger`),
    // and {"separator": true} for a divider.
    Q_PROPERTY(QVariantList menuEntries READ menuEntries CONSTANT)

  public:
    enum Role {
        AlbumIdRole = Qt::UserRole + 1,
        TitleRole,
        ArtistNameRole,
        ArtistIdRole,
        ArtworkUrlRole,
        HasArtworkRole,
        QualityRole,
        HiResRole,
    };

    // The card size asked of the server for covers.
    static constexpr int artworkSize = 300;

    explicit AlbumListModel(LibraryActions& actions, QObject* parent = nullptr);

    // Replaces the list; the artwork addresses are those of the current server. An equal list
    // from the same server changes nothing (the cards and their pictures stay).
    void setAlbums(std::vector<kit::schemas::Album> albums);
    const std::vector<kit::schemas::Album>& albums() const { return albums_; }
    int count() const { return int(albums_.size()); }

    QVariantList menuEntries() const;

    // The card actions, for the album with this id in the list (unknown ids do nothing).
    Q_INVOKABLE void play(qint64 albumId);
    Q_INVOKABLE void enqueue(qint64 albumId, bool next);
    Q_INVOKABLE void editTags(qint64 albumId);
    Q_INVOKABLE void findAlbumInfo(qint64 albumId);
    // One entry of `menuEntries`: "play", "playNext", "addToQueue", "editTags" or "findInfo".
    Q_INVOKABLE void trigger(const QString& action, qint64 albumId);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();

  private:
    struct Card {
        QString title;
        QString artistName;
        qint64 artistId = -1;
        QUrl artworkUrl;
        QString quality;
        bool hiRes = false;
    };

    const kit::schemas::Album* find(qint64 albumId) const;

    LibraryActions& actions_;
    AlbumActions albumActions_;
    std::vector<kit::schemas::Album> albums_;
    std::vector<Card> cards_;
    // The server whose artwork addresses the cards hold.
    QUrl serverBase_;
};

}  // namespace quillet::app

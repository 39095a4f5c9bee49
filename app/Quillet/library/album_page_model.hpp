#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/Quillet/library/add_to_playlist_model.hpp"
#include "app/Quillet/library/album_list_model.hpp"
#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/library/load_key.hpp"
#include "app/Quillet/library/track_rows_model.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletUI/album_credits_section_model.hpp"

namespace quillet::app {

// The facts line of an album: its year, its label, "<n> tracks" and its playing time, those
// present joined by " · ".
QString albumFacts(const kit::schemas::AlbumDetail& detail);

// Disc headers are worth showing when the tracks that carry a disc number carry at least two
// different ones.
bool showsDiscHeaders(const std::vector<kit::schemas::Track>& tracks);

// The page of one album: its detail (header, tracks, credits) and the albums similar to it.
//
// `refresh` loads the album and then its similar albums, one after the other, when the library
// version differs from that of the last load; a newer load drops the replies of the older one.
// What was shown stays until each reply replaces it; a failed album call empties the page (the
// progress indicator shows again) and a failed similar-albums call hides that row. Play, shuffle
// and the queue take the album's available tracks only; the tag editor takes all of them.
// Main thread only.
class AlbumPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window for the album route")

    Q_PROPERTY(qint64 albumId READ albumId CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // The album's title, or "Album" before it is loaded.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasArtist READ hasArtist NOTIFY changed)
    Q_PROPERTY(QString artistName READ artistName NOTIFY changed)
    Q_PROPERTY(qint64 artistId READ artistId NOTIFY changed)
    // The cover at 600 pixels and the backdrop at 300; empty without artwork.
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY changed)
    Q_PROPERTY(QString backdropUrl READ backdropUrl NOTIFY changed)
    Q_PROPERTY(QString quality READ quality NOTIFY changed)
    Q_PROPERTY(bool hiRes READ hiRes NOTIFY changed)
    Q_PROPERTY(QString facts READ facts NOTIFY changed)
    Q_PROPERTY(bool showDisc READ showDisc NOTIFY changed)
    // The album's tracks in album order (disc headers as `showDisc` says), and the similar albums.
    Q_PROPERTY(quillet::app::TrackRowsModel* tracks READ tracks CONSTANT)
    Q_PROPERTY(quillet::app::AlbumListModel* similar READ similar CONSTANT)
    // The actions menu's "Add to Playlist" for all of the album's tracks; none before the album
    // is loaded. A new album detail brings a new one.
    Q_PROPERTY(quillet::app::AddToPlaylistModel* addToPlaylist READ addToPlaylist NOTIFY changed)
    Q_PROPERTY(quillet::ui::AlbumCreditsSectionModel* credits READ credits CONSTANT)

  public:
    AlbumPageModel(LibraryActions& actions, std::int64_t albumId, QObject* parent = nullptr);

    std::int64_t albumId() const { return albumId_; }
    const std::optional<kit::schemas::AlbumDetail>& detail() const { return detail_; }

    bool loaded() const { return detail_.has_value(); }
    QString title() const;
    bool hasArtist() const { return detail_ && detail_->album.artist; }
    QString artistName() const;
    qint64 artistId() const;
    QString coverUrl() const;
    QString backdropUrl() const;
    QString quality() const;
    bool hiRes() const;
    QString facts() const { return detail_ ? albumFacts(*detail_) : QString(); }
    bool showDisc() const { return detail_ && showsDiscHeaders(detail_->tracks); }
    TrackRowsModel* tracks() { return &tracks_; }
    AlbumListModel* similar() { return &similar_; }
    AddToPlaylistModel* addToPlaylist() { return addToPlaylist_; }
    ui::AlbumCreditsSectionModel* credits() { return &credits_; }

    // Loads when the library version changed since the last load (or at the first call).
    Q_INVOKABLE void refresh();

    // The header's controls; nothing before the album is loaded.
    Q_INVOKABLE void play();
    Q_INVOKABLE void shuffle();
    Q_INVOKABLE void playNext();
    Q_INVOKABLE void addToQueue();
    Q_INVOKABLE void editTags();
    Q_INVOKABLE void findAlbumInfo();

  signals:
    void changed();

  private:
    void loadSimilar();
    void setDetail(std::optional<kit::schemas::AlbumDetail> detail);
    void setSimilar(std::vector<kit::schemas::Album> similar);

    LibraryActions& actions_;
    std::int64_t albumId_;
    LoadedKey<qint64> loadedVersion_;
    kit::LatestRequest request_;
    std::optional<kit::schemas::AlbumDetail> detail_;
    TrackRowsModel tracks_;
    AlbumListModel similar_;
    AddToPlaylistModel* addToPlaylist_ = nullptr;
    ui::AlbumCreditsSectionModel credits_;
};

}  // namespace quillet::app

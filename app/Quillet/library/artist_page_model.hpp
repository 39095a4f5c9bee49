#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "app/Quillet/library/album_list_model.hpp"
#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/library/load_key.hpp"
#include "app/Quillet/library/track_rows_model.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletUI/artist_about_section_model.hpp"

namespace quillet::app {

// The page of one artist: portrait, name and counts, the about card, the artist's own albums and
// their tracks on other albums.
//
// `refresh` asks the server for the artist when the library version differs from that of the
// last load; a newer load drops the reply of the older one. The previous content stays until the
// reply comes; a failed load empties the page. Main thread only.
class ArtistPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window for the artist route")

    Q_PROPERTY(qint64 artistId READ artistId CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // The artist's name, or "Artist" while nothing is loaded.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    // At 300 pixels; empty without artwork.
    Q_PROPERTY(QString portraitUrl READ portraitUrl NOTIFY changed)
    // "<albums shown> albums · <trackCount> tracks".
    Q_PROPERTY(QString counts READ counts NOTIFY changed)
    // The artist's own albums, and their tracks on other albums (rows naming the album).
    Q_PROPERTY(quillet::app::AlbumListModel* albums READ albums CONSTANT)
    Q_PROPERTY(quillet::app::TrackRowsModel* appearsOn READ appearsOn CONSTANT)
    Q_PROPERTY(quillet::ui::ArtistAboutSectionModel* about READ about CONSTANT)

  public:
    ArtistPageModel(LibraryActions& actions, std::int64_t artistId, QObject* parent = nullptr);

    std::int64_t artistId() const { return artistId_; }
    const std::optional<kit::schemas::ArtistDetail>& detail() const { return detail_; }

    bool loaded() const { return detail_.has_value(); }
    QString title() const;
    QString name() const { return detail_ ? title() : QString(); }
    QString portraitUrl() const;
    QString counts() const;
    AlbumListModel* albums() { return &albums_; }
    TrackRowsModel* appearsOn() { return &appearsOn_; }
    ui::ArtistAboutSectionModel* about() { return &about_; }

    // Loads when the library version changed since the last load (or at the first call).
    Q_INVOKABLE void refresh();

  signals:
    void changed();

  private:
    void setDetail(std::optional<kit::schemas::ArtistDetail> detail);

    LibraryActions& actions_;
    std::int64_t artistId_;
    LoadedKey<qint64> loadedVersion_;
    kit::LatestRequest request_;
    std::optional<kit::schemas::ArtistDetail> detail_;
    AlbumListModel albums_;
    TrackRowsModel appearsOn_;
    ui::ArtistAboutSectionModel about_;
};

}  // namespace quillet::app

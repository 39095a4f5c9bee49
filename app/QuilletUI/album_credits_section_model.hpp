#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>

#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletUI/row_list_model.hpp"
#include "app/QuilletUI/web_page_link.hpp"

namespace quillet::ui {

// The state behind the album page's credits section: who made an album, as the server collected
// it from MusicBrainz, grouped by role for the whole album and by track.
//
// `appear` starts the load for the current album id (the stored credits); changing the album id
// while shown starts the load for the new id; `disappear` stops. A new id or `disappear` drops
// the replies of every load still under way, so an answer for another album never lands here.
// `refresh` (the refresh icon and "Try Again") asks the server for a fresh lookup and runs beside
// any load under way; of loads for the same album, the one answering last decides. What was
// loaded stays until a new record replaces it; a failure while credits are shown changes nothing.
// Main thread only; the server's completions arrive there.
class AlbumCreditsSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that shows it, with the page's server")

    Q_PROPERTY(qint64 albumId READ albumId WRITE setAlbumId NOTIFY albumIdChanged)
    Q_PROPERTY(Content content READ content NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The MusicBrainz link and the refresh icon: only with credits whose release page is a web
    // address.
    Q_PROPERTY(bool showsReleaseLink READ showsReleaseLink NOTIFY changed)
    // The per-track part is offered: album groups are shown and some track has credits.
    Q_PROPERTY(bool offersTracks READ offersTracks NOTIFY changed)
    Q_PROPERTY(bool showTracks READ showTracks WRITE setShowTracks NOTIFY showTracksChanged)
    // Roles "role" (the key), "heading" (the title in capitals) and "names": a list of maps with
    // "name", "artistId" (absent when not an artist of the catalogue) and "detail" (the detail
    // line, empty when there is none).
    Q_PROPERTY(quillet::ui::RowListModel* groups READ groups CONSTANT)
    // The tracks that have credits. Roles "position", "heading" ("position. title") and "lines":
    // a list of maps with "lead" (the role title and two spaces) and "names".
    Q_PROPERTY(quillet::ui::RowListModel* tracks READ tracks CONSTANT)

  public:
    // What the section shows under its header: the first that applies.
    enum class Content {
        Nothing,
        LookingUp,  // loading with no credits yet
        Groups,     // credits with album groups
        NoCredits,  // credits without album groups (track credits are then not offered)
        Failed,     // the error text and "Try Again"
    };
    Q_ENUM(Content)

    AlbumCreditsSectionModel(const kit::QuilletServer& server, std::int64_t albumId,
                             WebPageOpener openWebPage = desktopWebPageOpener(),
                             QObject* parent = nullptr);

    std::int64_t albumId() const { return albumId_; }
    void setAlbumId(std::int64_t albumId);

    Content content() const;
    bool loading() const { return loading_; }
    QString error() const { return error_.value_or(QString()); }
    bool showsReleaseLink() const { return releaseUrl_.has_value(); }
    bool offersTracks() const;
    bool showTracks() const { return showTracks_; }
    void setShowTracks(bool show);
    RowListModel* groups() { return &groups_; }
    RowListModel* tracks() { return &tracks_; }
    const std::optional<kit::schemas::AlbumCredits>& credits() const { return credits_; }

    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void refresh();
    // Opens the release's MusicBrainz page in the browser, when it is shown.
    Q_INVOKABLE void openReleasePage() const;

  signals:
    void albumIdChanged();
    void changed();
    void showTracksChanged();

  private:
    void load(bool refresh);
    void finish(std::expected<kit::schemas::AlbumCredits, kit::LinkError> result);
    void show(kit::schemas::AlbumCredits credits);

    kit::QuilletServer server_;
    std::int64_t albumId_;
    WebPageOpener openWebPage_;
    bool shown_ = false;
    // Goes up whenever the album changes or the section goes away: replies of loads started
    // before are dropped.
    std::uint64_t generation_ = 0;

    std::optional<kit::schemas::AlbumCredits> credits_;
    std::optional<QString> error_;
    bool loading_ = false;
    bool showTracks_ = false;
    std::optional<QUrl> releaseUrl_;
    RowListModel groups_{{"role", "heading", "names"}};
    RowListModel tracks_{{"position", "heading", "lines"}};
};

}  // namespace quillet::ui

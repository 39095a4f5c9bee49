#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <vector>

#include "app/Quillet/library/library_actions.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletUI/row_list_model.hpp"

namespace quillet::app {

// The "Add to Playlist" submenu for some tracks: one entry per manual playlist of the server, in
// the server's order, then "New Playlist from Selection". The playlists load once, when the
// submenu is first shown (`load`); until they arrive, and when they cannot be loaded, only the
// new-playlist entry is offered. Adding and creating take every track, unavailable ones
// included; either raises the app model's playlists counter once the server answered, whatever
// the answer, so the playlist pages reload and show the server's real state. These requests run
// to their end after the menu is gone. Main thread only; `actions` outlives the requests.
class AddToPlaylistModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the menu that offers it")

    Q_PROPERTY(QString title READ title CONSTANT)
    // Roles "kind" ("playlist", "separator" or "newPlaylist"), "title" and "playlistId".
    Q_PROPERTY(quillet::ui::RowListModel* entries READ entries CONSTANT)

  public:
    AddToPlaylistModel(LibraryActions& actions, std::vector<kit::schemas::Track> tracks,
                       QObject* parent = nullptr);

    static QString title();
    ui::RowListModel* entries() { return &entries_; }

    // Loads the server's playlists, the first time only.
    Q_INVOKABLE void load();
    // Adds the tracks to the playlist.
    Q_INVOKABLE void add(qint64 playlistId);
    // Makes a playlist of the tracks, named after the first track's album ("New Playlist" when
    // there is none).
    Q_INVOKABLE void newPlaylist();

  private:
    void show(const std::vector<kit::schemas::Playlist>& playlists);
    std::vector<std::int64_t> trackIds() const;

    LibraryActions& actions_;
    std::vector<kit::schemas::Track> tracks_;
    bool loadStarted_ = false;
    ui::RowListModel entries_{{"kind", "title", "playlistId"}};
};

}  // namespace quillet::app

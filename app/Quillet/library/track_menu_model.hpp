#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/Quillet/library/add_to_playlist_model.hpp"
#include "app/Quillet/library/library_actions.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletUI/row_list_model.hpp"

namespace quillet::app {

// The context menu of one or more tracks of a track table or list, built when it opens from the
// caller's values: play or queue the available tracks, add all of them to a playlist, remove the
// rows from the playlist shown, set or clear the favourite mark of a single track, edit the tags
// of all of them, undo the last tag edit of a single track. Every action goes through the app
// model or its server; none shows an error of its own.
//
// `positions` are the rows' positions in the playlist `playlistId` (ascending, one per track of
// `tracks`); "Remove from Playlist" is offered with a playlist and positions. `onChange` is
// called once a removal was attempted. Main thread only; `actions` outlives the menu's requests.
class TrackMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the track table or list that opens it")

    // Top to bottom. Roles "kind" ("action", "separator" or "submenu"), "title", "enabled" and
    // "action" (the name to `trigger`; empty for separators and the submenu).
    Q_PROPERTY(quillet::ui::RowListModel* entries READ entries CONSTANT)
    Q_PROPERTY(quillet::app::AddToPlaylistModel* addToPlaylist READ addToPlaylist CONSTANT)

  public:
    TrackMenuModel(LibraryActions& actions, std::vector<kit::schemas::Track> tracks,
                   std::optional<std::int64_t> playlistId = std::nullopt,
                   std::vector<int> positions = {}, std::function<void()> onChange = {},
                   QObject* parent = nullptr);

    ui::RowListModel* entries() { return &entries_; }
    AddToPlaylistModel* addToPlaylist() { return &addToPlaylist_; }

    // Runs the entry's action: "play", "playNext", "addToQueue", "removeFromPlaylist",
    // "favorite", "editTags" or "undoTagEdit". An entry that is not shown or not enabled does
    // nothing.
    Q_INVOKABLE void trigger(const QString& action);

  private:
    bool offers(const QString& action) const;

    LibraryActions& actions_;
    std::vector<kit::schemas::Track> tracks_;
    std::optional<std::int64_t> playlistId_;
    std::vector<int> positions_;
    std::function<void()> onChange_;
    ui::RowListModel entries_{{"kind", "title", "enabled", "action"}};
    AddToPlaylistModel addToPlaylist_;
};

}  // namespace quillet::app

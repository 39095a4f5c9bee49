#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "app/Quillet/editors/editor_targets.hpp"
#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/link/zone_command.hpp"
#include "app/QuilletKit/types/list_query.hpp"
#include "app/QuilletKit/types/schemas.hpp"

namespace quillet::app {

// What the library views use of the app model: its server, the commands that play music, the
// favourite mark, the editor requests, the playlists counter and the library refresh. The app
// model is the one implementation in the app; the views' tests use a recording fake.
//
// Change notifications are not part of it: the QML side follows the app model's change signals
// and asks the page's view model to refresh, which reloads only when its key changed.
class LibraryActions {
  public:
    virtual ~LibraryActions() = default;

    // The server of the current connection.
    virtual const kit::QuilletServer& server() const = 0;

    // Sends the command to the current zone (shuffle on before a shuffled play).
    virtual void command(const kit::ZoneCommand& command) = 0;
    // Replaces the current zone's queue with `tracks` and starts at index `startAt`.
    virtual void play(const std::vector<kit::schemas::Track>& tracks, std::int64_t startAt) = 0;
    // Adds the tracks after the playing one (`next`) or at the end of the current zone's queue.
    virtual void enqueue(const std::vector<kit::schemas::Track>& tracks, bool next) = 0;
    // Flips the track's favourite mark on the server.
    virtual void toggleFavorite(const kit::schemas::Track& track) = 0;

    // Asks the main window for the tag editor or the album information sheet.
    virtual void setTagTarget(std::optional<TagTarget> target) = 0;
    virtual void setAlbumInfoTarget(std::optional<AlbumInfoTarget> target) = 0;

    // The library-wide filter and the counter that the library pages reload on (with their own
    // inputs); a page compares them with those of its last load when it is asked to refresh.
    virtual const kit::ListQuery& focus() const = 0;
    virtual qint64 libraryVersion() const = 0;
    // Replaces the focus (the focus popover and the chips' "Clear Focus").
    virtual void setFocus(const kit::ListQuery& focus) = 0;

    // The counter that the playlist views reload on; a view that sent a playlist change raises
    // it by one.
    virtual qint64 playlistsVersion() const = 0;
    virtual void setPlaylistsVersion(qint64 version) = 0;
    void raisePlaylistsVersion() { setPlaylistsVersion(playlistsVersion() + 1); }
    // Raises both change counters and reloads the server's info (after a tag edit or its undo).
    virtual void refreshLibrary() = 0;

    // The current zone (the selected one, else this computer's); none when the server has not
    // reported it.
    virtual const kit::schemas::ZoneState* zone() const = 0;
    virtual bool isPlaying() const = 0;
    // Calls `changed` whenever the current zone or its state may have changed, until `receiver`
    // is destroyed (the track views' now-playing marks follow it).
    virtual void followZone(QObject* receiver, std::function<void()> changed) = 0;

    // Shows a modal alert with `message` and the informative `detail` (the main window draws it).
    virtual void alert(const QString& message, const QString& detail) = 0;
};

}  // namespace quillet::app

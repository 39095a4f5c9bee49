/*
 * Builds the rows of a track menu once, in the constructor, and later runs the entry that is
 * named. The rows double as the guard: trigger looks the name up in them, so a condition that
 * hides or disables an entry also blocks its action. Playing and queueing use the available
 * tracks, while tag editing and removal take the whole selection.
 */
#include "app/Quillet/library/track_menu_model.hpp"

#include <QCoreApplication>
#include <utility>

#include "app/Quillet/editors/tag_edit_undo.hpp"
#include "app/Quillet/library/playlist_row_removal.hpp"
#include "app/Quillet/library/track_rows.hpp"

namespace quillet::app {
namespace {

QString text(const char* source) {
    // Qt returns the source text itself when the "Quillet" context holds no translation for it.
    return QCoreApplication::translate("Quillet", source);
}

QVariantList action(const QString& name, const QString& title, bool enabled = true) {
    // The values follow the order of the roles entries_ is declared with: kind, title, enabled,
    // action.
    return {QStringLiteral("action"), title, enabled, name};
}

QVariantList separator() {
    return {QStringLiteral("separator"), QString(), false, QString()};
}

}  // namespace

// addToPlaylist_ reads the member tracks_, as the parameter of similar name is already moved from;
// this needs tracks_ to stay declared before addToPlaylist_.
TrackMenuModel::TrackMenuModel(LibraryActions& actions, std::vector<kit::schemas::Track> tracks,
                               std::optional<std::int64_t> playlistId, std::vector<int> positions,
                               std::function<void()> onChange, QObject* parent)
    : QObject(parent),
      actions_(actions),
      tracks_(std::move(tracks)),
      playlistId_(playlistId),
      positions_(std::move(positions)),
      onChange_(std::move(onChange)),
      addToPlaylist_(actions, tracks_) {
    const bool playable = !playableTracks(tracks_).empty();
    const bool single = tracks_.size() == 1;
    QList<QVariantList> rows{
        action(QStringLiteral("play"), text("Play"), playable),
        action(QStringLiteral("playNext"), text("Play Next"), playable),
        action(QStringLiteral("addToQueue"), text("Add to Queue"), playable),
        separator(),
        {QStringLiteral("submenu"), AddToPlaylistModel::title(), true, QString()},
    };
    // trigger dereferences playlistId_ for this entry without a check of its own, so the entry
    // must not appear without a playlist.
    if (playlistId_ && !positions_.empty())
        rows << action(QStringLiteral("removeFromPlaylist"), text("Remove from Playlist"));
    if (single) {
        rows << action(QStringLiteral("favorite"), tracks_.front().favorite
                                                       ? text("Remove from Favorites")
                                                       : text("Add to Favorites"));
    }
    rows << separator() << action(QStringLiteral("editTags"), text("Edit Tags…"), !tracks_.empty());
    if (single) rows << action(QStringLiteral("undoTagEdit"), text("Undo Last Tag Edit"));
    entries_.setRows(std::move(rows));
}

bool TrackMenuModel::offers(const QString& name) const {
    for (int row = 0; row < entries_.count(); ++row) {
        // An empty name meets the first separator, which is not enabled, and is refused.
        if (entries_.value(row, "action") == name) return entries_.value(row, "enabled").toBool();
    }
    return false;
}

void TrackMenuModel::trigger(const QString& name) {
    // Past this point a removal has a playlist, and the favourite and undo entries have exactly
    // one track, so front() is valid.
    if (!offers(name)) return;
    if (name == u"play") {
        actions_.play(playableTracks(tracks_), 0);
    } else if (name == u"playNext" || name == u"addToQueue") {
        actions_.enqueue(playableTracks(tracks_), name == u"playNext");
    } else if (name == u"removeFromPlaylist") {
        // The ids go with the positions so that the removal can tell whether the playlist still
        // holds these tracks there.
        std::vector<std::int64_t> shown;
        for (const auto& track : tracks_)
            shown.push_back(track.id);
        PlaylistRowRemovals::shared().add(
            {actions_.server(), *playlistId_, positions_, std::move(shown), onChange_});
    } else if (name == u"favorite") {
        actions_.toggleFavorite(tracks_.front());
    } else if (name == u"editTags") {
        TagTarget target;
        target.tracks = tracks_;
        actions_.setTagTarget(std::move(target));
    } else if (name == u"undoTagEdit") {
        undoLastTagEdit(tracks_.front(), actions_);
    }
}

}  // namespace quillet::app

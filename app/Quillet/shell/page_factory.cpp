/*
 * Turns the kind of a sidebar item or a route into a newly allocated page model, which the caller
 * owns and sees only as a QObject. The models are built on the one shared actions reference, and
 * the factory keeps no record of the pages it has made. When the selection moves within one kind,
 * the static retarget functions find the concrete model by a cast and give it new content, so no
 * new page is needed. The kindName overloads switch over the same enums, so a new kind needs a
 * case both there and in the matching page overload.
 */
#include "app/Quillet/shell/page_factory.hpp"

#include <utility>

#include "app/Quillet/library/album_page_model.hpp"
#include "app/Quillet/library/albums_page_model.hpp"
#include "app/Quillet/library/artist_page_model.hpp"
#include "app/Quillet/library/artists_page_model.hpp"
#include "app/Quillet/library/for_you_page_model.hpp"
#include "app/Quillet/library/genre_page_model.hpp"
#include "app/Quillet/library/genres_page_model.hpp"
#include "app/Quillet/library/playlist_page_model.hpp"
#include "app/Quillet/library/search_results_model.hpp"
#include "app/Quillet/library/smart_list_page_model.hpp"
#include "app/Quillet/library/tracks_page_model.hpp"

namespace quillet::app {

// The actions are held by reference and must outlive the factory; the callback is moved in and
// kept for playlist pages.
PageFactory::PageFactory(LibraryActions& actions, std::function<void(const SidebarItem&)> select)
    : actions_(actions), select_(std::move(select)) {}

// Only the smart and playlist kinds read more from the item than its kind, namely the list or the
// id that retarget can later replace.
std::unique_ptr<QObject> PageFactory::page(const SidebarItem& item) const {
    switch (item.kind()) {
        case SidebarItem::Kind::forYou:
            return std::make_unique<ForYouPageModel>(actions_);
        case SidebarItem::Kind::albums:
            return std::make_unique<AlbumsPageModel>(actions_);
        case SidebarItem::Kind::artists:
            return std::make_unique<ArtistsPageModel>(actions_);
        case SidebarItem::Kind::tracks:
            return std::make_unique<TracksPageModel>(actions_);
        case SidebarItem::Kind::genres:
            return std::make_unique<GenresPageModel>(actions_);
        case SidebarItem::Kind::smart:
            return std::make_unique<SmartListPageModel>(actions_, item.smartList());
        case SidebarItem::Kind::playlist:
            return std::make_unique<PlaylistPageModel>(actions_, item.playlistId(), select_);
    }
    // Reached only when the kind matches no case above; the caller then gets null instead of a
    // page.
    return nullptr;
}

// Albums and artists both use the route's id, so the kind alone decides what that id refers to; a
// genre is keyed by its name, converted from UTF-8.
std::unique_ptr<QObject> PageFactory::page(const Route& route) const {
    switch (route.kind()) {
        case Route::Kind::album:
            return std::make_unique<AlbumPageModel>(actions_, route.id());
        case Route::Kind::artist:
            return std::make_unique<ArtistPageModel>(actions_, route.id());
        case Route::Kind::genre:
            return std::make_unique<GenrePageModel>(actions_,
                                                    QString::fromStdString(route.genreName()));
    }
    return nullptr;
}

std::unique_ptr<QObject> PageFactory::searchPage(const QString& text) const {
    return std::make_unique<SearchResultsModel>(actions_, text);
}

// A cast to another model type yields null, so at most the matching setter runs. An albums page,
// for example, fails both casts and stays as it is.
void PageFactory::retarget(QObject& page, const SidebarItem& item) {
    if (auto* list = qobject_cast<SmartListPageModel*>(&page)) list->setKind(item.smartList());
    if (auto* playlist = qobject_cast<PlaylistPageModel*>(&page))
        playlist->setPlaylistId(item.playlistId());
}

void PageFactory::retargetSearch(QObject& page, const QString& text) {
    if (auto* search = qobject_cast<SearchResultsModel*>(&page)) search->setText(text);
}

QString PageFactory::kindName(SidebarItem::Kind kind) {
    switch (kind) {
        case SidebarItem::Kind::forYou:
            return QStringLiteral("forYou");
        case SidebarItem::Kind::albums:
            return QStringLiteral("albums");
        case SidebarItem::Kind::artists:
            return QStringLiteral("artists");
        case SidebarItem::Kind::tracks:
            return QStringLiteral("tracks");
        case SidebarItem::Kind::genres:
            return QStringLiteral("genres");
        case SidebarItem::Kind::smart:
            return QStringLiteral("smart");
        case SidebarItem::Kind::playlist:
            return QStringLiteral("playlist");
    }
    return {};
}

// The singular names keep a drill-down page apart from the sidebar's list page: "album" here,
// "albums" above.
QString PageFactory::kindName(Route::Kind kind) {
    switch (kind) {
        case Route::Kind::album:
            return QStringLiteral("album");
        case Route::Kind::artist:
            return QStringLiteral("artist");
        case Route::Kind::genre:
            return QStringLiteral("genre");
    }
    return {};
}

}  // namespace quillet::app

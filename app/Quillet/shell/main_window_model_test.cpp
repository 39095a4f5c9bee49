#include "app/Quillet/shell/main_window_model.hpp"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include "app/Quillet/editors/album_info_sheet_model.hpp"
#include "app/Quillet/editors/tag_editor_sheet_model.hpp"
#include "app/Quillet/library/album_page_model.hpp"
#include "app/Quillet/library/albums_page_model.hpp"
#include "app/Quillet/library/artist_page_model.hpp"
#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/genre_page_model.hpp"
#include "app/Quillet/library/playlist_page_model.hpp"
#include "app/Quillet/library/search_results_model.hpp"
#include "app/Quillet/library/smart_list_page_model.hpp"

namespace quillet::app {
namespace {

using Status = AppModel::Status;

class MainWindowModelTest : public ::testing::Test {
  protected:
    void connect() { window.setConnection(Status::Connected, {}, "This Computer"); }

    testing::FakeLibraryActions actions;
    MainWindowModel window{actions};
};

TEST_F(MainWindowModelTest, StartsConnectingOnTheAlbumsWithTheQueueOpen) {
    EXPECT_EQ(window.content(), "connecting");
    EXPECT_EQ(window.page(), nullptr);
    EXPECT_EQ(window.selection(), SidebarItem::albums());
    EXPECT_TRUE(window.showQueue());
    EXPECT_FALSE(window.showFocus());
    EXPECT_EQ(window.depth(), 0);
    EXPECT_EQ(window.title(), "This Computer");
    EXPECT_EQ(window.connectingLabel(), "Connecting to This Computer…");

    connect();
    EXPECT_EQ(window.content(), "albums");
    EXPECT_NE(qobject_cast<AlbumsPageModel*>(window.page()), nullptr);
}

TEST_F(MainWindowModelTest, ARemoteSourceNamesTheWindowAndTheConnectingLabel) {
    window.setConnection(Status::Connecting, {}, "Living Room");
    EXPECT_EQ(window.title(), "Living Room");
    EXPECT_EQ(window.connectingLabel(), "Connecting to Living Room…");
    window.setConnection(Status::Failed, "The server did not answer.", "Living Room");
    EXPECT_EQ(window.content(), "failed");
    EXPECT_EQ(window.failure(), "The server did not answer.");
    EXPECT_EQ(window.page(), nullptr);
}

TEST_F(MainWindowModelTest, EachSidebarItemShowsItsPage) {
    connect();
    const struct {
        SidebarItem item;
        QString content;
        const char* model;
    } cases[] = {
        {SidebarItem::artists(), "artists", "quillet::app::ArtistsPageModel"},
        {SidebarItem::tracks(), "tracks", "quillet::app::TracksPageModel"},
        {SidebarItem::genres(), "genres", "quillet::app::GenresPageModel"},
        {SidebarItem::smart(kit::SmartList::recentlyAdded), "smart",
         "quillet::app::SmartListPageModel"},
        {SidebarItem::playlist(7), "playlist", "quillet::app::PlaylistPageModel"},
        {SidebarItem::forYou(), "forYou", "quillet::app::ForYouPageModel"},
        {SidebarItem::albums(), "albums", "quillet::app::AlbumsPageModel"},
    };
    for (const auto& c : cases) {
        window.select(c.item);
        EXPECT_EQ(window.content(), c.content);
        ASSERT_NE(window.page(), nullptr) << c.content.toStdString();
        EXPECT_STREQ(window.page()->metaObject()->className(), c.model);
    }
    window.select(std::nullopt);
    EXPECT_EQ(window.content(), "albums");
}

TEST_F(MainWindowModelTest, SameKindKeepsThePageAndHandsItTheNewItem) {
    connect();
    window.select(SidebarItem::playlist(7));
    QPointer<QObject> page = window.page();
    window.select(SidebarItem::playlist(8));
    ASSERT_EQ(window.page(), page.data());
    EXPECT_EQ(qobject_cast<PlaylistPageModel*>(page)->playlistId(), 8);

    window.select(SidebarItem::smart(kit::SmartList::mostPlayed));
    page = window.page();
    window.select(SidebarItem::smart(kit::SmartList::recentlyPlayed));
    ASSERT_EQ(window.page(), page.data());
    EXPECT_EQ(qobject_cast<SmartListPageModel*>(page)->kind(), kit::SmartList::recentlyPlayed);

    // The albums page, left and come back to, is made anew.
    window.select(SidebarItem::albums());
    page = window.page();
    window.select(SidebarItem::artists());
    window.select(SidebarItem::albums());
    EXPECT_NE(window.page(), page.data());
}

TEST_F(MainWindowModelTest, EveryReconnectionRebuildsTheSelectedPage) {
    connect();
    window.select(SidebarItem::genres());
    const QPointer<QObject> page = window.page();
    window.setConnection(Status::Connecting, {}, "This Computer");
    EXPECT_EQ(window.content(), "connecting");
    connect();
    EXPECT_EQ(window.content(), "genres");
    EXPECT_NE(window.page(), nullptr);
    EXPECT_NE(window.page(), page.data());
}

TEST_F(MainWindowModelTest, ABlankSearchKeepsThePageAndAnyOtherShowsTheResults) {
    connect();
    window.select(SidebarItem::tracks());
    const struct {
        QString text;
        QString content;
    } cases[] = {
        {"   ", "tracks"}, {"\t ", "tracks"}, {"  bach ", "search"},
        {"x", "search"},   {"", "tracks"},
    };
    for (const auto& c : cases) {
        window.setSearch(c.text);
        EXPECT_EQ(window.content(), c.content) << '"' << c.text.toStdString() << '"';
    }
    EXPECT_EQ(window.search(), "");

    // The results page gets the text as typed, and keeps up with it.
    window.setSearch("  bach ");
    ASSERT_NE(window.page(), nullptr);
    QPointer<SearchResultsModel> results = qobject_cast<SearchResultsModel*>(window.page());
    ASSERT_NE(results, nullptr) << window.page()->metaObject()->className();
    EXPECT_EQ(results->text(), "  bach ");
    window.setSearch("  bach c");
    EXPECT_EQ(window.page(), results.data());
    EXPECT_EQ(results->text(), "  bach c");
    window.setSearch("");

    // While searching, the selection changes underneath and shows once the text is cleared.
    window.setSearch("bach");
    window.select(SidebarItem::genres());
    EXPECT_EQ(window.content(), "search");
    window.setSearch("");
    EXPECT_EQ(window.content(), "genres");

    // The connection state wins over the search.
    window.setSearch("bach");
    window.setConnection(Status::Failed, "down", "This Computer");
    EXPECT_EQ(window.content(), "failed");
}

TEST_F(MainWindowModelTest, RoutesStackUntilTheSelectionChanges) {
    connect();
    QSignalSpy stack(&window, &MainWindowModel::stackChanged);
    window.openGenre("Jazz");
    window.openAlbum(12);
    window.openArtist(4);
    ASSERT_EQ(window.depth(), 3);
    EXPECT_EQ(window.path(),
              (std::vector{Route::genre("Jazz"), Route::album(12), Route::artist(4)}));
    EXPECT_EQ(window.routeKind(0), "genre");
    auto* genre = qobject_cast<GenrePageModel*>(window.routePage(0));
    ASSERT_NE(genre, nullptr);
    EXPECT_EQ(genre->name(), "Jazz");
    EXPECT_NE(qobject_cast<AlbumPageModel*>(window.routePage(1)), nullptr);
    EXPECT_NE(qobject_cast<ArtistPageModel*>(window.routePage(2)), nullptr);
    EXPECT_EQ(window.routeKind(2), "artist");
    EXPECT_EQ(window.routePage(5), nullptr);

    window.goBack();
    EXPECT_EQ(window.path(), (std::vector{Route::genre("Jazz"), Route::album(12)}));

    // A search replaces the root but leaves the stack; a new selection empties it.
    window.setSearch("bach");
    EXPECT_EQ(window.depth(), 2);
    window.select(SidebarItem::artists());
    EXPECT_EQ(window.depth(), 0);
    EXPECT_EQ(window.content(), "search");
    EXPECT_EQ(stack.count(), 5);

    // Selecting the same item again changes nothing.
    window.openGenre("Pop");
    window.select(SidebarItem::artists());
    EXPECT_EQ(window.depth(), 1);
    window.goBack();
    window.goBack();
    EXPECT_EQ(window.depth(), 0);
}

TEST_F(MainWindowModelTest, APlaylistDeletedFromItsPageSelectsTheAlbums) {
    connect();
    window.select(SidebarItem::playlist(7));
    window.openGenre("Jazz");
    // The playlist page's way of going back to the albums, as after deleting its playlist.
    window.sidebar()->setSelection(SidebarItem::albums());
    EXPECT_EQ(window.content(), "albums");
    EXPECT_EQ(window.depth(), 0);
}

TEST_F(MainWindowModelTest, FocusIconFollowsTheFocus) {
    EXPECT_EQ(window.focusIcon(), "line.3.horizontal.decrease.circle");
    kit::ListQuery focus;
    focus.genres = {"Jazz"};
    actions.focusValue = focus;
    EXPECT_EQ(window.focusIcon(), "line.3.horizontal.decrease.circle.fill");
}

TEST_F(MainWindowModelTest, EachEditorRequestGetsItsSheetWhichClearsTheRequestOnClosing) {
    TagTarget first{.tracks = {}};
    TagTarget second{.tracks = {}};
    window.showEditorTargets(first, std::nullopt);
    EXPECT_EQ(window.tagSheetKey(), first.id.toString(QUuid::WithoutBraces));
    const QPointer<QObject> firstSheet = window.tagSheet();
    ASSERT_NE(qobject_cast<TagEditorSheetModel*>(firstSheet), nullptr);
    // The same request again keeps its sheet; a new one replaces it.
    window.showEditorTargets(first, std::nullopt);
    EXPECT_EQ(window.tagSheet(), firstSheet.data());
    window.showEditorTargets(second, std::nullopt);
    EXPECT_EQ(window.tagSheetKey(), second.id.toString(QUuid::WithoutBraces));
    ASSERT_NE(window.tagSheet(), nullptr);
    EXPECT_NE(window.tagSheet(), firstSheet.data());

    // The sheet's own close (its Cancel, Done or Escape) clears the request; the app model then
    // reports none and the sheet goes.
    qobject_cast<TagEditorSheetModel*>(window.tagSheet())->close();
    ASSERT_EQ(actions.tagTargets.size(), 1u);
    EXPECT_FALSE(actions.tagTargets[0].has_value());
    window.showEditorTargets(std::nullopt, std::nullopt);
    EXPECT_EQ(window.tagSheet(), nullptr);
    EXPECT_EQ(window.tagSheetKey(), "");

    window.showEditorTargets(std::nullopt, AlbumInfoTarget{.id = 31, .title = "Kind of Blue"});
    EXPECT_EQ(window.albumInfoSheetKey(), 31);
    auto* albumSheet = qobject_cast<AlbumInfoSheetModel*>(window.albumInfoSheet());
    ASSERT_NE(albumSheet, nullptr);
    EXPECT_EQ(albumSheet->title(), "Kind of Blue");
    albumSheet->close();
    ASSERT_EQ(actions.albumInfoTargets.size(), 1u);
    EXPECT_FALSE(actions.albumInfoTargets[0].has_value());
    window.showEditorTargets(std::nullopt, std::nullopt);
    EXPECT_EQ(window.albumInfoSheetKey(), 0);
    EXPECT_EQ(window.albumInfoSheet(), nullptr);
}

TEST_F(MainWindowModelTest, ResetStartsTheViewAgain) {
    connect();
    window.select(SidebarItem::genres());
    window.openGenre("Jazz");
    window.setSearch("bach");
    window.setShowQueue(false);
    window.setShowFocus(true);
    window.reset();
    EXPECT_EQ(window.selection(), SidebarItem::albums());
    EXPECT_EQ(window.content(), "albums");
    EXPECT_EQ(window.depth(), 0);
    EXPECT_EQ(window.search(), "");
    EXPECT_TRUE(window.showQueue());
    EXPECT_FALSE(window.showFocus());

    // On the albums already, with a page pushed: the stack still empties.
    window.openAlbum(3);
    window.reset();
    EXPECT_EQ(window.depth(), 0);
}

TEST_F(MainWindowModelTest, TogglesAndRequestsOfOtherWindows) {
    QSignalSpy settings(&window, &MainWindowModel::librarySettingsRequested);
    QSignalSpy mini(&window, &MainWindowModel::miniPlayerRequested);
    window.setShowQueue(false);
    window.setShowFocus(true);
    EXPECT_FALSE(window.showQueue());
    EXPECT_TRUE(window.showFocus());
    window.openLibrarySettings();
    window.sourceFooter()->openLibrarySettings();
    window.switchToMiniPlayer();
    EXPECT_EQ(settings.count(), 2);
    EXPECT_EQ(mini.count(), 1);
}

}  // namespace
}  // namespace quillet::app

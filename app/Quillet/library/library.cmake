# The library pages: view models in C++, their layout in QML (included by ../CMakeLists.txt; paths
# are relative to app/Quillet).

# The library views' view of the app model, faked for their tests, and the playlist records they
# serve.
quillet_test_support(quillet_app_library_testing
  SOURCES library/fake_library_actions_fixture.cpp library/playlist_records_fixture.cpp
  DEPS quillet_app quillet_ui_sections_testing)

# The shared track views: the rows of the track table and list, the track menus, and the tracks
# and smart-list pages.
target_sources(quillet_app PRIVATE
  library/add_to_playlist_model.cpp library/playlist_row_removal.cpp
  library/smart_list_page_model.cpp
  library/track_menu_model.cpp library/track_rows.cpp library/track_rows_model.cpp
  library/tracks_page_model.cpp)
qt_target_qml_sources(quillet_app QML_FILES
  library/AddToPlaylistMenu.qml library/NowPlayingMark.qml library/SmartListPage.qml
  library/TrackList.qml library/TrackMenu.qml
  library/TrackTable.qml library/TracksPage.qml)
quillet_test(quillet_app_tracks_test
  SOURCES library/track_menu_test.cpp library/track_rows_test.cpp library/tracks_pages_test.cpp
    ${PROJECT_SOURCE_DIR}/app/QuilletUI/sections_test_main.cpp
  DEPS quillet_app_library_testing Qt6::Test)
target_compile_options(quillet_app_tracks_test PRIVATE -Wno-missing-field-initializers)
quillet_qml_test(quillet_app_tracks_qml_test
  TEST quillet_app.tracks_qml INPUT ${CMAKE_CURRENT_SOURCE_DIR}/library/tracks_test.qml
  SOURCES library/tracks_qml_test_main.cpp
  DEPS quillet_app quillet_appplugin quillet_uiplugin quillet_app_library_testing)
target_compile_options(quillet_app_tracks_qml_test PRIVATE -Wno-missing-field-initializers)

# The albums, artists and genres pages and the album cards that other pages reuse.
target_sources(quillet_app PRIVATE
  library/album_actions.hpp library/album_actions.cpp
  library/album_list_model.hpp library/album_list_model.cpp
  library/albums_page_model.hpp library/albums_page_model.cpp
  library/artists_page_model.hpp library/artists_page_model.cpp
  library/genre_page_model.hpp library/genre_page_model.cpp
  library/genres_page_model.hpp library/genres_page_model.cpp
  library/grid_navigation.hpp library/grid_navigation.cpp
  library/load_key.hpp library/paged_load.hpp)
qt_target_qml_sources(quillet_app QML_FILES
  library/AlbumCard.qml library/AlbumGrid.qml library/AlbumRow.qml library/RowWheel.qml
  library/AlbumsPage.qml
  library/ArtistsPage.qml library/GenrePage.qml library/GenresPage.qml)
quillet_test(quillet_app_albums_test
  SOURCES library/album_list_model_test.cpp library/albums_page_test.cpp
  library/artists_genres_test.cpp library/grid_navigation_test.cpp
    library/library_json_fixture.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../QuilletUI/views_test_main.cpp
  DEPS quillet_app_library_testing Qt6::Test)
target_compile_options(quillet_app_albums_test PRIVATE -Wno-missing-field-initializers)
quillet_qml_test(quillet_app_albums_qml_test
  TEST quillet_app.albums_qml INPUT ${CMAKE_CURRENT_SOURCE_DIR}/library/albums_test.qml
  SOURCES library/albums_qml_test_main.cpp
  DEPS quillet_app quillet_appplugin quillet_uiplugin quillet_app_library_testing)
target_compile_options(quillet_app_albums_qml_test PRIVATE -Wno-missing-field-initializers)
if(BUILD_TESTING)
  set_tests_properties(quillet_app.albums_qml PROPERTIES TIMEOUT 300)
endif()
quillet_benchmark(quillet_app_albums_bench
  SOURCES library/album_list_model_bench.cpp DEPS quillet_app_library_testing)

# The albums page against a running server: time to the first painted grid, frames dropped while
# scrolling, memory (bench/app/albums_grid.sh runs it under Xvfb).
if(QUILLET_BENCHMARKS AND BUILD_TESTING)
  add_executable(quillet_app_albums_grid_bench library/albums_grid_bench.cpp)
  target_compile_options(quillet_app_albums_grid_bench PRIVATE ${QUILLET_WARNINGS})
  target_link_libraries(quillet_app_albums_grid_bench PRIVATE
    quillet_app quillet_appplugin quillet_uiplugin quillet_app_testing)
endif()

# The playlist page.
target_sources(quillet_app PRIVATE
  library/playlist_page_model.hpp library/playlist_page_model.cpp)
qt_target_qml_sources(quillet_app QML_FILES library/PlaylistPage.qml)
quillet_test(quillet_app_playlist_test
  SOURCES library/playlist_page_model_test.cpp
    ${PROJECT_SOURCE_DIR}/app/QuilletUI/views_test_main.cpp
  DEPS quillet_app_library_testing Qt6::Test)
target_compile_options(quillet_app_playlist_test PRIVATE -Wno-missing-field-initializers)

# The drill-down and feed pages: album, artist, search results and For You.
target_sources(quillet_app PRIVATE
  library/album_page_model.cpp library/artist_page_model.cpp library/for_you_page_model.cpp
  library/page_rows.cpp
  library/search_results_model.cpp)
quillet_test_support(quillet_app_pages_testing
  SOURCES library/page_test_records.cpp DEPS quillet_app_library_testing quillet_kit_link_testing)
quillet_test(quillet_app_pages_test
  SOURCES library/album_page_model_test.cpp library/artist_page_model_test.cpp
  library/for_you_page_model_test.cpp
    ${PROJECT_SOURCE_DIR}/app/QuilletUI/views_test_main.cpp library/search_results_model_test.cpp
  DEPS quillet_app_pages_testing)
target_compile_options(quillet_app_pages_test PRIVATE -Wno-missing-field-initializers)
qt_target_qml_sources(quillet_app QML_FILES
  library/AlbumCardGrid.qml library/AlbumPage.qml library/ArtistPage.qml library/ForYouPage.qml
  library/SearchResultsPage.qml
  library/UnavailableContent.qml)
quillet_qml_test(quillet_app_pages_qml_test
  TEST quillet_app.pages_qml INPUT ${CMAKE_CURRENT_SOURCE_DIR}/library/pages_test.qml
  SOURCES library/pages_qml_test_main.cpp
  DEPS quillet_app quillet_appplugin quillet_uiplugin quillet_app_library_testing)

# Unity builds put several sources into one; these define helpers under the names their
# neighbours use.
quillet_compile_alone(library/track_rows_test.cpp)

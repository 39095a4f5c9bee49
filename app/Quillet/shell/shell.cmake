# The app's shell: the app model, its settings and folders, the supervisor of the server it
# carries, the tray menu, the window scenes and places, the main window with its sidebar, source
# footer and focus filter, and the executable (included by ../CMakeLists.txt; paths are relative
# to app/Quillet).
target_sources(quillet_app PRIVATE
  shell/app_folders.cpp
  shell/app_model.cpp
  shell/app_model_zones.cpp
  shell/app_settings.cpp
  shell/connection_attempt.cpp
  shell/host_name.cpp
  shell/library_source.cpp
  shell/listening_socket.cpp
  shell/memory_return.cpp
  shell/menu_bar_extra.cpp
  shell/navigation.cpp
  shell/now_playing_display.cpp
  shell/poll_clock.cpp
  shell/readiness_poll.cpp
  shell/server_process.cpp
  shell/server_supervisor.cpp
  shell/private_folder.cpp
  shell/quit_device_waits.cpp
  shell/single_instance.cpp)

add_executable(Quillet shell/main.cpp)
target_compile_options(Quillet PRIVATE ${QUILLET_WARNINGS})
target_link_libraries(Quillet PRIVATE quillet_app quillet_appplugin quillet_uiplugin Qt6::Widgets)
# The app finds the server it carries beside its own executable: in the build tree, a link to the
# server that this build makes.
if(TARGET quillet-server)
  add_dependencies(Quillet quillet-server)
  add_custom_command(TARGET Quillet POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:quillet-server>
            $<TARGET_FILE_DIR:Quillet>/quillet-server
    VERBATIM)
endif()

quillet_test_support(quillet_app_testing
  SOURCES shell/fake_launcher_fixture.cpp shell/fake_now_playing_fixture.cpp
  shell/manual_clock_fixture.cpp
    shell/process_memory_fixture.cpp shell/process_wait_fixture.cpp
  DEPS quillet_app)

quillet_test(quillet_app_test
  SOURCES
    shell/app_folders_test.cpp
    shell/app_model_test.cpp
    shell/app_settings_test.cpp
    shell/child_process_test.cpp
    shell/connection_attempt_test.cpp
    shell/library_source_test.cpp
    shell/memory_return_test.cpp
    shell/navigation_test.cpp
    shell/quit_device_waits_test.cpp
    shell/server_supervisor_test.cpp
    shell/single_instance_test.cpp
  DEPS quillet_app_testing quillet_kit_link_testing quillet_playback_engine_testing
    quillet_playback_decoding_testing quillet_playback_alsa_sink_testing quillet_formats_testing)
target_compile_options(quillet_app_test PRIVATE -Wno-missing-field-initializers)

# The tray menu, with Qt Widgets off screen.
quillet_test(quillet_app_menu_bar_test SOURCES shell/menu_bar_extra_test.cpp DEPS quillet_app)

if(QUILLET_BUILD_SERVER)
  # The supervisor and the model with the real server of this build.
  quillet_test(quillet_app_server_test SOURCES shell/app_model_server_test.cpp
    shell/supervisor_server_test.cpp
    DEPS quillet_app_testing quillet_kit_link_testing quillet_playback_engine_testing
      quillet_formats_testing)
  target_compile_options(quillet_app_server_test PRIVATE -Wno-missing-field-initializers)
  quillet_source_paths(shell/app_model_server_test.cpp
    QUILLET_SERVER_BINARY="$<TARGET_FILE:quillet-server>")
  quillet_source_paths(shell/supervisor_server_test.cpp
    QUILLET_SERVER_BINARY="$<TARGET_FILE:quillet-server>")
  add_dependencies(quillet_app_server_test quillet-server)
  # The now-playing controls with playerctl on a private session bus.
  if(BUILD_TESTING)
    add_test(NAME quillet_app.now_playing_controls
      COMMAND dbus-run-session -- $<TARGET_FILE:quillet_app_server_test>
        --gtest_filter=AppModelServerTest.NowPlayingShowsTheZoneAndItsControlsReachTheServer)
    set_tests_properties(quillet_app.now_playing_controls PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
      TIMEOUT 300)
  endif()

  # The first window of the app on a small library, under Xvfb: the screenshot is left in the
  # build tree.
  if(BUILD_TESTING)
    add_test(NAME quillet_app.first_window_screenshot
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/first_window_test.sh $<TARGET_FILE:Quillet>
              ${CMAKE_BINARY_DIR}/artefacts/app-first-window.png)
    set_tests_properties(quillet_app.first_window_screenshot PROPERTIES
      ENVIRONMENT "QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp" TIMEOUT 300)
  endif()

  # A second launch of the app while it runs shows the running copy's window and ends.
  if(BUILD_TESTING)
    add_test(NAME quillet_app.second_launch
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/second_launch_test.sh $<TARGET_FILE:Quillet>)
    set_tests_properties(quillet_app.second_launch PROPERTIES
      ENVIRONMENT "QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp" TIMEOUT 300)
  endif()
endif()

# The focus filter: its popover and the chips of the active filters above the album grid and the
# track list; view models in C++, their layout in QML.
target_sources(quillet_app PRIVATE
  shell/focus_chips_model.hpp shell/focus_chips_model.cpp
  shell/focus_popover_model.hpp shell/focus_popover_model.cpp
  shell/focus_texts.hpp shell/focus_texts.cpp)
qt_target_qml_sources(quillet_app QML_FILES shell/FocusChips.qml shell/FocusPopover.qml)
quillet_test(quillet_app_focus_test
  SOURCES shell/focus_test.cpp ${PROJECT_SOURCE_DIR}/app/QuilletUI/views_test_main.cpp
  DEPS quillet_app_library_testing Qt6::Test)
target_compile_options(quillet_app_focus_test PRIVATE -Wno-missing-field-initializers)

# The sidebar with its source footer: view models in C++, layout in QML.
target_sources(quillet_app PRIVATE
  shell/sidebar_model.hpp shell/sidebar_model.cpp
  shell/source_footer_model.hpp shell/source_footer_model.cpp)
qt_target_qml_sources(quillet_app QML_FILES shell/Sidebar.qml shell/SourceFooter.qml)
quillet_test(quillet_app_sidebar_test
  SOURCES shell/sidebar_model_test.cpp shell/source_footer_model_test.cpp
    ${PROJECT_SOURCE_DIR}/app/QuilletUI/views_test_main.cpp
  DEPS quillet_app_library_testing Qt6::Test)
target_compile_options(quillet_app_sidebar_test PRIVATE -Wno-missing-field-initializers)
quillet_qml_test(quillet_app_sidebar_qml_test
  TEST quillet_app.sidebar_qml INPUT ${CMAKE_CURRENT_SOURCE_DIR}/shell/sidebar_test.qml
  SOURCES shell/sidebar_qml_test_main.cpp
  DEPS quillet_app quillet_appplugin quillet_uiplugin quillet_app_library_testing)
target_compile_options(quillet_app_sidebar_qml_test PRIVATE -Wno-missing-field-initializers)

# The window scenes (the full window and the mini player), the commands that switch between
# them and the windows' places; their tests run in the mini player's test program
# (player/player.cmake).
target_sources(quillet_app PRIVATE
  shell/app_scenes.hpp shell/app_scenes.cpp
  shell/window_places.hpp shell/window_places.cpp
  shell/window_scenes.hpp shell/window_scenes.cpp)
target_sources(quillet_app_mini_test PRIVATE
  shell/app_scenes_test.cpp shell/window_places_test.cpp shell/window_scenes_test.cpp)

# The main window: its state and page factory in C++, its layout in QML; where the keys go back
# to after a sheet or a pushed page.
target_sources(quillet_app PRIVATE
  shell/main_window_model.hpp shell/main_window_model.cpp shell/page_factory.hpp
  shell/page_factory.cpp shell/key_return.hpp shell/key_return.cpp)
qt_target_qml_sources(quillet_app QML_FILES shell/MainView.qml)
quillet_test(quillet_app_window_test
  SOURCES shell/main_window_model_test.cpp ${PROJECT_SOURCE_DIR}/app/QuilletUI/views_test_main.cpp
  DEPS quillet_app_library_testing Qt6::Test)
target_compile_options(quillet_app_window_test PRIVATE -Wno-missing-field-initializers)

# The whole app in one process with the real server on the demo library: the library clicked
# through to playing, and each library page saved as a PNG under Xvfb.
if(QUILLET_BUILD_SERVER AND BUILD_TESTING)
  add_executable(quillet_app_live_window_test
    shell/live_app_fixture.cpp shell/live_window_test.cpp shell/live_window_test_main.cpp
    shell/main_thread_watchdog_fixture.cpp)
  target_compile_options(quillet_app_live_window_test PRIVATE ${QUILLET_WARNINGS}
    -Wno-missing-field-initializers)
  quillet_source_paths(shell/live_app_fixture.cpp
    QUILLET_SERVER_BINARY="$<TARGET_FILE:quillet-server>"
    QUILLET_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(quillet_app_live_window_test PRIVATE
    quillet_app quillet_appplugin quillet_uiplugin quillet_app_testing quillet_kit_link_testing
    quillet_playback_engine_testing quillet_formats_testing GTest::gtest Qt6::Test Qt6::QuickTest)
  add_dependencies(quillet_app_live_window_test quillet-server)
  # xcb: the test moves the window on the X server as a window manager does.
  target_link_libraries(quillet_app_live_window_test PRIVATE xcb)
  add_test(NAME quillet_app.window_screenshots
    COMMAND xvfb-run -a -s "-screen 0 1400x900x24" $<TARGET_FILE:quillet_app_live_window_test>
      --gtest_filter=LiveWindow.Screenshots*)
  set_tests_properties(quillet_app.window_screenshots PROPERTIES
    ENVIRONMENT
    "QT_QPA_PLATFORM=xcb;QUILLET_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    TIMEOUT 300)
  # On an X server, where the popover of the signal path once spun the main thread for good.
  add_test(NAME quillet_app.signal_path_answers
    COMMAND xvfb-run -a -s "-screen 0 1400x900x24" $<TARGET_FILE:quillet_app_live_window_test>
      --gtest_filter=LiveWindow.SignalPathOfAResampledTrackWithTheEQOpensAndAnswers)
  set_tests_properties(quillet_app.signal_path_answers PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    TIMEOUT 300)
endif()
if(QUILLET_BUILD_SERVER AND BUILD_TESTING)
  add_test(NAME quillet_app.library_e2e
    COMMAND quillet_app_live_window_test
    --gtest_filter=LiveWindow.AlbumsThroughTheAlbumPageToPlaying)
  set_tests_properties(quillet_app.library_e2e PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    TIMEOUT 300)
endif()
# The player views and the menus as a screen reader finds them: under an X server, with the
# accessibility bus on a session bus of the test's own.
if(QUILLET_BUILD_SERVER AND BUILD_TESTING)
  add_test(NAME quillet_app.accessibility
    COMMAND xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session --
      bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/with_accessibility_bus.sh
      $<TARGET_FILE:quillet_app_live_window_test>
      --gtest_filter=LiveWindow.EveryControlOfThePlayerViewsAndMenusIsAButtonWithAName:LiveAccessibility.*)
  set_tests_properties(quillet_app.accessibility PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    TIMEOUT 300)
  # What a screen reader hears: an output error as an alert, the credits and the signal path, the
  # counts and row indexes of the track tables and lists and the queue, one object per item.
  target_sources(quillet_app_live_window_test PRIVATE shell/live_screen_reader_test.cpp
    shell/silent_albums_fixture.cpp)
  quillet_compile_alone(shell/live_screen_reader_test.cpp)
  add_test(NAME quillet_app.screen_reader
    COMMAND xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session --
      bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/with_accessibility_bus.sh
      $<TARGET_FILE:quillet_app_live_window_test> --gtest_filter=LiveScreenReader.*)
  set_tests_properties(quillet_app.screen_reader PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    TIMEOUT 300)
endif()
# The track views by keys and over the accessibility bus: the tracks page's table, an album's list
# and a playlist's table.
if(QUILLET_BUILD_SERVER AND BUILD_TESTING)
  target_sources(quillet_app_live_window_test PRIVATE library/live_track_views_test.cpp)
  add_test(NAME quillet_app.track_views_accessibility
    COMMAND xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session --
      bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/with_accessibility_bus.sh
      $<TARGET_FILE:quillet_app_live_window_test>
      --gtest_filter=LiveWindow.TrackViewsByKeysAndOverTheAccessibilityBus)
  set_tests_properties(quillet_app.track_views_accessibility PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    TIMEOUT 300)
endif()
# The album cards under a real pointer and wheel, moved through the X server.
if(QUILLET_BUILD_SERVER AND BUILD_TESTING)
  target_sources(quillet_app_live_window_test PRIVATE library/live_card_hover_test.cpp)
  quillet_compile_alone(library/live_card_hover_test.cpp)
  add_test(NAME quillet_app.card_hover
    COMMAND xvfb-run -a -s "-screen 0 1400x900x24" $<TARGET_FILE:quillet_app_live_window_test>
      --gtest_filter=LivePointer.*)
  set_tests_properties(quillet_app.card_hover PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    TIMEOUT 300)
endif()
# The same with a network player on the server's WebSocket: an album played on its zone from the
# main window, the queue's highlight following the player, the heart and the signal path.
if(QUILLET_BUILD_SERVER AND BUILD_TESTING)
  target_sources(quillet_app_live_window_test PRIVATE shell/live_network_zone_test.cpp
    shell/live_accessibility_test.cpp shell/live_accessibility_bus_test.cpp
    shell/accessibility_bus_reader_fixture.cpp shell/network_player_fixture.cpp
    shell/live_mini_player_fixture.cpp)
  # The library and the player worked with real keys, pressed through the X server.
  target_sources(quillet_app_live_window_test PRIVATE shell/live_keyboard_test.cpp
    shell/live_keys_fixture.cpp)
  add_test(NAME quillet_app.keyboard
    COMMAND xvfb-run -a -s "-screen 0 1400x900x24" $<TARGET_FILE:quillet_app_live_window_test>
      --gtest_filter=LiveKeyboard.*)
  set_tests_properties(quillet_app.keyboard PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    TIMEOUT 300)
  # The keys the desktop gives the controls: Back, Ctrl+F, Ctrl+A, the settings window's close
  # keys, the position slider's keys, menus opened by a key and sheets giving the keys back.
  target_sources(quillet_app_live_window_test PRIVATE shell/live_desktop_keys_test.cpp)
  # Two entries, so that they can run side by side.
  add_test(NAME quillet_app.desktop_keys
    COMMAND xvfb-run -a -s "-screen 0 1400x900x24" $<TARGET_FILE:quillet_app_live_window_test>
      --gtest_filter=LiveDesktopKeys.*:-LiveDesktopKeys.Every*)
  add_test(NAME quillet_app.menu_and_sheet_keys
    COMMAND xvfb-run -a -s "-screen 0 1400x900x24" $<TARGET_FILE:quillet_app_live_window_test>
      --gtest_filter=LiveDesktopKeys.Every*)
  set_tests_properties(quillet_app.desktop_keys quillet_app.menu_and_sheet_keys PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    TIMEOUT 300)
  # The position slider over the accessibility bus: its range, its value as a time, its actions.
  add_test(NAME quillet_app.slider_accessibility
    COMMAND xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session --
      bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/with_accessibility_bus.sh
      $<TARGET_FILE:quillet_app_live_window_test> --gtest_filter=LiveDesktopAccessibility.*)
  set_tests_properties(quillet_app.slider_accessibility PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    TIMEOUT 300)
  # The reader of the accessibility bus takes its events in a slot.
  set_target_properties(quillet_app_live_window_test PROPERTIES AUTOMOC ON)
  # The live tests' click on an entry of a menu that has just opened.
  target_sources(quillet_app_live_window_test PRIVATE shell/live_click_test.cpp)
  add_test(NAME quillet_app.live_click
    COMMAND quillet_app_live_window_test --gtest_filter=LiveClick.*)
  set_tests_properties(quillet_app.live_click PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
  add_test(NAME quillet_app.network_zone_e2e
    COMMAND quillet_app_live_window_test --gtest_filter=LiveWindow.AnAlbumPlayedOnANetworkZone)
  set_tests_properties(quillet_app.network_zone_e2e PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    TIMEOUT 300)
endif()
quillet_qml_test(quillet_app_window_qml_test
  TEST quillet_app.window_qml INPUT ${CMAKE_CURRENT_SOURCE_DIR}/shell/window_test.qml
  SOURCES shell/window_qml_test_main.cpp
  DEPS quillet_app quillet_appplugin quillet_uiplugin quillet_app_library_testing)
target_compile_options(quillet_app_window_qml_test PRIVATE -Wno-missing-field-initializers)

# The window-level test cases: the real main window content over a real app model on a stub
# server, clicked and keyed as a person does (shell/WindowTestCase.qml holds their common steps).
quillet_qml_test(quillet_app_window_app_qml_test
  TEST quillet_app.window_app_qml INPUT ${CMAKE_CURRENT_SOURCE_DIR}/shell/window_app_test.qml
  SOURCES shell/window_app_qml_test_main.cpp shell/main_thread_watchdog_fixture.cpp
  DEPS quillet_app quillet_appplugin quillet_uiplugin quillet_app_player_testing
    quillet_ui_sections_testing)
target_compile_options(quillet_app_window_app_qml_test PRIVATE -Wno-missing-field-initializers)
if(BUILD_TESTING)
  set_tests_properties(quillet_app.window_app_qml PROPERTIES TIMEOUT 300)
  set_property(TEST quillet_app.window_app_qml APPEND PROPERTY
    ENVIRONMENT "QUILLET_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts")
  # The same windows with every name and text from outside holding markup, under an environment
  # that names another style of controls (as some desktops do for every program).
  add_test(NAME quillet_app.names_with_markup
    COMMAND quillet_app_window_app_qml_test
      -input ${CMAKE_CURRENT_SOURCE_DIR}/shell/names_with_markup_test.qml)
  set_tests_properties(quillet_app.names_with_markup PROPERTIES TIMEOUT 300 ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Basic;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endif()

# The whole app in one process with the real server on the demo library: a track's title edited
# through the tag editor sheet and written into its file, then the edit undone; the switch to the
# mini player and back.
if(QUILLET_BUILD_SERVER AND BUILD_TESTING)
  target_sources(quillet_app_live_window_test PRIVATE shell/live_editing_test.cpp)
  # Under Xvfb, so that its screenshot of the album information sheet is drawn as on a screen.
  add_test(NAME quillet_app.editing_e2e
    COMMAND xvfb-run -a -s "-screen 0 1400x900x24" $<TARGET_FILE:quillet_app_live_window_test>
      --gtest_filter=LiveEditing.*)
  set_tests_properties(quillet_app.editing_e2e PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    TIMEOUT 300)
endif()

# The live editing test's album matched against MusicBrainz: the server's web services faked on
# 127.0.0.1, and the window with the album information sheet saved as a PNG.
if(QUILLET_BUILD_SERVER AND BUILD_TESTING)
  target_link_libraries(quillet_app_live_window_test PRIVATE quillet_enrichment_testing)
  set_property(TEST quillet_app.editing_e2e APPEND PROPERTY
    ENVIRONMENT "QUILLET_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts")
endif()

# Unity builds put several sources into one; these define helpers under the names their
# neighbours use.
quillet_compile_alone(shell/child_process_test.cpp)
quillet_compile_alone(shell/quit_device_waits_test.cpp)

# An artist of 410 albums in the main window with the real server, under Xvfb where the cards are
# drawn as on a desktop: the cards made are those in view, and the memory they take goes back.
if(QUILLET_BUILD_SERVER AND BUILD_TESTING)
  target_sources(quillet_app_live_window_test PRIVATE shell/live_large_library_test.cpp)
  add_test(NAME quillet_app.large_artist_page
    COMMAND xvfb-run -a -s "-screen 0 1400x900x24" $<TARGET_FILE:quillet_app_live_window_test>
      --gtest_filter=LiveLargeLibrary.*)
  set_tests_properties(quillet_app.large_artist_page PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    TIMEOUT 300)
endif()

# The heavy pages of a large library in the main window with the app's own server: time to draw,
# the window's longest silence, memory (bench/app/library_pages.sh runs it under Xvfb).
if(QUILLET_BUILD_SERVER AND QUILLET_BENCHMARKS AND BUILD_TESTING)
  add_executable(quillet_app_library_pages_bench
    shell/library_pages_bench.cpp shell/bench_window_fixture.cpp shell/live_app_fixture.cpp)
  target_compile_options(quillet_app_library_pages_bench PRIVATE ${QUILLET_WARNINGS}
    -Wno-missing-field-initializers)
  target_link_libraries(quillet_app_library_pages_bench PRIVATE
    quillet_app quillet_appplugin quillet_uiplugin quillet_app_testing quillet_kit_link_testing
    quillet_playback_engine_testing quillet_formats_testing Qt6::Test Qt6::QuickTest)
  add_dependencies(quillet_app_library_pages_bench quillet-server)
endif()

# The app's memory over a session of use on a large library, with the wheel through the X server
# (bench/app/session_memory.sh runs it under Xvfb).
if(QUILLET_BUILD_SERVER AND QUILLET_BENCHMARKS AND BUILD_TESTING)
  add_executable(quillet_app_session_memory_bench
    shell/session_memory_bench.cpp shell/bench_window_fixture.cpp shell/live_app_fixture.cpp)
  target_compile_options(quillet_app_session_memory_bench PRIVATE ${QUILLET_WARNINGS}
    -Wno-missing-field-initializers)
  target_link_libraries(quillet_app_session_memory_bench PRIVATE
    quillet_app quillet_appplugin quillet_uiplugin quillet_app_testing quillet_kit_link_testing
    quillet_playback_engine_testing quillet_formats_testing Qt6::Test Qt6::QuickTest)
  add_dependencies(quillet_app_session_memory_bench quillet-server)
endif()

# The player views: the player bar with its zone picker, output menu and signal-path popover, the
# queue panel and the mini player; view models over the app model in C++, their layout in QML
# (included by ../CMakeLists.txt; paths are relative to app/Quillet).
target_sources(quillet_app PRIVATE
  player/output_menu_model.hpp player/output_menu_model.cpp
  player/player_bar_model.hpp player/player_bar_model.cpp
  player/player_glyphs.hpp player/player_glyphs.cpp
  player/player_views.hpp player/player_views.cpp
  player/queue_panel_model.hpp player/queue_panel_model.cpp
  player/signal_path_view_model.hpp player/signal_path_view_model.cpp
  player/zone_picker_model.hpp player/zone_picker_model.cpp)
qt_target_qml_sources(quillet_app QML_FILES
  player/OutputMenu.qml player/PlayerBar.qml player/QueuePanel.qml player/SignalPathPopover.qml
  player/SignalPathView.qml
  player/ZonePicker.qml)
quillet_test_support(quillet_app_player_testing
  SOURCES player/player_views_fixture.cpp
  DEPS quillet_app quillet_app_testing quillet_kit_link_testing quillet_playback_engine_testing)
quillet_test(quillet_app_player_test
  SOURCES player/player_views_test.cpp player/player_view_models_test.cpp
  DEPS quillet_app_player_testing quillet_playback_decoding_testing)
target_compile_options(quillet_app_player_test PRIVATE -Wno-missing-field-initializers)
quillet_qml_test(quillet_app_player_qml_test
  TEST quillet_app.player_qml INPUT ${CMAKE_CURRENT_SOURCE_DIR}/player/player_test.qml
  SOURCES player/player_qml_test_main.cpp
  DEPS quillet_app quillet_appplugin quillet_uiplugin quillet_app_player_testing
    quillet_ui_sections_testing)
target_compile_options(quillet_app_player_qml_test PRIVATE -Wno-missing-field-initializers)
if(BUILD_TESTING)
  set_tests_properties(quillet_app.player_qml PROPERTIES TIMEOUT 300)
endif()

# The mini player and its window level. Its test program also runs the shell's tests of the
# window scenes that switch between it and the main window (shell/shell.cmake adds them).
target_sources(quillet_app PRIVATE
  player/mini_player_model.hpp player/mini_player_model.cpp
  player/window_level.hpp player/window_level.cpp)
qt_target_qml_sources(quillet_app QML_FILES
  player/MiniPlayerCommands.qml player/MiniPlayerView.qml player/MiniPlayerWindow.qml)
quillet_test(quillet_app_mini_test
  SOURCES player/mini_player_app_test.cpp player/mini_player_fixture.cpp
    player/mini_player_test.cpp player/mini_test_main.cpp
  DEPS quillet_app quillet_appplugin quillet_uiplugin quillet_app_settings_testing
    quillet_app_testing quillet_kit_link_testing quillet_playback_engine_testing Qt6::Test)
target_compile_options(quillet_app_mini_test PRIVATE -Wno-missing-field-initializers)
quillet_qml_test(quillet_app_mini_qml_test
  TEST quillet_app.mini_qml INPUT ${CMAKE_CURRENT_SOURCE_DIR}/player/mini_test.qml
  SOURCES player/mini_qml_test_main.cpp player/mini_player_fixture.cpp
  DEPS quillet_app quillet_appplugin quillet_uiplugin)
target_compile_options(quillet_app_mini_qml_test PRIVATE -Wno-missing-field-initializers)
if(BUILD_TESTING)
  set_tests_properties(quillet_app.mini_qml PROPERTIES TIMEOUT 300)
endif()

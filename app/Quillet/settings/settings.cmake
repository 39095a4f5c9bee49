# The settings window: the equaliser editor, the audio and library tabs and the window that
# holds them; view models in C++, their layout in QML (included by ../CMakeLists.txt; paths are
# relative to app/Quillet).
target_sources(quillet_app PRIVATE
  settings/audio_settings_model.hpp settings/audio_settings_model.cpp
  settings/eq_editor_model.hpp settings/eq_editor_model.cpp
  settings/library_settings_model.hpp settings/library_settings_model.cpp
  settings/local_address.hpp settings/local_address.cpp
  settings/settings_window_model.hpp settings/settings_window_model.cpp)
qt_target_qml_sources(quillet_app QML_FILES
  settings/AudioSettings.qml settings/EQEditor.qml settings/LibrarySettings.qml
  settings/SettingsSection.qml settings/SettingsWindow.qml)

# The whole app model over a stub server and a fake engine, for the settings' and the mini
# player's tests.
quillet_test_support(quillet_app_settings_testing
  SOURCES settings/settings_app_fixture.cpp
  DEPS quillet_app_testing quillet_kit_link_testing quillet_playback_engine_testing)
target_compile_options(quillet_app_settings_testing PRIVATE -Wno-missing-field-initializers)
quillet_test(quillet_app_settings_test
  SOURCES settings/audio_settings_test.cpp settings/eq_editor_test.cpp
  settings/library_settings_test.cpp
  DEPS quillet_app_settings_testing quillet_playback_decoding_testing quillet_formats_testing)
target_compile_options(quillet_app_settings_test PRIVATE -Wno-missing-field-initializers)
quillet_qml_test(quillet_app_settings_qml_test
  TEST quillet_app.settings_qml INPUT ${CMAKE_CURRENT_SOURCE_DIR}/settings/settings_test.qml
  SOURCES settings/settings_qml_test_main.cpp
  DEPS quillet_app quillet_appplugin quillet_uiplugin quillet_app_settings_testing
    quillet_ui_sections_testing)
target_compile_options(quillet_app_settings_qml_test PRIVATE -Wno-missing-field-initializers)
if(BUILD_TESTING)
  set_tests_properties(quillet_app.settings_qml PROPERTIES TIMEOUT 300)
endif()

# Unity builds put several sources into one; these define helpers under the names their
# neighbours use.
quillet_compile_alone(settings/library_settings_test.cpp)

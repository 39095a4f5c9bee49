# The editor sheets: the tag editor with its cover row, the album information sheet with its
# release candidates, the AcoustID key field, the per-track outcome of a tag edit and the undo of
# the last tag edit; view models in C++, their layout in QML (included by ../CMakeLists.txt; paths
# are relative to app/Quillet).
target_sources(quillet_app PRIVATE
  editors/tag_edit_result_list.hpp editors/tag_edit_result_list.cpp
  editors/tag_edit_undo.hpp editors/tag_edit_undo.cpp
  editors/tag_editor_sheet_model.hpp editors/tag_editor_sheet_model.cpp
  editors/release_candidate_row.hpp editors/release_candidate_row.cpp
  editors/acoustid_key_field_model.hpp editors/acoustid_key_field_model.cpp
  editors/album_info_sheet_model.hpp editors/album_info_sheet_model.cpp)
qt_target_qml_sources(quillet_app QML_FILES
  editors/AcoustIdKeyField.qml editors/AlbumInfoSheet.qml editors/CandidateRow.qml
  editors/ResultList.qml editors/TagEditorCoverRow.qml
  editors/TagEditorSheet.qml)
quillet_test(quillet_app_editors_test
  SOURCES editors/tag_edit_result_list_test.cpp editors/tag_edit_undo_test.cpp
  editors/tag_editor_sheet_test.cpp
    editors/album_info_parts_test.cpp editors/album_info_sheet_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/../QuilletUI/views_test_main.cpp
  DEPS quillet_app_library_testing Qt6::Test)
target_compile_options(quillet_app_editors_test PRIVATE -Wno-missing-field-initializers)
quillet_qml_test(quillet_app_editors_qml_test
  TEST quillet_app.editors_qml INPUT ${CMAKE_CURRENT_SOURCE_DIR}/editors/editors_test.qml
  SOURCES editors/editors_qml_test_main.cpp
  DEPS quillet_app quillet_appplugin quillet_uiplugin quillet_app_library_testing)
target_compile_options(quillet_app_editors_qml_test PRIVATE -Wno-missing-field-initializers)
if(BUILD_TESTING)
  set_tests_properties(quillet_app.editors_qml PROPERTIES TIMEOUT 300)
endif()

# Unity builds put several sources into one; these define helpers under the names their
# neighbours use.
quillet_compile_alone(editors/album_info_sheet_model.cpp editors/release_candidate_row.cpp)

# Helpers that give every target the same warnings and register tests with ctest.
#
# Includes name headers from the top of the tree ("core/text/utf8.hpp"); which of them a target
# may include is what it declares in DEPS, checked by scripts/check-includes.

set(QUILLET_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wimplicit-fallthrough)
if(QUILLET_WERROR)
  list(APPEND QUILLET_WARNINGS -Werror)
endif()

# quillet_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
function(quillet_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  # Libraries in unity batches twice the default size: their shared headers are parsed half as
  # often, which is what a fresh build of the server on two processors spends most of its time on.
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 16)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QUILLET_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# Without BUILD_TESTING (or QUILLET_BENCHMARKS for benchmarks), a test target is still declared,
# so that what its folder sets on it afterwards (options, definitions, dependencies) applies, but
# it is left out of the build and links nothing: GoogleTest and Google Benchmark are not needed.
function(quillet_unbuilt_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${ARG_SOURCES})
endfunction()

# quillet_test_support(<name> SOURCES ... [DEPS ...]): a library for tests and benchmarks only.
function(quillet_test_support name)
  if(NOT BUILD_TESTING)
    quillet_unbuilt_target(${name} ${ARGN})
    return()
  endif()
  quillet_library(${name} ${ARGN})
endfunction()

# quillet_test(<name> SOURCES ... [DEPS ...] [ALONE <gtest filter>]): one GoogleTest executable,
# each case a ctest test. The cases that the ALONE filter names run with no other test beside
# them (they load every processor themselves, which would only slow the others down).
function(quillet_test name)
  if(NOT BUILD_TESTING)
    quillet_unbuilt_target(${name} ${ARGN})
    return()
  endif()
  cmake_parse_arguments(ARG "" "ALONE" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QUILLET_WARNINGS} ${QUILLET_TEST_OPTIMISATION})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(environment "QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
  if(ARG_ALONE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${ARG_ALONE}"
      PROPERTIES ENVIRONMENT "${environment}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_ALONE}"
      PROPERTIES ENVIRONMENT "${environment}" RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${environment}")
  endif()
endfunction()

# quillet_quick_test_folders(<Qt Quick Test program>): Qt's test library writes the program's
# source and build folders into its main(); these programs are always given their QML file by path
# (-input), so fixed folders serve as well and keep the object the same in every clone, where it
# can come from the compiler cache.
function(quillet_quick_test_folders name)
  set_target_properties(${name} PROPERTIES QT_TESTCASE_BUILDDIR ".")
  target_compile_definitions(${name} PRIVATE QUICK_TEST_SOURCE_DIR=".")
endfunction()

# quillet_qml_test(<name> TEST <ctest name> INPUT <file.qml> SOURCES ... [DEPS ...]): a Qt Quick
# Test program that runs the test cases of one QML file, drawn off screen.
function(quillet_qml_test name)
  if(NOT BUILD_TESTING)
    quillet_unbuilt_target(${name} ${ARGN})
    return()
  endif()
  cmake_parse_arguments(ARG "" "TEST;INPUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QUILLET_WARNINGS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Qt6::QuickTest)
  quillet_quick_test_folders(${name})
  add_test(NAME ${ARG_TEST} COMMAND ${name} -input ${ARG_INPUT})
  set_tests_properties(${ARG_TEST} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLET_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

# quillet_benchmark(<name> SOURCES ... [DEPS ...]): built with QUILLET_BENCHMARKS and test support.
function(quillet_benchmark name)
  if(NOT QUILLET_BENCHMARKS OR NOT BUILD_TESTING)
    quillet_unbuilt_target(${name} ${ARGN})
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QUILLET_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# quillet_compile_alone(<source> ...): sources whose file-local helpers share names with those of
# their neighbours, compiled on their own instead of inside their target's unity files.
function(quillet_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# quillet_source_paths(<source> <NAME>="<path>" ...): definitions that hold paths of this
# checkout (scripts, test data, programs of the build), given to the one source that reads them.
# Set on a whole target they would make every object of it differ from clone to clone, so that a
# fresh clone could take none of them from the compiler cache; this way only that source does.
function(quillet_source_paths source)
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS ${ARGN})
  quillet_compile_alone(${source})
endfunction()

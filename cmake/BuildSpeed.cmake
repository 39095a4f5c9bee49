# What keeps a build short on a small machine: the compiler cache shared between clones, unity
# builds, a fast linker, and lighter debug information and optimisation where they cost more than
# they give.

# ccache hashes paths under the source tree relative to it and leaves the build folder's own path
# out, so that a fresh clone in another folder (as CI builds) hits what an earlier clone cached.
# File names in debug information and in __FILE__ (GoogleTest's failure messages) are written
# relative to the tree for the same reason: a cached object is the same whichever clone made it.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(launcher env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)

# A target's sources are compiled a few at a time as one unit: the shared headers are parsed and
# their templates instantiated once per unit instead of once per file, which halves the build.
# Sources whose file-local names clash with a neighbour's are listed with quillet_compile_alone.
option(QUILLET_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
if(QUILLET_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()

# mold links the test programs several times faster than the system linker.
find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-fuse-ld=mold)
endif()

# The default build (tests, benchmarks and development) is optimised as before but keeps line
# tables only: enough for backtraces and stepping through source lines, at a fraction of the size
# full debug information takes to write and link. A value set by hand is kept.
foreach(lang C CXX)
  if(CMAKE_${lang}_FLAGS_RELWITHDEBINFO STREQUAL "-O2 -g -DNDEBUG")
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING
      "Flags used by the compiler during RelWithDebInfo builds." FORCE)
  endif()
endforeach()

# The test programs' own code (not the libraries they test, nor their test support) is compiled
# for debugging in the default build: it builds about a third faster than at -O2, and the code it
# checks keeps the real build's optimisation.
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  set(QUILLET_TEST_OPTIMISATION -Og)
endif()

# Generated sources the same in every clone, so that their objects come from the cache too: Qt's
# resource compiler writes the files' times into its output unless a fixed date is given.
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM "env QT_RCC_SOURCE_DATE_OVERRIDE=1")

# quillet_qml_bytecode_only(<QML module target>): the module's QML is compiled to byte code only.
# Qt's ahead-of-time compilation to C++ writes its temporaries in an order that changes from run
# to run (so no object of it could come from the cache) and makes the largest sources of the app;
# the views' bindings run as fast as the tests and the app need without it.
function(quillet_qml_bytecode_only target)
  set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
endfunction()

# What keeps a build short on a small machine: the compiler cache shared between clones, a fast
# linker, and lighter debug information in the default build.

# ccache hashes paths under the source tree relative to it and leaves the build folder's own path
# out, so that a fresh clone in another folder (as CI builds) hits what an earlier clone cached.
# Debug information names the sources relative to the tree as well, so that a cached object is
# the same whichever clone made it.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(launcher env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  add_compile_options(-fdebug-prefix-map=${PROJECT_SOURCE_DIR}/=)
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

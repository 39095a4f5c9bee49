# BLAKE3 is built from the C sources that Debian's librust-blake3-dev installs; they are never
# copied into this repository.
file(GLOB BLAKE3_CANDIDATES LIST_DIRECTORIES true /usr/share/cargo/registry/blake3-*/c)
if(NOT BLAKE3_CANDIDATES)
  message(FATAL_ERROR "BLAKE3 C sources not found; run scripts/deps (librust-blake3-dev)")
endif()
list(SORT BLAKE3_CANDIDATES COMPARE NATURAL ORDER DESCENDING)
list(GET BLAKE3_CANDIDATES 0 BLAKE3_C_DIR)
if(NOT EXISTS "${BLAKE3_C_DIR}/blake3.h")
  message(FATAL_ERROR "BLAKE3 C sources not found in ${BLAKE3_C_DIR}; run scripts/deps")
endif()

set(BLAKE3_SOURCES
  ${BLAKE3_C_DIR}/blake3.c
  ${BLAKE3_C_DIR}/blake3_dispatch.c
  ${BLAKE3_C_DIR}/blake3_portable.c)
set(BLAKE3_DEFINITIONS "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  # The dispatcher picks SSE2, SSE4.1, AVX2 or AVX-512 at run time; each comes as a .S file.
  enable_language(ASM)
  list(APPEND BLAKE3_SOURCES
    ${BLAKE3_C_DIR}/blake3_sse2_x86-64_unix.S
    ${BLAKE3_C_DIR}/blake3_sse41_x86-64_unix.S
    ${BLAKE3_C_DIR}/blake3_avx2_x86-64_unix.S
    ${BLAKE3_C_DIR}/blake3_avx512_x86-64_unix.S)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  list(APPEND BLAKE3_SOURCES ${BLAKE3_C_DIR}/blake3_neon.c)
  list(APPEND BLAKE3_DEFINITIONS BLAKE3_USE_NEON=1)
else()
  list(APPEND BLAKE3_DEFINITIONS BLAKE3_NO_SSE2 BLAKE3_NO_SSE41 BLAKE3_NO_AVX2 BLAKE3_NO_AVX512)
endif()

add_library(blake3 STATIC ${BLAKE3_SOURCES})
target_compile_definitions(blake3 PRIVATE ${BLAKE3_DEFINITIONS})
set_target_properties(blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(blake3 SYSTEM PUBLIC ${BLAKE3_C_DIR})

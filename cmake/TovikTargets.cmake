include_guard(GLOBAL)
# Shared target helpers. Every library, test and benchmark of the project is
# made through these functions so that compiler flags, the floating-point model
# and the include layout are set in one place.

# Flags every target carries. The translated game code must produce the
# console's single-precision results bit for bit, so contraction into fused
# multiply-add is off, fast-math is never used and float math runs on SSE2.
add_library(tovik_options INTERFACE)
target_compile_features(tovik_options INTERFACE cxx_std_20)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(tovik_options INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
    -Wimplicit-fallthrough
    -ffp-contract=off -fno-fast-math -msse2 -mfpmath=sse)
  if(TOVIK_WERROR)
    target_compile_options(tovik_options INTERFACE -Werror)
  endif()
endif()
# Every Linux executable is linked as a fixed-address one (-no-pie): as a
# PIE, every pointer in UndefinedBehaviorSanitizer's check records needed a
# run-time relocation, a third of each sanitizer test executable (290 MB of
# 950 in the largest). ThreadSanitizer keeps PIE, whose memory layout it
# expects. A static library is a thin archive that names its objects instead
# of copying them (a tree's objects would otherwise be on disk twice); the
# cross build keeps its own tools.
if(NOT CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  if(NOT TOVIK_SANITIZE MATCHES "thread")
    add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
  endif()
  # The debug sections are over a quarter of a sanitizer test executable and
  # there are four hundred of those in the tree (a CI machine's disk filled
  # during the sanitizer tree's tests): the linker writes them compressed (the
  # tree's executables a fifth smaller), which the sanitizers' symbolizer, gdb
  # and binutils read as they are.
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:LINKER:--compress-debug-sections=zlib>")
  foreach(_tovik_lang IN ITEMS C CXX)
    set(CMAKE_${_tovik_lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${_tovik_lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
  endforeach()
endif()
# GCC collects the garbage of its own heap once the heap has grown past
# ggc-min-heapsize (128 MB on any machine with 1 GB of memory or more) and then
# each time it doubles. A test or library unit of this tree allocates 0.3 to
# 2 GB, so it collected several times: up to a tenth of a large test batch's
# compile (the compiler's -ftime-report). With the first collection at 512 MB
# a smaller unit needs none and a larger one fewer; neither the code nor the
# diagnostics change, and the largest units peak at about the memory they
# did (1 GB would add a third to theirs, too much for many compiles at once).
set(TOVIK_GCC_GC_HEAP_KB "524288" CACHE STRING
    "GCC's ggc-min-heapsize in kB for every compile (empty keeps the compiler's default)")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND TOVIK_GCC_GC_HEAP_KB)
  target_compile_options(tovik_options INTERFACE "--param=ggc-min-heapsize=${TOVIK_GCC_GC_HEAP_KB}")
endif()
# A target whose TOVIK_NEVER_RUN property is set is compiled without the
# sanitizers' instrumentation (see tovik_compile_only); it still links the
# sanitizer runtime, which the instrumented libraries it links need.
#
# AddressSanitizer's stack-use-after-return check is off at run time unless
# ASAN_OPTIONS sets detect_stack_use_after_return=1, which the tests never do,
# yet GCC gives every function with stack variables under a redzone the code
# to move them to a fake stack: a test or library unit compiled without it
# took about 2% less time. TOVIK_ASAN_USE_AFTER_RETURN puts it back for a
# build that turns the check on.
option(TOVIK_ASAN_USE_AFTER_RETURN
       "Instrument for AddressSanitizer's stack-use-after-return check (on at run time with ASAN_OPTIONS=detect_stack_use_after_return=1)"
       OFF)
if(TOVIK_SANITIZE)
  set(_tovik_instrumented "$<NOT:$<BOOL:$<TARGET_PROPERTY:TOVIK_NEVER_RUN>>>")
  target_compile_options(tovik_options INTERFACE "$<${_tovik_instrumented}:-fsanitize=${TOVIK_SANITIZE}>"
                         -fno-omit-frame-pointer "$<${_tovik_instrumented}:-fno-sanitize-recover=all>")
  # UndefinedBehaviorSanitizer's null and alignment checks put a record in the
  # data of every pointer dereference: four fifths of a sanitizer test
  # executable's data and a third of its code (an 800 MB executable, a 30 GB
  # tree, which filled a CI machine's disk). AddressSanitizer already stops a
  # null dereference with its stack, and x86-64, the only target, loads and
  # stores unaligned data, so the two checks go; every other check stays.
  if(TOVIK_SANITIZE MATCHES "undefined")
    target_compile_options(tovik_options INTERFACE "$<${_tovik_instrumented}:-fno-sanitize=null,alignment>")
  endif()
  if(TOVIK_SANITIZE MATCHES "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT TOVIK_ASAN_USE_AFTER_RETURN)
    target_compile_options(tovik_options INTERFACE "$<${_tovik_instrumented}:--param=asan-use-after-return=0>")
  endif()
  target_link_options(tovik_options INTERFACE -fsanitize=${TOVIK_SANITIZE})
endif()
if(TOVIK_BUILD_FUZZ)
  # Coverage instrumentation for every library, so the fuzz targets can link
  # the area libraries as they are.
  target_compile_options(tovik_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(tovik_options INTERFACE -fsanitize=address,undefined)
  # Debian's clang 14 cannot use libstdc++'s std::source_location: the fuzz
  # tree's stand-in comes first for it (fuzz/compat/source_location).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15)
    target_include_directories(tovik_options BEFORE INTERFACE "${PROJECT_SOURCE_DIR}/fuzz/compat")
  endif()
endif()
if(WIN32)
  # A statically linked executable runs under Wine and on a bare Windows
  # install without the MinGW runtime DLLs beside it.
  target_link_options(tovik_options INTERFACE -static)
  target_compile_definitions(tovik_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  # Every executable runs its thread_local destructors before MinGW's
  # run-time frees their storage at thread exit (the file says how).
  target_sources(tovik_options INTERFACE
    "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${PROJECT_SOURCE_DIR}/cmake/thread_exit_order_win32.cpp>")
endif()

option(TOVIK_VERIFY_HEADERS "Compile every public header of every library alone, as part of the build" ON)
# A portable header compiles alike on every platform, so one build checking it
# is enough: the cross build (whose compiles cost the most) turns this off and
# checks only the platform headers (`*_win32.h`), which no other build sees.
option(TOVIK_VERIFY_PORTABLE_HEADERS "With TOVIK_VERIFY_HEADERS, also check the headers that are not platform files" ON)
set(TOVIK_FAST_LINKER "mold" CACHE STRING "Linker for the Linux test and benchmark executables (mold, lld, or empty for the compiler's default)")

# The header checks of every library hang below this target, which the default
# build makes.
add_custom_target(tovik_verify_headers ALL)

# Everything the build makes except the test executables that are not labelled
# `optimised`: the programs, every library, the benchmarks (never run by the
# tests) and the header checks; what an optimised build of the programs needs
# without their tests.
add_custom_target(tovik_build_without_tests)
# The test executables labelled `optimised` (checks an unoptimised or sanitized
# build cannot afford) with what they link, and nothing else: the test
# command's optimised `linux` phase builds and runs only these. Everything else
# (programs, libraries, benchmarks, header checks, every other test) compiles
# once, in the sanitizer build, so no library is compiled at -O2 only to be
# compiled.
add_custom_target(tovik_optimised_tests)
function(_tovik_collect_build_without_tests)
  get_property(targets GLOBAL PROPERTY TOVIK_LIBRARIES)
  get_property(programs GLOBAL PROPERTY TOVIK_PROGRAMS)
  get_property(benches GLOBAL PROPERTY TOVIK_BENCHES)
  get_property(optimised GLOBAL PROPERTY TOVIK_OPTIMISED_TESTS)
  list(APPEND targets ${programs} ${benches} ${optimised} tovik_verify_headers)
  if(targets)
    add_dependencies(tovik_build_without_tests ${targets})
  endif()
  if(optimised)
    add_dependencies(tovik_optimised_tests ${optimised})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _tovik_collect_build_without_tests)

# tovik_claim_header_names(<header paths>...)
# Every area's folder is an include directory, so `#include "x.h"` must name
# one file wherever it is written: a second header of the same file name in
# another folder is a configure error.
function(tovik_claim_header_names)
  foreach(path IN LISTS ARGN)
    get_filename_component(file_name "${path}" NAME)
    get_property(owner GLOBAL PROPERTY "TOVIK_HEADER_NAME_${file_name}")
    if(owner AND NOT owner STREQUAL path)
      file(RELATIVE_PATH first "${PROJECT_SOURCE_DIR}" "${owner}")
      file(RELATIVE_PATH second "${PROJECT_SOURCE_DIR}" "${path}")
      set(both "${first}" "${second}")
      list(SORT both)  # the same message whichever folder was read first
      list(JOIN both " and " both)
      message(FATAL_ERROR "Two headers are named ${file_name}: ${both}; "
                          "header names must be unique because every area's folder is an include directory.")
    endif()
    set_property(GLOBAL PROPERTY "TOVIK_HEADER_NAME_${file_name}" "${path}")
  endforeach()
endfunction()

# tovik_claim_header_names_below(<folder>): claims every header anywhere under
# the folder, whether or not its folder has a library yet.
function(tovik_claim_header_names_below folder)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${folder}/*.h" "${folder}/*.hpp")
  list(SORT headers)
  tovik_claim_header_names(${headers})
endfunction()

# tovik_use_fast_linker(<target>): links a Linux executable with
# TOVIK_FAST_LINKER when the compiler can use it (tests and benchmarks link
# large debug builds many times a day). The cross build keeps its own linker.
function(tovik_use_fast_linker target)
  if(CMAKE_CROSSCOMPILING OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  if(NOT TOVIK_FAST_LINKER)
    return()
  endif()
  if(NOT DEFINED TOVIK_FAST_LINKER_WORKS_${TOVIK_FAST_LINKER})
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=${TOVIK_FAST_LINKER}" TOVIK_FAST_LINKER_WORKS_${TOVIK_FAST_LINKER})
  endif()
  if(TOVIK_FAST_LINKER_WORKS_${TOVIK_FAST_LINKER})
    target_link_options(${target} PRIVATE "-fuse-ld=${TOVIK_FAST_LINKER}")
  endif()
endfunction()

find_package(Threads REQUIRED)
target_link_libraries(tovik_options INTERFACE Threads::Threads)

# The Khronos Vulkan headers. The host build finds them on the system include
# path; MinGW ships none, so the cross build copies the host's headers into the
# build folder (never putting the host's /usr/include itself on the path, where
# glibc headers would shadow MinGW's) and offers that copy.
add_library(tovik_vulkan_headers INTERFACE)
if(CMAKE_CROSSCOMPILING AND TOVIK_VULKAN_HEADERS_DIR)
  set(_tovik_khronos "${CMAKE_BINARY_DIR}/_deps/khronos/include")
  foreach(_dir IN ITEMS vulkan vk_video)
    if(EXISTS "${TOVIK_VULKAN_HEADERS_DIR}/${_dir}")
      file(COPY "${TOVIK_VULKAN_HEADERS_DIR}/${_dir}" DESTINATION "${_tovik_khronos}")
    endif()
  endforeach()
  if(NOT EXISTS "${_tovik_khronos}/vulkan/vulkan.h")
    message(FATAL_ERROR "The Vulkan headers were not found in ${TOVIK_VULKAN_HEADERS_DIR}/vulkan (install libvulkan-dev).")
  endif()
  target_include_directories(tovik_vulkan_headers SYSTEM INTERFACE "${_tovik_khronos}")
endif()

# Precompiled standard headers. Parsing the standard library took about two
# thirds of an average source file's compile (measured on the 38 files of the
# formats library under the sanitizers: 80 CPU-s, 57 with the standard
# headers precompiled), so every library and program reuses one
# precompiled header of the standard headers the tree includes most, and the
# tests one of those plus GoogleTest (the benchmarks one with Google Benchmark,
# see tovik_add_bench). A file is still compiled with its own includes, so
# the header checks (which never use it) keep every header self-contained.
# Only the unoptimised build uses it: under a precompiled header GCC 12 no
# longer keeps its false warnings on the inlined standard library quiet and
# raises -Warray-bounds on std::string copies (an error under -Werror) at -O2
# and at -O1 too (the cross build), and -Wstringop-overflow on a std::string
# resize in the ThreadSanitizer build at -O1.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(_tovik_pch_default ON)
else()
  set(_tovik_pch_default OFF)
endif()
option(TOVIK_PRECOMPILED_HEADERS "Compile sources with a shared precompiled header of the standard library (and GoogleTest for tests)" ${_tovik_pch_default})
set(TOVIK_PCH_STANDARD_HEADERS
    <algorithm> <array> <atomic> <bit> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
    <cstring> <deque> <exception> <filesystem> <fstream> <functional> <limits> <map> <memory>
    <mutex> <optional> <set> <span> <sstream> <stdexcept> <string> <string_view> <system_error>
    <unordered_map> <utility> <vector>)
if(TOVIK_PRECOMPILED_HEADERS)
  add_library(tovik_pch_standard OBJECT "${PROJECT_SOURCE_DIR}/cmake/precompiled_anchor.cpp")
  target_link_libraries(tovik_pch_standard PRIVATE tovik_options)
  target_precompile_headers(tovik_pch_standard PRIVATE ${TOVIK_PCH_STANDARD_HEADERS})
endif()

# tovik_use_precompiled_headers(<target> [PCH_TARGET <owner>]): the target's
# sources use the shared precompiled header (the standard one unless another
# owner is named). A target whose own compile options differ from the
# owner's turns it off with the DISABLE_PRECOMPILE_HEADERS property, as a
# single source does with SKIP_PRECOMPILE_HEADERS.
function(tovik_use_precompiled_headers target)
  cmake_parse_arguments(ARG "" "PCH_TARGET" "" ${ARGN})
  if(NOT TOVIK_PRECOMPILED_HEADERS)
    return()
  endif()
  if(NOT ARG_PCH_TARGET)
    set(ARG_PCH_TARGET tovik_pch_standard)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${ARG_PCH_TARGET})
endfunction()

# Adds every immediate subdirectory of the calling folder that has a
# CMakeLists.txt, so a new area is picked up by creating its folder.
function(tovik_add_child_dirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Tiers. Every library belongs to one, and may link only libraries of its own
# tier or below, so what runs underneath never reaches up into what calls it:
# - ground: runtime services, the disc, derived data, the settings store, mods,
#   decoders with no game logic and the gfx interface;
# - game: the translated game (src/game), which reaches the port only through
#   the `...Host` bundles it declares and the top tier implements;
# - top: back ends, devices, the window, play, the front end, the launcher,
#   LAN and online play, and the programs.
# The folders show the tiers: libraries under src/ground are ground
# libraries, those under src/game game libraries (tovik_add_game_library),
# and those under src/port, tools, tests, bench and fuzz top libraries; a
# library that says another tier than its folder's fails the configure. Since an area's headers are only on the include path of the libraries
# that link it, a game library that includes a back end's header fails to
# compile, and one that links it fails the configure.
set_property(GLOBAL PROPERTY TOVIK_TIER_RANK_ground 0)
set_property(GLOBAL PROPERTY TOVIK_TIER_RANK_game 1)
set_property(GLOBAL PROPERTY TOVIK_TIER_RANK_top 2)

function(_tovik_library_tier name given out_var)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(folder MATCHES "^src/game(/|$)")
    set(wanted game)
  elseif(folder MATCHES "^src/ground(/|$)")
    set(wanted ground)
  elseif(folder MATCHES "^(src/port|tools|tests|bench|fuzz)(/|$)")
    set(wanted top)
  elseif(NOT given)
    message(FATAL_ERROR "${name} (${folder}) does not say its tier: a library outside src/ground, src/game and src/port takes TIER ground or TIER top.")
  endif()
  if(given AND NOT given MATCHES "^(ground|game|top)$")
    message(FATAL_ERROR "${name} (${folder}) has the unknown tier \"${given}\": the tiers are ground, game and top.")
  endif()
  if(given STREQUAL "game" AND NOT folder MATCHES "^src/game(/|$)")
    message(FATAL_ERROR "${name} (${folder}) says TIER game, but game libraries live under src/game.")
  endif()
  if(wanted AND given AND NOT given STREQUAL wanted)
    message(FATAL_ERROR "${name} (${folder}) says TIER ${given}, but every library in ${folder} is a ${wanted} library.")
  endif()
  if(NOT given AND wanted)
    set(given ${wanted})
  endif()
  set(${out_var} ${given} PARENT_SCOPE)
endfunction()

# Checks every link of every library against the tiers; runs once, after the
# whole tree is configured.
function(tovik_check_tiers)
  get_property(libraries GLOBAL PROPERTY TOVIK_LIBRARIES)
  set(errors "")
  foreach(name IN LISTS libraries)
    get_target_property(tier ${name} TOVIK_TIER)
    get_property(rank GLOBAL PROPERTY TOVIK_TIER_RANK_${tier})
    get_target_property(links ${name} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    foreach(link IN LISTS links)
      if(NOT TARGET "${link}")
        continue()
      endif()
      get_target_property(link_tier "${link}" TOVIK_TIER)
      if(NOT link_tier)
        continue()
      endif()
      get_property(link_rank GLOBAL PROPERTY TOVIK_TIER_RANK_${link_tier})
      if(link_rank GREATER rank)
        if(tier STREQUAL "ground")
          set(allowed "ground libraries link only ground libraries")
        else()
          set(allowed "game libraries link only ground and game libraries")
        endif()
        string(APPEND errors "\n${name} is a ${tier} library and links ${link}, a ${link_tier} library: ${allowed}.")
      endif()
    endforeach()
  endforeach()
  if(errors)
    message(FATAL_ERROR "Tier check failed:${errors}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tovik_check_tiers)

# The tests, benchmarks and fuzz targets keep the tiers of what they test:
# everything under tests/ground, bench/ground and fuzz/ground tests ground code,
# so it links ground libraries, outside libraries (GoogleTest, a reference
# decoder) and test support only, and a test support library it links is held
# to the same rule through its own links. A ground test that reached a game or
# top library would test the ground through code above it, and would not build
# in a tree of the ground alone. Runs after the test support is linked
# (tovik_link_test_support), so the shared helpers' libraries are seen.
set(TOVIK_GROUND_TEST_FOLDERS tests/ground bench/ground fuzz/ground)

# Appends to <errors_var> each game or top library that <target> reaches
# through its links and the links of the test support libraries among them.
function(_tovik_ground_test_links owner target errors_var seen_var)
  set(errors "${${errors_var}}")
  set(seen "${${seen_var}}")
  get_property(support GLOBAL PROPERTY TOVIK_TEST_SUPPORT_LIBRARIES)
  list(APPEND support tovik_test_support)
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT links)
    set(links "")
  endif()
  foreach(link IN LISTS links)
    if(link MATCHES "^\\$<TARGET_NAME_IF_EXISTS:(.+)>$" OR link MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(link "${CMAKE_MATCH_1}")
    endif()
    if(NOT TARGET "${link}" OR link IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${link}")
    get_target_property(link_tier "${link}" TOVIK_TIER)
    if(NOT link_tier OR link_tier STREQUAL "ground")
      continue()
    endif()
    if(link IN_LIST support)
      _tovik_ground_test_links(${owner} ${link} errors seen)
    else()
      if(target STREQUAL owner)
        set(through "")
      else()
        set(through " (through ${target})")
      endif()
      string(APPEND errors "\n${owner} tests ground code and links ${link}${through}, a ${link_tier} library: "
                           "what lives under tests/ground, bench/ground and fuzz/ground links only ground libraries "
                           "and test support; a test that needs ${link} goes under tests/port.")
    endif()
  endforeach()
  set(${errors_var} "${errors}" PARENT_SCOPE)
  set(${seen_var} "${seen}" PARENT_SCOPE)
endfunction()

function(tovik_check_ground_tests)
  list(JOIN TOVIK_GROUND_TEST_FOLDERS "|" folders)
  set(errors "")
  _tovik_built_targets("EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY" targets)
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH dir "${PROJECT_SOURCE_DIR}" "${dir}")
    if(NOT dir MATCHES "^(${folders})(/|$)")
      continue()
    endif()
    set(seen "")
    _tovik_ground_test_links(${target} ${target} errors seen)
  endforeach()
  if(errors)
    message(FATAL_ERROR "Ground test check failed:${errors}")
  endif()
endfunction()

# Checks that the project's libraries link one another without a cycle: a
# cycle makes the linker repeat the libraries and hides which one is the
# lower, so helpers two libraries share go into the lower one. Runs once,
# after the whole tree is configured; libraries are peeled off from both ends
# of the link graph, and what is left lies on or between cycles.
function(tovik_check_link_cycles)
  get_property(libraries GLOBAL PROPERTY TOVIK_LIBRARIES)
  set(left ${libraries})
  foreach(name IN LISTS libraries)
    get_target_property(links ${name} LINK_LIBRARIES)
    set(edges_${name} "")
    foreach(link IN LISTS links)
      if(link IN_LIST libraries AND NOT link STREQUAL name)
        list(APPEND edges_${name} ${link})
      endif()
    endforeach()
  endforeach()
  set(peeled TRUE)
  while(peeled)
    set(peeled FALSE)
    set(linked "")
    foreach(name IN LISTS left)
      foreach(link IN LISTS edges_${name})
        if(link IN_LIST left)
          list(APPEND linked ${link})
        endif()
      endforeach()
    endforeach()
    set(kept "")
    foreach(name IN LISTS left)
      set(links_left FALSE)
      foreach(link IN LISTS edges_${name})
        if(link IN_LIST left)
          set(links_left TRUE)
          break()
        endif()
      endforeach()
      if(links_left AND name IN_LIST linked)
        list(APPEND kept ${name})
      else()
        set(peeled TRUE)
      endif()
    endforeach()
    set(left ${kept})
  endwhile()
  if(left)
    list(JOIN left ", " cycle)
    message(FATAL_ERROR "Link cycle check failed: these libraries link one another in a cycle: ${cycle}. "
                        "Move what they share into the lower one.")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tovik_check_link_cycles)

# tovik_batch_sources(<name> <out_var> SIZE <files> [BATCH_REGEX <regex>] [ALONE_REGEX <regex>]
#                     [ALONE <file names>...] SOURCES <sources>...)
# Groups sources into generated units of about SIZE files each, so the headers
# they share (the standard library above all) are parsed once a unit rather
# than once a file. A file's unit is chosen by a hash of its file name, never
# by its place in the sorted list nor by its folder: a new file changes the
# contents of the one unit it falls into and leaves every other unit, and its
# compiler cache entry, as it was (and brings together no two files that were
# apart before), and a file moved into a sub-folder of the target (a room)
# stays in the unit it was in. The number of
# units is the least power of two that keeps them at most one and a half times
# SIZE files on average (from 6 to 12 with 8, about as many units as batches
# of exactly 8 made); when the files outgrow it, it doubles and each unit gives
# about half of its files to a new one. A unit includes its files by their path
# in the calling folder (an include directory of the target), never by an
# absolute path: the compiler cache then sees the same unit in any clone of the
# checkout. Compiled alone are files outside the calling folder (generated
# sources), those not matching BATCH_REGEX (when given), those matching
# ALONE_REGEX and those whose file name is in ALONE; SIZE below 2 compiles every
# file alone, and so does a single file. <out_var> receives the units, the
# files compiled alone and the batched files, which stay in the target as
# header-only sources (visible to IDEs and the configure-time globs) and are
# compiled through their unit only. The units are written to <name>_batches in
# the calling folder's build folder, and the batched files (relative to the
# project) are recorded for the file-local name check
# (scripts/check_file_local_names.py).
function(tovik_batch_sources name out_var)
  cmake_parse_arguments(ARG "" "SIZE;BATCH_REGEX;ALONE_REGEX" "SOURCES;ALONE" ${ARGN})
  set(result)
  set(batched)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(file_name "${source}" NAME)
    file(RELATIVE_PATH relative "${CMAKE_CURRENT_SOURCE_DIR}" "${path}")
    if(ARG_SIZE LESS 2 OR relative MATCHES "^\\.\\./" OR IS_ABSOLUTE "${relative}"
       OR (ARG_BATCH_REGEX AND NOT file_name MATCHES "${ARG_BATCH_REGEX}")
       OR (ARG_ALONE_REGEX AND file_name MATCHES "${ARG_ALONE_REGEX}") OR file_name IN_LIST ARG_ALONE)
      list(APPEND result "${source}")
    else()
      list(APPEND batched "${relative}")
    endif()
  endforeach()
  # In the order of their file names, so a unit lists its files as it did
  # before any of them moved into a room.
  set(keyed "")
  foreach(file IN LISTS batched)
    get_filename_component(file_name "${file}" NAME)
    list(APPEND keyed "${file_name}|${file}")
  endforeach()
  list(SORT keyed)
  list(TRANSFORM keyed REPLACE "^[^|]*\\|" "")
  set(batched ${keyed})
  list(LENGTH batched count)
  if(count LESS 2)
    set(${out_var} ${result} ${batched} PARENT_SCOPE)
    return()
  endif()
  set(batches 1)
  while(batches LESS count)
    math(EXPR capacity "${batches} * ${ARG_SIZE} * 3 / 2")
    if(NOT capacity LESS count)
      break()
    endif()
    math(EXPR batches "${batches} * 2")
  endwhile()
  set(recorded "")
  foreach(file IN LISTS batched)
    get_filename_component(file_name "${file}" NAME)
    string(SHA1 digest "${file_name}")
    string(SUBSTRING "${digest}" 0 8 digest)
    math(EXPR batch "0x${digest} % ${batches}")
    string(APPEND text_${batch} "#include \"${file}\"\n")
    file(RELATIVE_PATH from_root "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
    list(APPEND recorded "${from_root}")
  endforeach()
  set(batch 0)
  while(batch LESS batches)
    if(DEFINED text_${batch})
      set(unit "${CMAKE_CURRENT_BINARY_DIR}/${name}_batches/batch_${batch}.cpp")
      # rewritten only when it changes
      file(CONFIGURE OUTPUT "${unit}" CONTENT "// Generated: compiles these sources as one unit.\n${text_${batch}}" @ONLY)
      list(APPEND result "${unit}")
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC takes every included file for a header and warns when a class
        # of one has a member of a type from an anonymous namespace; each file
        # of a unit is a source of its own, where that is sound.
        set_source_files_properties("${unit}" PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      endif()
    endif()
    math(EXPR batch "${batch} + 1")
  endwhile()
  set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
  list(JOIN recorded " " recorded)
  set_property(GLOBAL APPEND PROPERTY TOVIK_BATCHED_SOURCES "${name} ${recorded}")
  set(${out_var} ${result} ${batched} PARENT_SCOPE)
endfunction()

# The batched sources of every target, one target a line ("<name> <files>..."),
# for the file-local name check, which the build-rules test runs on it.
function(_tovik_write_batched_sources)
  get_property(lines GLOBAL PROPERTY TOVIK_BATCHED_SOURCES)
  list(JOIN lines "\n" text)
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/tovik_batched_sources.txt" CONTENT "${text}\n" @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _tovik_write_batched_sources)

# Library sources compiled together in one unit, on average at most.
set(TOVIK_SOURCE_BATCH "8" CACHE STRING "Library sources compiled together in one unit, on average at most (1: each alone)")

# tovik_add_library(<name> SOURCES ... [TIER ground|top] [LIBS ...] [PRIVATE_LIBS ...] [ALONE ...] [ROOMS ...]
#                   [WINDOWS_ONLY])
# A static library whose public headers sit beside its sources: the area's
# folder is its public include directory, so header names are unique across
# the project. Links are public, so an area sees the headers of the areas it
# links and of everything they link in turn.
# ROOMS names sub-folders (relative to the area's folder, e.g. `level/load`)
# that are part of the same library: each is a public include directory too,
# and its headers are public headers like those of the folder itself.
#
# The sources are compiled in units of about TOVIK_SOURCE_BATCH files (see
# tovik_batch_sources): one unit of the 38 files of the formats library took
# 8.6 CPU-s against 80 compiled one by one. A file-local name (an anonymous
# namespace's or a `static` one) must therefore be unique among the library's
# sources, which the build-rules test checks. Compiled alone are: platform files
# (`*_win32.cpp`, `*_posix.cpp`), since the system headers they include define
# macros (`min`, `near`, `ERROR`, ...) that would reach the portable files after
# them in a unit; files outside the folder (generated sources); and the files
# named in ALONE, which a library gives for a file with compile options of its
# own (a source property set on a batched file would be ignored).
#
# Every header in the folder and its rooms (platform files filtered) is a public header: its
# name is claimed project-wide (see tovik_claim_header_names), and with
# TOVIK_VERIFY_HEADERS each one is compiled alone in a unit of its own, part of
# the default build, so a header that needs an include it does not make fails
# the build (platform headers always, the others with
# TOVIK_VERIFY_PORTABLE_HEADERS). A library made only on Windows says
# WINDOWS_ONLY: the cross build then checks all its headers, which no other
# build sees.
function(tovik_add_library name)
  cmake_parse_arguments(ARG "WINDOWS_ONLY" "TIER" "SOURCES;LIBS;PRIVATE_LIBS;ALONE;ROOMS" ${ARGN})
  _tovik_library_tier(${name} "${ARG_TIER}" tier)
  tovik_batch_sources(${name} sources SIZE "${TOVIK_SOURCE_BATCH}" ALONE ${ARG_ALONE}
                      ALONE_REGEX "_(win32|posix)\\.cpp$" SOURCES ${ARG_SOURCES})
  add_library(${name} STATIC ${sources})
  set_target_properties(${name} PROPERTIES TOVIK_TIER "${tier}")
  set_property(GLOBAL APPEND PROPERTY TOVIK_LIBRARIES ${name})
  set(folders "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(room IN LISTS ARG_ROOMS)
    list(APPEND folders "${CMAKE_CURRENT_SOURCE_DIR}/${room}")
  endforeach()
  target_include_directories(${name} PUBLIC ${folders})
  target_link_libraries(${name} PUBLIC tovik_options ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  tovik_use_precompiled_headers(${name})

  # Each folder's headers go into file sets whose base directory is that
  # folder, so a header is checked as `#include "x.h"` is written anywhere.
  set(verified "")
  foreach(folder IN LISTS folders)
    file(GLOB headers CONFIGURE_DEPENDS "${folder}/*.h")
    tovik_claim_header_names(${headers})
    tovik_platform_filter(headers ${headers})
    set(platform_headers "${headers}")
    if(ARG_WINDOWS_ONLY)
      set(headers "")  # no other build sees them: all are the platform's
    else()
      list(FILTER platform_headers INCLUDE REGEX "_(win32|posix)\\.h$")
      list(FILTER headers EXCLUDE REGEX "_(win32|posix)\\.h$")
    endif()
    # The folder's own sets keep the names they always had; a room's are
    # named after it (`level/load`: level_load_headers).
    file(RELATIVE_PATH room "${CMAKE_CURRENT_SOURCE_DIR}" "${folder}")
    if(room STREQUAL "")
      set(portable_set HEADERS)
      set(platform_set platform_headers)
    else()
      string(REPLACE "/" "_" room "${room}")
      set(portable_set ${room}_headers)
      set(platform_set ${room}_platform_headers)
    endif()
    if(headers)
      target_sources(${name} PUBLIC FILE_SET ${portable_set} TYPE HEADERS BASE_DIRS "${folder}" FILES ${headers})
      if(TOVIK_VERIFY_PORTABLE_HEADERS)
        list(APPEND verified ${portable_set})
      endif()
    endif()
    if(platform_headers)
      target_sources(${name} PUBLIC FILE_SET ${platform_set} TYPE HEADERS BASE_DIRS "${folder}"
                     FILES ${platform_headers})
      list(APPEND verified ${platform_set})
    endif()
  endforeach()
  if(TOVIK_VERIFY_HEADERS AND verified)
    set_target_properties(${name} PROPERTIES VERIFY_INTERFACE_HEADER_SETS ON
                                             INTERFACE_HEADER_SETS_TO_VERIFY "${verified}")
    add_dependencies(tovik_verify_headers ${name}_verify_interface_header_sets)
  endif()
endfunction()

# tovik_compile_only(<target>): in a sanitizer build, the target is built only
# to prove that it still compiles and links and is never run there: the
# benchmarks, whose figures come from the optimised build. Its own code is
# then compiled without the sanitizers' instrumentation and without debug
# information (39% less compile time for a benchmark file), while the
# libraries it links stay instrumented. Elsewhere it changes nothing.
function(tovik_compile_only target)
  if(TOVIK_SANITIZE)
    set_target_properties(${target} PROPERTIES TOVIK_NEVER_RUN ON)
    target_compile_options(${target} PRIVATE -g0)
  endif()
endfunction()

# Sets <out_var> to whether Google Benchmark is found; its imported target is
# seen in the folder that finds it and below, so each folder looks again.
function(_tovik_find_benchmark out_var)
  if(NOT TARGET benchmark::benchmark)
    find_package(benchmark QUIET)
  endif()
  if(TARGET benchmark::benchmark)
    set(${out_var} TRUE PARENT_SCOPE)
  else()
    set(${out_var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The benchmarks' precompiled header: the standard one's headers and Google
# Benchmark's, which nearly every benchmark file includes.
function(_tovik_bench_precompiled_header)
  if(TOVIK_PRECOMPILED_HEADERS AND NOT TARGET tovik_pch_bench)
    add_library(tovik_pch_bench OBJECT "${PROJECT_SOURCE_DIR}/cmake/precompiled_anchor.cpp")
    target_link_libraries(tovik_pch_bench PRIVATE tovik_options benchmark::benchmark)
    target_precompile_headers(tovik_pch_bench PRIVATE ${TOVIK_PCH_STANDARD_HEADERS} <benchmark/benchmark.h>)
    tovik_compile_only(tovik_pch_bench)
  endif()
endfunction()

# tovik_add_bench(<name> SOURCES ... [LIBS ...])
# Google Benchmark executables: built with everything (and by
# tovik_build_without_tests), never run by the tests.
function(tovik_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  _tovik_find_benchmark(found)
  if(NOT found)
    message(STATUS "Google Benchmark not found: skipping ${name}")
    return()
  endif()
  _tovik_bench_precompiled_header()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tovik_options benchmark::benchmark_main ${ARG_LIBS})
  tovik_use_precompiled_headers(${name} PCH_TARGET tovik_pch_bench)
  tovik_compile_only(${name})
  set_property(GLOBAL APPEND PROPERTY TOVIK_BENCHES ${name})
  tovik_use_fast_linker(${name})
endfunction()

# tovik_add_test_support(<name> SOURCES ... [LIBS ...] [INCLUDES ...] [BENCH])
# Test helpers that several executables share (fixture writers, recording
# hosts, the benchmarks' counting allocator), compiled once into the static
# library <name> instead of once per executable that lists them: the
# sanitizer build compiled 40 such files 272 times. The folder that owns the
# files declares them; the executables go on listing the files among their
# sources as before, and once the whole tree is configured every executable
# that lists a declared file compiles it no more and links the file's library
# instead (tovik_link_test_support), so a new executable needs no edit to
# share them. The library is compiled as test code (TOVIK_TEST_COMPILE_OPTIONS,
# the tests' precompiled header), or as benchmark code with BENCH. LIBS are
# what the files' own includes need and INCLUDES the other test folders whose
# headers they include; both are private, so an executable's own compile
# flags stay as they were. Declare only files that compile to the same object
# in every executable: one that reads a definition its executable sets, or
# does its work in a static initialiser nothing refers to (an archive member
# nobody refers to is not linked), stays a source of each executable.
# `python3 scripts/list_shared_compiles.py <build tree>` lists what is still
# compiled more than once.
function(tovik_add_test_support name)
  cmake_parse_arguments(ARG "BENCH" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(ARG_BENCH)
    _tovik_find_benchmark(found)
    if(NOT found)
      return()
    endif()
  endif()
  set(sources "")
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(path MATCHES "_test(_win32|_posix)?\\.cpp$")
      message(FATAL_ERROR "${name}: ${source} is a test file; only helpers go into a test support library.")
    endif()
    list(APPEND sources "${path}")
  endforeach()
  tovik_platform_filter(sources ${sources})
  add_library(${name} STATIC ${sources})
  set_target_properties(${name} PROPERTIES TOVIK_TIER top)
  set_property(GLOBAL APPEND PROPERTY TOVIK_LIBRARIES ${name})
  set(includes "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(folder IN LISTS ARG_INCLUDES)
    get_filename_component(folder "${folder}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND includes "${folder}")
  endforeach()
  target_include_directories(${name} PRIVATE ${includes})
  # Another support library whose files these call is linked after this one
  # where it exists; where it does not, its files are the executables' own.
  set(libs "")
  foreach(lib IN LISTS ARG_LIBS)
    if(lib MATCHES "^tovik_(test|bench)_support_")
      list(APPEND libs "$<TARGET_NAME_IF_EXISTS:${lib}>")
    else()
      list(APPEND libs ${lib})
    endif()
  endforeach()
  target_link_libraries(${name} PRIVATE tovik_options ${libs})
  if(ARG_BENCH)
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
    _tovik_bench_precompiled_header()
    tovik_use_precompiled_headers(${name} PCH_TARGET tovik_pch_bench)
    tovik_compile_only(${name})
  else()
    target_link_libraries(${name} PRIVATE tovik_test_support GTest::gtest GTest::gmock)
    target_compile_options(${name} PRIVATE ${TOVIK_TEST_COMPILE_OPTIONS})
    tovik_use_precompiled_headers(${name} PCH_TARGET tovik_pch_test)
  endif()
  foreach(path IN LISTS sources)
    set_property(GLOBAL PROPERTY "TOVIK_TEST_SUPPORT_OF_${path}" ${name})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TOVIK_TEST_SUPPORT_LIBRARIES ${name})
endfunction()

# Every target defined in <dir> and the folders below it.
function(_tovik_targets_below dir out_var)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _tovik_targets_below("${subdir}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out_var} ${targets} PARENT_SCOPE)
endfunction()

# The whole tree's targets whose type is one of <types> ("A|B", a regex
# alternation): the checks that run after configuring go over these only.
function(_tovik_built_targets types out_var)
  _tovik_targets_below("${CMAKE_SOURCE_DIR}" targets)
  set(kept "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(${types})$")
      list(APPEND kept ${target})
    endif()
  endforeach()
  set(${out_var} ${kept} PARENT_SCOPE)
endfunction()

# Runs once, after the whole tree is configured: every executable that lists
# a file of a test support library (tovik_add_test_support) links the library
# in its place.
function(tovik_link_test_support)
  get_property(libraries GLOBAL PROPERTY TOVIK_TEST_SUPPORT_LIBRARIES)
  if(NOT libraries)
    return()
  endif()
  _tovik_built_targets("EXECUTABLE" targets)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(kept "")
    set(links "")
    foreach(source IN LISTS sources)
      set(library "")
      if(NOT source MATCHES "\\$<")
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${dir}")
        get_property(library GLOBAL PROPERTY "TOVIK_TEST_SUPPORT_OF_${path}")
      endif()
      if(library)
        list(APPEND links ${library})
      else()
        list(APPEND kept "${source}")
      endif()
    endforeach()
    if(links)
      set_property(TARGET ${target} PROPERTY SOURCES "${kept}")
      list(REMOVE_DUPLICATES links)
      target_link_libraries(${target} PRIVATE ${links})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tovik_link_test_support)
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tovik_check_ground_tests)

# tovik_add_fuzz(<name> SOURCES ... [LIBS ...])
# libFuzzer targets, built by the fuzz preset (clang). With
# TOVIK_FUZZ_HARNESSES (the sanitizer build) the same sources make a plain
# program over the seed driver instead, and the test <name>_seeds runs it
# over the target's seeds (fuzz/run_fuzz_seeds.sh).
function(tovik_add_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(TOVIK_BUILD_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE tovik_options ${ARG_LIBS})
  elseif(TOVIK_FUZZ_HARNESSES AND TOVIK_BUILD_TESTS)
    add_executable(${name} ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/fuzz/support/fuzz_seed_driver.cpp")
    target_link_libraries(${name} PRIVATE tovik_options ${ARG_LIBS})
    tovik_use_fast_linker(${name})
    string(REGEX REPLACE "^tovik_(.*)_fuzz$" "\\1" short "${name}")
    add_test(NAME ${name}_seeds
             COMMAND bash "${PROJECT_SOURCE_DIR}/fuzz/run_fuzz_seeds.sh" "$<TARGET_FILE:${name}>" "${short}"
                     "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/fuzz/made-seeds")
    set_tests_properties(${name}_seeds PROPERTIES FIXTURES_REQUIRED tovik_fuzz_made_seeds TIMEOUT 600
                         LABELS fuzz_seeds)
  endif()
endfunction()

# Picks the platform's files out of a list: `*_win32.cpp` and `*_win32.h` only
# on Windows, `*_posix.cpp` and `*_posix.h` only elsewhere, everything else on
# both.
function(tovik_platform_filter out_var)
  set(result)
  foreach(file IN LISTS ARGN)
    if(file MATCHES "_win32\\.(cpp|h)$" AND NOT WIN32)
      continue()
    endif()
    if(file MATCHES "_posix\\.(cpp|h)$" AND WIN32)
      continue()
    endif()
    list(APPEND result "${file}")
  endforeach()
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

# tovik_add_area_library(<name> [TIER ground|top] [LIBS ...] [PRIVATE_LIBS ...] [EXCLUDE ...] [ALONE ...]
#                        [ROOMS ...] [WINDOWS_ONLY])
# tovik_room_sources(<name> <sources_var> <folders_var> [rooms ...])
# The .cpp files of the current folder and of each named room (a sub-folder
# whose files join the folder's own target), and the rooms' folders; a room
# that is no folder, or a sub-folder with sources that is neither a room nor
# has its own CMakeLists.txt, stops the configure.
function(tovik_room_sources name sources_var folders_var)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(folders "")
  foreach(room IN LISTS ARGN)
    if(NOT IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${room}")
      message(FATAL_ERROR "${name}: the room ${room} is not a folder of ${CMAKE_CURRENT_SOURCE_DIR}.")
    endif()
    file(GLOB room_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${room}/*.cpp")
    list(APPEND sources ${room_sources})
    list(APPEND folders "${CMAKE_CURRENT_SOURCE_DIR}/${room}")
  endforeach()
  if(ARGN)
    _tovik_check_rooms_cover(${name} "${ARGN}")
  endif()
  set(${sources_var} "${sources}" PARENT_SCOPE)
  set(${folders_var} "${folders}" PARENT_SCOPE)
endfunction()

# The area's library from every .cpp in its folder (platform files filtered),
# so adding a source file needs no edit of the list. ROOMS names sub-folders
# of the area (see tovik_add_library) whose .cpp files join the same library;
# a sub-folder holding sources must be a room or have a CMakeLists.txt of its
# own (somewhere between it and the area), so no file is left out unseen.
# EXCLUDE names files (by file name) of the folder or its rooms.
function(tovik_add_area_library name)
  cmake_parse_arguments(ARG "WINDOWS_ONLY" "TIER" "LIBS;PRIVATE_LIBS;EXCLUDE;EXTRA_SOURCES;ALONE;ROOMS" ${ARGN})
  tovik_room_sources(${name} sources room_folders ${ARG_ROOMS})
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "(^|/)${ex}$")
  endforeach()
  tovik_platform_filter(sources ${sources})
  if(NOT sources AND NOT ARG_EXTRA_SOURCES)
    return()  # the area's folder is prepared but has no code yet
  endif()
  set(windows_only)
  if(ARG_WINDOWS_ONLY)
    set(windows_only WINDOWS_ONLY)
  endif()
  tovik_add_library(${name} SOURCES ${sources} ${ARG_EXTRA_SOURCES} TIER "${ARG_TIER}" LIBS ${ARG_LIBS}
                    PRIVATE_LIBS ${ARG_PRIVATE_LIBS} ALONE ${ARG_ALONE} ROOMS ${ARG_ROOMS} ${windows_only})
endfunction()

# _tovik_check_rooms_cover(<name> <rooms>): every source or header below the
# calling folder lies in the folder itself, in one of the rooms, or under a
# sub-folder with a CMakeLists.txt of its own; a file anywhere else would be
# built by no target.
function(_tovik_check_rooms_cover name rooms)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  set(lost "")
  foreach(file IN LISTS files)
    get_filename_component(folder "${file}" DIRECTORY)
    if(folder STREQUAL "" OR folder IN_LIST rooms)
      continue()
    endif()
    set(owned FALSE)
    set(parent "${folder}")
    while(parent)
      if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${parent}/CMakeLists.txt")
        set(owned TRUE)
        break()
      endif()
      get_filename_component(parent "${parent}" DIRECTORY)
    endwhile()
    if(NOT owned)
      list(APPEND lost "${file}")
    endif()
  endforeach()
  if(lost)
    list(JOIN lost ", " lost)
    list(JOIN rooms ", " rooms)
    message(FATAL_ERROR "${name}: no target builds ${lost}: its folder is neither one of the rooms (${rooms}) "
                        "nor has a CMakeLists.txt of its own; put the file in a room or name its folder in ROOMS.")
  endif()
endfunction()

# tovik_add_game_library(<name> [LIBS ...] [PRIVATE_LIBS ...] [EXCLUDE ...])
# A translated game area under src/game: the area library of its folder, in the
# game tier. Name it tovik_game_<area>.
function(tovik_add_game_library name)
  tovik_add_area_library(${name} TIER game ${ARGN})
endfunction()

# tovik_add_area_bench(<name> [LIBS ...]): one benchmark executable from every
# .cpp in the folder.
function(tovik_add_area_bench name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  tovik_platform_filter(sources ${sources})
  if(sources)
    tovik_add_bench(${name} SOURCES ${sources} LIBS ${ARG_LIBS})
  endif()
endfunction()

# tovik_add_program(<name> GUI|CONSOLE SOURCES ... [LIBS ...] [NEVER_LINKS ...])
# One of the shipped programs. GUI makes a Windows GUI executable (no console
# window; a plain executable elsewhere), CONSOLE a console one. A program
# links only the libraries it uses; NEVER_LINKS names libraries it must not
# reach, directly or through another library, checked once the whole tree is
# configured (the mod tool never pulls in actor simulation or the play
# session); each name must be a target of the tree.
function(tovik_add_program name)
  cmake_parse_arguments(ARG "GUI;CONSOLE" "" "SOURCES;LIBS;NEVER_LINKS" ${ARGN})
  if((ARG_GUI AND ARG_CONSOLE) OR (NOT ARG_GUI AND NOT ARG_CONSOLE))
    message(FATAL_ERROR "tovik_add_program(${name}) takes exactly one of GUI and CONSOLE.")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tovik_options ${ARG_LIBS})
  tovik_use_precompiled_headers(${name})
  if(ARG_GUI)
    set_target_properties(${name} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
  set_target_properties(${name} PROPERTIES TOVIK_NEVER_LINKS "${ARG_NEVER_LINKS}")
  set_property(GLOBAL APPEND PROPERTY TOVIK_PROGRAMS ${name})
endfunction()

# The libraries a target reaches through its links, nearest first; only
# project targets are followed.
function(_tovik_reached_libraries target out_var)
  set(reached "")
  set(queue "${target}")
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(links ${current} LINK_LIBRARIES)
    get_target_property(interface_links ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface_links)
      if(link AND TARGET "${link}" AND NOT link IN_LIST reached)
        list(APPEND reached "${link}")
        list(APPEND queue "${link}")
      endif()
    endforeach()
  endwhile()
  set(${out_var} "${reached}" PARENT_SCOPE)
endfunction()

function(tovik_check_programs)
  get_property(programs GLOBAL PROPERTY TOVIK_PROGRAMS)
  set(errors "")
  foreach(name IN LISTS programs)
    get_target_property(never ${name} TOVIK_NEVER_LINKS)
    if(NOT never)
      continue()
    endif()
    _tovik_reached_libraries(${name} reached)
    foreach(forbidden IN LISTS never)
      # A misspelt or vanished name would pass the check forever unnoticed.
      if(NOT TARGET "${forbidden}")
        string(APPEND errors "\n${name} names ${forbidden} in NEVER_LINKS, but there is no such target.")
      elseif(forbidden IN_LIST reached)
        string(APPEND errors "\n${name} links ${forbidden}, which it must never link.")
      endif()
    endforeach()
  endforeach()
  if(errors)
    message(FATAL_ERROR "Program check failed:${errors}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tovik_check_programs)

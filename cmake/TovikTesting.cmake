# GoogleTest for the test executables. The host build uses the system's
# packaged GoogleTest; a cross build compiles it from the sources Debian ships
# in /usr/src/googletest with the cross compiler.
if(CMAKE_CROSSCOMPILING)
  set(TOVIK_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources for cross builds")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory("${TOVIK_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest" EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
  endif()
else()
  find_package(GTest REQUIRED)
endif()

# The Windows cross build runs its test executables under Wine: CTest starts
# each through this wrapper, which uses the Wine session of the build folder
# (scripts/wine/session.sh) and kills a hung program after a time limit.
if(CMAKE_CROSSCOMPILING AND WIN32 AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/wine/run-test.sh;${CMAKE_BINARY_DIR}")
endif()

# The test executables labelled `threads`: their code starts threads, so the
# test command builds them (this target) and runs them (`ctest -L threads`)
# under ThreadSanitizer.
add_custom_target(tovik_threaded_tests)

# Test code is compiled for speed of building: line tables only and -O1 where
# the build optimises (measured: about a quarter less compile time each, a
# third of the object size). The libraries under test keep their own flags,
# the floating-point rules included.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(_tovik_test_options "-g1;$<$<CONFIG:RelWithDebInfo,Release>:-O1>")
else()
  set(_tovik_test_options "")
endif()
set(TOVIK_TEST_COMPILE_OPTIONS "${_tovik_test_options}" CACHE STRING
    "Extra compile options for test code only (the libraries keep theirs)")

# The tests' precompiled header: the standard one's headers and GoogleTest's,
# built with the test code's own options.
if(TOVIK_PRECOMPILED_HEADERS)
  add_library(tovik_pch_test OBJECT "${PROJECT_SOURCE_DIR}/cmake/precompiled_anchor.cpp")
  target_link_libraries(tovik_pch_test PRIVATE tovik_options GTest::gtest GTest::gmock)
  target_compile_options(tovik_pch_test PRIVATE ${TOVIK_TEST_COMPILE_OPTIONS})
  target_precompile_headers(tovik_pch_test PRIVATE ${TOVIK_PCH_STANDARD_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
endif()

# 8 measured best; 1 compiles every test file alone.
set(TOVIK_TEST_BATCH "8" CACHE STRING "Test sources of one executable compiled together in one unit, on average at most (1: each alone)")

# _tovik_test_batches(<name> <out_var> <sources>...)
# Groups a test executable's sources into units of about TOVIK_TEST_BATCH
# files (see tovik_batch_sources), so the GoogleTest headers are parsed once a
# batch rather than once a file. Only `*_test.cpp` files in the test's folder
# are batched: a helper (fixture writers, stub hosts, whose file-local names
# may repeat) is compiled alone.
function(_tovik_test_batches name out_var)
  tovik_batch_sources(${name} result SIZE "${TOVIK_TEST_BATCH}" BATCH_REGEX "_test(_win32|_posix)?\\.cpp$"
                      SOURCES ${ARGN})
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# tovik_add_test(<name> SOURCES ... [LIBS ...] [TIMEOUT seconds] [LABELS ...] [SHARDS n]
#                [CASES <case> <filter> ...])
# One GoogleTest executable per area, registered with CTest as one test, and
# linked with the shared test support (tests/support). A cross build runs it
# through CMAKE_CROSSCOMPILING_EMULATOR (Wine). Give the label `threads` when
# the code under test starts threads; give `optimised` to a small executable of
# checks that only an optimised build runs in reasonable time (the test
# command's optimised `linux` phase builds and runs those, and no other test).
# SHARDS n registers the executable as n CTest entries `<name>_shard_<i>_of_<n>`,
# each running every n-th case (GoogleTest's GTEST_SHARD_INDEX and
# GTEST_TOTAL_SHARDS): an executable of long cases (whole level runs) then
# spreads over the cores, and no entry comes near its time limit on a slow or
# loaded machine. Each entry has a temporary folder of its own. Set a property
# on every entry of an executable with tovik_set_test_properties.
# CASES registers the executable once per named case instead, as <name>.<case>
# running the tests its GoogleTest filter selects, so that each case has its
# own entry and limit (SHARDS and CASES do not go together).
function(tovik_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;SHARDS" "SOURCES;LIBS;LABELS;CASES" ${ARGN})
  _tovik_test_batches(${name} sources ${ARG_SOURCES})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE tovik_options tovik_test_support GTest::gtest_main GTest::gmock ${ARG_LIBS})
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  tovik_use_fast_linker(${name})
  target_compile_options(${name} PRIVATE ${TOVIK_TEST_COMPILE_OPTIONS})
  tovik_use_precompiled_headers(${name} PCH_TARGET tovik_pch_test)
  if("threads" IN_LIST ARG_LABELS)
    add_dependencies(tovik_threaded_tests ${name})
  endif()
  if("optimised" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY TOVIK_OPTIMISED_TESTS ${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(NOT ARG_SHARDS MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "tovik_add_test(${name}): SHARDS must be a positive whole number, not `${ARG_SHARDS}`")
  endif()
  # Each entry's name and the part of the executable it runs: a shard's
  # index, or a case's filter.
  set(entries "")
  set(parts "")
  if(ARG_CASES)
    if(ARG_SHARDS GREATER 1)
      message(FATAL_ERROR "tovik_add_test(${name}): give SHARDS or CASES, not both")
    endif()
    list(LENGTH ARG_CASES case_count)
    math(EXPR odd "${case_count} % 2")
    if(odd)
      message(FATAL_ERROR "tovik_add_test(${name}): CASES takes pairs of a case name and its filter")
    endif()
    math(EXPR last_case "${case_count} - 1")
    foreach(i RANGE 0 ${last_case} 2)
      math(EXPR j "${i} + 1")
      list(GET ARG_CASES ${i} case_name)
      list(GET ARG_CASES ${j} case_filter)
      list(APPEND entries ${name}.${case_name})
      list(APPEND parts "${case_filter}")
    endforeach()
  else()
    math(EXPR last_shard "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${last_shard})
      if(ARG_SHARDS EQUAL 1)
        list(APPEND entries ${name})
      else()
        list(APPEND entries ${name}_shard_${shard}_of_${ARG_SHARDS})
      endif()
      list(APPEND parts ${shard})
    endforeach()
  endif()
  list(LENGTH entries entry_count)
  math(EXPR last_entry "${entry_count} - 1")
  foreach(index RANGE ${last_entry})
    list(GET entries ${index} entry)
    list(GET parts ${index} part)
    set(shard ${part})
    if(ARG_CASES)
      add_test(NAME ${entry} COMMAND ${name} --gtest_color=no "--gtest_filter=${part}")
      set(shard ${index})
    else()
      add_test(NAME ${entry} COMMAND ${name} --gtest_color=no)
    endif()
    set_tests_properties(${entry} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    if(ARG_SHARDS GREATER 1)
      set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT_MODIFICATION
                   "GTEST_SHARD_INDEX=set:${shard}" "GTEST_TOTAL_SHARDS=set:${ARG_SHARDS}")
    endif()
    # Wine's runner stops the program a little inside CTest's limit (so a hang
    # still shows Wine's own output); a test given a longer limit than the
    # default must get it under Wine too, or the runner's 580 s cuts it short.
    if(CMAKE_CROSSCOMPILING)
      math(EXPR _wine_limit "${ARG_TIMEOUT} - 20")
      set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT_MODIFICATION "TOVIK_WINE_TIMEOUT=set:${_wine_limit}")
    endif()
    # GoogleTest's temporary folder is /tmp for every build tree, so fixtures
    # written there under fixed names clashed when two trees ran the same tests
    # at once; each test executable of a tree gets a folder of its own, and
    # each shard or case of it one more, since they run side by side. (Wine would
    # take the Linux path for a Windows one, so the cross build keeps its own
    # default.)
    if(NOT CMAKE_CROSSCOMPILING)
      set(tmp "${CMAKE_CURRENT_BINARY_DIR}/${name}_tmp")
      if(entry_count GREATER 1)
        string(APPEND tmp "/${shard}")
      endif()
      file(MAKE_DIRECTORY "${tmp}")
      set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT_MODIFICATION "TEST_TMPDIR=set:${tmp}")
    endif()
    if(ARG_LABELS)
      set_tests_properties(${entry} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES TOVIK_CTEST_ENTRIES "${entries}")
endfunction()

# tovik_set_test_properties(<executable> PROPERTIES ...)
# set_tests_properties for every CTest entry of a test executable made with
# tovik_add_test: the executable itself, or each of its shards.
function(tovik_set_test_properties name)
  get_target_property(entries ${name} TOVIK_CTEST_ENTRIES)
  if(NOT entries)
    message(FATAL_ERROR "tovik_set_test_properties(${name}): no test executable of that name was made with tovik_add_test")
  endif()
  set_tests_properties(${entries} ${ARGN})
endfunction()

# tovik_set_shard_processors(<executable> <processors> <case regex>)
# PROCESSORS <processors> on each shard of an executable made with
# tovik_add_test ... SHARDS that runs a case whose full name (Suite.Case)
# matches <case regex>: a case that starts that many programs at once, which
# CTest's -j then counts as that many of its slots; the other shards keep 1.
# Which shard runs a case is GoogleTest's rule (the i-th case the executable
# lists runs in shard i mod n), so CTest works it out as it reads the tests,
# from the built executable's list; before it is built nothing is set. Not
# in a cross build, whose list would need the emulator at every CTest start.
function(tovik_set_shard_processors name processors regex)
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  get_target_property(entries ${name} TOVIK_CTEST_ENTRIES)
  if(NOT entries)
    message(FATAL_ERROR "tovik_set_shard_processors(${name}): no test executable of that name was made with tovik_add_test")
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_processors.cmake")
  file(GENERATE OUTPUT "${script}" CONTENT "# Written by tovik_set_shard_processors: see cmake/TovikTesting.cmake.
set(_entries \"${entries}\")
list(LENGTH _entries _count)
set(_exe \"$<TARGET_FILE:${name}>\")
if(EXISTS \"\${_exe}\")
  execute_process(COMMAND \"\${_exe}\" --gtest_list_tests OUTPUT_VARIABLE _list RESULT_VARIABLE _rc ERROR_QUIET)
  if(_rc EQUAL 0)
    # A parameter's printed value may hold a list's separators.
    string(REPLACE \";\" \"_\" _list \"\${_list}\")
    string(REPLACE \"[\" \"_\" _list \"\${_list}\")
    string(REPLACE \"]\" \"_\" _list \"\${_list}\")
    string(REGEX MATCHALL \"[^\\n]+\" _lines \"\${_list}\")
    set(_suite \"\")
    set(_index 0)
    foreach(_line IN LISTS _lines)
      if(_line MATCHES \"^([^ #][^ ]*)\\\\.\")
        set(_suite \"\${CMAKE_MATCH_1}\")
      elseif(_line MATCHES \"^  ([^ ]+)\")
        if(\"\${_suite}.\${CMAKE_MATCH_1}\" MATCHES \"${regex}\")
          math(EXPR _shard \"\${_index} % \${_count}\")
          list(GET _entries \${_shard} _entry)
          set_tests_properties(\${_entry} PROPERTIES PROCESSORS ${processors})
        endif()
        math(EXPR _index \"\${_index} + 1\")
      endif()
    endforeach()
  endif()
endif()
")
  set(TOVIK_SHARD_PROCESSORS_SCRIPT "${script}")
  add_subdirectory("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/shard_processors" "${CMAKE_CURRENT_BINARY_DIR}/${name}_processors")
endfunction()

# tovik_add_area_test(<name> [LIBS ...] [TIMEOUT seconds] [LABELS ...] [SHARDS n] [ROOMS ...])
# The area's test executable from every *_test.cpp (platform files filtered)
# plus any other .cpp in the folder (fixture writers, stub hosts). ROOMS names
# sub-folders whose files join the same executable (the rooms of the library
# under test, mirrored); each is an include directory of the tests, so their
# fixtures' headers are found by name.
function(tovik_add_area_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;SHARDS" "LIBS;LABELS;ROOMS" ${ARGN})
  tovik_room_sources(${name} sources room_folders ${ARG_ROOMS})
  tovik_platform_filter(sources ${sources})
  if(NOT sources)
    return()
  endif()
  set(extra)
  if(ARG_TIMEOUT)
    list(APPEND extra TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_LABELS)
    list(APPEND extra LABELS ${ARG_LABELS})
  endif()
  if(ARG_SHARDS)
    list(APPEND extra SHARDS ${ARG_SHARDS})
  endif()
  tovik_add_test(${name} SOURCES ${sources} LIBS ${ARG_LIBS} ${extra})
  if(room_folders)
    target_include_directories(${name} PRIVATE ${room_folders})
  endif()
endfunction()

# tovik_add_mesh_fixture_executable(<target>)
# The character mesh tests' console executable with the morph tables, made at
# build time by the processor family's assembler and linker
# (binutils-mipsel-linux-gnu, scripts/packages/derived.txt) and compiled into
# <target> with `readelf -SW` of it, so a Windows build runs the same cases
# under Wine without the tools. Without the tools the bytes are empty and the
# cases that need them skip.
function(tovik_add_mesh_fixture_executable target)
  set(tools)
  foreach(tool as ld readelf)
    string(TOUPPER "${tool}" upper)
    find_program(TOVIK_MIPSEL_${upper} mipsel-linux-gnu-${tool} NO_CMAKE_FIND_ROOT_PATH)
    if(TOVIK_MIPSEL_${upper})
      list(APPEND tools "-DTOOL_${upper}=${TOVIK_MIPSEL_${upper}}")
    endif()
  endforeach()
  set(mesh_dir "${PROJECT_SOURCE_DIR}/tests/game/characters/mesh")
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/mesh_fixture_data.cpp")
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND "${CMAKE_COMMAND}" ${tools} "-DSOURCES=${mesh_dir}/fixtures"
            "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/mesh_fixtures" "-DOUTPUT=${generated}"
            -P "${mesh_dir}/make_mesh_fixtures.cmake"
    DEPENDS "${mesh_dir}/make_mesh_fixtures.cmake" "${mesh_dir}/fixtures/morph_tables.s"
            "${mesh_dir}/fixtures/morph_tables.ld"
    COMMENT "Assembling the character mesh tests' console executable for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${generated}")
  tovik_compile_as_data(${target} "${generated}")
  target_include_directories(${target} PRIVATE "${mesh_dir}")
endfunction()

# tovik_test_paths(<target> NAME VALUE [NAME VALUE ...])
# The folders, files and programs a test executable reads, by name. A path in
# a compile definition put the checkout's folder into the text of every unit
# of the target, so a clone elsewhere (a clean clone, another worktree) missed
# the compiler cache on all of them. Here the values go into one generated
# source of the target (`tovik_test_paths.cpp`), and the generated header
# `tovik_test_paths.h`, which holds no path, declares each one as a
# `const char*` with a macro of the same NAME: a source that reads a value
# includes that header and uses the name as before. Only the generated source
# changes with the folder. VALUE may hold generator expressions
# ($<TARGET_FILE:...>). Call it again for the same target to add names.
function(tovik_test_paths target)
  if(NOT TARGET ${target})
    return()
  endif()
  set(args ${ARGN})
  list(LENGTH args count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "tovik_test_paths(${target}): give each name with one value")
  endif()
  get_target_property(dir ${target} TOVIK_TEST_PATHS_DIR)
  if(NOT dir)
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_paths")
    set_target_properties(${target} PROPERTIES TOVIK_TEST_PATHS_DIR "${dir}")
    file(GENERATE OUTPUT "${dir}/tovik_test_paths.h"
         CONTENT "#pragma once\n// Written by CMake: the paths ${target}'s tests read (tovik_test_paths).\n$<TARGET_PROPERTY:${target},TOVIK_TEST_PATHS_DECLARATIONS>")
    file(GENERATE OUTPUT "${dir}/tovik_test_paths.cpp"
         CONTENT "// Written by CMake: the paths ${target}'s tests read (tovik_test_paths).\n#include \"tovik_test_paths.h\"\n$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},TOVIK_TEST_PATHS_DEFINITIONS>>")
    target_sources(${target} PRIVATE "${dir}/tovik_test_paths.cpp")
    set_source_files_properties("${dir}/tovik_test_paths.cpp" TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON GENERATED ON)
    target_include_directories(${target} PRIVATE "${dir}")
  endif()
  while(args)
    list(POP_FRONT args name value)
    if(NOT name MATCHES "^[A-Z][A-Z0-9_]*$")
      message(FATAL_ERROR "tovik_test_paths(${target}): `${name}` is not a macro name")
    endif()
    set_property(TARGET ${target} APPEND_STRING PROPERTY TOVIK_TEST_PATHS_DECLARATIONS
      "extern const char* const tovik_test_path_${name};\n#define ${name} tovik_test_path_${name}\n")
    set_property(TARGET ${target} APPEND_STRING PROPERTY TOVIK_TEST_PATHS_DEFINITIONS
      "extern const char* const tovik_test_path_${name} = R\"tovik_path(${value})tovik_path\";\n")
  endwhile()
endfunction()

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

set(TOVIK_TEST_COMPILE_OPTIONS "" CACHE STRING "Extra compile options for test code only (the libraries keep theirs)")
option(TOVIK_TEST_UNITY_BUILD "Compile each test executable's sources in unity batches" OFF)

# tovik_add_test(<name> SOURCES ... [LIBS ...] [TIMEOUT seconds] [LABELS ...])
# One GoogleTest executable per area, registered with CTest as one test, and
# linked with the shared test support (tests/support). A cross build runs it
# through CMAKE_CROSSCOMPILING_EMULATOR (Wine). Give the label `threads` when
# the code under test starts threads.
function(tovik_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tovik_options tovik_test_support GTest::gtest_main GTest::gmock ${ARG_LIBS})
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  tovik_use_fast_linker(${name})
  target_compile_options(${name} PRIVATE ${TOVIK_TEST_COMPILE_OPTIONS})
  if(TOVIK_TEST_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  endif()
  if("threads" IN_LIST ARG_LABELS)
    add_dependencies(tovik_threaded_tests ${name})
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# tovik_add_area_test(<name> [LIBS ...] [TIMEOUT seconds] [LABELS ...])
# The area's test executable from every *_test.cpp (platform files filtered)
# plus any other .cpp in the folder (fixture writers, stub hosts).
function(tovik_add_area_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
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
  tovik_add_test(${name} SOURCES ${sources} LIBS ${ARG_LIBS} ${extra})
endfunction()

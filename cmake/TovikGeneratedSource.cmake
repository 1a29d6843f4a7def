# tovik_compile_as_data(<target> <generated source>...)
# A generated test source is data (cases, expected results, fixture bytes)
# with nothing for the optimiser to do, yet its long initialiser lists are
# what costs an optimising build: the cross build's 75 took 42% less time
# without optimisation. They compile at -O0 in the builds without a
# sanitizer; the code under test and the tests keep their flags. Under a
# sanitizer it is the other way round: unoptimised, the instrumentation of
# every initialiser stays, and the GUI draw model's 680 kB of cases took
# 160 s and 6.5 GB at -O0 under ASan against 54 s and 1.6 GB at -O1, so
# there they compile at -Og (GCC's -O1 without the passes that only make code
# faster: the largest eight took 30% less time than at -O1, the HUD callout
# cases 17 s against 72 s), without the unoptimised build's precompiled
# header, which GCC refuses at another optimisation level.
function(tovik_compile_as_data target)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  if(TOVIK_SANITIZE)
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Og
                                SKIP_PRECOMPILE_HEADERS ON)
  else()
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -O0)
  endif()
endfunction()

# tovik_add_generated_test_source(<target> SCRIPT <path> OUTPUT <file name>
#                                 DEFINE <macro> COMMENT <text> [NUMPY]
#                                 [DEPENDS <module> ...])
# A C++ source a Python script writes at build time (fixture files, a model's
# expected results), compiled into the test so the Windows build checks the
# same cases under Wine; DEFINE is set to 1 when it is. The system python3 is
# preferred (it has Debian's numpy); without python3, or without numpy when
# NUMPY is given, the source is left out and the tests that need it skip.
# DEPENDS names the script's own modules, so that a change to one writes the
# source again.
function(tovik_add_generated_test_source target)
  cmake_parse_arguments(ARG "NUMPY" "SCRIPT;OUTPUT;DEFINE;COMMENT" "DEPENDS" ${ARGN})
  if(NOT TARGET ${target})
    return()
  endif()
  if(NOT DEFINED CACHE{TOVIK_TEST_PYTHON})
    find_program(TOVIK_TEST_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT TOVIK_TEST_PYTHON)
      find_program(TOVIK_TEST_PYTHON NAMES python3 NO_CMAKE_FIND_ROOT_PATH)
    endif()
  endif()
  if(NOT TOVIK_TEST_PYTHON)
    message(STATUS "python3 not found: ${target} leaves out ${ARG_OUTPUT}")
    return()
  endif()
  if(ARG_NUMPY)
    if(NOT DEFINED CACHE{TOVIK_TEST_PYTHON_NUMPY})
      execute_process(COMMAND "${TOVIK_TEST_PYTHON}" -c "import numpy" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
      if(status EQUAL 0)
        set(TOVIK_TEST_PYTHON_NUMPY ON CACHE INTERNAL "python3 has numpy")
      else()
        set(TOVIK_TEST_PYTHON_NUMPY OFF CACHE INTERNAL "python3 has numpy")
      endif()
    endif()
    if(NOT TOVIK_TEST_PYTHON_NUMPY)
      message(STATUS "numpy not found: ${target} leaves out ${ARG_OUTPUT}")
      return()
    endif()
  endif()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${TOVIK_TEST_PYTHON}" "${ARG_SCRIPT}" "${output}"
    DEPENDS "${ARG_SCRIPT}" ${ARG_DEPENDS}
    COMMENT "${ARG_COMMENT}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  tovik_compile_as_data(${target} "${output}")
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINE}=1)
endfunction()

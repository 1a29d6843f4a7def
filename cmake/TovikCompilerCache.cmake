# The compiler cache. The presets name `ccache` as the C and C++ compiler
# launcher; here that name becomes the real launcher, or nothing when ccache
# is not installed (the build is then only slower, never broken).
#
# ccache runs with its base directory at the checkout root and without the
# working directory in its hash: the command lines of a clone in another
# folder then read the same, so a fresh clone reuses what the last build of
# any clone stored. The cost is that debug information of an object taken
# from the cache names the folder that first compiled it.
#
# The sources are compiled with a precompiled header (TOVIK_PRECOMPILED_HEADERS),
# which ccache caches only when told that the header's macro definitions and
# time macros need no hashing of their own: it then hashes the precompiled
# header file's contents with the rest.
foreach(lang IN ITEMS C CXX)
  if(NOT CMAKE_${lang}_COMPILER_LAUNCHER STREQUAL "ccache")
    continue()  # another launcher or none was chosen by hand: keep it
  endif()
  find_program(TOVIK_CCACHE_PROGRAM ccache)
  find_program(TOVIK_ENV_PROGRAM env)
  if(NOT TOVIK_CCACHE_PROGRAM OR NOT TOVIK_ENV_PROGRAM)
    if(lang STREQUAL "CXX")
      message(STATUS "ccache not found: building without the compiler cache")
    endif()
    set(CMAKE_${lang}_COMPILER_LAUNCHER "")
    continue()
  endif()
  set(CMAKE_${lang}_COMPILER_LAUNCHER
      "${TOVIK_ENV_PROGRAM}" "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" "CCACHE_NOHASHDIR=1"
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      "${TOVIK_CCACHE_PROGRAM}")
endforeach()

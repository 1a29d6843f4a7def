# What every program run of the made-up level disc sets up before it starts
# (included by the level disc run scripts of this folder, in their scope): a
# working folder of its own, FOLDER, with the disc's configuration under
# config/ and the level files named in level_files under local/; a copy of
# EXECUTABLE named tovik_play (the shipped name takes the launcher), whose path
# is left in `copy`; the disc's identity in the environment; `launch`, the
# launcher's words (LAUNCH), and `renderer`, the renderer option the cross
# build (CROSS) needs.
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/config" "${FOLDER}/local")
if(NOT EXISTS "${DISC}/disc_identity.txt")
  message(FATAL_ERROR "The made-up level disc is missing from ${DISC}")
endif()
file(COPY_FILE "${DISC}/work/config/disc_us.json" "${FOLDER}/config/disc_us.json")
foreach(name IN LISTS level_files)
  file(COPY_FILE "${DISC}/${name}" "${FOLDER}/local/${name}")
endforeach()
get_filename_component(extension "${EXECUTABLE}" LAST_EXT)
set(copy "${FOLDER}/tovik_play${extension}")
# A hard link where the file system allows it: a sanitizer build's program is
# 300 MB, and several runs set up such a folder at once.
file(CREATE_LINK "${EXECUTABLE}" "${copy}" COPY_ON_ERROR)
file(READ "${DISC}/disc_identity.txt" identity)
set(ENV{TOVIK_TEST_DISC_IDENTITY} "${identity}")
# In the sanitizer build the program's window brings in the system's D-Bus and
# the Vulkan driver, which leave buffers at exit that LeakSanitizer reports;
# the level code's own leaks are checked in process by the play tests. A run
# under LeakSanitizer calls this before it starts the program.
macro(level_run_without_leak_check)
  if(DEFINED ENV{ASAN_OPTIONS})
    set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
  else()
    set(ENV{ASAN_OPTIONS} "detect_leaks=0")
  endif()
endmacro()
string(REPLACE " " ";" launch "${LAUNCH}")
# Under Wine the level draws on Vulkan: Wine's HLSL compiler rejects the
# scene renderer's model programs (scripts/wine/skip-under-wine.txt lists
# their Direct3D 11 tests), which every level frame draws with.
set(renderer "")
if(CROSS)
  set(renderer --renderer vulkan)
endif()

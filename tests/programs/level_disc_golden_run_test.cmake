# Plays one run of the made-up level disc with a copy of the program named
# tovik_play (the shipped name takes the launcher) in a working folder of its
# own and compares the lines of its standard output that a pattern keeps with
# a golden text (golden_lines.py shows the difference).
# cmake -DEXECUTABLE=... -DDISC=<the level disc's folder> -DFOLDER=<scratch folder>
#       -DMISSION=<level> -DARGS=<its arguments, | between them>
#       -DSCRIPT=<the play script's lines, | between them> [-DPILOT=<the pilot's lines, | between them>]
#       [-DFRONTEND=<the front end's script lines, | between them>]
#       -DLINES=<the pattern's file> -DGOLDEN=<golden text> -DFILTER=<golden_lines.py> -DPYTHON=...
#       [-DLAUNCH=<xvfb-run or the emulator>] [-DCROSS=ON] -P level_disc_golden_run_test.cmake
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/config" "${FOLDER}/local")
if(NOT EXISTS "${DISC}/disc_identity.txt")
  message(FATAL_ERROR "The made-up level disc is missing from ${DISC}")
endif()
file(COPY_FILE "${DISC}/work/config/disc_us.json" "${FOLDER}/config/disc_us.json")
foreach(name IN ITEMS TESTLVL.iso graph.manifest actor.tuning navigation.tuning)
  file(COPY_FILE "${DISC}/${name}" "${FOLDER}/local/${name}")
endforeach()
string(REPLACE "|" "\n" script "${SCRIPT}")
file(WRITE "${FOLDER}/local/script.txt" "${script}\n")
if(DEFINED PILOT)
  string(REPLACE "|" "\n" pilot "${PILOT}")
  file(WRITE "${FOLDER}/local/pilot.txt" "${pilot}\n")
endif()
# A front-end run: its script and the memory card with the saved agent.
if(DEFINED FRONTEND)
  string(REPLACE "|" "\n" frontend "${FRONTEND}")
  file(WRITE "${FOLDER}/local/fe.txt" "${frontend}\n")
  file(COPY "${DISC}/work/local/" DESTINATION "${FOLDER}/local")
endif()
get_filename_component(extension "${EXECUTABLE}" LAST_EXT)
set(copy "${FOLDER}/tovik_play${extension}")
file(COPY_FILE "${EXECUTABLE}" "${copy}")
file(READ "${DISC}/disc_identity.txt" identity)
set(ENV{TOVIK_TEST_DISC_IDENTITY} "${identity}")
# In the sanitizer build the program's window brings in the system's D-Bus and
# the Vulkan driver, which leave buffers at exit that LeakSanitizer reports;
# the level code's own leaks are checked in process by the play tests.
if(DEFINED ENV{ASAN_OPTIONS})
  set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
else()
  set(ENV{ASAN_OPTIONS} "detect_leaks=0")
endif()
string(REPLACE " " ";" launch "${LAUNCH}")
string(REPLACE "|" ";" args "${ARGS}")
# Under Wine the level draws on Vulkan: Wine's HLSL compiler rejects the
# scene renderer's model programs (scripts/wine/skip-under-wine.txt lists
# their Direct3D 11 tests), which every level frame draws with.
set(renderer "")
if(CROSS)
  set(renderer --renderer vulkan)
endif()
execute_process(COMMAND ${launch} "${copy}" --iso local/TESTLVL.iso --graph local/graph.manifest
                        --tuning local/actor.tuning --part 1HEAD_FAC_AAAA0.SKM --tex 1HEAD_FAC_AAAA0.TDX
                        --morph-part 1HAND2GLOVE_000.SKM --hard-mesh 1HARD_BOD_DEFA0.SKM --motion idle
                        --mission "${MISSION}" --script local/script.txt --hidden ${renderer} ${args}
                WORKING_DIRECTORY "${FOLDER}"
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL "0")
  message(FATAL_ERROR "The ${MISSION} run (${ARGS}) ended with ${code}; standard error: ${err}")
endif()
file(WRITE "${FOLDER}/out.txt" "${out}")
execute_process(COMMAND "${PYTHON}" "${FILTER}" "${FOLDER}/out.txt" "${LINES}" "${GOLDEN}"
                RESULT_VARIABLE differs OUTPUT_VARIABLE difference ERROR_VARIABLE filter_error)
if(NOT differs STREQUAL "0")
  message(FATAL_ERROR "The ${MISSION} run's lines differ from ${GOLDEN}:\n${difference}${filter_error}")
endif()
file(REMOVE_RECURSE "${FOLDER}")

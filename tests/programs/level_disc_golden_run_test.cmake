# Plays one run of the made-up level disc with a copy of the program named
# tovik_play (the shipped name takes the launcher) in a working folder of its
# own and compares the lines of its standard output that a pattern keeps with
# a golden text (golden_lines.py shows the difference).
# cmake -DEXECUTABLE=... -DDISC=<the level disc's folder> -DFOLDER=<scratch folder>
#       -DMISSION=<level> -DARGS=<its arguments, | between them>
#       -DSCRIPT=<the play script's lines, | between them> [-DPILOT=<the pilot's lines, | between them>]
#       [-DFRONTEND=<the front end's script lines, | between them>]
#       [-DCAPTURES=<"capture page" pairs, | between them> -DCAPTURE_CHECK=<the captures' checker>
#        -DCHECK_PYTHON=<a python3 with numpy and PIL>]
#       -DLINES=<the pattern's file> -DGOLDEN=<golden text> -DFILTER=<golden_lines.py> -DPYTHON=...
#       [-DLAUNCH=<the private X server run or the emulator>] [-DCROSS=ON] -P level_disc_golden_run_test.cmake
set(level_files TESTLVL.iso graph.manifest actor.tuning navigation.tuning)
include("${CMAKE_CURRENT_LIST_DIR}/level_disc_run_folder.cmake")
level_run_without_leak_check()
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
string(REPLACE "|" ";" args "${ARGS}")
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
# Each capture the run wrote, checked as a person looks at it.
if(DEFINED CAPTURES)
  string(REPLACE "|" ";" captures "${CAPTURES}")
  foreach(capture IN LISTS captures)
    string(REPLACE " " ";" capture "${capture}")
    list(GET capture 0 image)
    list(GET capture 1 page)
    execute_process(COMMAND "${CHECK_PYTHON}" "${CAPTURE_CHECK}" "${FOLDER}/${image}" "${page}"
                    RESULT_VARIABLE unseen OUTPUT_VARIABLE seen ERROR_VARIABLE check_error)
    if(NOT unseen STREQUAL "0")
      message(FATAL_ERROR "The ${MISSION} run's ${page} capture ${image} is not what a person looks for:\n${seen}${check_error}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE "${FOLDER}")

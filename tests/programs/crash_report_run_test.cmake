# Crashes a copy of the program on purpose in the made-up level's play loop
# (--test-crash access-violation at frame 5: a fault, which nothing catches),
# with the program's linker map carried beside it under the copy's name, as a
# player keeps it, and checks that the report's stack names the program's own
# frames: the routine that raised the fault, and the frames that called it;
# the game password given on its command line is hidden in the report.
# cmake -DEXECUTABLE=... -DDISC=<the level disc's folder> -DFOLDER=<scratch folder>
#       [-DEMULATOR=...] -P crash_report_run_test.cmake
set(level_files TESTLVL.iso graph.manifest actor.tuning)
set(CROSS "${EMULATOR}")
include("${CMAKE_CURRENT_LIST_DIR}/level_disc_run_folder.cmake")
file(WRITE "${FOLDER}/local/script.txt" "1000 0 0 0 0\n")
get_filename_component(built_in "${EXECUTABLE}" DIRECTORY)
get_filename_component(built_stem "${EXECUTABLE}" NAME_WE)
if(NOT EXISTS "${built_in}/${built_stem}.map")
  file(REMOVE_RECURSE "${FOLDER}")
  message(FATAL_ERROR "No linker map beside the program: ${built_in}/${built_stem}.map")
endif()
get_filename_component(copy_stem "${copy}" NAME_WE)
file(COPY_FILE "${built_in}/${built_stem}.map" "${FOLDER}/${copy_stem}.map")

execute_process(COMMAND ${EMULATOR} "${copy}" --iso local/TESTLVL.iso --graph local/graph.manifest
                        --tuning local/actor.tuning --part 1HEAD_FAC_AAAA0.SKM --tex 1HEAD_FAC_AAAA0.TDX
                        --morph-part 1HAND2GLOVE_000.SKM --hard-mesh 1HARD_BOD_DEFA0.SKM --motion idle
                        --mission TESTLVL --script local/script.txt --hidden ${renderer} --frames 20
                        --test-crash access-violation 5 --crash-dir local/crashes
                        --online-game-password "hush now"
                WORKING_DIRECTORY "${FOLDER}"
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB reports "${FOLDER}/local/crashes/crash-*.txt")
list(LENGTH reports count)
if(code STREQUAL "0" OR NOT count EQUAL 1)
  file(REMOVE_RECURSE "${FOLDER}")
  message(FATAL_ERROR "The forced crash ended with ${code} and left ${count} reports; standard error: ${err}")
endif()
file(READ "${reports}" report)
file(REMOVE_RECURSE "${FOLDER}")
string(REPLACE "\r\n" "\n" report "${report}")
# The report is passed on: the game password stays out of it.
if(report MATCHES "hush" OR NOT report MATCHES "\nCommand line:  [^\n]*--online-game-password \\(hidden\\)")
  message(FATAL_ERROR "The crash report shows the game password of the command line:\n${report}")
endif()
# "  #3  0x00000001402a2aed  tovik_play.exe+0x2a2aed  tovik::crash::force_test_crash(...)+0x2c8"
set(named "\n  #[0-9]+  0x[0-9a-f]+  ${copy_stem}[^ \n]*\\+0x[0-9a-f]+  [^\n]*\\+0x[0-9a-f]+")
string(REGEX MATCHALL "${named}" frames "${report}")
list(LENGTH frames named_count)
if(NOT report MATCHES "\n  #0  [^\n]*  [^\n]*force_test_crash"
   OR named_count LESS 3)
  message(FATAL_ERROR "The crash report's stack names ${named_count} frames of the program, not the routine "
                      "that raised the crash and its callers:\n${report}")
endif()

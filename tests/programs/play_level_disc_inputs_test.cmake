# The scripted run's input files on the made-up level disc, played by a copy
# of the program named tovik_play as a player would start it (on Linux under
# a virtual X server, on Windows under Wine with the Linux build's disc).
# MODE record: a pilot walks the player after the play script's two frames
# and ends the run at its last command; the play script --record wrote,
# replayed with --script, steps the world through the same trace records
# (replay_check.py compares them with Python's json).
# MODE malformed: each malformed play script, pilot and dt trace ends the run
# with its message and exit 1, and leaves nothing in the output folder but
# what the steps before it wrote.
# cmake -DEXECUTABLE=... -DDISC=<the level disc's folder> -DFOLDER=<scratch folder> -DMODE=record|malformed
#       -DCHECK=<replay_check.py> -DPYTHON=... [-DLAUNCH=<the private X server run or the emulator>] [-DCROSS=ON]
#       -P play_level_disc_inputs_test.cmake
# Empty fields stay in the case lists.
cmake_policy(SET CMP0007 NEW)
set(level_files TESTLVL.iso graph.manifest actor.tuning)
include("${CMAKE_CURRENT_LIST_DIR}/level_disc_run_folder.cmake")
level_run_without_leak_check()

# Plays TESTLVL with local/script.txt and the further arguments; leaves the
# exit code, standard output and standard error in run_code, run_out and
# run_err (line ends as on Linux).
function(play_level)
  execute_process(COMMAND ${launch} "${copy}" --iso local/TESTLVL.iso --mission TESTLVL --graph local/graph.manifest
                          --tuning local/actor.tuning --part 1HEAD_FAC_AAAA0.SKM --tex 1HEAD_FAC_AAAA0.TDX
                          --morph-part 1HAND2GLOVE_000.SKM --hard-mesh 1HARD_BOD_DEFA0.SKM --motion idle --hidden
                          --script local/script.txt ${renderer} ${ARGN}
                  WORKING_DIRECTORY "${FOLDER}"
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
  set(run_code "${code}" PARENT_SCOPE)
  set(run_out "${out}" PARENT_SCOPE)
  set(run_err "${err}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "record")
  file(WRITE "${FOLDER}/local/script.txt" "2 0 0 0 0\n")
  file(WRITE "${FOLDER}/local/route.pilot" "# a short walk\nteleport 1 2 0 0\nhold 10 0 1 0 0 0 0 0 0 0 0 0\nwait 5\n")
  play_level(--frames 1000 --pilot local/route.pilot --record local/walk.script --output local/pilot)
  if(NOT run_code STREQUAL "0" OR NOT run_err STREQUAL "")
    message(FATAL_ERROR "The piloted run ended with ${run_code}; standard error: ${run_err}")
  endif()
  foreach(line IN ITEMS
      "Test teleport at frame 2 (host test convenience; 001bc4b0 mode 2): (1, 2, 0) heading 0\nPilot: \"teleport 1 2 0 0\" done at frame 2 (1, 2, 0) heading 0\n"
      "Pilot: commands finished at frame 18\n")
    string(FIND "${run_out}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "The piloted run did not print \"${line}\":\n${run_out}")
    endif()
  endforeach()
  # The frame's final pad values, one line per run of equal frames, and the
  # pilot's teleport where it acted.
  file(READ "${FOLDER}/local/walk.script" recorded)
  set(expected "2 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00
teleport 1 2 0 0
1 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00
10 0.00 1.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00
5 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00
")
  if(NOT recorded STREQUAL expected)
    message(FATAL_ERROR "--record wrote:\n${recorded}")
  endif()
  file(COPY_FILE "${FOLDER}/local/walk.script" "${FOLDER}/local/script.txt")
  play_level(--frames 18 --output local/replay)
  if(NOT run_code STREQUAL "0" OR NOT run_err STREQUAL "")
    message(FATAL_ERROR "The replayed run ended with ${run_code}; standard error: ${run_err}")
  endif()
  execute_process(COMMAND "${PYTHON}" "${CHECK}" "${FOLDER}/local/pilot/trace.json" "${FOLDER}/local/replay/trace.json"
                  RESULT_VARIABLE code OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT code STREQUAL "0")
    message(FATAL_ERROR "The replay's trace.json: ${said}")
  endif()
elseif(MODE STREQUAL "malformed")
  # Fields: the file|its lines, \n between them|the option that reads it|the
  # message. A pilot command that fails in play leaves the trace's head and
  # the records of the steps before it (the script's frame 0, then five
  # frames of waiting), closed so that it stays JSON; every other case stops before the level
  # plays, so the output folder is never made.
  foreach(case IN ITEMS
      "local/script.txt|1 0 0 0 0 0.5||Script right stick needs two values: 1 0 0 0 0 0.5"
      "local/script.txt|teleport 1 2||Script teleport needs X Y Z YAW: teleport 1 2"
      "local/script.txt|rise high||Script rise needs a height: rise high"
      "local/script.txt|12 0 0 0 0\\nnot a script line||Invalid input script line: not a script line"
      "local/route.pilot|fly 1 2|--pilot local/route.pilot|Unknown pilot command: fly 1 2"
      "local/route.pilot|goto 1 2 h100|--pilot local/route.pilot|Pilot command arguments: goto 1 2 h100"
      "local/route.pilot|waitcommand 5|--pilot local/route.pilot|Pilot: waitcommand timed out: waitcommand 5"
      "local/dt.trace|3c888889\\n0|--dt-trace local/dt.trace|dt trace values must be positive: 0"
      "local/dt.trace|# none|--dt-trace local/dt.trace|Empty dt trace"
      "local/dt.trace|3c888889\\nfast|--dt-trace local/dt.trace|Invalid dt trace line: fast"
      # Both platforms word a conversion the same way.
      "local/dt.trace|zz|--dt-trace local/dt.trace|invalid stoul argument"
      "local/absent.trace||--dt-trace local/absent.trace|Cannot read dt trace")
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 file)
    list(GET fields 1 lines)
    list(GET fields 2 option)
    list(GET fields 3 message)
    string(REPLACE "\\n" "\n" lines "${lines}")
    file(WRITE "${FOLDER}/local/script.txt" "1 0 0 0 0\n")
    if(NOT file STREQUAL "local/absent.trace")
      file(WRITE "${FOLDER}/${file}" "${lines}\n")
    endif()
    file(REMOVE_RECURSE "${FOLDER}/local/out")
    separate_arguments(option)
    message(STATUS "${file}: ${message}")
    play_level(--frames 100 --output local/out ${option})
    if(NOT run_code STREQUAL "1" OR NOT run_err STREQUAL "tovik_play failed: ${message}\n")
      message(FATAL_ERROR "${file} \"${lines}\" ended with ${run_code} and standard error \"${run_err}\", "
                          "not 1 and \"tovik_play failed: ${message}\"")
    endif()
    if(lines MATCHES "^waitcommand")
      file(READ "${FOLDER}/local/out/trace.json" trace)
      string(FIND "${trace}" "{\"frame\":5," fifth)
      string(FIND "${trace}" "{\"frame\":6," sixth)
      if(fifth EQUAL -1 OR NOT sixth EQUAL -1 OR NOT trace MATCHES "}\\]}\n$")
        message(FATAL_ERROR "The failed pilot's trace.json holds more or less than the steps before it:\n${trace}")
      endif()
      file(GLOB written RELATIVE "${FOLDER}/local/out" "${FOLDER}/local/out/*")
      if(NOT written STREQUAL "trace.json")
        message(FATAL_ERROR "The failed pilot's run wrote ${written} to local/out")
      endif()
    elseif(EXISTS "${FOLDER}/local/out")
      message(FATAL_ERROR "${message}: the run made local/out")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "MODE must be record or malformed, not ${MODE}")
endif()
file(REMOVE_RECURSE "${FOLDER}")

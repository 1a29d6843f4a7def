# Plays the made-up level disc with a copy of the program under another name
# (the shipped name takes the launcher) in a working folder of its own, and
# checks that 120 frames play to the --frames limit, that the left stick of a
# simulated pad walks the player forward and its release stops it, that a
# device lost at frame 40 is re-created and frame 41 captured, and that a
# window close asked for at frame 50 ends the run there; each with exit code 0
# and the level objects released in reverse order.
# cmake -DEXECUTABLE=... -DDISC=<the level disc's folder> -DFOLDER=<scratch folder>
#       [-DEMULATOR=...] -P level_disc_run_test.cmake
set(level_files TESTLVL.iso graph.manifest actor.tuning)
set(CROSS "${EMULATOR}")
include("${CMAKE_CURRENT_LIST_DIR}/level_disc_run_folder.cmake")
file(WRITE "${FOLDER}/local/script.txt" "1000 0 0 0 0\n")
set(teardown "Level pass (port-only): window state released
Level pass (port-only): render thread released
Level pass (port-only): frame loop records released
Level pass (port-only): level load released
")
# Runs the level with `ARGN` after the level's own arguments; its standard
# output, line ends made plain, in `result`.
function(play_level result)
  execute_process(COMMAND ${EMULATOR} "${copy}" --iso local/TESTLVL.iso --graph local/graph.manifest
                          --tuning local/actor.tuning --part 1HEAD_FAC_AAAA0.SKM --tex 1HEAD_FAC_AAAA0.TDX
                          --morph-part 1HAND2GLOVE_000.SKM --hard-mesh 1HARD_BOD_DEFA0.SKM --motion idle
                          --mission TESTLVL --script local/script.txt --hidden ${renderer} ${ARGN}
                  WORKING_DIRECTORY "${FOLDER}"
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code STREQUAL "0")
    file(REMOVE_RECURSE "${FOLDER}")
    message(FATAL_ERROR "The level run (${ARGN}) ended with ${code}; standard error: ${err}")
  endif()
  string(REPLACE "\r\n" "\n" out "${out}")
  set(${result} "${out}" PARENT_SCOPE)
endfunction()

play_level(out --frames 120)
string(FIND "${out}" "${teardown}" at)
if(at EQUAL -1)
  file(REMOVE_RECURSE "${FOLDER}")
  message(FATAL_ERROR "The 120-frame level run did not end with the reverse teardown: ${out}")
endif()

# The stick pushed away at frame 20 and released at frame 50: the root stands
# at its start until then, has moved along +y (where the player faces) at 50,
# and stands still from 100 to the last frame.
play_level(out --frames 120 --test-pad-devices 0:+sv4,20:sv4=none@128/0,50:sv4=none,100:sv4=none,119:sv4=none)
foreach(frame IN ITEMS 20 50 100 119)
  string(REGEX MATCH "Player root \\(port-only test\\) at frame ${frame}: \\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+)\\)"
         line "${out}")
  if(NOT line)
    file(REMOVE_RECURSE "${FOLDER}")
    message(FATAL_ERROR "The stick run printed no player root at frame ${frame}: ${out}")
  endif()
  set(x${frame} "${CMAKE_MATCH_1}")
  set(y${frame} "${CMAKE_MATCH_2}")
  set(z${frame} "${CMAKE_MATCH_3}")
endforeach()
if(NOT "${x20},${y20},${z20}" STREQUAL "1.000,2.000,0.000" OR NOT x50 STREQUAL "1.000"
   OR NOT z50 STREQUAL "0.000" OR NOT y50 GREATER 2.1 OR NOT y100 GREATER y50
   OR NOT "${x100},${y100},${z100}" STREQUAL "${x119},${y119},${z119}")
  file(REMOVE_RECURSE "${FOLDER}")
  message(FATAL_ERROR "The stick did not walk the player forward and stop it on release: ${out}")
endif()

# A device lost at frame 40 is made again before the frame's draws, and the
# next frame is drawn and captured.
play_level(out --frames 45 --test-device-lost 40 --capture 41 --output local/out)
set(expected "Play (port-only): display device re-created at frame 40 (--test-device-lost (port-only diagnostic)); renderers reset (recovery 1)
")
string(FIND "${out}" "${expected}" at)
if(at EQUAL -1 OR NOT EXISTS "${FOLDER}/local/out/frame_00041.bmp")
  file(REMOVE_RECURSE "${FOLDER}")
  message(FATAL_ERROR "The level run with --test-device-lost 40 did not re-create the device and capture frame 41: ${out}")
endif()

play_level(out --frames 120 --test-close 50)
file(REMOVE_RECURSE "${FOLDER}")
# How many frames went through the render thread depends on what the frames
# drew, and the pass end's own reports (shadow frames, draw LOD and the like)
# stand between that line and the teardown.
string(REGEX REPLACE "132mt2\\): [0-9]+ frames on the render thread[^\n]*" "132mt2): N frames on the render thread" out "${out}")
set(expected "Host window (port-only): --test-close posts Alt+F4 to the game window at frame 50
Host window (port-only): the game window's close (Alt+F4 / the close button) at frame 50: the session ends
Render thread (port-only, 132mt2): N frames on the render thread
")
string(FIND "${out}" "${expected}" close_at)
set(teardown_at -1)
if(NOT close_at EQUAL -1)
  string(SUBSTRING "${out}" ${close_at} -1 after_close)
  string(FIND "${after_close}" "
Level pass (port-only): frame draw released
Level pass (port-only): player camera released
${teardown}" teardown_at)
endif()
if(close_at EQUAL -1 OR teardown_at EQUAL -1)
  message(FATAL_ERROR "The level run did not end with its close and the reverse teardown: ${out}")
endif()

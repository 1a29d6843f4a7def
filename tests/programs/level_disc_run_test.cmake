# Plays the made-up level disc with a copy of the program under another name
# (the shipped name takes the launcher) in a working folder of its own, and
# checks that 120 frames play to the --frames limit, that a device lost at
# frame 40 is re-created and frame 41 captured, and that a window close asked
# for at frame 0 ends the run; each with exit code 0 and the level objects
# released in reverse order.
# cmake -DEXECUTABLE=... -DDISC=<the level disc's folder> -DFOLDER=<scratch folder>
#       [-DEMULATOR=...] -P level_disc_run_test.cmake
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/config" "${FOLDER}/local")
if(NOT EXISTS "${DISC}/disc_identity.txt")
  message(FATAL_ERROR "The made-up level disc is missing from ${DISC}")
endif()
file(COPY_FILE "${DISC}/work/config/disc_us.json" "${FOLDER}/config/disc_us.json")
foreach(name IN ITEMS TESTLVL.iso graph.manifest actor.tuning)
  file(COPY_FILE "${DISC}/${name}" "${FOLDER}/local/${name}")
endforeach()
file(WRITE "${FOLDER}/local/script.txt" "1000 0 0 0 0\n")
get_filename_component(extension "${EXECUTABLE}" LAST_EXT)
set(copy "${FOLDER}/tovik_play${extension}")
file(COPY_FILE "${EXECUTABLE}" "${copy}")
file(READ "${DISC}/disc_identity.txt" identity)
set(ENV{TOVIK_TEST_DISC_IDENTITY} "${identity}")
set(teardown "Level pass (port-only): window state released
Level pass (port-only): render thread released
Level pass (port-only): frame loop records released
Level pass (port-only): level load released
")
# Under Wine the level draws on Vulkan: Wine's HLSL compiler rejects the
# scene renderer's model programs (scripts/wine/skip-under-wine.txt lists
# their Direct3D 11 tests), which every level frame draws with.
set(renderer "")
if(EMULATOR)
  set(renderer --renderer vulkan)
endif()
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

play_level(out --frames 120 --test-close 0)
file(REMOVE_RECURSE "${FOLDER}")
set(expected "Host window (port-only): --test-close posts Alt+F4 to the game window at frame 0
Host window (port-only): the game window's close (Alt+F4 / the close button) at frame 0: the session ends
Level pass (port-only): frame draw released
${teardown}")
string(FIND "${out}" "${expected}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "The level run did not end with its close and the reverse teardown: ${out}")
endif()

# Plays the made-up level disc as a player would start a scripted run: a copy
# of the program named tovik_play in a working folder of its own, the level's
# files under local/, a play script that teleports the player, walks and
# stops, --output local/out with captures of a walking and a standing frame,
# and --profile. Standard output must equal the golden text once the
# machine's own lines (window handles and memory, the worker count) are left
# out and the timing numbers masked; trace.json is read with Python's json
# and the captures with PIL (trace_check.py).
# cmake -DEXECUTABLE=... -DDISC=<the level disc's folder> -DFOLDER=<scratch folder>
#       -DGOLDEN=<golden text> -DCHECK=<trace_check.py> -DPYTHON=... [-DLAUNCH=<the private X server run or the emulator>]
#       -P play_level_disc_test.cmake
set(level_files TESTLVL.iso graph.manifest actor.tuning)
include("${CMAKE_CURRENT_LIST_DIR}/level_disc_run_folder.cmake")
level_run_without_leak_check()
file(WRITE "${FOLDER}/local/run.script" "# teleport, walk, stop
teleport 1 2 0 0
20 0 1 0 0
10 0 0 0 0
quit
")
execute_process(COMMAND ${launch} "${copy}" --iso local/TESTLVL.iso --mission TESTLVL --graph local/graph.manifest
                        --tuning local/actor.tuning --part 1HEAD_FAC_AAAA0.SKM --tex 1HEAD_FAC_AAAA0.TDX
                        --morph-part 1HAND2GLOVE_000.SKM --hard-mesh 1HARD_BOD_DEFA0.SKM --motion idle --hidden
                        --script local/run.script --frames 600 --output local/out --capture 10 --capture 28
                        --profile local/out/profile.csv ${renderer}
                WORKING_DIRECTORY "${FOLDER}"
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL "0")
  message(FATAL_ERROR "The scripted level run ended with ${code}; standard error: ${err}")
endif()
string(REPLACE "\r\n" "\n" out "${out}")
# The machine's own lines go (and the renderer chosen under Wine); the timing
# numbers are masked.
string(REGEX REPLACE "(^|\n)(Host window \\(port-only\\)|Worker threads \\(port-only, 132mt3\\)|Renderer \\(port-only\\))[^\n]*" "" out "${out}")
string(REGEX REPLACE "[0-9]+\\.[0-9]+ (ms|p50|p95|max)" "# \\1" out "${out}")
# The frame profile's summary: five times (mean / p50 / p95 / p99 / max) per
# phase.
string(REGEX REPLACE "[0-9]+\\.[0-9]+ / [0-9]+\\.[0-9]+ / [0-9]+\\.[0-9]+ / [0-9]+\\.[0-9]+ / [0-9]+\\.[0-9]+;" "# / # / # / # / #;" out "${out}")
# A capture's camera matrix is nine-digit trigonometry, which the C
# libraries of Linux and Windows may round apart in the last digit; the
# capture tests of tovik_level_disc_tests check it against the drawn pixels.
string(REGEX REPLACE "(Capture \\(port-only\\) at frame [0-9]+: [^,]+, [0-9]+ x [0-9]+, clip = position x)[^\n]*" "\\1 #" out "${out}")
# The final shutdown's idle-thread count is the machine's, its steps' times
# whole milliseconds.
string(REGEX REPLACE "132ws8\\): [0-9]+ idle" "132ws8): # idle" out "${out}")
string(REGEX REPLACE "released in [0-9]+ ms" "released in # ms" out "${out}")
# The image's size and digest change with every addition to the generator.
string(REGEX REPLACE "with [0-9]+ [0-9a-f]+\n" "with # #\n" out "${out}")
string(REGEX REPLACE "^\n" "" out "${out}")
file(READ "${GOLDEN}" golden)
# A capture is the window's client area, whose width Wine's window manager
# gives its own way (813 against Xvfb's 717 at the same height): under Wine
# the size is the machine's, as the window's own lines are.
if(CROSS)
  foreach(text IN ITEMS out golden)
    string(REGEX REPLACE "(Capture \\(port-only\\) at frame [0-9]+: [^,]+, )[0-9]+ x [0-9]+," "\\1# x #,"
           ${text} "${${text}}")
  endforeach()
endif()
if(NOT out STREQUAL golden)
  file(WRITE "${FOLDER}/out.txt" "${out}")
  message(FATAL_ERROR "The scripted level run's output differs from ${GOLDEN}; it is in ${FOLDER}/out.txt:\n${out}")
endif()
# The captures are read with PIL: the first interpreter that has it (the
# system's own when the one on the PATH lacks it; scripts/packages installs
# python3-pil).
set(python "")
foreach(candidate IN ITEMS "${PYTHON}" /usr/bin/python3)
  execute_process(COMMAND "${candidate}" -c "import PIL" RESULT_VARIABLE has_pil OUTPUT_QUIET ERROR_QUIET)
  if(has_pil STREQUAL "0")
    set(python "${candidate}")
    break()
  endif()
endforeach()
if(NOT python)
  message(FATAL_ERROR "No python3 with PIL to read the scripted level run's captures with")
endif()
# Windows charges a thread's processor time in clock ticks: its profile's
# processor column is checked for form only.
set(clock "")
if(CROSS)
  set(clock "--coarse-thread-clock")
endif()
execute_process(COMMAND "${python}" "${CHECK}" "${FOLDER}/local/out" ${clock} RESULT_VARIABLE code OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT code STREQUAL "0")
  message(FATAL_ERROR "trace.json of the scripted level run: ${said}")
endif()
file(REMOVE_RECURSE "${FOLDER}")

# Runs a copy of a program under another file name and checks its exit code
# and that its standard error (and, when given, its standard output) holds a
# text, so the entry's choice between the launcher and a direct play session
# is seen from outside.
# NAME is the whole file name of the copy, extension included; CASE names the
# copy's own folder, since tests run side by side and one cannot run a file
# that another is still copying.
# cmake -DEXECUTABLE=... -DNAME=... -DCASE=... -DARGS=a;b -DEXPECT_CODE=... -DEXPECT_ERROR=...
#       [-DEXPECT_OUTPUT=...]
#       [-DEMULATOR=...] -P renamed_program_test.cmake
get_filename_component(folder "${EXECUTABLE}" DIRECTORY)
set(copy "${folder}/renamed/${CASE}/${NAME}")
file(MAKE_DIRECTORY "${folder}/renamed/${CASE}")
# A hard link where the file system allows it, else a copy.
file(CREATE_LINK "${EXECUTABLE}" "${copy}" COPY_ON_ERROR)
execute_process(COMMAND ${EMULATOR} "${copy}" ${ARGS}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
# The copy is a whole program (over 100 MB in a sanitizer build): it goes as
# soon as it has run, whatever the outcome.
file(REMOVE_RECURSE "${folder}/renamed/${CASE}")
if(NOT code STREQUAL "${EXPECT_CODE}")
  message(FATAL_ERROR "${NAME} ended with ${code}, not ${EXPECT_CODE}; standard error: ${err}")
endif()
string(FIND "${err}" "${EXPECT_ERROR}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${NAME} did not write \"${EXPECT_ERROR}\" to standard error: ${err}")
endif()
string(FIND "${out}" "${EXPECT_OUTPUT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${NAME} did not write \"${EXPECT_OUTPUT}\" to standard output: ${out}")
endif()

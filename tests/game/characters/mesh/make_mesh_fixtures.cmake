# Assembles and links the console executable the morph tests read and writes
# OUTPUT, a C++ source holding its bytes and `readelf -SW` of it. Run with
# -DTOOL_AS=... -DTOOL_LD=... -DTOOL_READELF=... -DSOURCES=... -DWORK=...
# -DOUTPUT=...; without the tools the source holds nothing and the tests that
# need the executable skip.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${errors}")
  endif()
endfunction()

file(MAKE_DIRECTORY "${WORK}")
set(bytes "")
set(sections "")
if(TOOL_AS AND TOOL_LD AND TOOL_READELF)
  run("${TOOL_AS}" -march=r5900 -EL -o morph_tables.o "${SOURCES}/morph_tables.s")
  run("${TOOL_LD}" -EL -static -nostdlib -z max-page-size=16 -z common-page-size=16 -T "${SOURCES}/morph_tables.ld"
      -o morph_tables.elf morph_tables.o)
  execute_process(COMMAND "${TOOL_READELF}" -SW morph_tables.elf WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf failed: ${errors}")
  endif()
  file(READ "${WORK}/morph_tables.elf" content HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n        " bytes "${bytes}")
  # One section line a row: name, address and size.
  string(REGEX MATCHALL "\\.(curves|grips|expressions) +[A-Z]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+" rows "${listing}")
  foreach(row IN LISTS rows)
    string(APPEND sections "        \"${row}\",\n")
  endforeach()
endif()

file(WRITE "${OUTPUT}.tmp" "// Made by make_mesh_fixtures.cmake; do not edit.
#include \"mesh_fixtures.h\"

namespace tovik::mesh_test {

const std::vector<std::uint8_t>& morph_executable() {
    static const std::vector<std::uint8_t> bytes = {
        ${bytes}};
    return bytes;
}

const std::vector<std::string>& morph_executable_sections() {
    static const std::vector<std::string> rows = {
${sections}    };
    return rows;
}

}  // namespace tovik::mesh_test
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)

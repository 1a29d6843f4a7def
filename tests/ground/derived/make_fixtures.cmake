# Makes the test executables with the mipsel tools and writes OUTPUT, a C++
# source holding each file's bytes. Run with -DTOOL_AS=... -DTOOL_LD=...
# -DTOOL_OBJCOPY=... -DTOOL_READELF=... -DTOOL_NM=... [-DTOOL_XORRISO=...]
# -DSOURCES=... -DWORK=...
# -DOUTPUT=...; without the tools the source holds no files and the tests that
# need them skip.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${errors}")
  endif()
endfunction()

function(listing name)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_FILE "${WORK}/${name}"
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${errors}")
  endif()
endfunction()

file(MAKE_DIRECTORY "${WORK}")
set(files)
if(TOOL_AS AND TOOL_LD AND TOOL_OBJCOPY AND TOOL_READELF AND TOOL_NM)
  # Constructor functions and names, linked at fixed addresses.
  run("${TOOL_AS}" -march=r5900 -EL -o constructors.o "${SOURCES}/constructors.s")
  run("${TOOL_LD}" -EL -static -nostdlib -z max-page-size=16 -z common-page-size=16 -T "${SOURCES}/constructors.ld"
      -o constructors.elf constructors.o)
  listing(constructors.segments "${TOOL_READELF}" -lW constructors.elf)
  listing(constructors.symbols "${TOOL_NM}" constructors.elf)
  # A layout written byte by byte, copied out of the object as raw bytes.
  run("${TOOL_AS}" -EL -o segment_layout.o "${SOURCES}/segment_layout.s")
  run("${TOOL_OBJCOPY}" -O binary -j .data segment_layout.o segment_layout.elf)
  listing(segment_layout.segments "${TOOL_READELF}" -lW segment_layout.elf)
  # Other ELF classes and byte orders of the same family.
  run("${TOOL_AS}" -EB -o big_endian.o "${SOURCES}/other_formats.s")
  run("${TOOL_AS}" -march=mips64 -mabi=64 -EL -o elf64.o "${SOURCES}/other_formats.s")
  # Graph builders and tuning initializers at the supported executable's
  # addresses, and the clip and motion list archives they are built with.
  run("${TOOL_AS}" -march=r5900 -EL -o graph_builders.o "${SOURCES}/graph_builders.s")
  run("${TOOL_LD}" -EL -static -nostdlib -z max-page-size=16 -z common-page-size=16 -T "${SOURCES}/graph_builders.ld"
      -o graph.elf graph_builders.o)
  listing(graph.symbols "${TOOL_NM}" graph.elf)
  run("${TOOL_AS}" -EL -o graph_archives.o "${SOURCES}/graph_archives.s")
  run("${TOOL_OBJCOPY}" -O binary -j .ska_hog graph_archives.o SKA.HOG)
  run("${TOOL_OBJCOPY}" -O binary -j .skas_hog graph_archives.o SKAS.HOG)
  # The cache the graph executable and archives must give, line feeds only.
  foreach(golden graph.manifest female.manifest actor.tuning navigation.tuning)
    file(COPY_FILE "${SOURCES}/${golden}.golden" "${WORK}/${golden}.golden")
  endforeach()
  # Reference quaternions from numpy (make_quaternion_table.py).
  file(COPY_FILE "${SOURCES}/quaternions.txt" "${WORK}/quaternions.txt")
  set(files constructors.elf constructors.segments constructors.symbols segment_layout.elf segment_layout.segments
            big_endian.o elf64.o graph.elf graph.symbols SKA.HOG SKAS.HOG graph.manifest.golden
            female.manifest.golden actor.tuning.golden navigation.tuning.golden quaternions.txt)
  # A disc image with the graph executable as the boot file, the two
  # archives and 100 bytes that are no executable.
  if(TOOL_XORRISO)
    file(REMOVE_RECURSE "${WORK}/disc")
    file(MAKE_DIRECTORY "${WORK}/disc/GAMEDATA/COMMON")
    file(COPY_FILE "${WORK}/graph.elf" "${WORK}/disc/QRVM_518.30")
    file(COPY_FILE "${WORK}/SKA.HOG" "${WORK}/disc/GAMEDATA/COMMON/SKA.HOG")
    file(COPY_FILE "${WORK}/SKAS.HOG" "${WORK}/disc/GAMEDATA/COMMON/SKAS.HOG")
    string(REPEAT "U" 100 junk)
    file(WRITE "${WORK}/disc/JUNK.BIN" "${junk}")
    file(REMOVE "${WORK}/disc.iso")
    run("${TOOL_XORRISO}" -as mkisofs -quiet -no-pad -V TOVIKTEST -o disc.iso disc)
    list(APPEND files disc.iso)
  endif()
endif()

set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS files)
  file(READ "${WORK}/${name}" content HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," content "${content}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " content "${content}")
  string(APPEND arrays "const unsigned char file${index}[] = {\n    ${content}};\n")
  string(APPEND entries "        {\"${name}\", {file${index}, file${index} + sizeof file${index}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Made by make_fixtures.cmake; do not edit.
#include \"derived_fixtures.h\"

namespace tovik::derived_test {

namespace {
${arrays}}  // namespace

const std::map<std::string, std::vector<std::uint8_t>>& embedded_files() {
    static const std::map<std::string, std::vector<std::uint8_t>> files = {
${entries}    };
    return files;
}

}  // namespace tovik::derived_test
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)

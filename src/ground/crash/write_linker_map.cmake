# Writes "<EXECUTABLE without extension>.map" from the executable's symbol
# table (NM) and its image base (OBJDUMP): one line per function, with its
# section:offset, name and absolute address, after the load address line.
execute_process(COMMAND "${OBJDUMP}" -p "${EXECUTABLE}" OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "write_linker_map: ${OBJDUMP} -p ${EXECUTABLE} failed")
endif()
string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" _ "${headers}")
set(base "${CMAKE_MATCH_1}")
set(shift 0)
if(base STREQUAL "")
  # An ELF executable has no preferred base: the reader's relative addresses
  # are offsets from where its first segment is loaded, which is address 0 of
  # a position-independent executable and the segment's fixed address of one
  # linked with -no-pie. The map lists the offsets above a nominal base.
  set(base "100000000")
  string(REGEX MATCH "LOAD[ \t]+off[ \t]+0x[0-9a-fA-F]+[ \t]+vaddr[ \t]+0x([0-9a-fA-F]+)" _ "${headers}")
  set(first_segment "${CMAKE_MATCH_1}")
  if(first_segment STREQUAL "")
    set(first_segment 0)
  endif()
  math(EXPR shift "4294967296 - 0x${first_segment}")
endif()
string(LENGTH "${base}" base_length)
math(EXPR pad "16 - ${base_length}")
string(REPEAT "0" ${pad} zeros)
execute_process(COMMAND "${NM}" --defined-only "${EXECUTABLE}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "write_linker_map: ${NM} ${EXECUTABLE} failed")
endif()
set(map " ${EXECUTABLE}\n\n Preferred load address is ${zeros}${base}\n\n  Address         Publics by Value              Rva+Base               Lib:Object\n\n")
string(REGEX MATCHALL "[0-9a-fA-F]+ [TtWw] [^\n]+" lines "${symbols}")
list(FILTER lines INCLUDE REGEX "^[0-9a-fA-F]+ [TtWw] [^ ]+$")
if(shift)
  # Each address moves above the nominal base, one at a time (slow, but only
  # the test executables' maps are written on ELF).
  set(moved "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([0-9a-fA-F]+) [TtWw] ([^ ]+)$" _ "${line}")
    set(name "${CMAKE_MATCH_2}")
    math(EXPR address "0x${CMAKE_MATCH_1} + ${shift}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${address}" 2 -1 address)
    string(LENGTH "${address}" length)
    math(EXPR pad "16 - ${length}")
    string(REPEAT "0" ${pad} lead)
    list(APPEND moved "${lead}${address} T ${name}")
  endforeach()
  set(lines "${moved}")
endif()
# A program has a few hundred thousand functions: one transform of the whole
# list, not a step per line, keeps the map a matter of seconds after a link.
list(TRANSFORM lines REPLACE "^([0-9a-fA-F]+) [TtWw] ([^ ]+)$" " 0001:00000000       \\2       \\1 f   object")
list(JOIN lines "\n" body)
if(NOT body STREQUAL "")
  string(APPEND map "${body}\n")
endif()
get_filename_component(folder "${EXECUTABLE}" DIRECTORY)
get_filename_component(stem "${EXECUTABLE}" NAME_WE)
file(WRITE "${folder}/${stem}.map" "${map}")

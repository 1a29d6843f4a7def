# Reads the subsystem of a Windows executable from its PE header and compares
# it with SUBSYSTEM (2: GUI, 3: console).
# cmake -DEXECUTABLE=... -DSUBSYSTEM=... -P pe_subsystem_test.cmake
function(read_le offset size out_var)
  file(READ "${EXECUTABLE}" hex OFFSET ${offset} LIMIT ${size} HEX)
  set(value 0)
  math(EXPR last "${size} - 1")
  foreach(i RANGE ${last} 0 -1)
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "(${value} << 8) + 0x${byte}")
  endforeach()
  set(${out_var} ${value} PARENT_SCOPE)
endfunction()

file(READ "${EXECUTABLE}" magic LIMIT 2 HEX)
if(NOT magic STREQUAL "4d5a")  # "MZ"
  message(FATAL_ERROR "${EXECUTABLE} is not a Windows executable.")
endif()
read_le(60 4 pe_offset)  # e_lfanew
# PE signature (4) + file header (20), then the optional header, whose
# subsystem field sits at offset 68.
math(EXPR subsystem_offset "${pe_offset} + 4 + 20 + 68")
read_le(${subsystem_offset} 2 subsystem)
if(NOT subsystem EQUAL SUBSYSTEM)
  message(FATAL_ERROR "${EXECUTABLE} has subsystem ${subsystem}, expected ${SUBSYSTEM}.")
endif()
message(STATUS "${EXECUTABLE}: subsystem ${subsystem}")

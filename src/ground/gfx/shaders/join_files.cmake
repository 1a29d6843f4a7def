# cmake -DOUTPUT=<file> -DINPUTS=<a|b|c> -P join_files.cmake
# Writes the inputs one after the other into OUTPUT (the skinned sources are
# a base source followed by the skin block and a wrapper).
cmake_policy(SET CMP0054 NEW)
string(REPLACE "|" ";" inputs "${INPUTS}")
set(joined "")
foreach(input IN LISTS inputs)
  file(READ "${input}" text)
  string(APPEND joined "${text}")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${joined}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

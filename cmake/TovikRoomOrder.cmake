# The order of an area's rooms, as the tiers are for the libraries: the rooms
# stand one above another, bottom floor first, and a room's files include the
# headers of their own room and of the rooms below it, never of one above. The
# includes that ran upward when the order was written are an exceptions list
# (one `<file> <header>` a line, the file relative to the area's folder) that
# may only shrink: a new upward include fails the configure, naming the file,
# the header and both rooms, and so does a line of the list whose include is
# gone, so the list stays what the tree does. A header belongs to the room of
# its folder (header names are unique in src, so the name says the room);
# includes of headers outside the rooms are not the order's business.
#
# tovik_check_room_order(<name> FOLDER <dir> FLOORS <room>... [EXCEPTIONS <file>])
# checks it; runs at configure time from the area's CMakeLists.txt, and as a
# script (cmake -DNAME=... -DFOLDER=... -DFLOORS=a,b,... -DEXCEPTIONS=...
# -P TovikRoomOrder.cmake) from a test, so an include edited after the
# configure is caught by the test command.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
endif()
function(tovik_check_room_order name)
  cmake_parse_arguments(ARG "" "FOLDER;EXCEPTIONS" "FLOORS" ${ARGN})
  set(errors "")
  # Each floor a folder of the area, no floor inside another.
  set(rank 0)
  foreach(floor IN LISTS ARG_FLOORS)
    if(NOT IS_DIRECTORY "${ARG_FOLDER}/${floor}")
      string(APPEND errors "\nthe room ${floor} is not a folder of ${ARG_FOLDER}.")
    endif()
    foreach(other IN LISTS ARG_FLOORS)
      if(NOT other STREQUAL floor AND floor MATCHES "^${other}/")
        string(APPEND errors "\nthe room ${floor} lies inside the room ${other}.")
      endif()
    endforeach()
    if(DEFINED _rank_of_${floor})
      string(APPEND errors "\nthe room ${floor} stands twice in the order.")
    endif()
    set(_rank_of_${floor} ${rank})
    math(EXPR rank "${rank} + 1")
  endforeach()
  # Every source of the area in one room, and each header's room by its name.
  file(GLOB_RECURSE files RELATIVE "${ARG_FOLDER}" "${ARG_FOLDER}/*.cpp" "${ARG_FOLDER}/*.h")
  list(SORT files)
  set(placed "")
  foreach(file IN LISTS files)
    set(room "")
    foreach(floor IN LISTS ARG_FLOORS)
      if(file MATCHES "^${floor}/")
        set(room ${floor})
      endif()
    endforeach()
    if(NOT room)
      string(APPEND errors "\n${file} lies in no room of the order.")
      continue()
    endif()
    set(_room_of_${file} ${room})
    list(APPEND placed "${file}")
    if(file MATCHES "\\.h$")
      get_filename_component(header "${file}" NAME)
      set(_header_rank_${header} ${_rank_of_${room}})
      set(_header_room_${header} ${room})
    endif()
  endforeach()
  # The includes that run upward.
  set(upward "")
  foreach(file IN LISTS placed)
    set(room ${_room_of_${file}})
    file(STRINGS "${ARG_FOLDER}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
      get_filename_component(header "${included}" NAME)
      if(DEFINED _header_rank_${header} AND _header_rank_${header} GREATER _rank_of_${room})
        list(APPEND upward "${file} ${header}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES upward)
  # The exceptions, and what differs from them.
  set(allowed "")
  if(NOT ARG_EXCEPTIONS)
    # An area whose order was written with no include running upward keeps none.
  elseif(EXISTS "${ARG_EXCEPTIONS}")
    file(STRINGS "${ARG_EXCEPTIONS}" allowed REGEX "^[^#]")
  else()
    string(APPEND errors "\nthe exceptions list ${ARG_EXCEPTIONS} is missing.")
  endif()
  foreach(include IN LISTS upward)
    if(NOT include IN_LIST allowed)
      string(REPLACE " " ";" parts "${include}")
      list(GET parts 0 file)
      list(GET parts 1 header)
      string(APPEND errors "\n${file} (room ${_room_of_${file}}) includes ${header} of the room ${_header_room_${header}}, "
                           "which stands above it: include only headers of the rooms below, or move the code to "
                           "the room it serves; the exceptions list only shrinks.")
    endif()
  endforeach()
  foreach(include IN LISTS allowed)
    if(NOT include IN_LIST upward)
      string(APPEND errors "\nthe exception \"${include}\" no longer runs upward: remove its line from ${ARG_EXCEPTIONS}.")
    endif()
  endforeach()
  if(errors)
    message(FATAL_ERROR "Room order check of ${name} failed:${errors}")
  endif()
  list(LENGTH allowed count)
  set(${name}_UPWARD_INCLUDES ${count} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  string(REPLACE "," ";" floors "${FLOORS}")
  tovik_check_room_order("${NAME}" FOLDER "${FOLDER}" FLOORS ${floors} EXCEPTIONS "${EXCEPTIONS}")
  message(STATUS "${NAME}: the rooms' order holds, with ${${NAME}_UPWARD_INCLUDES} upward includes left")
endif()

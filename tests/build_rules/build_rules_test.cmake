# Builds a scratch project with the project's cmake helpers and checks that a
# header which does not compile alone, or a second header of one file name,
# fails the configure or the build with a message naming the header; that a
# link or include across the tiers fails, and a ground test's link to a
# library above the ground; that an include against the rooms' order
# fails; and that a missing compiler cache
# leaves the build working; that adding a test file or a library source
# changes one batch only; and that file-local names compiled together in one
# unit never meet (scripts/check_file_local_names.py, on a scratch library and
# on the whole tree); and that a test helper several executables list, once its
# folder declares it, compiles once; that a compile-only target of a
# sanitizer build is compiled without the sanitizers; and that an area
# library's rooms join it, headers and all; and that a shard running a case
# of several programs at once says how many in PROCESSORS.
# Run by CTest: cmake -DTOVIK_ROOT=... -DWORK_DIR=... -DGENERATOR=...
# -DMAKE_PROGRAM=... -DCXX_COMPILER=... -DPYTHON=... -DTREE_MANIFEST=...
# -P build_rules_test.cmake

cmake_policy(VERSION 3.25)
set(project_dir "${WORK_DIR}/project")
set(build_dir "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")

set(failures "")
macro(fail what)
  string(APPEND failures "\n- ${what}")
endmacro()
# expect_status(PASS|FAIL what): the last step's status.
macro(expect_status want what)
  if("${want}" STREQUAL "PASS" AND NOT status EQUAL 0)
    fail("${what} (status ${status}):\n${output}")
  elseif("${want}" STREQUAL "FAIL" AND status EQUAL 0)
    fail("${what} (it passed)")
  endif()
endmacro()
# expect_text(text what): the last step's output holds the text, whatever the
# line breaks.
macro(expect_text text what)
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  string(FIND "${flat}" "${text}" at)
  if(at EQUAL -1)
    fail("${what}: no \"${text}\" in:\n${output}")
  endif()
endmacro()

function(write path text)
  file(WRITE "${project_dir}/${path}" "${text}")
endfunction()

# The head of a scratch project that uses the project's own test modules:
# sets <out> to its first lines, named <name>, up to the test support target.
function(scratch_test_head out name)
  set(${out} "cmake_minimum_required(VERSION 3.25)
project(${name} CXX)
set(CMAKE_CXX_STANDARD 20)
list(APPEND CMAKE_MODULE_PATH \"${TOVIK_ROOT}/cmake\")
include(TovikTargets)
enable_testing()
include(TovikTesting)
add_library(tovik_test_support INTERFACE)
" PARENT_SCOPE)
endfunction()

# Configures (or builds, with target names) the scratch project; sets status
# and output (standard output and error together) in the caller.
function(configure_scratch)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${project_dir}" -B "${build_dir}" -G "${GENERATOR}"
                          "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
                          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIK_WERROR=ON
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(status "${result}" PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()
function(build_scratch)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build_dir}" ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(status "${result}" PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

write(CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(scratch CXX)
set(CMAKE_CXX_STANDARD 20)
list(APPEND CMAKE_MODULE_PATH \"${TOVIK_ROOT}/cmake\")
include(TovikTargets)
tovik_add_child_dirs()
tovik_claim_header_names_below(\"\${CMAKE_CURRENT_SOURCE_DIR}/src\")
")
write(src/CMakeLists.txt "tovik_add_child_dirs()\n")
write(src/port/CMakeLists.txt "tovik_add_child_dirs()\n")
write(src/ground/CMakeLists.txt "tovik_add_child_dirs()\n")
write(src/game/CMakeLists.txt "tovik_add_child_dirs()\n")
write(src/ground/alpha/CMakeLists.txt "tovik_add_area_library(scratch_alpha TIER ground)\n")
write(src/ground/alpha/population.h "#pragma once\n#include <cstdint>\nnamespace scratch {\nstd::uint32_t population_count();\n}\n")
# Compiles inside the library, whose source includes <string> first, but not
# on its own.
write(src/ground/alpha/name_table.h "#pragma once\nnamespace scratch {\ninline std::string first_name() { return \"a\"; }\n}\n")
write(src/ground/alpha/alpha.cpp "#include <string>\n#include \"name_table.h\"\n#include \"population.h\"\n\nnamespace scratch {\nstd::uint32_t population_count() { return static_cast<std::uint32_t>(first_name().size()); }\n}\n")

# 1. The library builds, but the build as a whole fails on the header that
#    does not compile alone, naming it.
configure_scratch()
expect_status(PASS "a project whose header names are unique configures")
build_scratch(--target scratch_alpha)
expect_status(PASS "the library itself builds")
build_scratch()
expect_status(FAIL "a header that does not compile alone fails the build")
expect_text("name_table.h.cxx" "the failed build names the header")
expect_text("name_table.h:3:13: error:" "the failed build shows the compiler's error on the header")
expect_text("does not name a type" "the failed build shows the compiler's error")

# 2. With the header made self-contained the same build passes: the check
#    itself does not fail good headers.
write(src/ground/alpha/name_table.h "#pragma once\n#include <string>\nnamespace scratch {\ninline std::string first_name() { return \"a\"; }\n}\n")
build_scratch()
expect_status(PASS "a project of self-contained headers builds")

# 3. A second population.h in another area's library is a configure error.
write(src/game/beta/CMakeLists.txt "tovik_add_area_library(scratch_beta)\n")
write(src/game/beta/population.h "#pragma once\nnamespace scratch::beta {\nint spawn_count();\n}\n")
write(src/game/beta/beta.cpp "#include \"population.h\"\nnamespace scratch::beta {\nint spawn_count() { return 1; }\n}\n")
set(duplicate_message "Two headers are named population.h: src/game/beta/population.h and src/ground/alpha/population.h; header names must be unique because every area's folder is an include directory.")
configure_scratch()
expect_status(FAIL "a second population.h in another library fails the configure")
expect_text("${duplicate_message}" "the configure error names both headers")

# 4. So does one in a folder that has no library yet.
file(REMOVE "${project_dir}/src/game/beta/beta.cpp")
configure_scratch()
expect_status(FAIL "a second population.h in a folder without a library fails the configure")
expect_text("${duplicate_message}" "the configure error names both headers")

# 5. And the build of an already configured tree re-checks: the header globs
#    re-run the configure step.
file(REMOVE_RECURSE "${project_dir}/src/game/beta")
configure_scratch()
expect_status(PASS "removing the second header makes the project configure again")
write(src/game/beta/CMakeLists.txt "tovik_add_area_library(scratch_beta)\n")
write(src/game/beta/population.h "#pragma once\nnamespace scratch::beta {\nint spawn_count();\n}\n")
build_scratch()
expect_status(FAIL "a second population.h added after configuring fails the next build")
expect_text("${duplicate_message}" "the build's configure error names both headers")

# 6. Tiers: a game library may use ground code, never a back end; ground code
#    never reaches up into the game.
file(REMOVE_RECURSE "${project_dir}/src/game/beta")
write(src/port/screen/CMakeLists.txt "tovik_add_area_library(scratch_screen TIER top)\n")
write(src/port/screen/host_screen.h "#pragma once\nnamespace scratch {\nint screen_width();\n}\n")
write(src/port/screen/screen.cpp "#include \"host_screen.h\"\nnamespace scratch {\nint screen_width() { return 640; }\n}\n")
write(src/game/gamma/CMakeLists.txt "tovik_add_game_library(scratch_gamma LIBS scratch_alpha)\n")
write(src/game/gamma/gamma_count.h "#pragma once\nnamespace scratch {\nint gamma_count();\n}\n")
write(src/game/gamma/gamma.cpp "#include \"gamma_count.h\"\n#include \"population.h\"\nnamespace scratch {\nint gamma_count() { return static_cast<int>(population_count()); }\n}\n")
configure_scratch()
expect_status(PASS "a game library linking a ground library configures")
build_scratch(--target scratch_gamma)
expect_status(PASS "a game library including a ground header builds")

# 6a. Including a back end's header from game code fails to compile: the
#     header is not on the game library's include path.
write(src/game/gamma/gamma.cpp "#include \"gamma_count.h\"\n#include \"host_screen.h\"\nnamespace scratch {\nint gamma_count() { return screen_width(); }\n}\n")
build_scratch(--target scratch_gamma)
expect_status(FAIL "a game library including a top-tier header fails the build")
expect_text("host_screen.h: No such file or directory" "the failed build names the header")

# 6b. Linking the back end to reach it fails the configure.
write(src/game/gamma/CMakeLists.txt "tovik_add_game_library(scratch_gamma LIBS scratch_alpha scratch_screen)\n")
configure_scratch()
expect_status(FAIL "a game library linking a top library fails the configure")
expect_text("scratch_gamma is a game library and links scratch_screen, a top library: game libraries link only ground and game libraries." "the configure error names both libraries")

# 6c. So does a private link, and a ground library linking game code.
write(src/game/gamma/CMakeLists.txt "tovik_add_game_library(scratch_gamma PRIVATE_LIBS scratch_screen)\n")
configure_scratch()
expect_status(FAIL "a game library linking a top library privately fails the configure")
expect_text("scratch_gamma is a game library and links scratch_screen, a top library" "the configure error names the private link")
write(src/game/gamma/CMakeLists.txt "tovik_add_game_library(scratch_gamma)\n")
write(src/game/gamma/gamma.cpp "#include \"gamma_count.h\"\nnamespace scratch {\nint gamma_count() { return 2; }\n}\n")
write(src/ground/alpha/CMakeLists.txt "tovik_add_area_library(scratch_alpha TIER ground LIBS scratch_gamma)\n")
configure_scratch()
expect_status(FAIL "a ground library linking a game library fails the configure")
expect_text("scratch_alpha is a ground library and links scratch_gamma, a game library: ground libraries link only ground libraries." "the configure error names both libraries")

# 6d. Every library under src/port is a top library: one that says it is
#     ground fails the configure, one that says nothing is top, and the game
#     tier belongs to src/game.
write(src/port/omega/CMakeLists.txt "tovik_add_area_library(scratch_omega TIER ground)\n")
write(src/port/omega/omega.cpp "namespace scratch {\nint omega_count() { return 3; }\n}\n")
configure_scratch()
expect_status(FAIL "a ground library under src/port fails the configure")
expect_text("scratch_omega (src/port/omega) says TIER ground, but every library in src/port/omega is a top library." "the configure error says the folder's tier")
write(src/port/omega/CMakeLists.txt "tovik_add_area_library(scratch_omega TIER game)\n")
configure_scratch()
expect_status(FAIL "a port library in the game tier fails the configure")
expect_text("scratch_omega (src/port/omega) says TIER game, but game libraries live under src/game." "the configure error says where game libraries live")
write(src/port/omega/CMakeLists.txt "tovik_add_area_library(scratch_omega)\n")
write(src/game/gamma/CMakeLists.txt "tovik_add_game_library(scratch_gamma LIBS scratch_omega)\n")
configure_scratch()
expect_status(FAIL "a library under src/port is top without saying so")
expect_text("scratch_gamma is a game library and links scratch_omega, a top library" "the configure error names both libraries")
file(REMOVE_RECURSE "${project_dir}/src/port/omega")
write(src/game/gamma/CMakeLists.txt "tovik_add_game_library(scratch_gamma)\n")
write(src/ground/alpha/CMakeLists.txt "tovik_add_area_library(scratch_alpha TIER ground)\n")
write(src/port/screen/CMakeLists.txt "tovik_add_area_library(scratch_screen TIER top LIBS scratch_gamma scratch_alpha)\n")
configure_scratch()
expect_status(PASS "a top library may link game and ground libraries")

# 6d'. Every library under src/ground is a ground library: one that says it
#      is top fails the configure, and one that says nothing is ground.
write(src/ground/floor/CMakeLists.txt "tovik_add_area_library(scratch_floor TIER top)\n")
write(src/ground/floor/floor.cpp "namespace scratch {\nint floor_height() { return 1; }\n}\n")
configure_scratch()
expect_status(FAIL "a top library under src/ground fails the configure")
expect_text("scratch_floor (src/ground/floor) says TIER top, but every library in src/ground/floor is a ground library." "the configure error says the folder's tier")
write(src/ground/floor/CMakeLists.txt "tovik_add_area_library(scratch_floor LIBS scratch_screen)\n")
configure_scratch()
expect_status(FAIL "a library under src/ground is ground without saying so")
expect_text("scratch_floor is a ground library and links scratch_screen, a top library" "the configure error names both libraries")
file(REMOVE_RECURSE "${project_dir}/src/ground/floor")

# 6e. A program that must never link a library fails the configure when it
#     reaches it through another library, and builds when it does not.
write(tools/CMakeLists.txt "tovik_add_program(scratch_tool CONSOLE SOURCES tool_main.cpp LIBS scratch_alpha NEVER_LINKS scratch_gamma)\n")
write(tools/tool_main.cpp "#include \"population.h\"\nint main() { return static_cast<int>(scratch::population_count()) - 1; }\n")
configure_scratch()
expect_status(PASS "a program that does not reach its forbidden library configures")
build_scratch(--target scratch_tool)
expect_status(PASS "the program builds")
write(tools/CMakeLists.txt "tovik_add_program(scratch_tool CONSOLE SOURCES tool_main.cpp LIBS scratch_screen NEVER_LINKS scratch_gamma)\n")
configure_scratch()
expect_status(FAIL "a program reaching a library it must never link fails the configure")
expect_text("Program check failed: scratch_tool links scratch_gamma, which it must never link." "the configure error names the program and the library")
write(tools/CMakeLists.txt "tovik_add_program(scratch_tool SOURCES tool_main.cpp)\n")
configure_scratch()
expect_status(FAIL "a program that says neither GUI nor CONSOLE fails the configure")
expect_text("tovik_add_program(scratch_tool) takes exactly one of GUI and CONSOLE." "the configure error says what is missing")

# 6f. A NEVER_LINKS that names no target fails the configure: a misspelt or
#     removed name would otherwise pass the check forever.
write(tools/CMakeLists.txt "tovik_add_program(scratch_tool CONSOLE SOURCES tool_main.cpp LIBS scratch_alpha NEVER_LINKS scratch_gamma scratch_missing)\n")
configure_scratch()
expect_status(FAIL "a program whose NEVER_LINKS names a missing target fails the configure")
expect_text("Program check failed: scratch_tool names scratch_missing in NEVER_LINKS, but there is no such target." "the configure error names the program and the missing target")
file(REMOVE_RECURSE "${project_dir}/tools")

# 6f'. A test of ground code (under tests/ground, bench/ground or fuzz/ground)
#      links only ground libraries and test support; a top library reached
#      directly, or through the shared test support, fails the configure, and
#      the same test under tests/port does not.
write(tests/CMakeLists.txt "tovik_add_child_dirs()\n")
write(tests/ground/CMakeLists.txt "tovik_add_child_dirs()\n")
write(tests/ground/alpha/alpha_check.cpp "#include \"population.h\"\nint main() { return static_cast<int>(scratch::population_count()) - 1; }\n")
write(tests/ground/alpha/CMakeLists.txt "add_executable(scratch_alpha_check alpha_check.cpp)
target_link_libraries(scratch_alpha_check PRIVATE scratch_alpha)
")
configure_scratch()
expect_status(PASS "a ground test linking a ground library configures")
build_scratch(--target scratch_alpha_check)
expect_status(PASS "the ground test builds")
write(tests/ground/alpha/CMakeLists.txt "add_executable(scratch_alpha_check alpha_check.cpp)
target_link_libraries(scratch_alpha_check PRIVATE scratch_alpha scratch_screen)
")
configure_scratch()
expect_status(FAIL "a ground test linking a top library fails the configure")
expect_text("scratch_alpha_check tests ground code and links scratch_screen, a top library" "the configure error names the test and the library")
write(tests/support/CMakeLists.txt "tovik_add_library(tovik_test_support SOURCES support.cpp LIBS scratch_gamma)\n")
write(tests/support/support.cpp "namespace scratch {\nint support_value() { return 0; }\n}\n")
write(tests/ground/alpha/CMakeLists.txt "add_executable(scratch_alpha_check alpha_check.cpp)
target_link_libraries(scratch_alpha_check PRIVATE scratch_alpha tovik_test_support)
")
configure_scratch()
expect_status(FAIL "a ground test whose test support links a game library fails the configure")
expect_text("scratch_alpha_check tests ground code and links scratch_gamma (through tovik_test_support), a game library" "the configure error names the support library and what it links")
write(tests/support/CMakeLists.txt "tovik_add_library(tovik_test_support SOURCES support.cpp LIBS scratch_alpha)\n")
configure_scratch()
expect_status(PASS "a ground test whose test support links only ground configures")
file(REMOVE_RECURSE "${project_dir}/tests/ground")
write(tests/port/CMakeLists.txt "tovik_add_child_dirs()\n")
write(tests/port/screen/alpha_check.cpp "int main() { return 0; }\n")
write(tests/port/screen/CMakeLists.txt "add_executable(scratch_screen_check alpha_check.cpp)
target_link_libraries(scratch_screen_check PRIVATE scratch_alpha scratch_screen)
")
configure_scratch()
expect_status(PASS "a test under tests/port may link a top library")
file(REMOVE_RECURSE "${project_dir}/tests")

# 6f''. The rooms' order: an include of a room above fails, naming the file,
#       the header and both rooms, unless the exceptions list holds it; a
#       listed include that is gone fails too; a room that is no folder, and a
#       file in no room, fail.
function(check_room_order floors)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DNAME=scratch_rooms "-DFOLDER=${project_dir}/order"
                          "-DFLOORS=${floors}" "-DEXCEPTIONS=${project_dir}/order/upward.txt"
                          -P "${TOVIK_ROOT}/cmake/TovikRoomOrder.cmake"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(status "${result}" PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()
write(order/low/low_part.h "#pragma once\nint low_part();\n")
write(order/low/low_part.cpp "#include \"low_part.h\"\n#include <vector>\nint low_part() { return 1; }\n")
write(order/high/high_part.h "#pragma once\nint high_part();\n")
write(order/high/deep/high_part.cpp "#include \"high_part.h\"\n#include \"low_part.h\"\nint high_part() { return low_part(); }\n")
write(order/upward.txt "# none\n")
check_room_order("low,high")
expect_status(PASS "rooms that include only their own and lower rooms pass")
expect_text("scratch_rooms: the rooms' order holds, with 0 upward includes left" "the check says how many are left")
write(order/low/low_part.cpp "#include \"low_part.h\"\n#  include \"high_part.h\"\nint low_part() { return 1; }\n")
check_room_order("low,high")
expect_status(FAIL "an include of a room above fails")
expect_text("low/low_part.cpp (room low) includes high_part.h of the room high, which stands above it" "the error names the file, the header and both rooms")
write(order/upward.txt "# one left\nlow/low_part.cpp high_part.h\n")
check_room_order("low,high")
expect_status(PASS "an upward include the exceptions list holds passes")
expect_text("with 1 upward includes left" "the check counts the exceptions")
write(order/low/low_part.cpp "#include \"low_part.h\"\nint low_part() { return 1; }\n")
check_room_order("low,high")
expect_status(FAIL "an exception whose include is gone fails")
expect_text("the exception \"low/low_part.cpp high_part.h\" no longer runs upward" "the error names the stale line")
write(order/upward.txt "# none\n")
check_room_order("high,low")
expect_status(FAIL "the other order turns the high room's include of the low one upward")
expect_text("high/deep/high_part.cpp (room high) includes low_part.h of the room low" "a file in a room's sub-folder belongs to the room")
check_room_order("low,high,gone")
expect_status(FAIL "a room that is no folder fails")
expect_text("the room gone is not a folder of" "the error names the room")
write(order/loose.cpp "int loose() { return 0; }\n")
check_room_order("low,high")
expect_status(FAIL "a file in no room fails")
expect_text("loose.cpp lies in no room of the order." "the error names the file")
file(REMOVE_RECURSE "${project_dir}/order")

# 6g. An area library with rooms: the rooms' sources join the one library,
#     each room is a public include directory (a header is found by its name
#     from another room and from a library that links the area), a room's
#     header is checked alone like the folder's own, EXCLUDE finds a file in a
#     room by its name, and a source in a sub-folder that is neither a room
#     nor has a CMakeLists.txt of its own fails the configure, naming it.
write(src/port/rooms/CMakeLists.txt "tovik_add_area_library(scratch_rooms TIER top ROOMS near far/side EXCLUDE entry.cpp)\n")
write(src/port/rooms/near/near_count.h "#pragma once\nnamespace scratch {\nint near_count();\n}\n")
write(src/port/rooms/near/near.cpp "#include \"near_count.h\"\n#include \"far_count.h\"\nnamespace scratch {\nint near_count() { return far_count() + 1; }\n}\n")
write(src/port/rooms/far/side/far_count.h "#pragma once\nnamespace scratch {\nint far_count();\n}\n")
write(src/port/rooms/far/side/far.cpp "#include \"far_count.h\"\nnamespace scratch {\nint far_count() { return 2; }\n}\n")
# Would clash with near.cpp's near_count in the library: only EXCLUDE keeps it out.
write(src/port/rooms/far/side/entry.cpp "namespace scratch {\nint near_count() { return 0; }\n}\n")
write(src/port/screen/CMakeLists.txt "tovik_add_area_library(scratch_screen TIER top LIBS scratch_rooms)\n")
write(src/port/screen/screen.cpp "#include \"host_screen.h\"\n#include \"near_count.h\"\nnamespace scratch {\nint screen_width() { return 640 + near_count(); }\n}\n")
configure_scratch()
expect_status(PASS "an area library with rooms configures")
build_scratch()
expect_status(PASS "an area library with rooms, and a library including a room's header, build")
write(src/port/rooms/far/side/far_text.h "#pragma once\nnamespace scratch {\ninline std::string far_text() { return \"far\"; }\n}\n")
build_scratch()
expect_status(FAIL "a room's header that does not compile alone fails the build")
expect_text("far_text.h.cxx" "the failed build names the room's header")
file(REMOVE "${project_dir}/src/port/rooms/far/side/far_text.h")
write(src/port/rooms/far/lost.cpp "namespace scratch {\nint lost() { return 3; }\n}\n")
configure_scratch()
expect_status(FAIL "a source in a sub-folder that is not a room fails the configure")
expect_text("scratch_rooms: no target builds far/lost.cpp: its folder is neither one of the rooms (near, far/side) nor has a CMakeLists.txt of its own"
            "the configure error names the file and the rooms")
file(REMOVE_RECURSE "${project_dir}/src/port/rooms")
write(src/port/screen/CMakeLists.txt "tovik_add_area_library(scratch_screen TIER top LIBS scratch_gamma scratch_alpha)\n")
write(src/port/screen/screen.cpp "#include \"host_screen.h\"\nnamespace scratch {\nint screen_width() { return 640; }\n}\n")

# 7. The presets launch the compiler through ccache; where ccache cannot be
#    found the build runs without it rather than failing.
set(project_dir "${WORK_DIR}/no_cache")
set(build_dir "${WORK_DIR}/no_cache_build")
write(CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(no_cache CXX)
list(APPEND CMAKE_MODULE_PATH \"${TOVIK_ROOT}/cmake\")
include(TovikCompilerCache)
add_executable(no_cache main.cpp)
")
write(main.cpp "int main() { return 0; }\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${project_dir}" -B "${build_dir}" -G "${GENERATOR}"
                        "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
                        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
                        # no search path holds ccache (nor anything else)
                        -DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(output "${out}${err}")
expect_status(PASS "a project launching through a missing ccache configures")
expect_text("ccache not found: building without the compiler cache" "the configure says it builds uncached")
build_scratch()
expect_status(PASS "a project launching through a missing ccache builds")

# 8. Test files and library sources compile in batches chosen by a hash of
#    their names: adding a file to an executable or a library changes the
#    contents of exactly one batch, and the others stay as they were (so their
#    compiler cache entries stay valid); a batch names its files by their path
#    in the target's folder, so a clone in another folder writes the same units.
set(project_dir "${WORK_DIR}/batches")
set(build_dir "${WORK_DIR}/batches_build")
scratch_test_head(head batches)
write(CMakeLists.txt "${head}tovik_add_area_test(scratch_area_tests)
add_subdirectory(lib)
")
write(lib/CMakeLists.txt "tovik_add_area_library(scratch_lib TIER ground)\n")
# read_batches(<folder> <prefix>): <prefix>_names (the batch files) and
# <prefix>_<name> (each one's text) in the caller.
function(read_batches folder prefix)
  file(GLOB units RELATIVE "${folder}" "${folder}/*.cpp")
  list(SORT units)
  set(${prefix}_names "${units}" PARENT_SCOPE)
  foreach(unit IN LISTS units)
    file(READ "${folder}/${unit}" text)
    set(${prefix}_${unit} "${text}" PARENT_SCOPE)
  endforeach()
endfunction()
set(test_files "")
set(library_files "")
foreach(index RANGE 1 20)
  write(scratch_${index}_test.cpp "namespace scratch_${index}_test {\nint value() { return ${index}; }\n}\n")
  list(APPEND test_files scratch_${index}_test.cpp)
  write(lib/part_${index}.cpp "namespace scratch {\nnamespace {\nint part_${index}_value() { return ${index}; }\n}\nint part_${index}() { return part_${index}_value(); }\n}\n")
  list(APPEND library_files part_${index}.cpp)
endforeach()
write(fixture_writer.cpp "int fixture_value() { return 0; }\n")
# A platform file compiles alone: its system headers' macros would reach the
# files after it in a unit.
write(lib/part_posix.cpp "namespace scratch {\nint part_posix() { return 0; }\n}\n")
configure_scratch()
expect_status(PASS "a test executable of twenty test files and a library of twenty sources configure")
build_scratch(--target scratch_lib)
expect_status(PASS "the library builds from its batches")

# check_batches(<kind> <batch folder> <expected files> <new file> <new text>)
function(check_batches kind folder expected new_file new_text)
  read_batches("${folder}" before)
  list(LENGTH before_names batch_count)
  if(batch_count LESS 2)
    fail("twenty ${kind} files make more than one batch (${batch_count}: ${before_names})")
  endif()
  set(included "")
  foreach(unit IN LISTS before_names)
    string(REGEX MATCHALL "#include \"[^\"]+\"" lines "${before_${unit}}")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" name "${line}")
      list(APPEND included "${name}")
    endforeach()
    string(FIND "${before_${unit}}" "${WORK_DIR}" absolute)
    if(NOT absolute EQUAL -1)
      fail("${kind} batch ${unit} names its files by an absolute path:\n${before_${unit}}")
    endif()
  endforeach()
  list(SORT included)
  list(SORT expected)
  if(NOT included STREQUAL expected)
    fail("the ${kind} batches include every batched file once and nothing else (${included})")
  endif()
  get_filename_component(new_name "${new_file}" NAME)
  foreach(step IN ITEMS added removed)
    if(step STREQUAL "added")
      write("${new_file}" "${new_text}")
    else()
      file(REMOVE "${project_dir}/${new_file}")
    endif()
    build_scratch(--target help)  # the glob re-runs the configure
    if(NOT status EQUAL 0)
      fail("the build re-configures after a ${kind} file is ${step} (status ${status}):\n${output}")
    endif()
    read_batches("${folder}" after)
    set(changed "")
    foreach(unit IN LISTS before_names after_names)
      string(COMPARE EQUAL "${before_${unit}}" "${after_${unit}}" same)
      if(NOT same AND NOT unit IN_LIST changed)
        list(APPEND changed "${unit}")
      endif()
    endforeach()
    list(LENGTH changed changed_count)
    if(NOT changed_count EQUAL 1)
      fail("a ${kind} file ${step} changes exactly one batch, not ${changed_count} (${changed})")
    elseif(NOT "${after_${changed}}${before_${changed}}" MATCHES "${new_name}")
      fail("the one ${kind} batch changed when a file is ${step} is the file's own (${changed})")
    endif()
    foreach(unit IN LISTS before_names after_names)
      set(before_${unit} "${after_${unit}}")
    endforeach()
    set(before_names "${after_names}")
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
check_batches(test "${build_dir}/scratch_area_tests_batches" "${test_files}" scratch_21_test.cpp
              "namespace scratch_21_test {\nint value() { return 21; }\n}\n")
check_batches(library "${build_dir}/lib/scratch_lib_batches" "${library_files}" lib/part_21.cpp
              "namespace scratch {\nnamespace {\nint part_21_value() { return 21; }\n}\nint part_21() { return part_21_value(); }\n}\n")

# 9. The file-local name check (scripts/check_file_local_names.py) reads the
#    batched files the configure records. A helper of one name in the
#    anonymous namespaces of two sources of one library fails it, naming the
#    library, the name and both files: in one unit a second signature would be
#    chosen silently by overload. So does a macro one source leaves defined
#    and another uses. The same check passes on the whole tree.
if(NOT PYTHON)
  fail("no python3 to run the file-local name check")
else()
  set(check "${TOVIK_ROOT}/scripts/check_file_local_names.py")
  macro(run_check manifest root)
    execute_process(COMMAND "${PYTHON}" "${check}" --manifest "${manifest}" --root "${root}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(output "${out}${err}")
  endmacro()
  run_check("${build_dir}/tovik_batched_sources.txt" "${project_dir}")
  expect_status(PASS "a library whose file-local names are unique passes the check")
  write(lib/part_3.cpp "#include <string>\nnamespace scratch {\nnamespace {\nint fail(int code) { return code; }\n}\nint part_3() { return fail(3); }\n}\n")
  write(lib/part_7.cpp "#include <string>\n#define SCRATCH_SEVEN 7\nnamespace scratch {\nnamespace {\n[[noreturn]] void fail(const std::string& message) { throw message; }\n}\nint part_7() { if (SCRATCH_SEVEN != 7) fail(\"seven\"); return 7; }\n}\n")
  write(lib/part_9.cpp "namespace scratch {\nstatic int fail(long code) { return static_cast<int>(code); }\nint part_9() { return SCRATCH_SEVEN + fail(2L); }\n}\n")
  run_check("${build_dir}/tovik_batched_sources.txt" "${project_dir}")
  expect_status(FAIL "helpers of one name in two sources of a library fail the check")
  expect_text("scratch_lib: `scratch::fail` is file-local in 3 sources compiled together: lib/part_3.cpp, lib/part_7.cpp, lib/part_9.cpp"
              "the check names the library, the name and the files")
  expect_text("scratch_lib: the macro `SCRATCH_SEVEN` defined in lib/part_7.cpp (never #undef'd) reaches lib/part_9.cpp"
              "the check names the macro, its file and the file it reaches")
  # One helper renamed after its file, one static one too, the macro undone:
  # the check passes again.
  write(lib/part_7.cpp "#include <string>\n#define SCRATCH_SEVEN 7\nnamespace scratch {\nnamespace {\n[[noreturn]] void part_7_fail(const std::string& message) { throw message; }\n}\nint part_7() { if (SCRATCH_SEVEN != 7) part_7_fail(\"seven\"); return 7; }\n}\n#undef SCRATCH_SEVEN\n")
  write(lib/part_9.cpp "namespace scratch {\nstatic int part_9_fail(long code) { return static_cast<int>(code); }\nint part_9() { return 7 + part_9_fail(2L); }\n}\n")
  run_check("${build_dir}/tovik_batched_sources.txt" "${project_dir}")
  expect_status(PASS "file-local names made unique pass the check")

  if(TREE_MANIFEST)
    run_check("${TREE_MANIFEST}" "${TOVIK_ROOT}")
    expect_status(PASS "every library and test executable of the tree keeps its file-local names apart")
  endif()
endif()

# 10. A helper that several test executables list among their sources,
#     declared once by its folder (tovik_add_test_support), compiles once: each
#     executable links the helper's library in place of its own copy, whether
#     it lists the file by a relative path or an absolute one, and still links
#     and passes. A helper nobody declared stays each executable's own.
set(project_dir "${WORK_DIR}/support")
set(build_dir "${WORK_DIR}/support_build")
scratch_test_head(head support)
write(CMakeLists.txt "${head}add_subdirectory(fixtures)
add_subdirectory(one)
add_subdirectory(two)
")
write(fixtures/CMakeLists.txt "tovik_add_test_support(scratch_support SOURCES shared_writer.cpp)\n")
write(fixtures/shared_writer.cpp "int shared_writer() { return 7; }\n")
write(fixtures/own_writer.cpp "int own_writer() { return 8; }\n")
write(one/CMakeLists.txt "tovik_add_test(scratch_one_tests SOURCES one_test.cpp ../fixtures/shared_writer.cpp ../fixtures/own_writer.cpp)\n")
write(one/one_test.cpp "#include <gtest/gtest.h>\nint shared_writer();\nint own_writer();\nTEST(ScratchOne, Writes) { EXPECT_EQ(shared_writer() + own_writer(), 15); }\n")
write(two/CMakeLists.txt "tovik_add_area_test(scratch_two_tests)
target_sources(scratch_two_tests PRIVATE \"\${PROJECT_SOURCE_DIR}/fixtures/shared_writer.cpp\" \"\${PROJECT_SOURCE_DIR}/fixtures/own_writer.cpp\")
")
write(two/two_test.cpp "#include <gtest/gtest.h>\nint shared_writer();\nint own_writer();\nTEST(ScratchTwo, Writes) { EXPECT_EQ(shared_writer() * own_writer(), 56); }\n")
configure_scratch()
expect_status(PASS "two test executables listing one declared helper configure")
if(status EQUAL 0)
  file(STRINGS "${build_dir}/build.ninja" shared_compiles REGEX "^build [^:]*shared_writer\\.cpp\\.o(bj)?:")
  file(STRINGS "${build_dir}/build.ninja" own_compiles REGEX "^build [^:]*own_writer\\.cpp\\.o(bj)?:")
  list(LENGTH shared_compiles shared_count)
  list(LENGTH own_compiles own_count)
  if(NOT shared_count EQUAL 1)
    fail("the declared helper compiles once, not ${shared_count} times:\n${shared_compiles}")
  endif()
  if(NOT own_count EQUAL 2)
    fail("the undeclared helper compiles once in each executable, not ${own_count} times")
  endif()
  build_scratch(--target scratch_one_tests scratch_two_tests)
  expect_status(PASS "both executables link the helper's library")
  if(status EQUAL 0)
    execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${build_dir}" --output-on-failure
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(output "${out}${err}")
    expect_status(PASS "both executables pass with the helper's library")
  endif()
endif()

# 11. In a sanitizer build a target marked tovik_compile_only (the benchmarks,
#     which that build never runs) compiles without the sanitizers'
#     instrumentation and without debug information, while the library it links
#     keeps both, and it still links, the sanitizer runtime coming with the link
#     options (an instrumented object refers to it). AddressSanitizer's
#     stack-use-after-return instrumentation, a check the tests never turn on,
#     is left out unless TOVIK_ASAN_USE_AFTER_RETURN asks for it. Without
#     sanitizers the mark changes nothing.
set(project_dir "${WORK_DIR}/compile_only")
set(build_dir "${WORK_DIR}/compile_only_build")
write(CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(compile_only CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
list(APPEND CMAKE_MODULE_PATH \"${TOVIK_ROOT}/cmake\")
include(TovikTargets)
tovik_add_child_dirs()
")
write(tools/CMakeLists.txt "tovik_add_library(scratch_counted SOURCES counted.cpp)
add_executable(scratch_measure measure.cpp)
target_link_libraries(scratch_measure PRIVATE scratch_counted)
tovik_compile_only(scratch_measure)
")
write(tools/counted.cpp "int counted(int n) {\n  int values[4] = {1, 2, 3, 4};\n  return values[n & 3];\n}\n")
write(tools/measure.cpp "int counted(int n);\nint main(int argc, char**) { return counted(argc) - 2; }\n")
function(configure_compile_only)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${project_dir}" -B "${build_dir}" -G "${GENERATOR}"
                          "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
                          -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTOVIK_WERROR=ON
                          -DTOVIK_PRECOMPILED_HEADERS=OFF ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(status "${result}" PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()
# Sets <out_var> to the compile command of the source named <file_name>.
function(compile_only_command file_name out_var)
  file(READ "${build_dir}/compile_commands.json" json)
  string(JSON count LENGTH "${json}")
  math(EXPR last "${count} - 1")
  set(found "")
  foreach(index RANGE ${last})
    string(JSON file GET "${json}" ${index} file)
    if(file MATCHES "/${file_name}$")
      string(JSON found GET "${json}" ${index} command)
    endif()
  endforeach()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()
# expect_flags(<file name> HAS|LACKS <pattern> <what>): the source's compile
# command holds the pattern, or does not.
macro(expect_flags file_name want pattern what)
  compile_only_command(${file_name} command)
  if(NOT command)
    fail("no compile command for ${file_name} in ${build_dir}/compile_commands.json")
  elseif("${want}" STREQUAL "HAS" AND NOT command MATCHES "${pattern}")
    fail("${what}: ${command}")
  elseif("${want}" STREQUAL "LACKS" AND command MATCHES "${pattern}")
    fail("${what}: ${command}")
  endif()
endmacro()
configure_compile_only(-DTOVIK_SANITIZE=address,undefined -DTOVIK_ASAN_USE_AFTER_RETURN=OFF)
expect_status(PASS "a sanitizer build with a compile-only target configures")
if(status EQUAL 0)
  file(GLOB compiler_files "${build_dir}/CMakeFiles/*/CMakeCXXCompiler.cmake")
  file(STRINGS "${compiler_files}" gnu REGEX "set\\(CMAKE_CXX_COMPILER_ID \"GNU\"\\)")
  expect_flags(counted.cpp HAS " -g1 .*-fsanitize=address,undefined " "the library of a sanitizer build is instrumented, with line tables")
  if(gnu)
    expect_flags(counted.cpp HAS "--param=asan-use-after-return=0" "the library is built without stack-use-after-return instrumentation")
  endif()
  expect_flags(measure.cpp LACKS "-fsanitize=|asan-use-after-return" "the compile-only target is compiled without the sanitizers")
  expect_flags(measure.cpp HAS " -g1 (.* )?-g0 " "the compile-only target's own -g0 follows the build's -g1")
  build_scratch(--target scratch_measure)
  expect_status(PASS "the compile-only target links the instrumented library and the sanitizer runtime")
endif()
configure_compile_only(-DTOVIK_SANITIZE=address,undefined -DTOVIK_ASAN_USE_AFTER_RETURN=ON)
expect_status(PASS "a sanitizer build asking for stack-use-after-return configures")
if(status EQUAL 0)
  expect_flags(counted.cpp LACKS "asan-use-after-return" "TOVIK_ASAN_USE_AFTER_RETURN keeps the instrumentation")
endif()
configure_compile_only(-DTOVIK_SANITIZE=)
expect_status(PASS "a build without sanitizers configures")
if(status EQUAL 0)
  expect_flags(measure.cpp LACKS " -g0" "without sanitizers a compile-only target keeps the build's flags")
  build_scratch(--target scratch_measure)
  expect_status(PASS "without sanitizers the compile-only target builds")
endif()

# 12. A sharded executable's entry that runs a case playing several programs
#     at once says so in PROCESSORS (tovik_set_shard_processors): the shard
#     GoogleTest gives the case, found from the built executable's list when
#     CTest reads the tests, and only that one; before the build, none.
set(project_dir "${WORK_DIR}/shard_processors")
set(build_dir "${WORK_DIR}/shard_processors_build")
scratch_test_head(head shard_processors)
write(CMakeLists.txt "${head}tovik_add_test(scratch_shards_tests SOURCES shards_test.cpp SHARDS 3)
tovik_set_shard_processors(scratch_shards_tests 2 \"^Plays[.]TwoAtOnce$\")
")
# The third case the executable lists runs in its shard 2 of 3.
write(shards_test.cpp "#include <gtest/gtest.h>
TEST(Plays, Alone) {}
TEST(Plays, AloneAgain) {}
TEST(Plays, TwoAtOnce) {}
TEST(Plays, AloneLast) {}
")
# Each entry's PROCESSORS as CTest reads it, "-" where it has none.
function(shard_processors out_var)
  execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${build_dir}" --show-only=json-v1
                  RESULT_VARIABLE result OUTPUT_VARIABLE json ERROR_VARIABLE err)
  set(found "")
  if(result EQUAL 0)
    string(JSON count LENGTH "${json}" tests)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      string(JSON name GET "${json}" tests ${index} name)
      set(value "-")
      string(JSON properties ERROR_VARIABLE none GET "${json}" tests ${index} properties)
      if(NOT none)
        string(JSON property_count LENGTH "${properties}")
        math(EXPR last_property "${property_count} - 1")
        foreach(p RANGE ${last_property})
          string(JSON property_name GET "${properties}" ${p} name)
          if(property_name STREQUAL "PROCESSORS")
            string(JSON value GET "${properties}" ${p} value)
          endif()
        endforeach()
      endif()
      list(APPEND found "${name}=${value}")
    endforeach()
  else()
    set(found "ctest failed: ${err}")
  endif()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()
configure_scratch()
expect_status(PASS "a sharded executable with a case of several programs configures")
if(status EQUAL 0)
  shard_processors(before)
  set(none "scratch_shards_tests_shard_0_of_3=-;scratch_shards_tests_shard_1_of_3=-;scratch_shards_tests_shard_2_of_3=-")
  if(NOT before STREQUAL none)
    fail("before the build no shard asks for more than one processor: ${before}")
  endif()
  build_scratch(--target scratch_shards_tests)
  expect_status(PASS "the sharded executable builds")
  shard_processors(after)
  set(wanted "scratch_shards_tests_shard_0_of_3=-;scratch_shards_tests_shard_1_of_3=-;scratch_shards_tests_shard_2_of_3=2")
  if(NOT after STREQUAL wanted)
    fail("the shard that runs the case of two programs asks for 2 processors, the others for none: ${after}")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "build rules:${failures}")
endif()
message(STATUS "build rules: all checks passed")

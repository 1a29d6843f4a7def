#pragma once
// The graph builder fixture (fixtures/graph_builders.s, graph_archives.s):
// its executable, clip table and motion lists, and patching of the executable
// by console address.

#include "elf_image.h"
#include "graph_collector.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::derived_test {

// The graph.elf bytes.
const std::vector<std::uint8_t>& graph_executable();

// The address of a global label of graph.elf.
std::uint32_t graph_symbol(std::string_view name);

// The word at a console address of an executable's bytes replaced.
void patch_word(std::vector<std::uint8_t>& executable, std::uint32_t address, std::uint32_t word);

// The headers of SKA.HOG, in archive order.
std::vector<derived::ClipInfo> fixture_clips();

// A member of SKAS.HOG ("MALE.SKAS", "FEMALE.SKAS").
std::vector<std::uint8_t> motion_list(std::string_view member);

// The member bytes of a HOG archive held in memory.
std::vector<std::uint8_t> hog_member_bytes(const std::vector<std::uint8_t>& archive,
                                           std::string_view member);

}  // namespace tovik::derived_test

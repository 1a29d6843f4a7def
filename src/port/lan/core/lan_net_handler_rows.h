#pragma once
// The console routines each of the LAN core's handlers serves, written
// beside the handler's switch: the address lists of the core's handler table
// (lan_net_core_routines.cpp).

#include <cstdint>
#include <span>

namespace tovik::lan::handler_addresses {

std::span<const std::uint32_t> c_library();
std::span<const std::uint32_t> engine_objects();
std::span<const std::uint32_t> typed_receives();
std::span<const std::uint32_t> script_registry();
std::span<const std::uint32_t> object_manager();
std::span<const std::uint32_t> npc_control();
std::span<const std::uint32_t> npc_transfer();
std::span<const std::uint32_t> level_network();
std::span<const std::uint32_t> messages();
std::span<const std::uint32_t> native_packs();
std::span<const std::uint32_t> humans();
std::span<const std::uint32_t> world_receives();
std::span<const std::uint32_t> path_objects();

}  // namespace tovik::lan::handler_addresses

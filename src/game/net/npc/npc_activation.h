#pragma once
// NPC activation and takeover: per NPC, the mask of the clients on which it
// is activated (a 12-byte record {key, mask, takeover accumulator} in the
// list 0x4ea1b0), and the host's pass that moves control of an NPC to
// another client when its owner leaves or stops wanting it. Routines take
// the NPC's controller, whose word +48 is its NPC block.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kNpcActivationRecords = 0x4EA1B0;
inline constexpr std::uint32_t kNpcTakeoverNotBefore = 0x4EA380;

// The NPC's activation record, created (with the line) when absent; 0 when
// the game heap gave none.
std::uint32_t npc_activation_record(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t controller, std::uint32_t line, std::uint32_t sp);
// The record without creating one, 0 when absent.
std::uint32_t npc_find_activation_record(LevelLoadMemory& memory, std::uint32_t key);
std::uint32_t npc_activation_mask(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t controller, std::uint32_t sp);
void npc_set_activation_bit(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t controller,
                            std::uint32_t client, std::uint32_t set, std::uint32_t sp);
void npc_activate_for_client(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t controller,
                             std::uint32_t client, std::uint32_t sp);
// DeactivateLocal (0x1577b0): 1 when no client is left.
std::uint32_t npc_deactivate_local(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t controller, std::uint32_t client,
                                   std::uint32_t sp);
// Activate (0x157800).
void npc_activate(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t controller,
                  std::uint32_t activator, std::uint32_t sp);
void npc_deactivate(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t controller,
                    std::uint32_t activator, std::uint32_t sp);
// The client index an object belongs to, 0xFFFFFFFF for none.
std::uint32_t npc_owner_index(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t object,
                              std::uint32_t sp);
// Console 0x15a440's takeover part, once per NPC AI step on the host.
void npc_takeover_tick(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t controller,
                       float elapsed, std::uint32_t sp);

}  // namespace tovik::lan

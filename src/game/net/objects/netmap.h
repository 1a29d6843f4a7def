#pragma once
// The NetMap at 0x55C7A0: the console map (signed keys) from an object key
// to the console's record for it. Node value: +16 object (0 while none),
// +20 owner word (0xffffffff new), byte +24 creation kind, +28 queued
// creation block, +32 parked player state record. The routines that return
// "the entry" return node + 12 (the key), so its object word is entry + 4.
// Also the client join announcements and the reset of the module's tables.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kNetMap = 0x55C7A0;
inline constexpr std::uint32_t kNetMapEnd = kNetMap + 4;
// 1 connected, 2 joined, per client slot 0 to 3.
inline constexpr std::uint32_t kClientSlotStates = 0x55C780;
inline constexpr std::uint32_t kNetMapFallback = 0x55C9C0;

// The address of the key's object word, 0 when the key is absent.
std::uint32_t netmap_object_word(LevelLoadMemory& memory, std::uint32_t key);
// As netmap_object_word, 0 also while no object is bound.
std::uint32_t netmap_object_slot(LevelLoadMemory& memory, std::uint32_t key);
std::uint32_t netmap_erase(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t key);
// Insert-or-find; a full map ends in "002d1430: the NetMap's length_error
// (00121b60 does not return)" after the console's length-error routines.
std::uint32_t netmap_entry(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                           std::uint32_t key);
void netmap_queue_creation(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t owner,
                           std::uint32_t key, std::uint32_t block, std::uint32_t kind);
// In a network game binds the object and owner and returns entry + 4;
// outside one returns the fallback entry 0x55C9C0 and leaves the map alone.
std::uint32_t netmap_bind(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t key,
                          std::uint32_t owner, std::uint32_t object);
std::uint32_t netmap_take_creation(LevelLoadMemory& memory, std::uint32_t owner_out,
                                   std::uint32_t kind_out, std::uint32_t block_out);
void netmap_apply_creations(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t frame);
void announce_client_joined(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t client);
void announce_to_connected_clients(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t frame);
void reset_net_tables(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t frame);

}  // namespace tovik::lan

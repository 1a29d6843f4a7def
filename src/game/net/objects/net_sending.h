#pragma once
// The console network manager's sending and its answers about players and
// ownership: the packet send with its per-destination failure counting (a
// destination gives the session up at the 26th failure within a window),
// the message send routed by the message's delivery flags, object owners,
// serials, the local and the nearest player, the start routine and the join
// deadlines. `frame` is the caller's console stack pointer.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

// 1 sent, 0 not sent.
std::uint32_t send_packet(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t registration,
                          std::uint32_t size, std::uint32_t buffer, std::uint32_t destination,
                          std::uint32_t flags);
// Packs the message through its class and sends it by its delivery flags;
// 1 when the packed size is not 0 and no packet of it was refused (a client
// slot not yet announced, an engine error), else 0.
std::uint32_t send_message(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t key,
                           std::uint32_t message, std::uint32_t owner_destination,
                           std::uint32_t broadcast_destination, std::uint32_t frame);
std::uint32_t object_owner(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t key);
void set_object_owner(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t key,
                      std::uint32_t owner, std::uint32_t frame);
std::uint32_t next_object_serial(LevelLoadMemory& memory, LevelLoadHost& host);
void net_manager_start(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t frame);
std::uint32_t nearest_player(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t object,
                             std::uint32_t distance_out, std::uint32_t frame);
std::uint32_t local_player(LevelLoadMemory& memory);
void set_local_player(LevelLoadMemory& memory, std::uint32_t object);
std::uint32_t extend_join_deadlines(LevelLoadMemory& memory, std::uint32_t player_count);
std::uint32_t join_deadline_pending(LevelLoadMemory& memory);

}  // namespace tovik::lan

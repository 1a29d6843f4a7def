#pragma once
// The player state objects: each human player's 88-byte record published as
// an engine object of class cNetHuman (+0 target-is-a-position byte, +8
// target key, byte +12, +16..+24 target position, +28 weapon sub-record,
// +34 current action id, +36 engine handle, byte +40 ownership asked for or
// held here, byte +41 waiting for its character, +44 the character's key,
// +56 health as a float), the headset semaphore object, their engine
// callbacks and the links between a state record, its character (+13700)
// and the character's controller (+68/+72 in control mode 4, +480/+484 in
// mode 2). `frame` is the caller's console stack pointer.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

void create_net_human(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t key,
                      std::uint32_t frame);
void net_human_created(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t client,
                       std::uint32_t handle, std::uint32_t frame);
void net_human_changed(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t handle,
                       std::uint32_t what, std::uint32_t frame);
void ignore_object_callback(LevelLoadMemory& memory);
void net_human_request_ownership(LevelLoadMemory& memory, LevelLoadHost& host,
                                 std::uint32_t record);
void net_human_release_ownership(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                                 std::uint32_t frame);
bool net_human_owned_here(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                          std::uint32_t frame);
void init_net_human_head(LevelLoadMemory& memory, std::uint32_t record);
void controller_set_state_record(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                                 std::uint32_t character);
void controller_set_weapon_record(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t record, std::uint32_t character);
void set_network_key(LevelLoadMemory& memory, std::uint32_t object, std::uint32_t key);
void bind_state_record(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t character,
                       std::uint32_t holder);
void headset_semaphore_created(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t handle,
                               std::uint32_t frame);
void headset_semaphore_changed(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t handle,
                               std::uint32_t what, std::uint32_t frame);
void headset_semaphore_deleted(LevelLoadMemory& memory);

}  // namespace tovik::lan

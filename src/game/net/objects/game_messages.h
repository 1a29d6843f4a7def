#pragma once
// The message classes of the damage, character action, generator and object
// flag modules. Each class has a clone (heap copy), a destroy, a pack into a
// send buffer (the packer signature of net_messages.h: the bytes written, or
// 0xFFFFFFFF when the buffer is short or no type slot was given) and a
// receive that builds a temporary message in the caller's frame below `sp`,
// finds its destination and posts it. Receives act only while the session
// runs and always report their wire size.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kDamageClass = 0x4E08A0;
inline constexpr std::uint32_t kCharActionIntClass = 0x4E01E0;
inline constexpr std::uint32_t kDespawnClass = 0x4DE260;
inline constexpr std::uint32_t kGeneratorDataClass = 0x4DB5E0;
// The object flag message classes by flag 0 to 3 (0 is also their base).
inline constexpr std::uint32_t kObjectFlagClasses[4] = {0x4DB660, 0x4DB640, 0x4DB620, 0x4DB600};

// A derived class's destructor: the class words from the most derived down,
// the base destructor, then operator delete when the flags ask for it.
std::uint32_t destroy_derived_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t message, std::uint32_t flags,
                                      std::uint32_t derived, std::uint32_t base);

std::uint32_t clone_damage_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t message);
std::uint32_t destroy_damage_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t message, std::uint32_t flags);
std::uint32_t pack_damage_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t message, std::uint32_t key, std::uint32_t type_slot,
                                  std::uint32_t size, std::uint32_t buffer);
std::uint32_t receive_damage_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t wire, std::uint32_t sp);

std::uint32_t clone_char_action_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                        std::uint32_t message);
std::uint32_t destroy_char_action_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                          std::uint32_t message, std::uint32_t flags);
std::uint32_t pack_char_action_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                       std::uint32_t message, std::uint32_t key,
                                       std::uint32_t type_slot, std::uint32_t size,
                                       std::uint32_t buffer);
std::uint32_t receive_char_action_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                          std::uint32_t wire, std::uint32_t sp);

std::uint32_t clone_despawn_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t message);
std::uint32_t destroy_despawn_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t message, std::uint32_t flags);
std::uint32_t pack_despawn_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t message, std::uint32_t key,
                                   std::uint32_t type_slot, std::uint32_t size,
                                   std::uint32_t buffer);
std::uint32_t receive_despawn_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t wire, std::uint32_t sp);

std::uint32_t clone_generator_data_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                           std::uint32_t message);
std::uint32_t destroy_generator_data_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                             std::uint32_t message, std::uint32_t flags);
std::uint32_t pack_generator_data_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                          std::uint32_t message, std::uint32_t key,
                                          std::uint32_t type_slot, std::uint32_t size,
                                          std::uint32_t buffer);
std::uint32_t receive_generator_data_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                             std::uint32_t wire, std::uint32_t sp);

// The object flag messages of flags 0, 2 and 3 (flag 1 lives with the
// other message classes).
std::uint32_t clone_object_flag_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                        std::uint32_t message, std::uint32_t flag);
std::uint32_t destroy_object_flag_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                          std::uint32_t message, std::uint32_t flags,
                                          std::uint32_t flag);
std::uint32_t pack_object_flag_msg_3(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t message, std::uint32_t key,
                                     std::uint32_t type_slot, std::uint32_t size,
                                     std::uint32_t buffer);
std::uint32_t receive_object_flag_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t wire, std::uint32_t sp);

// cNetNPCMsgs: +36, +40 two words kept (cloned, not packed), byte +44 the
// command type, +48..+56 the command's three words; 24 bytes on the wire.
inline constexpr std::uint32_t kNpcMsgsClass = 0x4DE4D0;
std::uint32_t clone_npc_msgs(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message);
std::uint32_t destroy_npc_msgs(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                               std::uint32_t flags);
std::uint32_t pack_npc_msgs(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                            std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                            std::uint32_t buffer);
// The tail of a player state record: +48 first, +52 second, byte +56 0,
// +64..+79 the shared zero block at 0x4E1D90 (made once), +80 0.
void init_state_tail(LevelLoadMemory& memory, std::uint32_t record, std::uint32_t first,
                     std::uint32_t second);

// cNetPathMsg: +44 last node, +48 first node of the route (0xFFFFFFFF when
// empty), byte +52 direction, +56..+64 position; 32 bytes on the wire.
inline constexpr std::uint32_t kPathMsgClass = 0x4DE510;
// Fills the message from a route record (+0..+8 position, +16 direction in
// its sign, +32 node array, +40 node count) and sends it to every peer.
void send_path_msg(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                   std::uint32_t key, std::uint32_t route);
std::uint32_t clone_path_msg(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message);
std::uint32_t destroy_path_msg(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                               std::uint32_t flags);
// The position and 1.0 after it: a point.
void path_msg_position(LevelLoadMemory& memory, std::uint32_t message, std::uint32_t out);
std::uint32_t pack_path_msg(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                            std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                            std::uint32_t buffer);
std::uint32_t receive_path_msg(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t wire,
                               std::uint32_t frame);

}  // namespace tovik::lan

#pragma once
// Handing messages to network objects and the message classes of the
// library. A message is a record in console memory: class table (+8
// destructor, +12 clone, +16 pack), type record, tag word, stamp, target
// key (+20), priority (+24), flags word (+28), delivery flags (+32), then the
// class's fields from +36. A post delivers to one object at once or through
// the global raw queued-message list; a post-and-send also sends a copy to
// the peers the delivery flags name. Receive routines act only while the
// session runs and mark the library busy while they run. `sp` is the
// caller's console stack pointer.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kPlayGameClass = 0x4E0EC0;
inline constexpr std::uint32_t kSpawnClass = 0x4DE240;

std::uint32_t post_message_to_object(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t message, std::uint32_t destination,
                                     std::uint32_t mode, std::uint32_t sp);
std::uint32_t post_and_send_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t message, std::uint32_t destination,
                                    std::uint32_t mode, std::uint32_t sp);

// A 40-byte copy: the header, the delivery flags and the word at +36.
std::uint32_t clone_word_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                 std::uint32_t message, std::uint32_t tag,
                                 std::uint32_t class_table);
// Looks the key at wire +4 up in the NetMap and calls the object's virtual
// at `entry` with the word at wire +8. Returns 12.
std::uint32_t forward_control_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t wire, std::uint32_t entry);

std::uint32_t clone_disable_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t message);
std::uint32_t destroy_disable_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t message, std::uint32_t flags);
std::uint32_t pack_disable_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t message, std::uint32_t key,
                                   std::uint32_t type_slot, std::uint32_t size,
                                   std::uint32_t buffer);
std::uint32_t receive_disable_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t wire);
void send_disable_message(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                          std::uint32_t key, std::uint32_t broadcast);
std::uint32_t clone_enable_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t message);
std::uint32_t destroy_enable_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t message, std::uint32_t flags);
std::uint32_t pack_enable_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t message, std::uint32_t key, std::uint32_t type_slot,
                                  std::uint32_t size, std::uint32_t buffer);
std::uint32_t receive_enable_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t wire);
void send_enable_message(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                         std::uint32_t key);
// Activates the object of the wire's key and, for an owner word of 0 or
// more, makes that client its owner. Returns 16.
std::uint32_t receive_activation_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                         std::uint32_t wire, std::uint32_t sp);
std::uint32_t receive_deactivation_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                           std::uint32_t wire);

// NetPlayGameMsg: no body; its receive sets the play-game byte 0x572400.
std::uint32_t clone_play_game_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t message);
std::uint32_t destroy_play_game_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t message, std::uint32_t flags);
std::uint32_t pack_play_game_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                 std::uint32_t message, std::uint32_t key, std::uint32_t type_slot,
                                 std::uint32_t size, std::uint32_t buffer);
std::uint32_t receive_play_game_msg(LevelLoadMemory& memory);
// cHNE_SendPlayGame: the play-game byte, and a NetPlayGameMsg to every client.
void send_play_game(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t sp);

// The spawn message: three rows of a matrix and two words; the wire lists
// the rows last first.
std::uint32_t construct_spawn_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t message, std::uint32_t source, std::uint32_t sp);
std::uint32_t clone_spawn_msg(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message);
std::uint32_t destroy_spawn_msg(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                                std::uint32_t flags);
std::uint32_t pack_spawn_msg(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                             std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                             std::uint32_t buffer);
std::uint32_t receive_spawn_msg(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t body,
                                std::uint32_t sp);

std::uint32_t clone_transfer_notice(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t message);
std::uint32_t destroy_transfer_notice(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t message, std::uint32_t flags);
std::uint32_t clone_transfer_recv_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t message);
std::uint32_t destroy_transfer_recv_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                        std::uint32_t message, std::uint32_t flags);
std::uint32_t pack_transfer_recv_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t message, std::uint32_t key,
                                     std::uint32_t type_slot, std::uint32_t size,
                                     std::uint32_t buffer);
std::uint32_t receive_transfer_recv_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                        std::uint32_t body, std::uint32_t sp);

std::uint32_t clone_object_flag_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t message);
std::uint32_t destroy_object_flag_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t message, std::uint32_t flags);
std::uint32_t pack_object_flag(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                               std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                               std::uint32_t buffer, std::uint32_t flag);

void send_object_notice(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t object,
                        std::uint32_t console, std::uint32_t slot);
void send_takeover_notice(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t object,
                          std::uint32_t owner, std::uint32_t console, std::uint32_t slot);
// Whether the take-over notice's class has a pack routine here: without one
// the notice cannot go out, and an NPC another console runs cannot be claimed
// from it.
bool takeover_notice_packs(LevelLoadMemory& memory);
// The take-over notice on the wire: the NPC's key at +8 and the new owner
// (16 bits) at +12, 16 bytes in all, under the registration at 0x582768.
std::uint32_t pack_takeover_notice(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t message, std::uint32_t key,
                                   std::uint32_t type_slot, std::uint32_t size,
                                   std::uint32_t buffer);

}  // namespace tovik::lan

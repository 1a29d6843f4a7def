#pragma once
// The character creation messages and the copy record's copiers.
//
// Compact appearance message (1072 bytes, class 0x4DE148): +4 network key,
// +8 three rotation angles, +20 position, +32 a word for the human
// constructor, +36 six 16-bit item numbers (0xFFFF none), +48 up to 1024
// compact appearance bytes. Named character message (80 bytes, class
// 0x4DE158): +4 key, +8 angles, +20 position, +32 six item numbers, +44 the
// 32-byte zero-filled name, +76 and +77 two bytes, +78 a 16-bit word.
// A received creation builds the human at once while the session is live,
// else waits in the NetMap as a queued creation.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kCompactAppearanceClass = 0x4DE148;
inline constexpr std::uint32_t kNamedCharacterClass = 0x4DE158;
inline constexpr std::uint32_t kCompactAppearanceSize = 1072;
inline constexpr std::uint32_t kNamedCharacterSize = 80;
inline constexpr std::uint32_t kCompactAppearanceBytes = 1024;

// 1 when sent, 0 when the slot's client cannot take game messages. More
// than 1024 appearance bytes raise "002c72a0: a compact appearance of more
// than 0x400 bytes overruns the message" before anything is sent.
std::uint32_t send_compact_appearance(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t slot, std::uint32_t key, std::uint32_t matrix,
                                      std::uint32_t appearance, std::uint32_t items,
                                      std::uint32_t word, std::uint32_t sp);
std::uint32_t receive_compact_appearance(LevelLoadMemory& memory, LevelLoadHost& host,
                                         std::uint32_t sender, std::uint32_t body);
// The ninth argument (a word) lies at sp. A name of 32 characters or more
// is cut to 31 so that the field keeps its terminator.
std::uint32_t send_named_character(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t slot,
                                   std::uint32_t key, std::uint32_t matrix, std::uint32_t name,
                                   std::uint32_t items, std::uint32_t first, std::uint32_t second,
                                   std::uint32_t sp);
std::uint32_t receive_named_character(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t sender, std::uint32_t body);
// True when the 32-byte name of a received named character message holds
// its terminator.
bool named_character_terminated(LevelLoadMemory& memory, std::uint32_t body);

// The copiers of the 736-byte copy record and its sub-records; each returns
// the destination.
std::uint32_t copy_vector4(LevelLoadMemory& memory, std::uint32_t destination,
                           std::uint32_t source);
std::uint32_t copy_nine_words(LevelLoadMemory& memory, std::uint32_t destination,
                              std::uint32_t source);
std::uint32_t copy_slot_subrecord(LevelLoadMemory& memory, std::uint32_t destination,
                                  std::uint32_t source);
void copy_slot_tail(LevelLoadMemory& memory, std::uint32_t destination, std::uint32_t source);
std::uint32_t copy_pose_subrecord(LevelLoadMemory& memory, std::uint32_t destination,
                                  std::uint32_t source);
std::uint32_t copy_motion_subrecord(LevelLoadMemory& memory, std::uint32_t destination,
                                    std::uint32_t source);
std::uint32_t assign_copy_subrecord(LevelLoadMemory& memory, std::uint32_t destination,
                                    std::uint32_t source);
void copy_net_copy_record(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t destination,
                          std::uint32_t source);
std::uint32_t init_copy_slot(LevelLoadMemory& memory, std::uint32_t slot);
std::uint32_t init_copy_subrecord(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t record);
// Sets the value unless the version is older than the record's; 1 when set.
std::uint32_t versioned_value_set(LevelLoadMemory& memory, std::uint32_t record,
                                  std::uint32_t value, std::uint32_t version);

// cNetCopyMsg (784 bytes; 752 on the wire: +8 the object's key, +16 the
// copy record).
inline constexpr std::uint32_t kCopyMessageClass = 0x4DE110;
std::uint32_t construct_copy_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t message, std::uint32_t wire);
std::uint32_t clone_copy_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                 std::uint32_t message);
std::uint32_t destroy_copy_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t message, std::uint32_t flags);
std::uint32_t pack_copy_message(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                                std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                                std::uint32_t buffer);
// Applies the record to the object's component when it takes copies, then
// acknowledges the transfer of the key. 752.
std::uint32_t receive_copy_message(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t wire,
                                   std::uint32_t sp);

}  // namespace tovik::lan

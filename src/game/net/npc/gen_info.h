#pragma once
// The generator info table (GenInfo): for each spawn generator of the level,
// the player slot that runs its spawning and the players that watch it.
//
// Table (word 0x583888): 55 entries of 8 bytes, +0 the generator's key word
// (-1 free), byte +4 the owner slot in bits 0..3 (15 none) and the interest
// of slots 0..3 in bits 4..7. Outside a running session it is a local heap
// block; once the session runs it is the data of a shared engine object
// (handle 0x497578), which only its owner changes: every console records its
// wishes in three pending collections (additions 0x5838b8, owner changes
// 0x5838d8, interest changes 0x583900) and the owner applies them, after
// which releasing ownership makes the engine send the table to everyone.
// `sp` is the caller's console stack pointer; slots below it hold the words
// passed by address.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kGenInfoShared = 0x583880;  // byte
inline constexpr std::uint32_t kGenInfoTable = 0x583888;
inline constexpr std::uint32_t kGenInfoPublish = 0x583890;      // byte
inline constexpr std::uint32_t kGenInfoDropPlayers = 0x5838A0;  // four bytes
inline constexpr std::uint32_t kGenInfoAdditions = 0x5838B8;
inline constexpr std::uint32_t kGenInfoOwnerChanges = 0x5838D8;
inline constexpr std::uint32_t kGenInfoInterest = 0x583900;
inline constexpr std::uint32_t kGenInfoNextSync = 0x583910;
inline constexpr std::uint32_t kGenInfoHandle = 0x497578;
inline constexpr std::uint32_t kGenInfoClassId = 0x497570;
inline constexpr std::uint32_t kGenInfoEntries = 55;
inline constexpr std::uint32_t kGenInfoNoOwner = 15;

// Console 0x43b190: makes sure a table exists (0x439670); returns the manager.
std::uint32_t gen_info(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t manager);
// Console 0x439670. When the shared object cannot be created or found after
// the local table was handed over and freed, the table word is cleared so
// that nothing reads the freed block.
void gen_info_create_table(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t sp);
// Console 0x439560, the engine's created callback: the table becomes the
// shared object's data. Only a local table is freed first.
void gen_info_attach(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t handle,
                     std::uint32_t sp);
void gen_info_detach(LevelLoadMemory& memory);
void gen_info_reset(LevelLoadMemory& memory, LevelLoadHost& host);
void gen_info_add(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t generator,
                  std::uint32_t owner, std::uint32_t sp);
void gen_info_set_owner(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t generator,
                        std::uint32_t owner, std::uint32_t sp);
// Console 0x43a420 (set) and 0x43a030 (clear) of the local player's interest.
void gen_info_set_interest(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t generator,
                           std::uint32_t publish_word, std::uint32_t sp);
void gen_info_clear_interest(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t generator,
                             std::uint32_t publish_word, std::uint32_t sp);
// The owner slot, 0xFFFFFFFF without an entry or an owner.
std::uint32_t gen_info_owner(LevelLoadMemory& memory, std::uint32_t generator);
std::uint32_t gen_info_claimed(LevelLoadMemory& memory, std::uint32_t generator);
std::uint32_t gen_info_owned_here(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t generator);
// Slot 0xFFFFFFFF asks for the local player.
std::uint32_t gen_info_interested(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t generator, std::uint32_t slot);
void gen_info_drop_player(LevelLoadMemory& memory, std::uint32_t slot);
void gen_info_apply_additions(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t table,
                              std::uint32_t carry, std::uint32_t sp);
void gen_info_apply_interest(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t table);
void gen_info_apply_owners(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t table);
// Console 0x439390, also the engine's ownership-changed callback.
void gen_info_apply_all(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t handle,
                        std::uint32_t mode, std::uint32_t carry, std::uint32_t sp);
// Console 0x43a8b0 and 0x43aa30: at most every 500 local clock units.
void gen_info_sync(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t sp);
// Console 0x43a810, run by the network update.
void gen_info_publish(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t sp);
// Console 0x437bf0: 0, or the refusal of a started headset voice service.
std::uint32_t check_headset_voice_teardown(LevelLoadMemory& memory);

// The first entry whose key is the generator's first word, 0 for none.
std::uint32_t gen_info_find(LevelLoadMemory& memory, std::uint32_t generator);
// An 8-byte entry copy {key, nibble} from the game heap, 0 when it gave none.
std::uint32_t gen_info_copy_entry(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t generator, std::uint32_t nibble,
                                  std::uint32_t line);
void gen_info_publish_change(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t slot,
                             std::uint32_t value);
// Inserts {key, byte} into the unsigned-keyed map at `header` unless the key
// is there. The tag names the map in the length error.
void map_insert_unique_byte(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t header,
                            std::uint32_t key, std::uint32_t value, std::uint32_t tag);

}  // namespace tovik::lan

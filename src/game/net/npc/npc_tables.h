#pragma once
// The five NPC ownership tables (class tNPCInfoStruct): per networked NPC,
// its owner, its previous owner and, per player, whether it is active on
// that player's console plus a second per-player flag. Once the session runs
// the tables are shared engine objects that only their owner writes: a
// console queues its changes in pending collections, asks for the table's
// ownership, applies them when it arrives and gives the table back.
//
// Entry (16 bytes, 29 a table): +0 key (-1 free), +4 owner (255 none), +5
// previous owner, +6..+9 active per client, +10..+13 second flag per client.
// A change record (20 bytes) is an entry copy with the table's engine handle
// at +16. `sp` is the caller's console stack pointer.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kNpcTableBound = 0x582780;        // byte per slot 0..3, 8 apart
inline constexpr std::uint32_t kNpcTableRequest = 0x5827C8;      // byte per slot, 8 apart
inline constexpr std::uint32_t kNpcTableAddress = 0x5827F0;      // word per slot, 8 apart
inline constexpr std::uint32_t kNpcTableNextRequest = 0x582B60;  // word per slot, 8 apart
inline constexpr std::uint32_t kNpcTableClassId = 0x582A70;
inline constexpr std::uint32_t kNpcPendingActivations = 0x582AB0;
inline constexpr std::uint32_t kNpcPendingDeactivations = 0x582AD0;
inline constexpr std::uint32_t kNpcPendingNewEntries = 0x582AF0;
inline constexpr std::uint32_t kNpcPendingOwners = 0x582B10;
inline constexpr std::uint32_t kNpcPendingDisconnects = 0x582B30;
inline constexpr std::uint32_t kNpcPendingRemoteFlags = 0x582B50;  // map keyed by record
inline constexpr std::uint32_t kNpcTableEntries = 29;
inline constexpr std::uint32_t kNpcTableBytes = 16 * kNpcTableEntries;
inline constexpr std::uint32_t kNpcNoOwner = 255;

// Console 0x4361c0: entry index first, then slot; `out` (when not 0) gets
// the slot's handle, or -1 when the key is in no table.
std::uint32_t npc_table_find(LevelLoadMemory& memory, std::uint32_t key_address, std::uint32_t out);
std::uint32_t npc_active_flag(LevelLoadMemory& memory, LevelLoadHost& host,
                              std::uint32_t key_address, std::uint32_t client);
std::uint32_t npc_remote_flag(LevelLoadMemory& memory, LevelLoadHost& host,
                              std::uint32_t key_address, std::uint32_t client);
// Owner and previous owner, 0xFFFFFFFF for none.
std::uint32_t npc_owner(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t self,
                        std::uint32_t key_address);
std::uint32_t npc_owner_of_key(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t self,
                               std::uint32_t key, std::uint32_t sp);
std::uint32_t npc_previous_owner(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t self,
                                 std::uint32_t key_address);
std::uint32_t is_active_on_remote(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t key_address);
std::uint32_t npc_owned_locally(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t key);

void npc_table_add(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t self,
                   std::uint32_t key_address, std::uint32_t owner, std::uint32_t sp);
// SetActive (0x4341f0).
void npc_set_active(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t self,
                    std::uint32_t key_address, std::uint32_t sp);
void npc_set_inactive(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t self,
                      std::uint32_t key_address, std::uint32_t sp);
void npc_set_remote_flag(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t self,
                         std::uint32_t key_address, std::uint32_t flag, std::uint32_t sp);
void npc_set_owner(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t self,
                   std::uint32_t key_address, std::uint32_t owner, std::uint32_t sp);
void npc_set_owner_of_key(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t self,
                          std::uint32_t key, std::uint32_t owner, std::uint32_t sp);
// DisconnectOwner (0x435d80).
void npc_disconnect_owner(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t self,
                          std::uint32_t key_address, std::uint32_t new_owner, std::uint32_t sp);

void queue_new_entry(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                     std::uint32_t sp);
void queue_activation(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                      std::uint32_t sp);
void queue_deactivation(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                        std::uint32_t sp);
void queue_owner_change(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                        std::uint32_t sp);
void queue_remote_flag(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                       std::uint32_t flag, std::uint32_t sp);

void npc_tables_ensure(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t self,
                       std::uint32_t sp);
void npc_tables_publish(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t sp);
// The engine's created callback (0x433160).
void npc_table_bind(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t handle,
                    std::uint32_t sp);
void npc_table_request_update(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t handle,
                              std::uint32_t sp);
// The engine's changed callback (0x432230): acts only for the marker -2.
void npc_table_apply_pending(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t handle,
                             std::uint32_t marker, std::uint32_t sp);
void npc_table_apply_new_entries(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t table,
                                 std::uint32_t sp);
void npc_table_apply_activations(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t table,
                                 std::uint32_t handle);
void npc_table_apply_deactivations(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t table, std::uint32_t handle);
void npc_table_apply_owner_changes(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t table, std::uint32_t handle);
void npc_table_apply_remote_flags(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t table,
                                  std::uint32_t handle);
void npc_table_apply_owner_disconnects(LevelLoadMemory& memory, LevelLoadHost& host,
                                       std::uint32_t table, std::uint32_t handle);
void npc_tables_refresh_tick(LevelLoadMemory& memory, LevelLoadHost& host);
// How a peer's copy of one entry (field `field`, 16 bytes at `incoming`)
// is written over this console's entry at `current` (this console being
// client `local`), the engine's field merge of the tables' class. A console
// other than the table's master writes only its own active and second
// flags, the entries it adds and the entries of its own NPCs it frees;
// everything else in its copy is what it last heard, and what this console
// holds is as new or newer (a copy given back after a later change from a
// third console reached this one): kept. An entry added by the sender into
// a place this console has since seen taken goes into a free place of the
// same table. The master's copy is taken whole but for this console's own
// two flags of the same NPC, which only this console changes (a change of
// them waits here for the table).
void npc_table_merge_entry(LevelLoadMemory& memory, std::uint32_t sender, std::uint32_t master,
                           std::uint32_t local, std::uint32_t field, std::uint32_t current,
                           std::uint32_t incoming, std::uint32_t bytes);
// The engine's deleted callback (0x4321d0).
void npc_tables_reset(LevelLoadMemory& memory);
void npc_tables_teardown(LevelLoadMemory& memory, LevelLoadHost& host);

}  // namespace tovik::lan

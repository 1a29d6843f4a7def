#pragma once
// The users of the five NPC ownership tables: each pass over the tables
// opens a user (building the tables first when none exist) and closes it,
// and the network update gives back the table objects this console was
// asked to return.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kNpcTablesExist = 0x582778;  // byte
inline constexpr std::uint32_t kNpcTableUsers = 0x582A68;
inline constexpr std::uint32_t kNpcTableGiveBack = 0x5827A0;  // byte per slot, 8 apart
inline constexpr std::uint32_t kNpcTableHandles = 0x582A78;   // word per slot, 8 apart
inline constexpr std::uint32_t kNpcTableSlots = 5;

// Console 0x436c00: ensures the tables (0x4355d0) when none exist, then
// counts the user. Returns `self`.
std::uint32_t npc_table_user_begin(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t self);
// Console 0x436ba0: uncounts the user; deletes it when the low 16 bits of
// the flags, signed, are above 0. Returns `self` (0 for a null one).
std::uint32_t npc_table_user_end(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t self,
                                 std::uint32_t flags);
// A table user open at `slot` (a console word) for a scope: 0x436c00 on
// entry, 0x436ba0 (slot, -1) on every way out.
class NpcTableUser {
public:
    NpcTableUser(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t slot);
    ~NpcTableUser() noexcept(false);
    NpcTableUser(const NpcTableUser&) = delete;
    NpcTableUser& operator=(const NpcTableUser&) = delete;

private:
    LevelLoadMemory& memory_;
    LevelLoadHost& host_;
    std::uint32_t slot_;
};

// Calls the routine at `offset` of the object's class table with the
// object (and the further words).
std::uint32_t class_routine_call(LevelLoadMemory& memory, LevelLoadHost& host,
                                 std::uint32_t object, std::uint32_t offset);
std::uint32_t class_routine_call(LevelLoadMemory& memory, LevelLoadHost& host,
                                 std::uint32_t object, std::uint32_t offset, std::uint32_t word);

// Console 0x4352c0: gives back each table object marked for it that this
// console owns, and clears every mark.
void npc_tables_release_owned(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t sp);

}  // namespace tovik::lan

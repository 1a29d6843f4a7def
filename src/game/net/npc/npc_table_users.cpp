/*
 * Counts the passes working on the NPC tables and gives table objects back to the network once
 * their changes are in. NpcTableUser ties one count to a scope, and npc_tables_release_owned
 * consumes the per-slot marks that npc_table_apply_pending sets.
 */
#include "npc_table_users.h"

#include "console_net.h"
#include "console_words.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "runtime_addresses.h"

namespace tovik::lan {

using namespace console_words;

std::uint32_t npc_table_user_begin(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t self) {
    if (rd(m, kNpcTablesExist, 1) == 0) host_call(h, m, 0x4355D0, self);
    wr(m, kNpcTableUsers, rd(m, kNpcTableUsers) + 1);
    return self;
}

std::uint32_t npc_table_user_end(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t self,
                                 std::uint32_t flags) {
    // A null self leaves the count untouched, so it does not balance an earlier begin.
    if (self == 0) return 0;
    wr(m, kNpcTableUsers, rd(m, kNpcTableUsers) - 1);
    if (delete_flags_release(flags)) host_call(h, m, console::kOperatorDelete, self, flags);
    return self;
}

NpcTableUser::NpcTableUser(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t slot)
    : memory_(m), host_(h), slot_(slot) {
    host_call(host_, memory_, 0x436C00, slot_);
}

NpcTableUser::~NpcTableUser() noexcept(false) {
    // The low 16 bits of these flags are -1 as a signed value, so the slot is uncounted but not
    // deleted.
    host_call(host_, memory_, 0x436BA0, slot_, 0xFFFFFFFFu);
}

std::uint32_t class_routine_call(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                                 std::uint32_t offset) {
    return host_call(h, m, rd(m, rd(m, object) + offset), object);
}

std::uint32_t class_routine_call(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t object,
                                 std::uint32_t offset, std::uint32_t word) {
    return host_call(h, m, rd(m, rd(m, object) + offset), object, word);
}

void npc_tables_release_owned(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp) {
    for (std::uint32_t i = 0; i < kNpcTableSlots; ++i) {
        if (rd(m, kNpcTableGiveBack + 8 * i, 1) == 0) continue;
        const std::uint32_t handle = rd(m, kNpcTableHandles + 8 * i);
        // The object's word at 4 is its owning client; an object held by another client is not
        // given back, yet its mark is still cleared below.
        if (host_call(h, m, 0x2EB650, sp - 4, handle) == 0 && rd(m, sp - 4) != 0 &&
            rd(m, rd(m, sp - 4) + 4) == my_client_index(m, h))
            host_call(h, m, 0x2EC460, handle);
        wr(m, kNpcTableGiveBack + 8 * i, 0, 1);
    }
}

}  // namespace tovik::lan

/*
 * Keeps the NPC ownership tables in console memory: the owner, the previous owner and two flags
 * per client for an NPC. Outside a session the tables are local blocks; npc_tables_ensure builds
 * them and later publishes them as shared objects, and npc_table_bind attaches objects by handle.
 * During a session a setter writes the entry at once, queues the change as a 20-byte record and
 * requests an update. If this console owns the table object, the queues are applied right away;
 * otherwise the slot is marked and the refresh tick asks for ownership. Received entries are
 * combined with local ones by npc_table_merge_entry.
 */
#include "npc_tables.h"

#include "console_map.h"
#include "console_net.h"
#include "console_tree.h"
#include "console_words.h"
#include "deferred_releases.h"
#include "gen_info.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "npc_table_users.h"
#include "object_scopes.h"
#include "runtime_addresses.h"

namespace tovik::lan {

using namespace console_words;

namespace {

constexpr std::uint32_t kNpcTablesRecordTag = 0x4BFCA0;
constexpr std::uint32_t kFlagNodeTag = 0x4BFD00;
constexpr std::uint32_t kFlagEraseTag = 0x4BFD10;
constexpr std::uint32_t kTableName = 0x4BFCC8;
constexpr std::uint32_t kNpcTablesSessionClosing = 0x5721B8;
// Marker that npc_table_request_update passes along; npc_table_apply_pending does nothing for
// another value.
constexpr std::uint32_t kNpcTablesMinusTwo = 0xFFFFFFFEu;

// These routines are called through the host by console address, so one table operation reaches
// another by way of the host and not by a direct call.
constexpr std::uint32_t kEnsure = 0x4355D0;
constexpr std::uint32_t kPublish = 0x433A60;
constexpr std::uint32_t kRefreshTick = 0x434740;
constexpr std::uint32_t kRequestUpdate = 0x434920;
constexpr std::uint32_t kApplyPending = 0x432230;
constexpr std::uint32_t kAdd = 0x435F30;
constexpr std::uint32_t kNpcTablesSetOwner = 0x434600;
constexpr std::uint32_t kNpcTablesOwnerOfKey = 0x4343E0;
constexpr std::uint32_t kQueueNew = 0x434AA0;
constexpr std::uint32_t kQueueActivation = 0x435070;
constexpr std::uint32_t kQueueDeactivation = 0x434E20;
constexpr std::uint32_t kQueueOwner = 0x434D10;
constexpr std::uint32_t kQueueFlag = 0x434BE0;
constexpr std::uint32_t kNpcTablesCreateObject = 0x2EAF28;
constexpr std::uint32_t kNpcTablesObjectOfHandle = 0x2EB650;
constexpr std::uint32_t kNpcTablesRequestOwnership = 0x2EC3C8;
constexpr std::uint32_t kLocatorThis = 0x55C988;
// Object_LookupById goes through the host, which answers from the LAN
// core's registries while the root scope is not published.
constexpr std::uint32_t kNpcTablesLookupById = 0x40C540;

std::uint32_t table_at(LevelLoadMemory& m, std::uint32_t slot) {
    return rd(m, kNpcTableAddress + 8 * slot);
}
std::uint32_t handle_at(LevelLoadMemory& m, std::uint32_t slot) {
    return rd(m, kNpcTableHandles + 8 * slot);
}
bool slot0_bound(LevelLoadMemory& m) {
    return rd(m, kNpcTableBound, 1) != 0;
}
bool network_game(LevelLoadMemory& m) {
    return rd(m, net::kNetworkGame, 1) != 0;
}
bool session_live(LevelLoadMemory& m) {
    return rd(m, net::kSessionLive, 1) != 0;
}
// False offline as well as on the host, so the early returns built on it stop only a console that
// joined someone else's game.
bool network_client(LevelLoadMemory& m) {
    return network_game(m) && rd(m, net::kIsHost, 1) == 0;
}

// An entry is 16 bytes: the key at 0 (0xFFFFFFFF marks a free place), the owner at 4, the previous
// owner at 5, the active flags of clients 0 to 3 at 6 to 9 and their second flags at 10 to 13.
// Active flags start at 0, second flags at 1. Bytes 14 and 15 are left as allocated.
void fresh_table(LevelLoadMemory& m, std::uint32_t table) {
    for (std::uint32_t i = 0; i < kNpcTableEntries; ++i) {
        const std::uint32_t e = table + 16 * i;
        wr(m, e, 0xFFFFFFFFu);
        wr(m, e + 4, kNpcNoOwner, 1);
        wr(m, e + 5, kNpcNoOwner, 1);
        for (std::uint32_t c = 0; c < 4; ++c) {
            wr(m, e + 6 + c, 0, 1);
            wr(m, e + 10 + c, 1, 1);
        }
    }
}

// The first entry of one table with the key, 0 for none.
std::uint32_t find_in(LevelLoadMemory& m, std::uint32_t table, std::uint32_t key) {
    // Searching for 0xFFFFFFFF yields the first free place, which is how the add and merge paths
    // choose one. The table address is not checked, so it must not be 0.
    for (std::uint32_t i = 0; i < kNpcTableEntries; ++i)
        if (rd(m, table + 16 * i) == key) return table + 16 * i;
    return 0;
}

std::uint32_t npc_tables_allocate(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t size,
                                  std::uint32_t line) {
    // The lock covers the allocator call and ends with this scope, after the result has been
    // taken.
    const NetInterruptLock lock(m, h);
    return host_call(h, m, console::kAllocate, 0, size, kNpcTablesRecordTag, line);
}

// A record's copy: the key, bytes +4 to +13 and the handle.
void copy_record(LevelLoadMemory& m, std::uint32_t to, std::uint32_t from) {
    wr(m, to, rd(m, from));
    // A record has the layout of a table entry, followed by the handle of its table at 16. Bytes
    // 14 and 15 carry nothing and are skipped.
    for (std::uint32_t b = 4; b < 14; ++b) wr(m, to + b, rd(m, from + b, 1), 1);
    wr(m, to + 16, rd(m, from + 16));
}

// The pending lists are console globals whose constructors ran at program
// start; a head never written is made an empty list before first use.
void ensure_list(LevelLoadMemory& m, std::uint32_t list) {
    if (rd(m, list + 4) == 0 && rd(m, list + 8) == 0) {
        // The head at list + 4 is itself a node, with its previous link at 0 and its next link at
        // 4. Both pointing back at the head mean an empty list.
        wr(m, list, 0);
        wr(m, list + 4, list + 4);
        wr(m, list + 8, list + 4);
    }
}

template <class Each>
void walk_list(LevelLoadMemory& m, std::uint32_t list, Each each) {
    // The next link is read before the callback runs, because callbacks free the record and unlink
    // the node. The test for 0 ends the walk over a list that was never set up.
    for (std::uint32_t node = rd(m, list + 8); node != list + 4 && node != 0;) {
        const std::uint32_t next = rd(m, node + 4);
        each(node, rd(m, node + 8));
        node = next;
    }
}

std::uint32_t queue_copy(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t list,
                         std::uint32_t record, std::uint32_t line, std::uint32_t sp) {
    // The list outlives the caller's frame, so it holds an allocated copy and not the address of
    // the record. When the allocation fails nothing is queued and the answer is 0.
    const std::uint32_t copy = npc_tables_allocate(m, h, 20, line);
    if (copy == 0) return 0;
    copy_record(m, copy, record);
    ensure_list(m, list);
    wr(m, sp - 4, copy);
    list_push_back(m, h, list, sp - 4, sp - 8);
    return copy;
}

// Frees (with the line) and unlinks every record of `list` with the key.
void drop_key(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t list, std::uint32_t key,
              std::uint32_t line) {
    walk_list(m, list, [&](std::uint32_t node, std::uint32_t record) {
        if (rd(m, record) != key) return;
        locked_free(m, h, record, kNpcTablesRecordTag, line);
        pointer_list_erase(m, h, list, node);
    });
}

// The entry of a key and its table's handle, for a change of one local flag.
struct Found {
    std::uint32_t entry = 0;
    std::uint32_t handle = 0;
};
// `slot` is a scratch word, not a table number: npc_table_find stores the handle there and it is
// read straight back. It must not be 0. Without an entry the handle is 0xFFFFFFFF, so callers test
// the entry first.
Found find_with_handle(LevelLoadMemory& m, std::uint32_t key_address, std::uint32_t slot) {
    Found f;
    f.entry = npc_table_find(m, key_address, slot);
    f.handle = rd(m, slot);
    return f;
}

// Copies the entry into the frame record at `record` with the handle.
void entry_record(LevelLoadMemory& m, std::uint32_t record, std::uint32_t entry,
                  std::uint32_t handle) {
    for (std::uint32_t b = 0; b < 16; b += 4) wr(m, record + b, rd(m, entry + b));
    wr(m, record + 16, handle);
}

// Sets this console's byte at `field` (its active flag at 6, its second
// flag at 10) in the entry and in a frame record of it, queues the record
// (the second flag's queue also takes the value) and asks for the table.
void change_local_byte(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t self, const Found& f,
                       std::uint32_t sp, std::uint32_t field, std::uint32_t value,
                       std::uint32_t queue) {
    const std::uint32_t local = my_client_index(m, h);
    // The record fills sp - 32 to sp - 13, below the scratch word at sp - 4 used by the lookup.
    // For client 2, field 6 addresses byte 8 and field 10 byte 12.
    const std::uint32_t record = sp - 32;
    entry_record(m, record, f.entry, f.handle);
    wr(m, record + field + local, value & 0xFF, 1);
    // The entry changes immediately, so lookups on this console see the value before the shared
    // table can be updated. The queued record repeats the change once this console owns the table.
    wr(m, f.entry + field + local, value & 0xFF, 1);
    if (queue == kQueueFlag)
        host_call(h, m, queue, self, record, value);
    else
        host_call(h, m, queue, self, record);
    host_call(h, m, kRequestUpdate, self, f.handle);
}

std::uint32_t owner_byte_answer(std::uint32_t byte) {
    return byte == kNpcNoOwner ? 0xFFFFFFFFu : byte;
}

template <class Apply>
void apply_list(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t list, std::uint32_t table,
                std::uint32_t handle, std::uint32_t line, Apply apply) {
    walk_list(m, list, [&](std::uint32_t node, std::uint32_t record) {
        // A record for another table stays queued until that table's own handle is applied.
        if (rd(m, record + 16) != handle) return;
        if (const std::uint32_t entry = find_in(m, table, rd(m, record))) apply(entry, record);
        // The record goes even when its key is no longer in the table, so such a change is dropped
        // and not tried again.
        locked_free(m, h, record, kNpcTablesRecordTag, line);
        pointer_list_erase(m, h, list, node);
    });
}

void free_list_records(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t list,
                       std::uint32_t line) {
    walk_list(m, list, [&](std::uint32_t node, std::uint32_t record) {
        locked_free(m, h, record, kNpcTablesRecordTag, line);
        pointer_list_erase(m, h, list, node);
    });
}

// A zero in the first word means an empty map. The answer is then the end node at + 4, which stops
// the callers' loops at once, even for a map that was never set up.
std::uint32_t flag_map_first(LevelLoadMemory& m) {
    return rd(m, kNpcPendingRemoteFlags) == 0 ? kNpcPendingRemoteFlags + 4
                                              : rd(m, kNpcPendingRemoteFlags + 12);
}

// The first-node pointer of an empty map refers to its own end node. A 0 there tells
// queue_remote_flag that the header still has to be set up.
void flag_map_reset(LevelLoadMemory& m) {
    wr(m, kNpcPendingRemoteFlags, 0);
    wr(m, kNpcPendingRemoteFlags + 4, 0);
    wr(m, kNpcPendingRemoteFlags + 12, kNpcPendingRemoteFlags + 4);
}

}  // namespace

// Goes through entry numbers first and slots second, so the lowest entry number wins: a key at
// entry 3 of slot 0 and entry 1 of slot 2 is found in slot 2. Slots without a table are skipped.
// `out` may be 0; otherwise it receives the table's handle, or 0xFFFFFFFF when the key is absent.
// The key 0xFFFFFFFF would match a free entry.
std::uint32_t npc_table_find(LevelLoadMemory& m, std::uint32_t key_address, std::uint32_t out) {
    const std::uint32_t key = rd(m, key_address);
    for (std::uint32_t i = 0; i < kNpcTableEntries; ++i)
        for (std::uint32_t slot = 0; slot < kNpcTableSlots; ++slot) {
            const std::uint32_t table = table_at(m, slot);
            if (table == 0 || rd(m, table + 16 * i) != key) continue;
            if (out != 0) wr(m, out, handle_at(m, slot));
            return table + 16 * i;
        }
    if (out != 0) wr(m, out, 0xFFFFFFFFu);
    return 0;
}

std::uint32_t npc_active_flag(LevelLoadMemory& m, LevelLoadHost&, std::uint32_t key_address,
                              std::uint32_t client) {
    const std::uint32_t entry = npc_table_find(m, key_address, 0);
    // A client of -1 is a large unsigned number and answers 0 too. Without the limit, client 4
    // would read byte 10, the second flag of client 0.
    return entry == 0 || client >= 4 ? 0 : rd(m, entry + 6 + client, 1);
}

std::uint32_t npc_remote_flag(LevelLoadMemory& m, LevelLoadHost&, std::uint32_t key_address,
                              std::uint32_t client) {
    const std::uint32_t entry = npc_table_find(m, key_address, 0);
    return entry == 0 || client >= 4 ? 0 : rd(m, entry + 10 + client, 1);
}

std::uint32_t npc_owner(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t self,
                        std::uint32_t key_address) {
    host_call(h, m, kEnsure, self);
    const std::uint32_t entry = npc_table_find(m, key_address, 0);
    // An absent NPC and one without an owner both answer -1, so callers cannot tell them apart
    // here.
    return entry == 0 ? 0xFFFFFFFFu : owner_byte_answer(rd(m, entry + 4, 1));
}

std::uint32_t npc_owner_of_key(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t self,
                               std::uint32_t key, std::uint32_t sp) {
    // npc_owner takes the address of a key, so the value is first placed in a scratch word below
    // the stack pointer.
    wr(m, sp - 4, key);
    return npc_owner(m, h, self, sp - 4);
}

std::uint32_t npc_previous_owner(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t self,
                                 std::uint32_t key_address) {
    host_call(h, m, kEnsure, self);
    const std::uint32_t entry = npc_table_find(m, key_address, 0);
    return entry == 0 ? 0xFFFFFFFFu : owner_byte_answer(rd(m, entry + 5, 1));
}

std::uint32_t is_active_on_remote(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t key_address) {
    const std::uint32_t entry = npc_table_find(m, key_address, 0);
    if (entry == 0) return 0;
    const std::uint32_t local = my_client_index(m, h);
    for (std::uint32_t c = 0; c < 4; ++c)
        if (c != local && rd(m, entry + 6 + c, 1) != 0) return 1;
    return 0;
}

std::uint32_t npc_owned_locally(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t key) {
    // An NPC without an owner comes back as -1 from the owner lookup, so it does not match a
    // client index from 0 to 3.
    return host_call(h, m, kNpcTablesOwnerOfKey, rd(m, kLocatorThis), key) == my_client_index(m, h)
               ? 1
               : 0;
}

void npc_table_add(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t self,
                   std::uint32_t key_address, std::uint32_t owner, std::uint32_t sp) {
    host_call(h, m, kEnsure, self);
    const std::uint32_t key = rd(m, key_address);
    // Once slot 0 is bound the tables are shared, so the new NPC is queued and not written. Its
    // record carries handle 0 because no table is chosen yet: an update is requested for the five
    // slots, and the first table applied with a free place takes it.
    if (slot0_bound(m)) {
        const std::uint32_t record = sp - 32;
        wr(m, record, key);
        wr(m, record + 4, owner & 0xFF, 1);
        wr(m, record + 5, kNpcNoOwner, 1);
        for (std::uint32_t c = 0; c < 4; ++c) {
            wr(m, record + 6 + c, 0, 1);
            wr(m, record + 10 + c, 1, 1);
        }
        wr(m, record + 16, 0);
        host_call(h, m, kQueueNew, self, record);
        for (std::uint32_t slot = 0; slot < kNpcTableSlots; ++slot)
            host_call(h, m, kRequestUpdate, self, handle_at(m, slot));
        return;
    }
    // A key that is already present is not given a second entry.
    if (const std::uint32_t entry = npc_table_find(m, key_address, 0)) {
        wr(m, entry, key);
        return;
    }
    for (std::uint32_t slot = 0; slot < kNpcTableSlots; ++slot) {
        const std::uint32_t table = table_at(m, slot);
        if (table == 0) continue;
        // Only the key is written into the free place; its owner and flag bytes keep their values.
        // When no table has a free place, nothing is added.
        if (const std::uint32_t free_entry = find_in(m, table, 0xFFFFFFFFu)) {
            wr(m, free_entry, key);
            return;
        }
    }
}

void npc_set_active(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t self,
                    std::uint32_t key_address, std::uint32_t sp) {
    if (!network_game(m)) return;
    host_call(h, m, kEnsure, self);
    const Found f = find_with_handle(m, key_address, sp - 4);
    if (f.entry != 0) change_local_byte(m, h, self, f, sp, 6, 1, kQueueActivation);
}

void npc_set_inactive(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t self,
                      std::uint32_t key_address, std::uint32_t sp) {
    host_call(h, m, kEnsure, self);
    const Found f = find_with_handle(m, key_address, sp - 4);
    if (f.entry == 0) return;
    // Without a live session there is no shared table to update, so only the entry changes and
    // nothing is queued.
    if (!session_live(m)) {
        wr(m, f.entry + 6 + my_client_index(m, h), 0, 1);
        return;
    }
    change_local_byte(m, h, self, f, sp, 6, 0, kQueueDeactivation);
}

void npc_set_remote_flag(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t self,
                         std::uint32_t key_address, std::uint32_t flag, std::uint32_t sp) {
    if (!network_game(m)) return;
    host_call(h, m, kEnsure, self);
    const Found f = find_with_handle(m, key_address, sp - 4);
    if (f.entry != 0) change_local_byte(m, h, self, f, sp, 10, flag, kQueueFlag);
}

void npc_set_owner(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t self,
                   std::uint32_t key_address, std::uint32_t owner, std::uint32_t sp) {
    if (!network_game(m)) return;
    host_call(h, m, kEnsure, self);
    // A joined console does not assign owners; the host does, and the result reaches the others
    // through the shared table.
    if (network_client(m)) return;
    const Found f = find_with_handle(m, key_address, sp - 4);
    if (f.entry == 0) return;
    const std::uint32_t wanted = sgn(owner) < 0 ? kNpcNoOwner : owner & 0xFF;
    const std::uint32_t current = rd(m, f.entry + 4, 1);
    // Returning here keeps the previous owner intact. Changing owner 1 to 2 stores 2 at byte 4 and
    // 1 at byte 5; a repeated request for 2 would otherwise overwrite that 1 with 2.
    if (wanted == current) return;
    const std::uint32_t record = sp - 32;
    entry_record(m, record, f.entry, f.handle);
    wr(m, record + 5, current, 1);
    wr(m, record + 4, wanted, 1);
    wr(m, f.entry + 5, current, 1);
    wr(m, f.entry + 4, wanted, 1);
    host_call(h, m, kQueueOwner, self, record);
    host_call(h, m, kRequestUpdate, self, f.handle);
}

void npc_set_owner_of_key(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t self,
                          std::uint32_t key, std::uint32_t owner, std::uint32_t sp) {
    wr(m, sp - 4, key);
    host_call(h, m, kNpcTablesSetOwner, self, sp - 4, owner);
}

void npc_disconnect_owner(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t self,
                          std::uint32_t key_address, std::uint32_t new_owner, std::uint32_t sp) {
    if (network_client(m)) return;
    const Found f = find_with_handle(m, key_address, sp - 4);
    if (f.entry == 0) return;
    // Allocated before anything is written, so a failure leaves the entry as it was.
    const std::uint32_t record = npc_tables_allocate(m, h, 20, 526);
    if (record == 0) return;
    const std::uint32_t old = rd(m, f.entry + 4, 1);
    entry_record(m, sp - 32, f.entry, f.handle);
    copy_record(m, record, sp - 32);
    // An entry without an owner has no owner's flag to clear.
    if (old < 4) {
        wr(m, record + 6 + old, 0, 1);
        wr(m, f.entry + 6 + old, 0, 1);
    }
    // In the queued record byte 5 names the owner that left, which
    // npc_table_apply_owner_disconnects uses to clear that client's active flag. The local entry
    // receives the new owner but keeps its own byte 5.
    wr(m, record + 5, old, 1);
    wr(m, record + 4, new_owner & 0xFF, 1);
    wr(m, f.entry + 4, new_owner & 0xFF, 1);
    ensure_list(m, kNpcPendingDisconnects);
    wr(m, sp - 36, record);
    list_push_back(m, h, kNpcPendingDisconnects, sp - 36, sp - 40);
    host_call(h, m, kRequestUpdate, self, f.handle);
}

void queue_new_entry(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record, std::uint32_t sp) {
    queue_copy(m, h, kNpcPendingNewEntries, record, 779, sp);
}

void queue_activation(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                      std::uint32_t sp) {
    // The new record is queued first, then waiting deactivations of the same NPC are removed. The
    // two lists are applied in separate passes, so with both left waiting the later pass would
    // decide the flag instead of the later request.
    queue_copy(m, h, kNpcPendingActivations, record, 693, sp);
    ensure_list(m, kNpcPendingDeactivations);
    drop_key(m, h, kNpcPendingDeactivations, rd(m, record), 710);
}

void queue_deactivation(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                        std::uint32_t sp) {
    // The mirror of queue_activation: the newest request removes the opposite ones still waiting
    // for this NPC.
    queue_copy(m, h, kNpcPendingDeactivations, record, 725, sp);
    ensure_list(m, kNpcPendingActivations);
    drop_key(m, h, kNpcPendingActivations, rd(m, record), 742);
}

void queue_owner_change(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                        std::uint32_t sp) {
    queue_copy(m, h, kNpcPendingOwners, record, 756, sp);
}

void queue_remote_flag(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                       std::uint32_t flag, std::uint32_t) {
    const std::uint32_t copy = npc_tables_allocate(m, h, 20, 768);
    // Leaving before the search below means that a failed allocation keeps the older change
    // waiting.
    if (copy == 0) return;
    copy_record(m, copy, record);
    if (rd(m, kNpcPendingRemoteFlags + 12) == 0) flag_map_reset(m);
    // The map applies its changes in the order of their records' addresses,
    // and a freed record's place is taken again: an older change of this
    // NPC's flag in the same table could land after this one and leave the
    // table with the stale value. Only the newest change waits.
    for (std::uint32_t node = flag_map_first(m); node != kNpcPendingRemoteFlags + 4 && node != 0;) {
        const std::uint32_t next = tree_successor(m, node);
        const std::uint32_t older = rd(m, node + 12);
        // Both the key and the table handle must match. If the flag was queued as 1 and now as 0
        // for the same table, only the 0 remains; a change meant for another table stays.
        if (rd(m, older) == rd(m, copy) && rd(m, older + 16) == rd(m, copy + 16)) {
            locked_free(m, h, older, kNpcTablesRecordTag, 768);
            map_erase_node(m, h, kNpcPendingRemoteFlags, node, kFlagEraseTag);
        }
        node = next;
    }
    map_insert_unique_byte(m, h, kNpcPendingRemoteFlags, copy, flag, kFlagNodeTag);
}

// Does one of two jobs. In a live session the host or an offline console publishes its local
// tables once, and the refresh tick runs either way. Without a session it builds local tables for
// a network game that has none. While the session is closing it does neither, so no tables appear
// during the shutdown.
void npc_tables_ensure(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t, std::uint32_t sp) {
    if (rd(m, kNpcTablesSessionClosing, 1) != 0) return;
    if (session_live(m)) {
        if (rd(m, kNpcTablesExist, 1) != 0 && !slot0_bound(m) && is_host_or_offline(m) != 0) {
            std::uint32_t old[kNpcTableSlots];
            // Publishing replaces the slot addresses, so the local blocks are remembered here.
            // They are freed only afterwards, because publishing passes them to the object
            // creation.
            for (std::uint32_t i = 0; i < kNpcTableSlots; ++i) old[i] = table_at(m, i);
            host_call(h, m, kPublish);
            for (std::uint32_t i = 0; i < kNpcTableSlots; ++i) {
                if (old[i] == 0) continue;
                locked_free(m, h, old[i], kNpcTablesRecordTag, 590 + 3 * i);
                // A slot whose shared object could not be made or found
                // still names the block just freed.
                if (table_at(m, i) == old[i]) wr(m, kNpcTableAddress + 8 * i, 0);
            }
            // With slot 0 marked as bound, the next call does not publish again and teardown
            // leaves the shared blocks alone.
            wr(m, kNpcTableBound, 1, 1);
        }
        host_call(h, m, kRefreshTick);
        return;
    }
    if (rd(m, kNpcTablesExist, 1) != 0 || !network_game(m)) return;
    for (std::uint32_t i = 0; i < kNpcTableSlots; ++i) {
        const std::uint32_t block = npc_tables_allocate(m, h, kNpcTableBytes, 617 + i);
        if (block != 0) fresh_table(m, block);
        // A failed allocation leaves 0 in the slot, which npc_table_find skips. The tables still
        // count as existing, so the build is not repeated.
        wr(m, kNpcTableAddress + 8 * i, block);
    }
    wr(m, kNpcTablesExist, 1, 1);
    (void)sp;
}

void npc_tables_publish(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp) {
    if (!session_live(m) || is_host_or_offline(m) == 0) return;
    const std::uint32_t klass = rd(m, kNpcTableClassId);
    for (std::uint32_t i = 0; i < kNpcTableSlots; ++i) {
        wr(m, sp - 64, kTableName);
        wr(m, sp - 60, 0);
        wr(m, sp - 56, klass);
        // The class id is handed over as 64 bits: the upper word repeats the sign, so 0xFFFFFFFE
        // gets 0xFFFFFFFF above it and 5 gets 0.
        wr(m, sp - 52, sgn(klass) < 0 ? 0xFFFFFFFFu : 0);
        // The current block is passed along and the handle word of the slot as the place for the
        // result. On a nonzero status the slot keeps its local address.
        if (host_call_sp(h, m, kNpcTablesCreateObject, sp - 64, kNpcTableHandles + 8 * i, 2, 4, 0,
                         0, 0, 0, table_at(m, i)) != 0)
            continue;
        wr(m, sp - 4, 0);
        // The slot must now point to the object's own data, found at word 28, since
        // npc_tables_ensure frees the local block next.
        if (host_call(h, m, kNpcTablesObjectOfHandle, sp - 4, handle_at(m, i)) == 0 &&
            rd(m, sp - 4) != 0)
            wr(m, kNpcTableAddress + 8 * i, rd(m, rd(m, sp - 4) + 28));
    }
}

void npc_table_bind(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t handle, std::uint32_t sp) {
    wr(m, net::kBusyByte, 1, 1);
    // The destructor clears the busy byte on every way out, including the early returns and an
    // exception from a host call.
    struct Clear {
        LevelLoadMemory& m;
        ~Clear() { m.write(net::kBusyByte, 1, 0); }
    } clear{m};
    wr(m, sp - 4, 0);
    if (host_call(h, m, kNpcTablesObjectOfHandle, sp - 4, handle) != 0 || rd(m, sp - 4) == 0)
        return;
    const std::uint32_t data = rd(m, rd(m, sp - 4) + 28);
    if (slot0_bound(m)) {
        std::uint32_t slot = 4;
        // Slot 0 is always bound first; later tables take the first unbound slot from 1 to 3. With
        // 0 and 1 bound the next one goes to 2, and once 1 to 3 are taken it goes to 4, whose
        // bound byte is neither read nor written here.
        for (std::uint32_t i = 1; i < 4; ++i)
            if (rd(m, kNpcTableBound + 8 * i, 1) == 0) {
                slot = i;
                break;
            }
        static constexpr std::uint32_t kLines[] = {0, 1577, 1589, 1600, 1610};
        if (table_at(m, slot) != 0)
            locked_free(m, h, table_at(m, slot), kNpcTablesRecordTag, kLines[slot]);
        wr(m, kNpcTableAddress + 8 * slot, data);
        wr(m, kNpcTableHandles + 8 * slot, handle);
        if (slot < 4) wr(m, kNpcTableBound + 8 * slot, 1, 1);
        return;
    }
    // The local block is remembered before its address is replaced, because its first entry is
    // still needed below.
    const std::uint32_t local = table_at(m, 0);
    wr(m, kNpcTableAddress, data);
    wr(m, kNpcTablesExist, 1, 1);
    wr(m, kNpcTableBound, 1, 1);
    // A joining console carries over the key and owner of the first entry of its local table. Slot
    // 0 is already marked as bound, so the add queues the NPC for the shared tables. The block is
    // freed only after both values were read and passed on.
    if (network_client(m) && local != 0) {
        wr(m, kNpcTableUsers, rd(m, kNpcTableUsers) + 1);
        wr(m, sp - 12, rd(m, local));
        const std::uint32_t owner = rd(m, local + 4, 1);
        host_call(h, m, kAdd, sp - 16, sp - 12, owner);
        host_call(h, m, kNpcTablesSetOwner, sp - 16, sp - 12, owner);
        wr(m, kNpcTableUsers, rd(m, kNpcTableUsers) - 1);
        locked_free(m, h, local, kNpcTablesRecordTag, 1568);
    }
    wr(m, kNpcTableHandles, handle);
}

void npc_table_request_update(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t handle,
                              std::uint32_t sp) {
    wr(m, sp - 4, 0);
    const std::uint32_t local = my_client_index(m, h);
    // Word 4 of the object is its owning client. If this console is client 1 and the object
    // belongs to 0, only the request byte is set and npc_tables_refresh_tick asks for ownership
    // later. If it belongs to 1, the changes are applied at once. A handle that matches no slot
    // marks nothing.
    if (host_call(h, m, kNpcTablesObjectOfHandle, sp - 4, handle) == 0 && rd(m, sp - 4) != 0 &&
        rd(m, rd(m, sp - 4) + 4) != local) {
        for (std::uint32_t i = 0; i < kNpcTableSlots; ++i)
            if (handle_at(m, i) == handle) {
                wr(m, kNpcTableRequest + 8 * i, 1, 1);
                break;
            }
        return;
    }
    // Also reached when the object was not found; npc_table_apply_pending looks it up again and
    // then returns without a change.
    host_call(h, m, kApplyPending, local, handle, kNpcTablesMinusTwo);
}

void npc_table_apply_pending(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t handle,
                             std::uint32_t marker, std::uint32_t sp) {
    wr(m, sp - 4, 0);
    const std::uint32_t status = host_call(h, m, kNpcTablesObjectOfHandle, sp - 4, handle);
    const std::uint32_t object = rd(m, sp - 4);
    // The shared data may be changed only while this console owns the object, so ownership is
    // checked again here, whatever the caller found.
    if (table_at(m, 1) == 0 || object == 0 || status != 0 || marker != kNpcTablesMinusTwo ||
        rd(m, object + 4) != my_client_index(m, h))
        return;
    const std::uint32_t t = rd(m, object + 28);
    if (rd(m, kNpcTablesExist, 1) == 0) host_call(h, m, kEnsure, sp - 8);
    wr(m, kNpcTableUsers, rd(m, kNpcTableUsers) + 1);
    // The queued changes go in before the sweep below, which therefore judges owners and keys as
    // they stand after the update.
    host_call(h, m, 0x432B10, sp - 8, t, handle);
    for (const std::uint32_t applier : {0x432F50u, 0x432910u, 0x432750u, 0x432D00u, 0x432510u})
        host_call(h, m, applier, sp - 8, t, handle);
    const std::uint32_t local = my_client_index(m, h);
    for (std::uint32_t i = 0; i < kNpcTableEntries; ++i) {
        const std::uint32_t entry = t + 16 * i;
        const std::uint32_t key = rd(m, entry);
        if (key == 0xFFFFFFFFu || rd(m, entry + 4, 1) != local) continue;
        wr(m, sp - 12, key);
        const std::uint32_t found = host_call(h, m, kNpcTablesLookupById, sp - 12);
        if (found == 0) continue;
        const std::uint32_t controller = rd(m, found + 88);
        // An entry owned by this console is freed only when its object is found, has a controller
        // at 88, and the controller's routine at 68 answers 0. An NPC whose object is not found
        // here keeps its entry.
        if (controller == 0 || host_call(h, m, rd(m, rd(m, controller) + 68), controller) != 0)
            continue;
        // The key is looked up again across the five slots, so the entry freed is the one
        // npc_table_find prefers. Key, owner and active flags are reset; the previous owner and
        // the second flags stay.
        if (const std::uint32_t again = npc_table_find(m, sp - 12, 0)) {
            wr(m, again, 0xFFFFFFFFu);
            wr(m, again + 4, kNpcNoOwner, 1);
            for (std::uint32_t c = 0; c < 4; ++c) wr(m, again + 6 + c, 0, 1);
        }
    }
    for (std::uint32_t i = 0; i < kNpcTableSlots; ++i)
        if (handle_at(m, i) == handle) {
            // The changes are now in the table, so the slot is marked for npc_tables_release_owned
            // to give back, and its request ends so that the refresh tick stops asking for
            // ownership.
            wr(m, kNpcTableGiveBack + 8 * i, 1, 1);
            wr(m, kNpcTableRequest + 8 * i, 0, 1);
        }
    wr(m, kNpcTableUsers, rd(m, kNpcTableUsers) - 1);
}

void npc_table_apply_new_entries(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t table,
                                 std::uint32_t) {
    walk_list(m, kNpcPendingNewEntries, [&](std::uint32_t node, std::uint32_t record) {
        // A record whose key is already in a table stays queued, and so does one that finds no
        // free place; the latter gets another chance with the next table applied. The handle is
        // ignored because a new NPC may live in any of the tables.
        if (npc_table_find(m, record, 0) != 0) return;
        const std::uint32_t free_entry = find_in(m, table, 0xFFFFFFFFu);
        if (free_entry == 0) return;
        wr(m, free_entry, rd(m, record));
        // Copies the owner, the previous owner and the active flags, bytes 4 to 9. The second
        // flags keep the values of the place taken.
        for (std::uint32_t b = 4; b < 10; ++b) wr(m, free_entry + b, rd(m, record + b, 1), 1);
        locked_free(m, h, record, kNpcTablesRecordTag, 1772);
        pointer_list_erase(m, h, kNpcPendingNewEntries, node);
    });
}

void npc_table_apply_activations(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t table,
                                 std::uint32_t handle) {
    const std::uint32_t local = my_client_index(m, h);
    // Only this console's own flag is set; the other clients' flags in the record may be out of
    // date and are not copied.
    apply_list(m, h, kNpcPendingActivations, table, handle, 1667,
               [&](std::uint32_t entry, std::uint32_t) { wr(m, entry + 6 + local, 1, 1); });
}

void npc_table_apply_deactivations(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t table,
                                   std::uint32_t handle) {
    const std::uint32_t local = my_client_index(m, h);
    apply_list(m, h, kNpcPendingDeactivations, table, handle, 1822,
               [&](std::uint32_t entry, std::uint32_t) { wr(m, entry + 6 + local, 0, 1); });
}

void npc_table_apply_owner_changes(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t table,
                                   std::uint32_t handle) {
    apply_list(m, h, kNpcPendingOwners, table, handle, 1871,
               [&](std::uint32_t entry, std::uint32_t record) {
                   wr(m, entry + 4, rd(m, record + 4, 1), 1);
                   wr(m, entry + 5, rd(m, record + 5, 1), 1);
               });
}

void npc_table_apply_remote_flags(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t table,
                                  std::uint32_t handle) {
    const std::uint32_t local = my_client_index(m, h);
    for (std::uint32_t node = flag_map_first(m); node != kNpcPendingRemoteFlags + 4 && node != 0;) {
        const std::uint32_t next = tree_successor(m, node);
        const std::uint32_t record = rd(m, node + 12);
        // Works like apply_list, but over the map: the record is the node's key at 12 and the flag
        // its value at 16. A change whose NPC left the table is dropped.
        if (rd(m, record + 16) == handle) {
            if (const std::uint32_t entry = find_in(m, table, rd(m, record)))
                wr(m, entry + 10 + local, rd(m, node + 16, 1), 1);
            locked_free(m, h, record, kNpcTablesRecordTag, 1718);
            map_erase_node(m, h, kNpcPendingRemoteFlags, node, kFlagEraseTag);
        }
        node = next;
    }
}

void npc_table_apply_owner_disconnects(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t table,
                                       std::uint32_t handle) {
    // Only the host or an offline console applies these. A first word of 0 means that the list is
    // empty or was never set up.
    if (is_host_or_offline(m) == 0 || rd(m, kNpcPendingDisconnects) == 0) return;
    apply_list(m, h, kNpcPendingDisconnects, table, handle, 1931,
               [&](std::uint32_t entry, std::uint32_t record) {
                   // An entry that has no owner by now stays without one, and the new owner is
                   // noted as the previous owner. Otherwise the new owner takes over and the
                   // previous owner is cleared.
                   if (rd(m, entry + 4, 1) == kNpcNoOwner) {
                       wr(m, entry + 5, rd(m, record + 4, 1), 1);
                   } else {
                       wr(m, entry + 4, rd(m, record + 4, 1), 1);
                       wr(m, entry + 5, kNpcNoOwner, 1);
                   }
                   const std::uint32_t previous = rd(m, record + 5, 1);
                   // The client that left can no longer clear its own active flag, so it is done
                   // here. A value of 4 or more names no client and would reach past the active
                   // flags.
                   if (previous < 4) wr(m, entry + 6 + previous, 0, 1);
               });
}

void npc_tables_refresh_tick(LevelLoadMemory& m, LevelLoadHost& h) {
    for (std::uint32_t i = 0; i < kNpcTableSlots; ++i) {
        const std::uint32_t now = host_call(h, m, net::kNetworkTime, 1);
        if (rd(m, kNpcTableNextRequest + 8 * i) >= now) continue;
        // The request stands until the grant applied the slot's changes: the
        // master drops a request that comes while it or another console owns
        // the table, and tells nobody, so a request once sent is no proof
        // the changes will reach the table.
        if (rd(m, kNpcTableRequest + 8 * i, 1) != 0)
            host_call(h, m, kNpcTablesRequestOwnership, handle_at(m, i));
        // The slots are spaced apart so that their requests do not keep falling together: at time
        // 1000, slot 0 is next due after 1120 and slot 4 after 1240. The time moves on even when
        // nothing was requested.
        wr(m, kNpcTableNextRequest + 8 * i, now + 120 + 30 * i);
    }
}

void npc_table_merge_entry(LevelLoadMemory& m, std::uint32_t sender, std::uint32_t master,
                           std::uint32_t local, std::uint32_t field, std::uint32_t current,
                           std::uint32_t incoming, std::uint32_t bytes) {
    const auto take_whole = [&](std::uint32_t to) {
        for (std::uint32_t b = 0; b < bytes; ++b) wr(m, to + b, rd(m, incoming + b, 1), 1);
    };
    const auto take_flags_of = [&](std::uint32_t client) {
        // A sender outside 0 to 3 has no flags; client 4 would otherwise overwrite byte 10, which
        // belongs to client 0.
        if (client >= 4) return;
        wr(m, current + 6 + client, rd(m, incoming + 6 + client, 1), 1);
        wr(m, current + 10 + client, rd(m, incoming + 10 + client, 1), 1);
    };
    // Anything other than a full 16-byte entry at a valid index cannot be merged by fields and is
    // copied as it is.
    if (bytes != 16 || field >= kNpcTableEntries) return take_whole(current);
    const std::uint32_t held = rd(m, current);
    const std::uint32_t sent = rd(m, incoming);
    if (sender == master) {
        // The master decides which NPC an entry holds, so a different key replaces the entry
        // completely.
        if (held != sent || sender == local) return take_whole(current);
        // For the same NPC the master's word counts except for this console's own two flags, which
        // may be newer here. With local 2, bytes 8 and 12 stay and the other owner and flag bytes
        // are taken.
        for (std::uint32_t b = 4; b < 6; ++b) wr(m, current + b, rd(m, incoming + b, 1), 1);
        for (std::uint32_t c = 0; c < 4; ++c)
            if (c != local) take_flags_of(c);
        return;
    }
    // The same NPC: only the sender's own two flags are its to say.
    if (held == sent) return take_flags_of(sender);
    // The sender's owner's apply pass freed an NPC of its own.
    if (sent == 0xFFFFFFFFu) {
        // The free place is accepted only if the sender owns the NPC by this console's entry;
        // otherwise the entry stays.
        if (rd(m, current + 4, 1) == sender) take_whole(current);
        return;
    }
    if (held == 0xFFFFFFFFu) return take_whole(current);
    // An entry the sender added where this console holds another NPC: the
    // other NPC stays, the added one takes a free place unless it is here.
    const std::uint32_t table = current - 16 * field;
    if (find_in(m, table, sent) != 0) return;
    // With no free place the added NPC is left out and the entry held here stays unchanged.
    if (const std::uint32_t free_entry = find_in(m, table, 0xFFFFFFFFu)) take_whole(free_entry);
}

void npc_tables_reset(LevelLoadMemory& m) {
    // Only forgets the tables: unlike npc_tables_teardown it frees no block and leaves the pending
    // queues as they are.
    for (std::uint32_t i = 0; i < kNpcTableSlots; ++i) {
        wr(m, kNpcTableAddress + 8 * i, 0);
        wr(m, kNpcTablesExist + 8 * i, 0, 1);
    }
}

void npc_tables_teardown(LevelLoadMemory& m, LevelLoadHost& h) {
    free_list_records(m, h, kNpcPendingActivations, 123);
    free_list_records(m, h, kNpcPendingDeactivations, 134);
    free_list_records(m, h, kNpcPendingNewEntries, 145);
    // Only the records are freed in this walk. The nodes stay linked, so the successor can still
    // be read from the current one; map_clear removes them afterwards.
    for (std::uint32_t node = flag_map_first(m); node != kNpcPendingRemoteFlags + 4 && node != 0;
         node = tree_successor(m, node))
        locked_free(m, h, rd(m, node + 12), kNpcTablesRecordTag, 156);
    if (rd(m, kNpcPendingRemoteFlags + 4) != 0)
        map_clear(m, h, kNpcPendingRemoteFlags, kFlagEraseTag);
    flag_map_reset(m);
    free_list_records(m, h, kNpcPendingDisconnects, 167);
    free_list_records(m, h, kNpcPendingOwners, 177);
    // Once slot 0 is bound, the slots point into shared network objects, whose data is not this
    // module's to free. Only unbound tables are released here.
    if (!slot0_bound(m))
        for (std::uint32_t i = 0; i < kNpcTableSlots; ++i)
            if (table_at(m, i) != 0)
                locked_free(m, h, table_at(m, i), kNpcTablesRecordTag, 1450 + 3 * i);
    for (std::uint32_t i = 0; i < kNpcTableSlots; ++i) {
        wr(m, kNpcTableAddress + 8 * i, 0);
        wr(m, kNpcTablesExist + 8 * i, 0, 1);
        // A time of 0 lets the first refresh of the next session ask for ownership without waiting
        // out an old delay.
        wr(m, kNpcTableNextRequest + 8 * i, 0);
    }
}

}  // namespace tovik::lan

/*
 * Keeps a table that names, for each generator, the client slot that owns it and the slots
 * interested in it, and shares it between the consoles of a session as the data of one engine
 * object. Before the session is live the table is a heap block that additions change directly. In
 * a live session changes are queued as copied entries in two lists and a map. Only the console
 * owning the shared object applies them, at once through gen_info_publish_change or later through
 * gen_info_sync, which otherwise asks for the ownership; gen_info_publish then releases it. Memory
 * below sp is scratch for calls that answer through an address.
 */
#include "gen_info.h"

#include "console_map.h"
#include "console_net.h"
#include "console_tree.h"
#include "console_words.h"
#include "deferred_releases.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "runtime_addresses.h"

#include <stdexcept>

namespace tovik::lan {

using namespace console_words;

namespace {

constexpr std::uint32_t kCopyTag = 0x4BFD60;
constexpr std::uint32_t kInterestTag = 0x4BFDA0;
constexpr std::uint32_t kInterestEraseTag = 0x4BFDB0;
constexpr std::uint32_t kSharedName = 0x4BFD38;
constexpr std::uint32_t kCleared = 0x583898;
constexpr std::uint32_t kHeadsetVoice = 0x582B88;
constexpr std::uint32_t kSessionClosing = 0x5721B8;

constexpr std::uint32_t kGenInfoRoutine = 0x43B190;
constexpr std::uint32_t kApplyAll = 0x439390;
constexpr std::uint32_t kCreateObject = 0x2EAF28;
constexpr std::uint32_t kObjectOfHandle = 0x2EB650;
constexpr std::uint32_t kRequestOwnership = 0x2EC3C8;
constexpr std::uint32_t kReleaseOwnership = 0x2EC460;
constexpr std::uint32_t kMinusTwo = 0xFFFFFFFEu;

std::uint32_t table_of(LevelLoadMemory& m) {
    return rd(m, kGenInfoTable);
}

// An entry is 8 bytes: the key at +0 and one byte at +4, whose low nibble is the owner slot and
// whose high nibble holds one interest bit per slot. 0x21 means owner 1 and interest of slot 1,
// bit 4 + 1.
std::uint32_t entry_at(std::uint32_t table, std::uint32_t i) {
    return table + 8 * i;
}

// The first entry of `table` with the key, 0 for none (or no table).
std::uint32_t find_key(LevelLoadMemory& m, std::uint32_t table, std::uint32_t key) {
    if (table == 0) return 0;
    for (std::uint32_t i = 0; i < kGenInfoEntries; ++i)
        if (rd(m, entry_at(table, i)) == key) return entry_at(table, i);
    return 0;
}

void set_owner_nibble(LevelLoadMemory& m, std::uint32_t entry, std::uint32_t nibble) {
    wr(m, entry + 4, (rd(m, entry + 4, 1) & 0xF0) | (nibble & 0xF), 1);
}

std::uint32_t owner_nibble(std::int32_t owner) {
    return owner < 0 ? kGenInfoNoOwner : static_cast<std::uint32_t>(owner);
}

std::uint32_t local_slot(LevelLoadMemory& m, LevelLoadHost& h) {
    return my_client_index(m, h);
}

std::uint32_t locked_allocate(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t size,
                              std::uint32_t line) {
    const NetInterruptLock lock(m, h);
    return host_call(h, m, console::kAllocate, 0, size, kCopyTag, line);
}

// The node of a pending list whose entry copy carries the key, 0 for none.
std::uint32_t pending_with_key(LevelLoadMemory& m, std::uint32_t list, std::uint32_t key) {
    // The list's end node sits inside its header at list + 4, so the first node is that end's own
    // next word at list + 8. The test for 0 lets a header that is still all zero count as empty.
    for (std::uint32_t node = rd(m, list + 8); node != list + 4 && node != 0;
         node = rd(m, node + 4))
        if (rd(m, rd(m, node + 8)) == key) return node;
    return 0;
}

// Frees each node's entry copy (with the line) and erases the node, from the
// first to the last.
template <class Each>
void drain_list(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t list, Each each) {
    for (std::uint32_t node = rd(m, list + 8); node != list + 4 && node != 0;) {
        const std::uint32_t next = rd(m, node + 4);
        each(node, rd(m, node + 8));
        pointer_list_erase(m, h, list, node);
        node = next;
    }
}

// The first node of the interest map in key order, the header end when it
// is empty.
std::uint32_t interest_first(LevelLoadMemory& m) {
    return rd(m, kGenInfoInterest) == 0 ? kGenInfoInterest + 4 : rd(m, kGenInfoInterest + 12);
}

void interest_reset(LevelLoadMemory& m, LevelLoadHost& h) {
    if (rd(m, kGenInfoInterest + 4) != 0) map_clear(m, h, kGenInfoInterest, kInterestEraseTag);
    wr(m, kGenInfoInterest, 0);
    wr(m, kGenInfoInterest + 4, 0);
    wr(m, kGenInfoInterest + 12, kGenInfoInterest + 4);
}

// Works for this console's own slot only. A new change is written to the table byte and also
// queued, with the wanted state beside the copied entry, so that it can be applied again once this
// console owns the shared object.
void change_interest(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t generator,
                     std::uint32_t publish_word, std::uint32_t sp, bool set) {
    const std::uint32_t entry = gen_info_find(m, generator);
    if (entry == 0) return;
    const std::uint32_t slot = local_slot(m, h);
    const std::uint32_t byte = rd(m, entry + 4, 1);
    const bool is_set = ((byte >> ((4 + slot) & 31)) & 1) != 0;
    if (is_set == set) return;
    const std::uint32_t key = rd(m, generator);
    // The map is ordered by the address of the copied entry, not by the generator key, so a queued
    // change for this key can only be found by walking the nodes.
    for (std::uint32_t node = interest_first(m); node != kGenInfoInterest + 4;
         node = tree_successor(m, node)) {
        if (rd(m, rd(m, node + 12)) != key) continue;
        wr(m, node + 16, set ? 1 : 0, 1);
        return;
    }
    // Clearing must keep the owner and the other slots' bits: for slot 1 the mask is ((~2 & 0xF)
    // << 4) | 0xF = 0xDF, so 0x21 becomes 0x01.
    if (set)
        wr(m, entry + 4, (byte | (1u << ((4 + slot) & 31))) & 0xFF, 1);
    else
        wr(m, entry + 4, byte & ((((~(1u << (slot & 31))) & 0xF) << 4) | 0xF), 1);
    const std::uint32_t copy =
        gen_info_copy_entry(m, h, generator, kGenInfoNoOwner, set ? 371 : 406);
    map_insert_unique_byte(m, h, kGenInfoInterest, copy, set ? 1 : 0, kInterestTag);
    gen_info_publish_change(m, h, sp - 20, publish_word);
}

}  // namespace

std::uint32_t gen_info(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t manager) {
    host_call(h, m, 0x439670);
    return manager;
}

// Serves two stages: before the session is live it makes a local block, and once it is live the
// host replaces that block with the shared object. A console that is not the host makes nothing in
// a live session; gen_info_attach gives it its table.
void gen_info_create_table(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp) {
    if (rd(m, net::kNetworkGame, 1) == 0 || rd(m, kSessionClosing, 1) != 0) return;
    if (rd(m, net::kSessionLive, 1) != 0) {
        if (rd(m, kGenInfoShared, 1) != 0 || is_host_or_offline(m) == 0) return;
        const std::uint32_t old = table_of(m);
        const std::uint32_t klass = rd(m, kGenInfoClassId);
        // The creation data: the name, 0, and the class id widened to two words, the second filled
        // with its sign, so a negative id gets 0xFFFFFFFF there.
        wr(m, sp - 64, kSharedName);
        wr(m, sp - 60, 0);
        wr(m, sp - 56, klass);
        wr(m, sp - 52, sgn(klass) < 0 ? 0xFFFFFFFFu : 0);
        bool attached = false;
        // The creation gets the old block as its last argument, so that block may be freed only
        // afterwards. Both calls answer 0 on success, and the object's data address stands at
        // object + 28.
        if (host_call_sp(h, m, kCreateObject, sp - 64, kGenInfoHandle, 2, 4, 0, 0, 0, 0, old) ==
                0 &&
            host_call(h, m, kObjectOfHandle, sp - 4, rd(m, kGenInfoHandle)) == 0) {
            wr(m, kGenInfoTable, rd(m, rd(m, sp - 4) + 28));
            attached = true;
        }
        if (old != 0) {
            locked_free(m, h, old, kCopyTag, 529);
            // The shared object could not be made or found: the table word
            // still names the block just freed.
            if (!attached) wr(m, kGenInfoTable, 0);
        }
        wr(m, kGenInfoShared, 1, 1);
        return;
    }
    if (table_of(m) != 0) return;
    const std::uint32_t block = locked_allocate(m, h, 8 * kGenInfoEntries, 539);
    // A failed allocation leaves the table word 0, which the searches treat as no entries, and a
    // later call tries again. Key 0xFFFFFFFF marks a free entry.
    if (block != 0)
        for (std::uint32_t i = 0; i < kGenInfoEntries; ++i) {
            wr(m, entry_at(block, i), 0xFFFFFFFFu);
            wr(m, entry_at(block, i) + 4, kGenInfoNoOwner, 1);
        }
    wr(m, kGenInfoTable, block);
}

void gen_info_attach(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t handle, std::uint32_t sp) {
    if (rd(m, net::kBusyByte, 1) == 0) wr(m, net::kBusyByte, 1, 1);
    struct Clear {
        LevelLoadMemory& m;
        ~Clear() { m.write(net::kBusyByte, 1, 0); }
    } clear{m};
    // A failed lookup returns before the old table is freed, so the current one stays in use.
    if (host_call(h, m, kObjectOfHandle, sp - 8, handle) != 0) return;
    // A table that already is a shared object's data is the engine's block,
    // not the game heap's.
    if (table_of(m) != 0 && rd(m, kGenInfoShared, 1) == 0)
        locked_free(m, h, table_of(m), kCopyTag, 564);
    wr(m, kGenInfoTable, rd(m, rd(m, sp - 8) + 28));
    wr(m, kGenInfoShared, 1, 1);
    wr(m, kGenInfoHandle, handle);
}

// Nothing is freed here, and the queues and the handle stay as they are; gen_info_reset clears
// those.
void gen_info_detach(LevelLoadMemory& m) {
    wr(m, kGenInfoTable, 0);
    wr(m, kGenInfoShared, 0, 1);
}

void gen_info_reset(LevelLoadMemory& m, LevelLoadHost& h) {
    if (table_of(m) != 0 && rd(m, kGenInfoShared, 1) == 0)
        locked_free(m, h, table_of(m), kCopyTag, 43);
    wr(m, kGenInfoShared, 0, 1);
    wr(m, kGenInfoTable, 0);
    wr(m, kGenInfoHandle, 0xFFFFFFFFu);
    wr(m, kGenInfoPublish, 0, 1);
    wr(m, kCleared, 0);
    wr(m, kGenInfoNextSync, 0);
    // The copies are freed in a first walk and the nodes erased in a second, so each node is still
    // readable while its copy is given up.
    const auto free_copies = [&](std::uint32_t list, std::uint32_t line) {
        for (std::uint32_t node = rd(m, list + 8); node != list + 4 && node != 0;
             node = rd(m, node + 4))
            locked_free(m, h, rd(m, node + 8), kCopyTag, line);
        drain_list(m, h, list, [](std::uint32_t, std::uint32_t) {});
    };
    free_copies(kGenInfoAdditions, 56);
    free_copies(kGenInfoOwnerChanges, 65);
    for (std::uint32_t node = interest_first(m); node != kGenInfoInterest + 4;
         node = tree_successor(m, node))
        locked_free(m, h, rd(m, node + 12), kCopyTag, 76);
    interest_reset(m, h);
    for (std::uint32_t i = 0; i < 4; ++i) wr(m, kGenInfoDropPlayers + i, 0, 1);
}

// An existing entry wins: a generator already in the table, or already queued in a live session,
// keeps its first owner and the call does nothing.
void gen_info_add(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t generator,
                  std::uint32_t owner, std::uint32_t sp) {
    const std::uint32_t key = rd(m, generator);
    if (find_key(m, table_of(m), key) != 0) return;
    const std::uint32_t nibble = owner_nibble(sgn(owner));
    if (rd(m, net::kSessionLive, 1) != 0) {
        if (pending_with_key(m, kGenInfoAdditions, key) != 0) return;
        wr(m, sp - 12, gen_info_copy_entry(m, h, generator, nibble, 492));
        list_push_back(m, h, kGenInfoAdditions, sp - 12, sp - 32);
        gen_info_publish_change(m, h, sp - 24, generator);
        return;
    }
    // A full table drops the addition: every console keeps the same table.
    const std::uint32_t free_entry = find_key(m, table_of(m), 0xFFFFFFFFu);
    if (free_entry == 0) return;
    wr(m, free_entry, key);
    set_owner_nibble(m, free_entry, nibble);
}

// The table is not written here directly; the new owner waits in the change list. A second change
// for the same generator amends the queued copy, so the list holds at most one node per key.
void gen_info_set_owner(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t generator,
                        std::uint32_t owner, std::uint32_t sp) {
    const std::uint32_t entry = gen_info_find(m, generator);
    if (entry == 0) return;
    const std::uint32_t nibble = owner_nibble(sgn(owner));
    if ((rd(m, entry + 4, 1) & 0xF) == nibble) return;
    if (const std::uint32_t node = pending_with_key(m, kGenInfoOwnerChanges, rd(m, generator))) {
        const std::uint32_t copy = rd(m, node + 8);
        if ((rd(m, copy + 4, 1) & 0xF) != nibble) set_owner_nibble(m, copy, owner & 0xF);
        return;
    }
    wr(m, sp - 12, gen_info_copy_entry(m, h, generator, nibble, 443));
    list_push_back(m, h, kGenInfoOwnerChanges, sp - 12, sp - 32);
    gen_info_publish_change(m, h, sp - 24, owner);
}

void gen_info_set_interest(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t generator,
                           std::uint32_t publish_word, std::uint32_t sp) {
    change_interest(m, h, generator, publish_word, sp, true);
}

void gen_info_clear_interest(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t generator,
                             std::uint32_t publish_word, std::uint32_t sp) {
    change_interest(m, h, generator, publish_word, sp, false);
}

// A missing entry and an entry without an owner give the same answer, 0xFFFFFFFF.
std::uint32_t gen_info_owner(LevelLoadMemory& m, std::uint32_t generator) {
    const std::uint32_t entry = gen_info_find(m, generator);
    if (entry == 0) return 0xFFFFFFFFu;
    const std::uint32_t nibble = rd(m, entry + 4, 1) & 0xF;
    return nibble == kGenInfoNoOwner ? 0xFFFFFFFFu : nibble;
}

std::uint32_t gen_info_claimed(LevelLoadMemory& m, std::uint32_t generator) {
    const std::uint32_t entry = gen_info_find(m, generator);
    return entry != 0 && (rd(m, entry + 4, 1) & 0xF) != kGenInfoNoOwner ? 1 : 0;
}

std::uint32_t gen_info_owned_here(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t generator) {
    const std::uint32_t entry = gen_info_find(m, generator);
    if (entry == 0) return 0;
    return (rd(m, entry + 4, 1) & 0xF) == local_slot(m, h) ? 1 : 0;
}

std::uint32_t gen_info_interested(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t generator,
                                  std::uint32_t slot) {
    // The signed test lets 0xFFFFFFFF through, which then means this console's slot. Slot 4 also
    // passes and answers 0, since bit 4 + 4 lies outside the byte read.
    if (sgn(slot) >= 5) return 0;
    const std::uint32_t entry = gen_info_find(m, generator);
    if (entry == 0) return 0;
    if (slot == 0xFFFFFFFFu) slot = local_slot(m, h);
    return (rd(m, entry + 4, 1) >> ((4 + slot) & 31)) & 1;
}

// Only marks the slot; gen_info_apply_all does the work and clears the mark. The slot must be 0 to
// 3, one of the four bytes read there.
void gen_info_drop_player(LevelLoadMemory& m, std::uint32_t slot) {
    if (table_of(m) != 0) wr(m, kGenInfoDropPlayers + slot, 1, 1);
}

void gen_info_apply_additions(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t table,
                              std::uint32_t carry, std::uint32_t sp) {
    drain_list(m, h, kGenInfoAdditions, [&](std::uint32_t, std::uint32_t copy) {
        if (const std::uint32_t existing = find_key(m, table, rd(m, copy))) carry = existing;
        if (carry == 0) {
            host_call(h, m, kGenInfoRoutine, sp - 4);
            // A table without a free entry drops the addition; the copy is freed below either way.
            if (const std::uint32_t free_entry = find_key(m, table, 0xFFFFFFFFu)) {
                wr(m, free_entry, rd(m, copy));
                set_owner_nibble(m, free_entry, rd(m, copy + 4, 1));
            }
        }
        locked_free(m, h, copy, kCopyTag, 765);
    });
}

void gen_info_apply_interest(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t table) {
    const std::uint32_t slot = local_slot(m, h);
    std::uint32_t entry = 0;
    for (std::uint32_t node = interest_first(m); node != kGenInfoInterest + 4;) {
        const std::uint32_t next = tree_successor(m, node);
        const std::uint32_t copy = rd(m, node + 12);
        const std::uint32_t wanted = rd(m, node + 16, 1);
        if (const std::uint32_t found = find_key(m, table, rd(m, copy))) entry = found;
        if (entry != 0) {
            // Only this console's own bit is changed: for slot 2 it is 0x40, so 0x13 becomes 0x53
            // when the state is wanted.
            const std::uint32_t bit = 1u << ((4 + slot) & 31);
            const std::uint32_t byte = rd(m, entry + 4, 1);
            if (wanted == 1)
                wr(m, entry + 4, (byte | bit) & 0xFF, 1);
            else if (wanted == 0 && (byte & bit) != 0)
                wr(m, entry + 4, byte & ~bit & 0xFF, 1);
        }
        locked_free(m, h, copy, kCopyTag, 694);
        map_erase_node(m, h, kGenInfoInterest, node, kInterestEraseTag);
        node = next;
    }
    if (rd(m, kGenInfoInterest + 4) != 0) interest_reset(m, h);
}

void gen_info_apply_owners(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t table) {
    drain_list(m, h, kGenInfoOwnerChanges, [&](std::uint32_t, std::uint32_t copy) {
        if (const std::uint32_t entry = find_key(m, table, rd(m, copy)))
            set_owner_nibble(m, entry, rd(m, copy + 4, 1));
        locked_free(m, h, copy, kCopyTag, 810);
    });
}

// Works only while this console owns the shared object, whose owner slot stands at object + 4. A
// failed lookup or another owner leaves the queues untouched for a later sync.
void gen_info_apply_all(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t handle,
                        std::uint32_t mode, std::uint32_t carry, std::uint32_t sp) {
    if (host_call(h, m, kObjectOfHandle, sp - 4, handle) != 0) return;
    const std::uint32_t object = rd(m, sp - 4);
    const std::uint32_t table = rd(m, object + 28);
    if (mode != kMinusTwo || local_slot(m, h) != rd(m, object + 4)) return;
    host_call(h, m, 0x438E20, table, carry);
    host_call(h, m, 0x439030, table);
    host_call(h, m, 0x438C40, table);
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (rd(m, kGenInfoDropPlayers + i, 1) == 0) continue;
        // Only the host or an offline console takes a dropped slot out of the table; elsewhere the
        // mark is just cleared.
        if (is_host_or_offline(m) != 0 && table != 0)
            for (std::uint32_t e = 0; e < kGenInfoEntries; ++e) {
                const std::uint32_t entry = entry_at(table, e);
                if (rd(m, entry) == 0xFFFFFFFFu) continue;
                std::uint32_t byte = rd(m, entry + 4, 1);
                if ((byte & 0xF) == i) byte &= 0xF0;
                byte &= ~(1u << (4 + i));
                wr(m, entry + 4, byte & 0xFF, 1);
            }
        wr(m, kGenInfoDropPlayers + i, 0, 1);
    }
    wr(m, kGenInfoPublish, 1, 1);
}

void gen_info_sync(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp) {
    // The comparison makes the wait strict: after a run at 10000 the word holds 10500, a call at
    // 10500 still returns and one at 10501 goes on.
    if (rd(m, kGenInfoNextSync) >= host_call(h, m, net::kNetworkTime, 1)) return;
    bool pending = rd(m, kGenInfoAdditions) != 0 || rd(m, kGenInfoOwnerChanges) != 0 ||
                   rd(m, kGenInfoInterest) != 0;
    for (std::uint32_t i = 0; i < 4; ++i)
        pending = pending || rd(m, kGenInfoDropPlayers + i, 1) != 0;
    if (pending) {
        host_call(h, m, kObjectOfHandle, sp - 4, rd(m, kGenInfoHandle));
        const std::uint32_t slot = local_slot(m, h);
        // The owner can apply at once. Any other console only asks for the ownership here; its
        // queues stay, and a later sync applies them once the ownership has come.
        if (slot == rd(m, rd(m, sp - 4) + 4))
            host_call(h, m, kApplyAll, slot, rd(m, kGenInfoHandle), kMinusTwo, 1);
        else
            host_call(h, m, kRequestOwnership, rd(m, kGenInfoHandle));
    }
    wr(m, kGenInfoNextSync, host_call(h, m, net::kNetworkTime, 1) + 500);
}

// The release needs both the publish mark and the ownership; the mark is cleared in either case.
void gen_info_publish(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp) {
    host_call(h, m, kObjectOfHandle, sp - 4, rd(m, kGenInfoHandle));
    if (rd(m, kGenInfoPublish, 1) != 0 && local_slot(m, h) == rd(m, rd(m, sp - 4) + 4))
        host_call(h, m, kReleaseOwnership, rd(m, kGenInfoHandle));
    wr(m, kGenInfoPublish, 0, 1);
}

// Answers 0 while the headset voice byte is clear; a set byte stops the caller with an exception.
std::uint32_t check_headset_voice_teardown(LevelLoadMemory& m) {
    if (rd(m, kHeadsetVoice, 1) == 0) return 0;
    throw std::runtime_error(
        "00437bf0: the headset voice teardown (0x00582b88 set: 002eb650, 002ec460, 00325a28, "
        "002ec878, 0042bf90, 0042c1d0) is not ported");
}

std::uint32_t gen_info_find(LevelLoadMemory& m, std::uint32_t generator) {
    const std::uint32_t key = rd(m, generator);
    return find_key(m, table_of(m), key);
}

// A queued copy has the layout of a table entry but no interest bits, and stays allocated until an
// apply step or gen_info_reset frees it. A failed allocation answers 0.
std::uint32_t gen_info_copy_entry(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t generator,
                                  std::uint32_t nibble, std::uint32_t line) {
    const std::uint32_t copy = locked_allocate(m, h, 8, line);
    if (copy != 0) {
        wr(m, copy, rd(m, generator));
        wr(m, copy + 4, nibble & 0xF, 1);
    }
    return copy;
}

// Here slot is a scratch address that receives the object, not a client slot. When another console
// owns the object nothing is applied now; the change stays queued for gen_info_sync.
void gen_info_publish_change(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t slot,
                             std::uint32_t value) {
    host_call(h, m, kObjectOfHandle, slot, rd(m, kGenInfoHandle));
    const std::uint32_t local = local_slot(m, h);
    if (local == rd(m, rd(m, slot) + 4))
        host_call(h, m, kApplyAll, local, rd(m, kGenInfoHandle), kMinusTwo, value);
}

// Nodes hold left at +0, right at +4, the parent and a flag in bit 0 at +8, the key at +12 and the
// byte at +16. The header holds the count at +0, the end node at +4 and the leftmost node at +12.
// A key already present keeps its old byte and nothing is allocated.
void map_insert_unique_byte(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t header,
                            std::uint32_t key, std::uint32_t value, std::uint32_t tag) {
    std::uint32_t candidate = 0;
    std::uint32_t parent = header + 4;
    bool leftmost = true;
    bool went_right = false;
    for (std::uint32_t node = rd(m, header + 4); node != 0;) {
        parent = node;
        // Equal keys go right, so candidate ends as the node with the greatest key not above the
        // new one, and testing it alone finds a duplicate. With keys 10, 20 and 30 and the new key
        // 25 it is 20, which is below 25, so 25 goes in.
        if (key >= rd(m, node + 12)) {
            candidate = node;
            leftmost = false;
            went_right = true;
            node = rd(m, node + 4);
        } else {
            went_right = false;
            node = rd(m, node);
        }
    }
    if (candidate != 0 && rd(m, candidate + 12) >= key) return;
    if (rd(m, header) == 0xFFFFFFFFu)
        throw std::runtime_error(
            tag == kInterestTag
                ? "0043b6f0: the GenInfo interest map's length_error (00121b60) is not ported"
                : "00437180: the NPC alive map's length_error (00121b60) is not ported");
    std::uint32_t node = 0;
    {
        const NetInterruptLock lock(m, h);
        node = host_call(h, m, console::kAllocate, 0, 20, tag, 92);
    }
    wr(m, node + 12, key);
    wr(m, node + 16, value & 0xFF, 1);
    wr(m, node + 4, 0);
    wr(m, node, 0);
    wr(m, node + 8, parent | (rd(m, node + 8) & 1));
    // In an empty map parent is still the end node and went_right is false, so this writes header
    // + 4, the root word.
    wr(m, parent + (went_right ? 4 : 0), node);
    wr(m, header, rd(m, header) + 1);
    tree_insert_rebalance(m, h, node, header + 4);
    // The flag stays true only when the descent never turned right, so the new key is the
    // smallest.
    if (leftmost) wr(m, header + 12, node);
}

}  // namespace tovik::lan

// The object manager's routines as the core serves them: the translated
// routine runs only for scopes the raw object manager constructed; the
// synthetic character registry 0x01d38500 is answered from the core's key
// map; the deletions of remote humans go to the play session.

#include "console_address.h"
#include "lan_net_core.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"
#include "object_scopes.h"

#include <algorithm>
#include <bit>

namespace tovik::lan {
namespace {

// This address is compared only after the constructed-scope test has failed, so a scope
// constructed by the raw object manager at the same address would take the translated path
// instead.
constexpr std::uint32_t kCharacterRegistry = 0x01D38500;
// The word at this address holds the record whose deletion is being performed. Its value is the
// key that serve_delete_now looks up in pending_remote_deletes.
constexpr std::uint32_t kPerformedDeletion = 0x0055A2F0;
// The deferred-release queue's count and last node.
constexpr std::uint32_t kDeletionCount = 0x0055A2E0;
// This word holds a node's address, not the record's. The record is the word 8 bytes into that
// node, so reaching it takes two reads.
constexpr std::uint32_t kLastDeletion = 0x0055A2E4;
constexpr char kNotPublished[] = "the raw object manager has not constructed this published scope";
constexpr char kOtherList[] = "a character list other than the port's";

}  // namespace

// Callers pass the value read from a scope word, and address serves only to name the routine in
// the error. Each caller runs this before opening its StackFrame. A scope word of zero also fails,
// since serve_scope_construct does not record a zero result.
void LanObjectManager::require_published(std::uint32_t address, std::uint32_t scope) const {
    if (!constructed_lists.contains(scope)) LanNetCore::throw_unhosted(address, kNotPublished);
}

// The console routines this part serves, one line an address: its row in
// the core's handler table.
std::span<const LanHandler> LanObjectManager::handlers() {
    // The table needs static storage because the function returns a span over it, which would
    // dangle if the array were local to the call.
    static constexpr LanHandler kHandlers[] = {
        {0x0040B6D0, lan_serve<&LanObjectManager::serve_find_object>},
        {0x0040B720, lan_serve<&LanObjectManager::serve_scope_remove>},
        {0x0040B790, lan_serve<&LanObjectManager::serve_scope_add>},
        {0x0040C080, lan_serve<&LanObjectManager::serve_find_object_in_scope>},
        {0x0040B830, lan_serve<&LanObjectManager::serve_scope_destroy>},
        {0x0040BA10, lan_serve<&LanObjectManager::serve_scope_construct>},
        {0x0040C240, lan_serve<&LanObjectManager::serve_new_object_id>},
        {0x0040C480, lan_serve<&LanObjectManager::serve_find_object_by_parts>},
        {0x0040C940, lan_serve<&LanObjectManager::serve_register_root_object>},
        {0x0040C9A0, lan_serve<&LanObjectManager::serve_unregister_world_object>},
        {0x0040C9D0, lan_serve<&LanObjectManager::serve_register_world_object>},
        {0x0040C540, lan_serve<&LanObjectManager::serve_object_lookup_by_id>},
        {0x0040C5D0, lan_serve<&LanObjectManager::serve_remove_all>},
        {0x0040BF50, lan_serve<&LanObjectManager::serve_delete_now>},
        {0x003CB230, lan_serve<&LanObjectManager::serve_schedule_deferred_delete>},
        {0x003CB530, lan_serve<&LanObjectManager::serve_deferred_delete_record_destroy>},
    };
    return kHandlers;
}

// Two answers share this entry point: a constructed scope goes to the translated find_object, and
// the character registry is answered from key_map. Any other list throws, so a lookup in an
// unknown list is not mistaken for a miss.
std::optional<std::uint32_t> LanObjectManager::serve_find_object(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    if (constructed_lists.contains(a0)) {
        const LanNetCore::StackFrame frame(core_, 0x20);
        return find_object(m, core_, a1, frame.top());
    }
    if (a0 != kCharacterRegistry) LanNetCore::throw_unhosted(address, kOtherList);
    // The second argument is the address of the key, not the key itself. The scan returns the
    // first entry that matches, and zero when there is none.
    const std::uint32_t key = m.read(a1, 4);
    for (const auto& [k, object] : key_map)
        if (k == key) return object;
    return 0u;
}

// For a constructed scope this is the translated removal. For the character registry there is no
// raw list to unlink from, so the object is instead dropped from the core's key map and from both
// the set and the list of remote humans. Other lists throw.
std::optional<std::uint32_t> LanObjectManager::serve_scope_remove(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    if (constructed_lists.contains(a0)) {
        const LanNetCore::StackFrame frame(core_, 0x30);
        scope_remove(m, core_, a0, a1);
        return 0u;
    }
    if (a0 != kCharacterRegistry) LanNetCore::throw_unhosted(address, kOtherList);
    forget_object_keys(a1);
    core_.humans().remote_human_set.erase(a1);
    // The list the frame's human update walks: a human taken out of
    // it (its client left, or its key was built again) is not
    // updated again, so its removal runs once.
    std::erase_if(core_.humans().remote_humans,
                  [&](const RemoteHuman& human) { return human.block == a1; });
    return 0u;
}

std::optional<std::uint32_t> LanObjectManager::serve_scope_add(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // Adding to a scope that was not constructed does nothing and returns zero, whereas
    // serve_scope_remove throws for a list it does not know.
    if (!constructed_lists.contains(a0)) return 0u;
    const LanNetCore::StackFrame frame(core_, 0x40);
    return scope_add(m, core_, a0, a1, frame.top());
}

std::optional<std::uint32_t> LanObjectManager::serve_find_object_in_scope(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // Both paths run the same lookup with the same arguments. They differ only in whether a stack
    // frame is opened around it.
    if (!constructed_lists.contains(a0)) return find_object_in_scope(m, core_, a0, a1);
    const LanNetCore::StackFrame frame(core_, 0x20);
    return find_object_in_scope(m, core_, a0, a1);
}

std::optional<std::uint32_t> LanObjectManager::serve_scope_destroy(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    std::uint32_t result;
    {
        // The inner block ends the frame as soon as the translated routine returns, before the
        // bookkeeping below. The same shape is used in serve_scope_construct.
        const LanNetCore::StackFrame frame(core_, 0x40);
        result = scope_destroy(m, core_, a0, a1, frame.top());
    }
    // The address to forget is the one the routine returned. Once it is gone from the set,
    // handlers that check for a constructed scope refuse or bypass this one. Erasing an address
    // that is not in the set changes nothing.
    constructed_lists.erase(result);
    return result;
}

std::optional<std::uint32_t> LanObjectManager::serve_scope_construct(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    std::uint32_t result;
    {
        const LanNetCore::StackFrame frame(core_, 0x50);
        result = scope_construct(m, core_, a0, a1, arg(args, 2), frame.top());
    }
    // This is where a scope becomes eligible for the translated routines. A zero result means
    // there is no scope to record, and keeping zero out lets an empty scope word fail the
    // membership tests.
    if (result != 0) constructed_lists.insert(result);
    return result;
}

std::optional<std::uint32_t> LanObjectManager::serve_new_object_id(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // kRootScopeWord is the address of a word that holds the root scope's address. It is read on
    // each call, so a root replaced since the last call is checked by its new address.
    require_published(address, m.read(kRootScopeWord, 4));
    const LanNetCore::StackFrame frame(core_, 0x40);
    new_object_id(m, core_, a0, a1);
    return 0u;
}

std::optional<std::uint32_t> LanObjectManager::serve_find_object_by_parts(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    require_published(address, m.read(kRootScopeWord, 4));
    const LanNetCore::StackFrame frame(core_, 0x50);
    return find_object_by_parts(m, core_, a0, a1, frame.top());
}

std::optional<std::uint32_t> LanObjectManager::serve_register_root_object(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    require_published(address, m.read(kRootScopeWord, 4));
    const LanNetCore::StackFrame frame(core_, 0x30);
    register_root_object(m, core_, a0);
    return 0u;
}

std::optional<std::uint32_t> LanObjectManager::serve_unregister_world_object(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    // A null object returns before the world scope is checked, so this call succeeds even when no
    // world scope is published.
    if (a0 == 0) return 0u;
    require_published(address, m.read(kWorldScopeWord, 4));
    const LanNetCore::StackFrame frame(core_, 0x10);
    unregister_world_object(m, core_, a0);
    return 0u;
}

std::optional<std::uint32_t> LanObjectManager::serve_register_world_object(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    require_published(address, m.read(kWorldScopeWord, 4));
    const LanNetCore::StackFrame frame(core_, 0x30);
    return register_world_object(m, core_, a0);
}

std::optional<std::uint32_t> LanObjectManager::serve_object_lookup_by_id(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    // Without a constructed root the id is resolved through the core's own keys. The argument is
    // again a pointer, so the id is read from memory first.
    if (!constructed_lists.contains(m.read(kRootScopeWord, 4)))
        return block_of_key(m.read(a0, 4), true);
    const LanNetCore::StackFrame frame(core_, 0x30);
    return object_lookup_by_id(m, core_, a0);
}

std::optional<std::uint32_t> LanObjectManager::serve_remove_all(LevelLoadMemory& m,
                                                                std::uint32_t address,
                                                                std::span<const std::uint32_t>) {
    // The root must be constructed, but the world scope may be absent. A constructed root with a
    // world word of 0 passes, while a nonzero world word that is not in constructed_lists throws.
    if (!constructed_lists.contains(m.read(kRootScopeWord, 4)) ||
        (m.read(kWorldScopeWord, 4) != 0 &&
         !constructed_lists.contains(m.read(kWorldScopeWord, 4))))
        LanNetCore::throw_unhosted(address,
                                   "RemoveAll requires constructed raw root/world scopes, not "
                                   "synthetic character lists");
    const LanNetCore::StackFrame frame(core_, 0x60);
    remove_all(m, core_, frame.top());
    return 0u;
}

// Deletion of a remote human is told apart by the record being performed, not by the object alone.
// If that record was remembered by serve_schedule_deferred_delete, the play session's receiver
// handles it and the raw manager is not entered, so no constructed root is needed.
std::optional<std::uint32_t> LanObjectManager::serve_delete_now(
    LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const auto pending = pending_remote_deletes.find(m.read(kPerformedDeletion, 4));
    // The entry packs two 32-bit values, and its upper half must equal the argument. For
    // 0x0000000700A01000 the shift gives 7, so only a call with 7 matches; any other argument
    // falls through to the raw path.
    if (pending != pending_remote_deletes.end() && (pending->second >> 32) == a0) {
        // Entries are remembered here only while a receiver is set, so this throws when the
        // receiver was cleared between scheduling and deletion.
        if (!core_.session().remote_delete_receiver)
            LanNetCore::throw_unhosted(address,
                                       "synthetic remote delete without native lifetime host");
        // The pending entry is left in place. It is erased when its record is destroyed, in
        // serve_deferred_delete_record_destroy.
        core_.session().remote_delete_receiver(a0, pending->second);
        return 0u;
    }
    if (!constructed_lists.contains(m.read(kRootScopeWord, 4)))
        LanNetCore::throw_unhosted(address,
                                   "DeleteNow requires a constructed raw root, not the synthetic "
                                   "character registry");
    const LanNetCore::StackFrame frame(core_, 0x50);
    delete_now(m, core_, a0, frame.top());
    return 0u;
}

std::optional<std::uint32_t> LanObjectManager::serve_schedule_deferred_delete(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // A remote human has already left the character list when its
    // delete is scheduled; its entry {key, block} is still known.
    const auto remote = core_.humans().remote_humans_by_object.find(a0);
    // Both conditions matter: with no receiver, a remote human is treated like any other object
    // and needs a constructed root below.
    if (core_.session().remote_delete_receiver &&
        remote != core_.humans().remote_humans_by_object.end()) {
        // The record queued for a remote human is remembered with
        // its entry: its final call goes to the play.
        const std::uint32_t before = m.read(kDeletionCount, 4);
        // The entry is copied out before the call, so storing it later does not depend on the
        // iterator still being valid.
        const std::uint64_t entry = remote->second;
        {
            const LanNetCore::StackFrame frame(core_, 0x50);
            schedule_deferred_delete(m, core_, a0, a1, frame.top());
        }
        // A grown count shows that this call queued a record. If it goes from 2 to 3, the last
        // node is the new one and its record becomes the key. If it stays at 2, the last node
        // belongs to an earlier deletion, and storing the entry would tie this human to the wrong
        // record.
        if (m.read(kDeletionCount, 4) > before)
            pending_remote_deletes[m.read(m.read(kLastDeletion, 4) + 8, 4)] = entry;
        return 0u;
    }
    // Otherwise only under a constructed root: the object manager's
    // queue would delete through a registry that is not there.
    if (!constructed_lists.contains(m.read(kRootScopeWord, 4))) return 0u;
    const LanNetCore::StackFrame frame(core_, 0x50);
    schedule_deferred_delete(m, core_, a0, a1, frame.top());
    return 0u;
}

std::optional<std::uint32_t> LanObjectManager::serve_deferred_delete_record_destroy(
    LevelLoadMemory& m, std::uint32_t, std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    // Record addresses are the keys, so an entry left behind could match a later record placed at
    // the same address. Records that were not for remote humans have no entry, and the erase does
    // nothing.
    pending_remote_deletes.erase(a0);
    const LanNetCore::StackFrame frame(core_, 0x20);
    return deferred_delete_record_destroy(m, core_, a0, a1);
}

// Removes every key that maps to the object and returns how many there were. With 5 and 9 mapped
// to one block and 7 to another, forgetting the first block removes 5 and 9 and returns 2.
std::uint32_t LanObjectManager::forget_object_keys(std::uint32_t object) {
    // The npc_blocks entries go first because they are found through key_map; once the pairs below
    // are erased, the object's keys can no longer be listed from it.
    for (const auto& [key, block] : key_map)
        if (block == object) npc_blocks.erase(key);
    return static_cast<std::uint32_t>(
        std::erase_if(key_map, [&](const auto& entry) { return entry.second == object; }));
}

}  // namespace tovik::lan

// The object manager's routines as the core serves them: the translated
// routine runs only for scopes the raw object manager constructed; the
// synthetic character registry 0x01d38500 is answered from the core's key
// map; the deletions of remote humans go to the play session.

#include "console_address.h"
#include "lan_net_core.h"
#include "lan_net_handler_rows.h"
#include "object_scopes.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"

#include <algorithm>
#include <bit>

namespace tovik::lan {
namespace {

constexpr std::uint32_t kCharacterRegistry = 0x01D38500;
constexpr std::uint32_t kPerformedDeletion = 0x0055A2F0;
// The deferred-release queue's count and last node.
constexpr std::uint32_t kDeletionCount = 0x0055A2E0;
constexpr std::uint32_t kLastDeletion = 0x0055A2E4;
constexpr char kNotPublished[] = "the raw object manager has not constructed this published scope";
constexpr char kOtherList[] = "a character list other than the port's";

}  // namespace

// The console routines this handler serves, one for each case of its
// switch: its row in the core's handler table.
std::span<const std::uint32_t> handler_addresses::object_manager() {
    static constexpr std::uint32_t kServed[] = {
        0x0040B6D0, 0x0040B720, 0x0040B790, 0x0040C080, 0x0040B830, 0x0040BA10, 0x0040C240,
        0x0040C480, 0x0040C940, 0x0040C9A0, 0x0040C9D0, 0x0040C540, 0x0040C5D0, 0x0040BF50,
        0x003CB230, 0x003CB530,
    };
    return kServed;
}

std::optional<std::uint32_t> LanObjectManager::object_manager_call(LevelLoadMemory& m,
                                                             std::uint32_t address,
                                                             std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    const auto published = [&](std::uint32_t scope) { return constructed_lists.contains(scope); };
    const auto root = [&] { return m.read(kRootScopeWord, 4); };
    const auto world = [&] { return m.read(kWorldScopeWord, 4); };
    const auto require = [&](std::uint32_t scope) {
        if (!published(scope)) LanNetCore::throw_unhosted(address, kNotPublished);
    };
    switch (address) {
        case 0x0040B6D0: {
            if (published(a0)) {
                const LanNetCore::StackFrame frame(core_, 0x20);
                return find_object(m, core_, a1, frame.top());
            }
            if (a0 != kCharacterRegistry) LanNetCore::throw_unhosted(address, kOtherList);
            const std::uint32_t key = m.read(a1, 4);
            for (const auto& [k, object] : key_map)
                if (k == key) return object;
            return 0u;
        }
        case 0x0040B720: {
            if (published(a0)) {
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
        case 0x0040B790: {
            if (!published(a0)) return 0u;
            const LanNetCore::StackFrame frame(core_, 0x40);
            return scope_add(m, core_, a0, a1, frame.top());
        }
        case 0x0040C080: {
            if (!published(a0)) return find_object_in_scope(m, core_, a0, a1);
            const LanNetCore::StackFrame frame(core_, 0x20);
            return find_object_in_scope(m, core_, a0, a1);
        }
        case 0x0040B830: {
            std::uint32_t result;
            {
                const LanNetCore::StackFrame frame(core_, 0x40);
                result = scope_destroy(m, core_, a0, a1, frame.top());
            }
            constructed_lists.erase(result);
            return result;
        }
        case 0x0040BA10: {
            std::uint32_t result;
            {
                const LanNetCore::StackFrame frame(core_, 0x50);
                result = scope_construct(m, core_, a0, a1, arg(args, 2), frame.top());
            }
            if (result != 0) constructed_lists.insert(result);
            return result;
        }
        case 0x0040C240: {
            require(root());
            const LanNetCore::StackFrame frame(core_, 0x40);
            new_object_id(m, core_, a0, a1);
            return 0u;
        }
        case 0x0040C480: {
            require(root());
            const LanNetCore::StackFrame frame(core_, 0x50);
            return find_object_by_parts(m, core_, a0, a1, frame.top());
        }
        case 0x0040C940: {
            require(root());
            const LanNetCore::StackFrame frame(core_, 0x30);
            register_root_object(m, core_, a0);
            return 0u;
        }
        case 0x0040C9A0: {
            if (a0 == 0) return 0u;
            require(world());
            const LanNetCore::StackFrame frame(core_, 0x10);
            unregister_world_object(m, core_, a0);
            return 0u;
        }
        case 0x0040C9D0: {
            require(world());
            const LanNetCore::StackFrame frame(core_, 0x30);
            return register_world_object(m, core_, a0);
        }
        case 0x0040C540: {
            if (!published(root())) return block_of_key(m.read(a0, 4), true);
            const LanNetCore::StackFrame frame(core_, 0x30);
            return object_lookup_by_id(m, core_, a0);
        }
        case 0x0040C5D0: {
            if (!published(root()) || (world() != 0 && !published(world())))
                LanNetCore::throw_unhosted(address,
                               "RemoveAll requires constructed raw root/world scopes, not "
                               "synthetic character lists");
            const LanNetCore::StackFrame frame(core_, 0x60);
            remove_all(m, core_, frame.top());
            return 0u;
        }
        case 0x0040BF50: {
            const auto pending = pending_remote_deletes.find(m.read(kPerformedDeletion, 4));
            if (pending != pending_remote_deletes.end() && (pending->second >> 32) == a0) {
                if (!core_.session().remote_delete_receiver)
                    LanNetCore::throw_unhosted(address, "synthetic remote delete without native lifetime host");
                core_.session().remote_delete_receiver(a0, pending->second);
                return 0u;
            }
            if (!published(root()))
                LanNetCore::throw_unhosted(address,
                               "DeleteNow requires a constructed raw root, not the synthetic "
                               "character registry");
            const LanNetCore::StackFrame frame(core_, 0x50);
            delete_now(m, core_, a0, frame.top());
            return 0u;
        }
        case 0x003CB230: {
            // A remote human has already left the character list when its
            // delete is scheduled; its entry {key, block} is still known.
            const auto remote = core_.humans().remote_humans_by_object.find(a0);
            if (core_.session().remote_delete_receiver && remote != core_.humans().remote_humans_by_object.end()) {
                // The record queued for a remote human is remembered with
                // its entry: its final call goes to the play.
                const std::uint32_t before = m.read(kDeletionCount, 4);
                const std::uint64_t entry = remote->second;
                {
                    const LanNetCore::StackFrame frame(core_, 0x50);
                    schedule_deferred_delete(m, core_, a0, a1, frame.top());
                }
                if (m.read(kDeletionCount, 4) > before)
                    pending_remote_deletes[m.read(m.read(kLastDeletion, 4) + 8, 4)] = entry;
                return 0u;
            }
            // Otherwise only under a constructed root: the object manager's
            // queue would delete through a registry that is not there.
            if (!published(root())) return 0u;
            const LanNetCore::StackFrame frame(core_, 0x50);
            schedule_deferred_delete(m, core_, a0, a1, frame.top());
            return 0u;
        }
        case 0x003CB530: {
            pending_remote_deletes.erase(a0);
            const LanNetCore::StackFrame frame(core_, 0x20);
            return deferred_delete_record_destroy(m, core_, a0, a1);
        }
        default:
            return std::nullopt;
    }
}

std::uint32_t LanObjectManager::forget_object_keys(std::uint32_t object) {
    for (const auto& [key, block] : key_map)
        if (block == object) npc_blocks.erase(key);
    return static_cast<std::uint32_t>(
        std::erase_if(key_map, [&](const auto& entry) { return entry.second == object; }));
}

}  // namespace tovik::lan

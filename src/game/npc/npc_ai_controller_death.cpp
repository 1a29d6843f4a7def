// The controller's side of an NPC's death: the corpse view, the dying
// check, the death code, the death notice, the dead-state drop and the dead
// removal test, with the think list and dead list kept in step.
#include <stdexcept>
#include <string>

#include "actor_death_notice.h"
#include "host_slot.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "weapon_inventory.h"

namespace tovik {
namespace {

// Both death paths send this same message id through script_ai_notification, so scripts get the
// notice with or without a combat inventory.
constexpr std::uint32_t kAiDeadMsg = 0x4ff278;

// Only 2 and 3 pass. With any other value dying_check and corpse_removable return true before a
// corpse view is built.
bool npc_ai_controller_death_dying_or_dead(std::uint8_t life) {
    return life == 2 || life == 3;
}

}  // namespace

// Reads the actor afresh on every call, which is why the dead list stores a callback to this
// method instead of a finished view. The root bytes come in the order enabled, present, retired;
// the death code below relies on index 1 being present.
NpcCorpseView NpcAiController::corpse_view(SoloActorSimulation& who) {
    NpcAiActorHost& a = actors();
    NpcCorpseView v;
    v.life_state = a.life_state(who);
    v.ai_flags = component.ai_flags;
    const std::array<std::uint8_t, 3> root = a.root_bytes(who);
    v.enabled = root[0];
    v.present = root[1];
    v.retired = root[2];
    v.pickupable = a.pickupable(who);
    v.death_word = component.death_word;
    v.stealth_word = a.stealth_word(who);
    // 128 stands in when there is no combat link. remote_dead and remote_update compare with the
    // same value, and there too a missing callback counts as 128.
    v.state_38 = combat_link.state_38 ? combat_link.state_38() : 128u;
    v.corpse_words = combat_link.corpse_words;
    if (!v.corpse_words) {
        // A level without combat has no combat link, but its dead still lie
        // where the removal test measures them from: the body's own place.
        v.corpse_words = [this, p = &who] { return actors().center_position(*p); };
    }
    return v;
}

// True for a living actor and for a dying one whose corpse may not be removed yet; false only when
// the life state is 2 or 3 and corpse_allows_removal agrees. remote_activate uses the answer to
// choose a list: true means the think list, false the dead list.
bool NpcAiController::dying_check(SoloActorSimulation& who) {
    if (!npc_ai_controller_death_dying_or_dead(actors().life_state(who))) return true;
    return !corpse_allows_removal(corpse_view(who));
}

// Appends without looking for an entry that is already there, so the caller must know the NPC is
// not listed. The entry's dying_check captures this controller and the actor by pointer, so the
// entry has to leave the list before either of them goes away.
void NpcAiController::list_as_thinking(SoloActorSimulation& who, std::uint8_t kind) {
    NpcAiHost h = host(who);
    NpcThinkListEntry entry;
    entry.component = &component;
    entry.eligible = h.eligible;
    entry.life_state = h.life_state;
    entry.ai_seed = ai_seed;
    entry.dying_check = [this, p = &who] { return dying_check(*p); };
    entry.thinker_candidate = kind;
    system.think_list.push_back(std::move(entry));
}

// Also appends without a duplicate test; remote_dead searches the list before calling it. The
// component's address is the key by which remove_if calls and dead_removal_allowed recognise the
// entry again.
void NpcAiController::list_as_dead(SoloActorSimulation& who) {
    system.dead_list.emplace_back(&component, [this, p = &who] { return corpse_view(*p); });
}

// A remote NPC answers 1 and its path stays untouched. For a local one, path events raised while
// the route is being sought are repacked as category 1 messages and go straight to
// answer_route_client, so actor is set before the call.
std::uint8_t NpcAiController::death_code_84(SoloActorSimulation& who, std::uint8_t code) {
    if (remote != 0) return 1;
    actor = &who;
    return component.path.route_to_value7_link(nodes, code, [this](const NpcPathEvent& event) {
        NpcAiMessage message;
        message.category = 1;
        message.type = event.kind;
        message.value = event.value;
        message.value2 = event.extra;
        answer_route_client(message, "NPC AI: a path event before the controller saw its actor");
    });
}

// Used by death_notice_7c when the level has no inventory link or no weapon database. It writes
// the event records by hand, so death_results is filled for a local NPC on this path as well.
void NpcAiController::death_without_inventory(SoloActorSimulation& who,
                                              const ActorDeathNotice& notice) {
    actor = &who;
    perception.entries.clear();
    // The lists are left alone for a remote NPC; remote_dead moves it from the think list to the
    // dead list during a later update.
    if (remote != 0) {
        death_count += 1;
        record().notes.emplace_back("death notice +7c without a combat inventory: nothing dropped");
        return;
    }
    NpcAiActorHost& a = actors();
    const std::uint64_t self = a.handle(who);
    // What the combat world's death routine reports and does to the lists,
    // less the kill's statistics and the ammunition it would add.
    std::vector<NpcDeathNoticeEvent> results{{0, 0, self}, {1, notice.bytes[1], notice.key}};
    const std::array<std::uint8_t, 3> root = a.root_bytes(who);
    const bool present = root[1] != 0;
    // A body that is present and can be picked up keeps its think-list entry. Any other body loses
    // it, and goes on the dead list only if it is present. Example: present 1, pickupable 0 and
    // one think entry give event 6 with value 1, then event 7; with present 0 event 7 is left out.
    if (!(present && a.pickupable(who) != 0)) {
        std::uint32_t removed = 0;
        system.think_list.remove_if([&](const NpcThinkListEntry& e) {
            if (e.component != &component) return false;
            ++removed;
            return true;
        });
        results.push_back({6, removed, 0});
        if (present) {
            list_as_dead(who);
            results.push_back({7, 0, 0});
        }
    }
    // Sent after the lists have changed, with the same key and byte that event 1 carries. On the
    // combat path the notification is likewise sent after the death routine has returned.
    a.script_ai_notification(who, kAiDeadMsg, -1, -1, notice.key,
                             static_cast<std::int32_t>(notice.bytes[1]));
    record().notes.emplace_back("death notice +7c without a combat inventory: nothing dropped");
    // The insert position is taken from frame_record, so record() must return that same object; an
    // end iterator of another vector would be invalid here.
    record().death_results.insert(frame_record.death_results.end(), results.begin(), results.end());
}

// Takes one of three ways: the fallback without combat, the short remote branch, or the full local
// death through system.death_routine. A level that has combat but gives this actor a null
// inventory is an error and does not use the fallback.
void NpcAiController::death_notice_7c(SoloActorSimulation& who, const ActorDeathNotice& notice) {
    // A level without combat gives its NPCs no inventory: a fall still kills
    // them, and their death must not end the level.
    if (!combat_link.inventory || combat_link.weapon_database == nullptr) {
        death_without_inventory(who, notice);
        return;
    }
    WeaponInventory* inventory = combat_link.inventory();
    if (inventory == nullptr) {
        throw std::runtime_error(
            "NPC AI: the death notice +7c for an actor without a combat inventory");
    }
    actor = &who;
    WeaponInventoryHost inventory_host;
    inventory_host.on_event = combat_link.inventory_event;
    std::vector<WeaponInventoryEvent> events;
    WeaponInventoryOps ops{*inventory, *combat_link.weapon_database, inventory_host, events};

    if (remote != 0) {
        // The owning console runs the death; here the body only gets the
        // ammunition it would drop and forgets what it saw.
        const std::array<float, 2> bounds =
            system.dropped_ammo_bounds ? system.dropped_ammo_bounds() : std::array{0.05f, 0.3f};
        if (!combat_link.random) {
            throw std::runtime_error(
                "NPC AI: the death notice +7c of a remote NPC draws its ammunition with the game "
                "RNG (NpcCombatLink::random)");
        }
        // Turns the generator's result into the signed 32-bit number handed to add_random_ammo.
        // The bounds are 0.05 and 0.3 unless the system supplies its own.
        const auto random = [r = combat_link.random] { return static_cast<std::int32_t>(r()); };
        WeaponInventory::add_random_ammo(ops, random, bounds[0], bounds[1]);
        perception.entries.clear();
        if (combat_link.inventory_changed) combat_link.inventory_changed();
        death_count += 1;
        return;
    }

    if (!system.death_routine) {
        throw std::runtime_error(
            "NPC AI: the death notice +7c runs the combat world's death routine 0014f680 "
            "(NpcAiSystem::death_routine)");
    }
    NpcAiActorHost& a = actors();
    const std::array<std::uint8_t, 3> root = a.root_bytes(who);
    NpcDeathHost death;
    death.self = a.handle(who);
    // enabled and retired are handed over as fixed values, 1 and 0; only present is taken from the
    // root bytes.
    death.enabled = 1;
    death.present = root[1];
    death.retired = 0;
    death.pickupable = a.pickupable(who);
    death.throws = combat_link.throws_byte ? combat_link.throws_byte() : 0;
    if (combat_link.secondary) death.secondary = combat_link.secondary();
    death.killer = combat_link.killer_view;
    death.killer_hostile = combat_link.is_enemy;
    death.death_report = combat_link.death_report;
    death.statistics = combat_link.death_context;
    death.random = combat_link.random;
    death.ammo_bounds = system.dropped_ammo_bounds;
    // The list changes are passed in as callbacks: the routine chooses when they happen, while
    // this controller decides which entries are its own. The returned count tells the routine how
    // many were removed.
    death.remove_from_think_list = [this]() -> std::uint32_t {
        std::uint32_t removed = 0;
        system.think_list.remove_if([&](const NpcThinkListEntry& e) {
            if (e.component != &component) return false;
            ++removed;
            return true;
        });
        return removed;
    };
    death.append_to_dead_list = [this, p = &who] { list_as_dead(*p); };
    std::vector<NpcDeathNoticeEvent> results;
    NpcDeathCall call{component, perception, ops, notice, death, results};
    system.death_routine(call);
    if (combat_link.inventory_changed) combat_link.inventory_changed();
    // The events are acted on only after the routine has finished and the inventory change has
    // been announced. Kind 1 becomes the script notification and kind 3 the voice, if one is
    // linked; other kinds are only recorded.
    for (const NpcDeathNoticeEvent& r : results) {
        if (r.kind == 1) {
            a.script_ai_notification(who, kAiDeadMsg, -1, -1, r.object,
                                     static_cast<std::int32_t>(r.value));
        } else if (r.kind == 3 && combat_link.friendly_kill_voice) {
            combat_link.friendly_kill_voice(r.object, static_cast<std::int32_t>(r.value));
        }
    }
    record().death_results.insert(frame_record.death_results.end(), results.begin(), results.end());
    record().inventory_events.insert(frame_record.inventory_events.end(), events.begin(),
                                     events.end());
}

// A missing combat link is normal and leaves just a note, but a null inventory or a missing
// routine throws. Both of these are tested before the remote return, so they throw for a remote
// NPC as well.
void NpcAiController::dead_state_drop(SoloActorSimulation& who) {
    // Without combat there is no inventory and so nothing to drop.
    if (!combat_link.inventory || combat_link.weapon_database == nullptr) {
        record().notes.emplace_back("dead-state drop 001a3520 without a combat inventory: nothing");
        return;
    }
    WeaponInventory* inventory = combat_link.inventory();
    if (inventory == nullptr) {
        throw std::runtime_error(
            "NPC AI: the dead-state drop 001a3520 for an actor without a combat inventory");
    }
    if (!system.dead_state_drop_routine) {
        throw std::runtime_error(
            "NPC AI: the dead-state drop runs the combat world's routine 001a3520 "
            "(NpcAiSystem::dead_state_drop_routine)");
    }
    // A remote NPC's death is run by its owning console, whose announce
    // brings this console its body's backpack: a drop here (for instance
    // after the announced copy was emptied and removed) would make a second
    // backpack of the same body and announce it to every console.
    if (remote != 0) return;
    actor = &who;
    WeaponInventoryHost inventory_host;
    inventory_host.on_event = combat_link.inventory_event;
    std::vector<WeaponInventoryEvent> events;
    WeaponInventoryOps ops{*inventory, *combat_link.weapon_database, inventory_host, events};
    // A backpack that already exists for this body becomes last_dropped_object, which goes to the
    // routine as facts.skip. If no key comes back, the value from an earlier drop stays in force.
    if (combat_link.existing_backpack) {
        if (const std::optional<std::uint64_t> key = combat_link.existing_backpack())
            last_dropped_object = *key;
    }
    NpcAiActorHost& a = actors();
    DeadStateDropFacts facts;
    facts.skip = last_dropped_object;
    const std::array<std::uint32_t, 2> armour = a.armour_words(who);
    facts.armour = {static_cast<std::int32_t>(armour[0]), static_cast<std::int32_t>(armour[1])};
    facts.enabled = 1;
    facts.present = a.root_bytes(who)[1];
    facts.retired = 0;
    facts.pickupable = a.pickupable(who);
    facts.controlled = a.controlled(who);
    DeadStateDropHost drop;
    // The routine passes three arguments, but the link's callback takes none, so the wrapper drops
    // them. With no callback linked the slot stays empty.
    if (combat_link.drop_items) {
        drop.items_3528 = [f = combat_link.drop_items](const WeaponInventory&, const WeaponDatabase&,
                                                       const DeadStateDropFacts&) { return f(); };
    }
    if (combat_link.create_backpack) {
        // Remembers the new object before returning it, so a later drop for the same body passes
        // it as facts.skip.
        drop.create_backpack = [this] {
            last_dropped_object = combat_link.create_backpack();
            return last_dropped_object;
        };
    }
    drop.add_weapon = combat_link.backpack_add_weapon;
    drop.add_armor = combat_link.backpack_add_armor;
    drop.finalizer = combat_link.backpack_done;
    NpcDropCall call{ops, *combat_link.weapon_database, facts, drop};
    system.dead_state_drop_routine(call);
    if (combat_link.inventory_changed) combat_link.inventory_changed();
    record().inventory_events.insert(frame_record.inventory_events.end(), events.begin(),
                                     events.end());
}

// This is not the negation of dying_check. Both return true for a living actor; they are opposites
// only for life states 2 and 3.
bool NpcAiController::corpse_removable(SoloActorSimulation& who) {
    if (!npc_ai_controller_death_dying_or_dead(actors().life_state(who))) return true;
    return corpse_allows_removal(corpse_view(who));
}

// Collects a view of every dead-list entry in list order and lets dead_npc_removable judge this
// body among them. With three entries and this NPC second, listed has 3 views and own_index is 1;
// if the NPC is not listed, own_index stays empty.
bool NpcAiController::dead_removal_allowed(SoloActorSimulation& who) {
    const NpcCorpseView own = corpse_view(who);
    std::vector<NpcCorpseView> listed;
    std::optional<std::size_t> own_index;
    for (const auto& [record, view] : system.dead_list) {
        if (record == &component) {
            if (!own_index) own_index = listed.size();
            // Reuses the view already taken, so the body and its place in the list are judged from
            // the same reading.
            listed.push_back(own);
            continue;
        }
        if (!view) throw std::runtime_error("NPC AI: a dead-list entry without a view");
        listed.push_back(view());
    }
    if (!system.camera_position) {
        throw std::runtime_error(
            "NPC AI: 00159020 needs the camera position (NpcAiSystem::camera_position)");
    }
    // The camera is required even when the dead list is empty. A missing callback and a callback
    // that returns no camera fail with different messages.
    const std::optional<std::array<float, 4>> camera = system.camera_position();
    if (!camera) throw std::runtime_error("NPC AI: 00159020 without a camera object (004ffc14)");
    return dead_npc_removable(own, listed, own_index, *camera, system.search_radius);
}

}  // namespace tovik

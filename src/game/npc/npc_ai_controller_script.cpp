// The operations that mission scripts, the co-op partner logic and the
// network binding run on one NPC outside its frame: weapons, movement,
// nodes, awareness and the owner methods. Each is a thin, ordered wrapper
// around one AI routine or one inventory operation; node indices are range
// checked before anything changes.
#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "host_slot.h"
#include "npc_ai_controller.h"
#include "npc_ai_dispatch.h"
#include "npc_ai_system.h"
#include "npc_attack_stages.h"
#include "npc_cover.h"
#include "npc_host_services.h"
#include "npc_modes.h"
#include "npc_region_groups.h"
#include "npc_route_client.h"
#include "npc_route_manager.h"
#include "npc_search.h"
#include "npc_thinker.h"
#include "weapon_inventory.h"

namespace tovik {

// The generator is captured by copy, so the coin keeps working if the link is reassigned later.
// Each call takes one draw and keeps its lowest bit: a draw of 6 gives false, 7 gives true. With
// no generator the result is an empty std::function, and calling that throws, so whoever receives
// it has to test it first.
std::function<bool()> NpcAiController::random_coin() const {
    if (!combat_link.random) return {};
    return [r = combat_link.random] { return (r() & 1u) != 0; };
}

// Shared path for operations that change the weapon inventory. It resolves the inventory, runs op
// synchronously, checks the events op produced, tells the host the inventory changed and last
// appends the events to the frame record. Because op has finished before this returns, callers may
// capture locals by reference. If op throws, neither the change callback nor the record is
// reached. The name is used only in error texts.
void NpcAiController::run_inventory_op(const char* name,
                                       const std::function<void(WeaponInventoryOps&)>& op) {
    const std::string n(name);
    if (!combat_link.inventory || combat_link.weapon_database == nullptr) {
        throw std::runtime_error("NPC AI: " + n +
                                 " needs the combat link's inventory and weapon database");
    }
    // The inventory is fetched anew for each operation rather than cached, and a null result is a
    // separate error from having no provider at all.
    WeaponInventory* inventory = combat_link.inventory();
    if (inventory == nullptr)
        throw std::runtime_error("NPC AI: " + n +
                                 " for an actor without a combat inventory (+3524)");
    WeaponInventoryHost inventory_host;
    inventory_host.point_occupied = combat_link.may_hold_class;
    inventory_host.on_event = combat_link.inventory_event;
    inventory_host.notify = combat_link.weapon_sound;
    std::vector<WeaponInventoryEvent> events;
    WeaponInventoryOps ops{*inventory, *combat_link.weapon_database, inventory_host, events};
    op(ops);
    // Without an event callback nothing would act on kinds 3 and 6, so they raise an error instead
    // of being dropped silently. The check has to follow op, which produces the events, so on a
    // throw the inventory already holds op's changes and inventory_changed has not been called.
    if (!combat_link.inventory_event) {
        for (const WeaponInventoryEvent& e : events) {
            if (e.kind() == 3) {
                throw std::runtime_error("NPC AI: " + n +
                                         ": attached weapon models (record +13c, 0038c7d0) are not "
                                         "hosted");
            }
            if (e.kind() == 6) {
                throw std::runtime_error("NPC AI: " + n +
                                         ": the slot-6/7 actor byte +24a2 is not hosted");
            }
        }
    }
    if (combat_link.inventory_changed) combat_link.inventory_changed();
    // record() must hand back frame_record itself, because the insert position is an iterator
    // taken from frame_record's own vector. New events go to the end, which keeps the order across
    // several operations in one frame.
    record().inventory_events.insert(frame_record.inventory_events.end(), events.begin(),
                                     events.end());
}

// ---- Weapons ----

void NpcAiController::script_add_weapon(std::int32_t weapon) {
    run_inventory_op("AddWeapon 0014b890", [weapon](WeaponInventoryOps& ops) {
        WeaponInventory::add_weapon(ops, weapon, true, false);
    });
}

// Differs from script_add_weapon only in the last argument: that one passes false, while this one
// passes true when an event callback is set to receive the result.
void NpcAiController::port_add_weapon_loaded(std::int32_t weapon) {
    const bool announce = static_cast<bool>(combat_link.inventory_event);
    run_inventory_op("AddWeapon 0014b890 (port-only preload)",
                     [weapon, announce](WeaponInventoryOps& ops) {
                         WeaponInventory::add_weapon(ops, weapon, true, announce);
                     });
}

void NpcAiController::script_change_weapon() {
    run_inventory_op("ChangeWeapon 0014b9e0", [this](WeaponInventoryOps& ops) {
        WeaponInventory::cycle_weapon(ops, true);
        // One step of the cycle can end on empty hands. A second step then moves on, so a change
        // normally ends with a weapon held. There are at most two steps: if the second also finds
        // nothing, the active slot stays kNoSlot.
        if (ops.inventory.active_slot == kNoSlot) WeaponInventory::cycle_weapon(ops, true);
        // The burst is rerolled after both possible steps, so it is based on the weapon finally
        // selected and not on the empty slot passed on the way.
        reroll_burst(component, ops, ai_seed, random_coin());
    });
}

void NpcAiController::script_draw_weapon(std::int32_t weapon) {
    run_inventory_op("DrawWeapon 0014bae0", [this, weapon](WeaponInventoryOps& ops) {
        // Every negative id is folded to -1, so -7 and -1 mean the same request; zero and above
        // pass through unchanged.
        equip_weapon_or_first(component, ops, weapon < 0 ? -1 : weapon, ai_seed, random_coin());
    });
}

void NpcAiController::script_remove_weapon(std::int32_t weapon) {
    run_inventory_op("RemoveWeapon 0014b790", [this, weapon](WeaponInventoryOps& ops) {
        drop_weapon(component, ops, weapon, ai_seed, random_coin());
    });
}

void NpcAiController::script_store_weapon() {
    run_inventory_op("StoreWeapon 0014bbd0", [this](WeaponInventoryOps& ops) {
        holster_weapon(component, ops, ai_seed, random_coin());
    });
}

bool NpcAiController::net_hold_item(std::int32_t item) {
    bool held = false;
    // The lambda writes its result into the local held, which works because the operation has run
    // by the time run_inventory_op returns.
    run_inventory_op("001b2d20's 001439b0", [item, &held](WeaponInventoryOps& ops) {
        held = WeaponInventory::equip_weapon(ops, item);
    });
    return held;
}

// A pure read, so it bypasses run_inventory_op: it needs no weapon database, sends no change
// notice and records no events. A missing provider and a provider that returns null end in the
// same error.
std::int32_t NpcAiController::script_active_weapon() {
    WeaponInventory* inventory = combat_link.inventory ? combat_link.inventory() : nullptr;
    if (inventory == nullptr) {
        throw std::runtime_error(
            "NPC AI: GetActiveWeapon 001855c0 for an actor without a combat inventory (+3524)");
    }
    return inventory->held_weapon_id();
}

float NpcAiController::script_aim_percent() {
    if (!combat_link.aim_block) {
        throw std::runtime_error(
            "NPC AI: GetAimPercent 00149150 needs the aim block +20 (NpcCombatLink::aim_block)");
    }
    return combat_link.aim_block()[0];
}

// ---- Movement and nodes ----

bool NpcAiController::script_move_to_node(std::int32_t node) {
    // Called only for its range check, with the result discarded. A bad index stops here, before
    // the component has taken on the request.
    nodes.node(node);
    request_go_to_node(component, node);
    return true;
}

// True means the request was made, not that the object was reached; the key is passed on without a
// check here.
bool NpcAiController::script_move_to_gobj(std::int32_t key) {
    request_go_to_object(component, key);
    return true;
}

void NpcAiController::script_set_mode_at_node(SoloActorSimulation& who, std::int32_t mode,
                                              std::int32_t node) {
    nodes.node(node);
    NpcAiHost h = host(who);
    request_mode_with_route(component, mode, node, h);
}

void NpcAiController::script_stop_movement(SoloActorSimulation& who, std::int32_t priority,
                                           float seconds) {
    NpcAiHost h = host(who);
    stop_for(component, priority, seconds, h);
    // A stop cancels the wait that an earlier resume_movement may have left set.
    resume_waits_for_route_start = 0;
}

void NpcAiController::reset_path_distance() {
    clear_next_node(component);
}

void NpcAiController::script_add_group_to_path_region(std::int32_t node) {
    nodes.node(node);
    allow_node_region(component, nodes, node);
}

void NpcAiController::script_remove_group_from_path_region(std::int32_t node) {
    nodes.node(node);
    disallow_node_region(component, nodes, node);
}

void NpcAiController::script_restrict_movement_to_node_group(std::int32_t node) {
    nodes.node(node);
    restrict_to_node_region(component, nodes, node);
}

std::int32_t NpcAiController::node_group(std::int32_t node) {
    return static_cast<std::int32_t>(nodes.node(node).id_word);
}

// Routes a numbered method to the matching AI routine. The arguments a and b are raw 32-bit words
// whose meaning depends on the selector: 18 and 26 read a as the bit pattern of a float, so
// 0x3F800000 is 1.0, while the other cases read signed integers. False means the selector was not
// handled and nothing changed.
bool NpcAiController::motion_method(SoloActorSimulation& who, std::uint8_t selector,
                                    std::uint32_t a, std::uint32_t b) {
    // A stand-in drives a remote human's figure, not an NPC AI.
    if (standin != 0) return false;
    switch (selector) {
        case 16: {
            NpcAiHost h = host(who);
            look_around_begin(component, static_cast<std::int32_t>(a), h);
            return true;
        }
        case 17:
            clear_looks_at(component, static_cast<std::int32_t>(a));
            return true;
        case 18:
            set_script_travel_speed(component, std::bit_cast<float>(a));
            return true;
        case 20: {
            NpcAiHost h = host(who);
            npc_posture_request(component, static_cast<std::int32_t>(a),
                                static_cast<std::int32_t>(b), 0.0f, h);
            return true;
        }
        case 21:
            // The words arrive in the opposite order to the parameters: b is the priority and a is
            // a whole number of seconds, so a = 3 becomes 3.0f by numeric conversion, not by
            // reinterpreting its bits.
            script_stop_movement(who, static_cast<std::int32_t>(b),
                                 static_cast<float>(static_cast<std::int32_t>(a)));
            return true;
        case 22:
            resume_movement(who);
            return true;
        case 26:
            set_firing_threshold(component, std::bit_cast<float>(a));
            return true;
        default:
            return false;
    }
}

// Both look types share one decoding: value holds the bit pattern of a float time, while identity
// and priority are reinterpreted as signed. As in motion_method, false means that nothing was
// done.
bool NpcAiController::look_request(std::uint8_t type, std::uint64_t handle, std::uint32_t identity,
                                   std::uint32_t value, std::uint32_t priority) {
    if (standin != 0) return false;
    const auto id = static_cast<std::int32_t>(identity);
    const auto p = static_cast<std::int32_t>(priority);
    const float time = std::bit_cast<float>(value);
    switch (type) {
        case 14:
            request_look(component, handle, id, p, time);
            return true;
        case 15:
            // The facial request holds the third entry, over whatever the
            // AI itself looks at.
            override_look(component, handle, id, p, time);
            return true;
        default:
            return false;
    }
}

std::uint64_t NpcAiController::node_key(std::int32_t node) {
    nodes.node(node);
    // Nodes share the key space of objects by sitting at a fixed base: node 5 becomes 0xE0000005.
    // This lets the node variants below reuse the functions that take an object key. The sum is
    // 64-bit, so it cannot wrap at 32 bits.
    return 0xE0000000u + static_cast<std::uint64_t>(static_cast<std::uint32_t>(node));
}

// The member hides the free function of the same name, so the call inside needs its ::tovik::
// qualifier; without it the name would resolve to this member.
void NpcAiController::resume_movement(SoloActorSimulation& who) {
    NpcAiHost h = host(who);
    ::tovik::resume_movement(component, h);
    // Has to be read after the resume, which works on the same component. A path that is already
    // finished sets the flag, and one with ground left to cover clears it.
    resume_waits_for_route_start = component.path.finished() ? 1 : 0;
}

void NpcAiController::script_force_weapon_fire(SoloActorSimulation& who, std::int32_t shots,
                                               std::int32_t item, float seconds) {
    // A negative item asks for a burst with whatever is held. It only sets values on the
    // component, so it needs neither the host nor the attack stages that the item case requires
    // below.
    if (item < 0) {
        set_forced_burst(component, shots, seconds);
        return;
    }
    NpcAiHost h = host(who);
    if (h.attack == nullptr) {
        throw std::runtime_error(
            "NPC AI: ForceWeaponFire 0014b470 with an item needs the attack stages (perception and "
            "combat links) for +1a4 / +1ac");
    }
    force_weapon_fire(component, shots, item, seconds, h);
}

// ---- Awareness and perception ----

void NpcAiController::require_perception_link() const {
    if (perception_link == nullptr) {
        throw std::runtime_error(
            "NPC AI: the perception is not hosted (NpcAiController::set_perception_link)");
    }
}

void NpcAiController::script_remove_awareness(SoloActorSimulation& who, std::uint64_t key) {
    require_perception_link();
    NpcAiHost h = host(who);
    // A null key is accepted and does nothing, unlike adding awareness, which throws on one. The
    // perception link is still required in both cases.
    if (key != 0) perception.forget(key);
}

void NpcAiController::script_add_awareness(SoloActorSimulation& who, std::uint64_t key) {
    add_sight_awareness(who, key, 1, 0);
}

// The insertion only collects notices in a local list; they are sent once it has finished. The
// value a is cut to its low byte, so 257 arrives as 1, and b is converted by value, so 3 becomes
// 3.0f. A null key throws before the host is built.
void NpcAiController::add_sight_awareness(SoloActorSimulation& who, std::uint64_t key,
                                          std::int32_t a, std::int32_t b) {
    require_perception_link();
    if (key == 0)
        throw std::runtime_error(
            "NPC AI: AddAwareness of a null object (0016c9d0 dereferences it)");
    NpcAiHost h = host(who);
    std::vector<NpcPerceptionNotice> notices;
    // The reason is the awareness entry's byte; the distance reaches the
    // insertion as the float the console converts it to.
    add_awareness_with(key, static_cast<std::uint8_t>(a), static_cast<float>(b), h, notices);
    send_perception_notices(notices, h);
}

// node_key is evaluated first, so a bad node index is reported before the awareness code runs.
void NpcAiController::script_add_awareness_node(SoloActorSimulation& who, std::int32_t node) {
    script_add_awareness(who, node_key(node));
}

void NpcAiController::script_resend_new_awareness(SoloActorSimulation& who, std::uint64_t key) {
    require_perception_link();
    NpcAiHost h = host(who);
    perception.clear_reported(*perception_link, key);
}

bool NpcAiController::script_in_view_cone(SoloActorSimulation& who, std::uint64_t key) {
    require_perception_link();
    NpcAiHost h = host(who);
    return perception.can_see(*perception_link, key);
}

void NpcAiController::script_set_target(SoloActorSimulation& who, std::uint64_t key) {
    require_perception_link();
    NpcAiHost h = host(who);
    set_target_with_priority(component, key, h);
}

void NpcAiController::script_set_target_node(SoloActorSimulation& who, std::int32_t node) {
    script_set_target(who, node_key(node));
}

// Unlike script_set_target, this does not require the perception link and goes through
// set_target_object, with no priority request.
void NpcAiController::script_set_grenade_target(SoloActorSimulation& who, std::uint64_t key) {
    NpcAiHost h = host(who);
    set_target_object(component, key, h);
}

void NpcAiController::script_set_grenade_target_node(SoloActorSimulation& who, std::int32_t node) {
    script_set_grenade_target(who, node_key(node));
}

void NpcAiController::script_resume_ai_targeting(SoloActorSimulation& who) {
    require_perception_link();
    NpcAiHost h = host(who);
    reset_target_priority(h);
}

void NpcAiController::script_resume_ai_mode(SoloActorSimulation& who) {
    require_perception_link();
    NpcAiHost h = host(who);
    relax_mode_request(component, h);
}

void NpcAiController::script_stop_and_look_around(SoloActorSimulation& who) {
    NpcAiHost h = host(who);
    look_around_request(component, 100, h);
}

void NpcAiController::route_to_node(SoloActorSimulation& who, std::int32_t node) {
    NpcAiHost h = host(who);
    ::tovik::route_to_node(component, node, h);
}

void NpcAiController::script_teleport_to_node(SoloActorSimulation& who, std::int32_t node) {
    nodes.node(node);
    NpcAiHost h = host(who);
    teleport_to_node(component, node, h);
}

std::optional<bool> NpcAiController::route_to_point(SoloActorSimulation& who,
                                                    const std::array<float, 4>& point) {
    // Both conditions matter: being in mode 7 is not enough while another mode request waits. This
    // and the route manager check come before any state is written, so a refused call leaves the
    // path as it was.
    if (component.mode != 7 || component.mode_change_pending != 0) {
        throw std::runtime_error(
            "NPC AI (port-only): a route to a point needs mode 7 entered with no mode request "
            "pending");
    }
    NpcAiHost h = host(who);
    if (system.routes == nullptr || system.routes->regions == nullptr) {
        throw std::runtime_error(
            "NPC AI (port-only): a route to a point needs the route manager's regions (0015d790)");
    }
    NpcRouteManager& routes = *system.routes;
    const std::int32_t region = routes.regions->region_at(
        nodes, point, component.path.region, last_elapsed,
        "001547d4 (port-only mode 7 route to a point: f20 = the last update's dt, as in mode 7's "
        "enter)");
    // Cleared before the request, so that it refers to the new route; clearing it afterwards could
    // erase an event raised while the route was being requested.
    path_event_seen = 0;
    const std::optional<bool> started =
        request_route_to_point(routes, component.path, route_client, point, region);
    component.notice_countdown = -1;
    return started;
}

void NpcAiController::script_add_awareness_of_players(SoloActorSimulation& who) {
    require_perception_link();
    NpcAiHost h = host(who);
    std::vector<NpcPerceptionNotice> notices;
    add_awareness_of_targets(h, notices);
    send_perception_notices(notices, h);
}

// Bit 0 of the perception's flags: the players' new awareness is sent on the
// next update as if they were enemies.
void NpcAiController::script_send_new_awareness_of_players() {
    // The OR keeps the other flag bits, and repeating the call before the next update changes
    // nothing further.
    perception.flags = static_cast<std::uint8_t>(perception.flags | 0x01);
}

// Keeps the stored byte when the request already matches the effective state, which is true only
// if the actor is enabled and the byte is nonzero. Disabled with current 1 and requested 0: the
// effective state is already false, so 1 is kept and not wiped. Enabled with current 1 and
// requested 0: they differ, so 0 is returned.
std::uint8_t disguise_kept_value(std::uint8_t enabled, std::uint8_t current,
                                 std::uint8_t requested) {
    const bool effective = enabled != 0 && current != 0;
    return (requested != 0) == effective ? current : requested;
}

void NpcAiController::set_has_disguise_kept(SoloActorSimulation& who, bool requested) {
    NpcAiActorHost& a = actors();
    a.set_has_disguise(
        who, disguise_kept_value(a.enabled(who) ? 1 : 0, a.has_disguise(who), requested ? 1 : 0));
}

void NpcAiController::script_force_holster() {
    run_inventory_op("ForceHolster 00143cc0",
                     [](WeaponInventoryOps& ops) { WeaponInventory::force_holster(ops); });
}

// The dead-state drop reads the keep-weapons byte: a marked NPC's backpack
// gets no weapons.
bool NpcAiController::script_dont_drop_weapons() {
    // Having no inventory provider is a quiet false with nothing changed, while a provider that
    // returns null is an error.
    if (!combat_link.inventory) return false;
    WeaponInventory* inventory = combat_link.inventory();
    if (inventory == nullptr) {
        throw std::runtime_error(
            "NPC AI: DontDropWeapons 0014a7d0 for an actor without a combat inventory (+3524)");
    }
    inventory->keep_weapons = 1;
    // This write does not pass through run_inventory_op, so the change notice has to be sent here.
    if (combat_link.inventory_changed) combat_link.inventory_changed();
    return true;
}

void NpcAiController::script_set_view_cone_radius(float radius) {
    perception.sight_range = radius;
}

void NpcAiController::script_set_view_cone_angle(float degrees) {
    // The caller gives the full cone angle in degrees, but the perception stores a half angle,
    // hence the conversion.
    perception.view_half_angle = fov_to_half_angle(degrees);
}

// ---- State and owner operations ----

void NpcAiController::script_deactivate_dead(std::int32_t allow) {
    if (allow != 0) {
        component.ai_flags |= 0x04;
    } else {
        // The complement is computed as an int and is negative, so the result is cast back to a
        // byte. Only bit 2 is cleared: 0x07 becomes 0x03.
        component.ai_flags = static_cast<std::uint8_t>(component.ai_flags & ~0x04);
    }
}

// Stores the flag, sets the deactivation bit to its opposite, then moves the NPC between the lists
// if its life state is 2 or 3. Pickupable moves it from the dead list to the think list, and not
// pickupable moves it back. Each move happens only if the NPC is found in the source list, so
// repeating a call adds no second entry.
void NpcAiController::script_set_pickupable(SoloActorSimulation& who, bool pickupable) {
    NpcAiActorHost& a = actors();
    a.set_pickupable(who, pickupable ? 1 : 0);
    script_deactivate_dead(pickupable ? 0 : 1);
    const std::uint8_t life = a.life_state(who);
    if (life != 2 && life != 3) return;
    const auto own = [this](const auto& e) { return e.first == &component; };
    const auto thinking = [this](const NpcThinkListEntry& e) { return e.component == &component; };
    if (pickupable) {
        const auto it = std::find_if(system.dead_list.begin(), system.dead_list.end(), own);
        if (it == system.dead_list.end()) return;
        // The iterator found above is used again after this call, so list_as_thinking must leave
        // dead_list untouched.
        list_as_thinking(who, 1);
        system.dead_list.erase(it);
        return;
    }
    // An NPC that is not on the think list is left alone; without this test, a second call would
    // list it as dead again.
    if (std::none_of(system.think_list.begin(), system.think_list.end(), thinking)) return;
    system.think_list.remove_if(thinking);
    list_as_dead(who);
}

void NpcAiController::script_activate_by_radius_off() {
    clear_activation_radius(component);
}

// Disarms the latch whether or not it fired, but queues a message only if it did. The fired mark
// is cleared before queueing, so one firing gives one message however often this is called.
void NpcAiController::flush_climb_event() {
    climb_latch_armed = 0;
    if (climb_latch_fired == 0) return;
    climb_latch_fired = 0;
    queue_message({3, 6, -1});
}

void NpcAiController::set_use_extra_links(bool on) {
    route_client->extra_links = on ? 1 : 0;
}

namespace {

// The owner selector's arguments as the owner's console normalises them.
std::pair<std::int32_t, std::int32_t> normalised(std::uint8_t selector, std::int32_t a,
                                                 std::int32_t b) {
    // Selector 8 keeps a whole because it carries float bits. Selector 9 keeps the low byte
    // unsigned, so 0x1FF becomes 255, and 10 reads that byte as signed, so 0xFF becomes -1. Only
    // 12 keeps b. The default drops both arguments, which covers 11 and 13 among the selectors the
    // callers let through.
    switch (selector) {
        case 8:
            return {a, 0};
        case 9:
            return {a & 0xFF, 0};
        case 10:
            return {static_cast<std::int8_t>(a & 0xFF), 0};
        case 12:
            return {a & 0xFF, b};
        default:
            return {0, 0};
    }
}

void apply_owner_selector(NpcAiComponent& c, float& aggressiveness_copy, std::uint8_t selector,
                          std::int32_t a, std::int32_t b) {
    // Selector 8 reinterprets the bits, so 0x3F000000 is 0.5; the others convert by value, so 5
    // becomes 5.0f.
    const float value = selector == 8 ? std::bit_cast<float>(a) : static_cast<float>(a);
    set_flag_by_kind(c, selector, value, b);
    // Copied back from the component after the set, so the copy matches what was actually stored
    // and not merely what was asked for.
    if (selector == 8) aggressiveness_copy = c.aggressiveness;
}

}  // namespace

std::optional<NpcAiController::OwnerMessage> NpcAiController::owner_method(std::uint8_t selector,
                                                                           std::int32_t a,
                                                                           std::uint8_t force,
                                                                           std::int32_t b) {
    if (standin != 0) throw std::runtime_error("002d63e0: cNetPlayer has no NPC owner method");
    if (selector < 8 || selector > 13)
        throw std::runtime_error("002d63e0: owner method selector outside 0x08..0x0d");
    const auto [na, nb] = normalised(selector, a, b);
    if (remote == 0 || force != 0)
        apply_owner_selector(component, aggressiveness_copy, selector, na, nb);
    if (remote == 0) return std::nullopt;
    return OwnerMessage{selector, 8, na, nb, 0};
}

bool NpcAiController::apply_owner_method(std::uint8_t selector, std::int32_t a, std::int32_t b) {
    if (remote != 0 || standin != 0) return false;
    if (selector < 8 || selector > 13) return false;
    const auto [na, nb] = normalised(selector, a, b);
    apply_owner_selector(component, aggressiveness_copy, selector, na, nb);
    return true;
}

}  // namespace tovik

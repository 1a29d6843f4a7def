/*
 * Ties one NPC's AI component to its actor and to the systems around it. Calls into the AI go
 * through an NpcAiHost, a bundle of callbacks that host() fills for one actor from the system and
 * the installed links. What the AI sends back arrives in handle_send(), which records it and then
 * queues a message, drives the actor or raises a notice. Queued messages pass from incoming to
 * current in begin_message_pass() and reach hooks or the AI in deliver_messages(). think() runs
 * the AI, reusing a kept host while nothing it was built from has changed. A host build or
 * bind_actor() must name the actor before route callbacks can be answered.
 */
#include "npc_ai_controller.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "actor_world_random.h"
#include "console_int_float.h"
#include "host_slot.h"
#include "hotbox_registry.h"
#include "npc_ai_dispatch.h"
#include "npc_ai_system.h"
#include "npc_attack_stages.h"
#include "npc_cover.h"
#include "npc_host_services.h"
#include "npc_route_client.h"
#include "npc_route_manager.h"
#include "npc_thinker.h"
#include "path_world.h"
#include "weapon_inventory.h"
#include "world_los.h"

namespace tovik {
namespace {

// r x 2^-31 x 0.5 + 0.25 as the console's FPU forms it, rounding toward zero:
// every step is exact in double, so one truncation to single gives the
// console's value, which stays below 0.75.
float aggressiveness_of(std::uint32_t r) {
    // For r = 0 this gives 0.25 and for r = 0x40000000 it gives 0.5. The top of the positive range
    // shows why the step back below is needed: r = 0x7fffffff truncates to 2147483520, so exact is
    // 0.75 - 2^-25, halfway between two singles.
    const double exact =
        static_cast<double>(int_to_float_truncated(static_cast<std::int32_t>(r))) * 0x1.0p-32 +
        0.25;
    float single = static_cast<float>(exact);
    // The plain cast rounds to nearest and can land above exact. In the 0x7fffffff case it yields
    // 0.75, and one step toward zero brings it to 0.75 - 2^-24, which keeps the result under 0.75.
    if (static_cast<double>(single) > exact) single = std::nextafter(single, 0.0f);
    return single;
}

// Category 1 carries path events and category 3 the AI event codes. For a controller with remote
// set, the other categories stop before the AI component, although they may still be recorded.
bool reaches_remote_ai(std::uint8_t category) {
    return category == 1 || category == 3;
}

}  // namespace

NpcAiController::NpcAiController(NpcAiSystem& system_, const NpcNodeGraph& nodes_,
                                 std::int32_t start, std::uint32_t seed,
                                 std::uint64_t& random_state)
    : system(system_), nodes(nodes_), ai_seed(seed), rng(random_state) {
    // The client is shared with each host built here, and its callbacks capture this controller by
    // plain pointer. The controller must therefore stay alive and at the same address for as long
    // as the client can call back.
    route_client = std::make_shared<NpcRouteClient>();
    route_client->point_ends_at_node = 1;
    route_client->id = static_cast<std::int32_t>(ai_seed);
    // Elements 12 to 15 of the root matrix hold the translation. The actor is looked up at call
    // time, so a route requested before a host build or bind_actor() has set it throws instead of
    // using a null actor.
    route_client->position = [this] {
        if (actor == nullptr)
            throw std::runtime_error("NPC AI: a route request before the controller saw its actor");
        const NpcMatrix m = actors().root_matrix(*actor);
        return NpcVec4{m[12], m[13], m[14], m[15]};
    };
    // Kinds 2 and 3 also leave a trace in last_path_event and path_event_seen, while events of
    // other kinds are just forwarded. The AI gets its message before the resume check below,
    // because that check depends on the state the message leaves in component.path.
    route_client->path_events = [this](const NpcPathEvent& event) {
        if (event.kind == 2 || event.kind == 3) {
            if (actor == nullptr)
                throw std::runtime_error(
                    "NPC AI: a path event before the controller saw its actor");
            last_path_event = event.kind;
            path_event_seen = 1;
        }
        NpcAiMessage message;
        message.category = 1;
        message.type = event.kind;
        message.value = event.value;
        message.value2 = event.extra;
        answer_route_client(message, "NPC AI: a path event before the controller saw its actor");
        // The route ready has started the walk at the route's own priority,
        // which a stop's higher priority refuses; the waiting resume lifts
        // the stop now, or the NPC would stand on its found route until
        // something asked it to resume again.
        if (event.kind == 2 && resume_waits_for_route_start != 0 && !component.path.finished()) {
            // Cleared before the call so that one waiting resume is spent once, even if resuming
            // the movement leads to another path event.
            resume_waits_for_route_start = 0;
            NpcAiHost h = host(*actor);
            ::tovik::resume_movement(component, h);
        }
    };
    // A negative region stands for no region and passes without consulting the component.
    route_client->region_filter = [this](std::int32_t region) -> bool {
        if (region < 0) return true;
        return region_allowed(component, region);
    };
    // Category 4 is not among those a remote AI accepts, so on a remote controller the result is
    // recorded as a send and goes no further.
    route_client->deliver_los_result = [this](std::uint8_t result) {
        NpcAiMessage message;
        message.category = 4;
        message.type = result;
        answer_route_client(message,
                            "NPC AI: a LOS-check result before the controller saw its actor");
    };
    start_node = start;
    // A negative start means there is no start node, and the graph is not asked about it. The path
    // is reset with the negative value all the same.
    if (start_node >= 0) nodes.node(start_node);
    component.path.reset(100, start_node);
    component.ai_flags = initial_ai_flags(0);
    // Uses one draw from rng during construction, before a combat link can supply another source.
    // The component and aggressiveness_copy begin with the same value.
    component.aggressiveness = aggressiveness_copy = aggressiveness_of(next_random(rng));
}

// Prefers the combat link's random source and falls back to the controller's own, the same choice
// host() makes for h.random. Changing one without the other would move draws from one sequence to
// the other.
float NpcAiController::draw_aggressiveness() {
    return aggressiveness_of(combat_link.random ? combat_link.random() : next_random(rng));
}

NpcAiActorHost& NpcAiController::actors() const {
    if (system.actors == nullptr) {
        throw std::runtime_error("NPC AI: the actors are not hosted (NpcAiSystem::actors)");
    }
    return *system.actors;
}

void NpcAiController::answer_route_client(const NpcAiMessage& message, const char* before_actor) {
    if (actor == nullptr) throw std::runtime_error(before_actor);
    NpcAiHost h = host(*actor);
    NpcAiSend record;
    record.kind = 0;
    // handle_send() queues a kind 0 send when immediate is 0. Marking this one immediate makes it
    // a record only; otherwise the AI would receive the message here and again in a later message
    // pass.
    record.immediate = 1;
    record.message = message;
    host_slot(h.send, "NpcAiHost", "send")(record);
    if (standin != 0 || (remote != 0 && !reaches_remote_ai(message.category))) return;
    npc_host_message(component, message, h);
}

void NpcAiController::add_notes(const NpcNotes& notes) {
    record().notes.insert(frame_record.notes.end(), notes.begin(), notes.end());
}

// ---- The host ----

void NpcAiController::set_perception_link(NpcPerceptionLink link) {
    // The link is a recipe, and perception_host is the filled copy that perception_link points to.
    // It starts with object_by_id alone, and host() fills in the rest per actor. Raising
    // links_epoch_ changes the host key, so think_host() builds again instead of using a host made
    // with the previous link.
    made_perception_link = std::move(link);
    perception_host.emplace();
    perception_host->object_by_id = made_perception_link.object_by_id;
    perception_link = &*perception_host;
    ++links_epoch_;
}

// Fills a fresh host for one actor. It also has lasting effects: it sets actor, refreshes the
// shared perception host and rebinds the shared sub-hosts. The callbacks hold plain pointers to
// the actor, and many also to the actor host, so a host must not outlive either. Whatever is
// tested or copied here at build time must be reflected in host_key() or in an epoch, or think()
// could go on with a stale host.
NpcAiHost NpcAiController::host(SoloActorSimulation& who) {
    NpcAiActorHost* a = &actors();
    SoloActorSimulation* p = &who;
    // Skipped when perception_link points somewhere other than the controller's own
    // perception_host. The link's host maker replaces the whole structure, so object_by_id has to
    // be put back after it.
    if (made_perception_link.host && perception_host && perception_link == &*perception_host) {
        *perception_host = made_perception_link.host(who);
        perception_host->object_by_id = made_perception_link.object_by_id;
    }
    NpcAiHost h;
    h.node_graph = &nodes;
    h.net_position = net_motion_link.position;
    h.net_travel_speed = net_motion_link.travel_speed;
    h.net_move = net_motion_link.heading;
    // Whether this is a local controller with a route listener is settled when the host is built.
    // Whether the actor is currently controlled is asked again at each report, since that can
    // change while the host is kept.
    if (net_motion_link.route && remote == 0) {
        h.route_report = [this, p](const NpcRouteBuffer& buffer) {
            if (actors().controlled(*p) == 0) return;
            net_motion_link.route(route_summary(buffer));
        };
    }
    h.eligible = [a, p] { return a->enabled(*p); };
    h.life_state = [a, p] { return a->life_state(*p); };
    h.world_matrix = [a, p] { return a->root_matrix(*p); };
    h.posture_flags = [a, p] { return a->stealth_word(*p); };
    h.status_word = [a, p] { return a->status_word(*p); };
    h.path_signal_ready = [a, p] { return a->navigation_bytes(*p)[0] != 0; };
    // Byte 0 tells that a signal is ready and byte 1 carries it. A nonzero value of any size is
    // reduced to 1.
    h.path_signal = [a, p] {
        return static_cast<std::uint8_t>(a->navigation_bytes(*p)[1] != 0 ? 1 : 0);
    };
    h.on_ground = [] { return true; };
    h.movement_mode = [a, p] { return a->movement_mode(*p); };
    h.landing_ready = [a, p] { return a->landing_allowed(*p); };
    h.supported = [a, p] { return a->supported(*p); };
    h.speed_scale = [a, p] { return a->speed_factor(*p); };
    h.stuck_exempt = [a, p] { return a->health_byte_17(*p); };
    h.mode_320c = [a, p] { return a->status_mode_word(*p); };
    h.unattached = [a, p] { return a->roots_unbound(*p); };
    h.held_weapon_class = [a, p] { return a->held_weapon_class(*p); };
    h.clear_motion = [a, p] { a->clear_motion(*p); };
    h.landing = [a, p] { a->run_landing(*p); };
    h.request_bits = [a, p](std::uint32_t bits) { a->or_request_bits(*p, bits); };
    // Either of the two top bits in the mask is enough; they need not both be set.
    h.dead_landing_wanted = [a, p] { return (a->status_word(*p) & 0x60000000u) != 0; };
    h.dead_landing = [a, p] { a->run_dead_landing(*p); };
    // Captures fit the callbacks' own room (two words), so a build allocates
    // nothing; the actor host is looked up again inside.
    h.ground_probe = [this, p]() -> bool {
        // Answers true when bit 0x02 of the held item word is clear and a ray from the actor's
        // centre, 100 units down the third axis, hits something. If the bit is set the ray is
        // skipped. Both failing paths request bit 2 from the actor and answer false.
        NpcAiActorHost& actor_host = actors();
        if ((actor_host.held_item_word(*p) & 0x02u) == 0) {
            if (system.world_los == nullptr) {
                throw std::runtime_error(
                    "NPC AI: the ground probe (00148290) needs the world line-of-sight query "
                    "(NpcAiSystem::world_los)");
            }
            WorldLosQuery q;
            q.from = actor_host.center_position(*p);
            q.delta = {0.0f, 0.0f, -100.0f, 0.0f};
            q.required_material = 0x00;
            q.excluded_material = 0x40;
            if (world_los_query(*system.world_los, q).hit) return true;
        }
        actor_host.or_request_bits(*p, 2);
        return false;
    };
    // Left empty when the system has no lookup, so code using the host can tell that the region is
    // not available. The same pattern serves net_sender and carrier_slot below, and host_key()
    // records whether each of them is present.
    if (system.region_lookup) {
        h.region_2fe0 = [this, p] {
            return system.region_lookup(actors().center_position(*p), actors().handle(*p));
        };
    }
    h.secondary_3314 = combat_link.secondary;
    // held_hold_class() reads the weapon database without checking the pointer, so the callback is
    // offered only when both the inventory and the database are present.
    if (combat_link.inventory && combat_link.weapon_database != nullptr) {
        h.held_class = [this] { return held_hold_class("NPC AI: 001437a0"); };
    }
    h.deliver_now = [this, p](const NpcAiSend& record) { deliver_now(*p, record); };
    h.remove_dead_actor = [a, p] { a->deactivate(*p, true); };
    h.dead_removal_allowed = [this, p] { return dead_removal_allowed(*p); };
    h.routes = system.routes;
    // Without a perception link the host carries no perception state at all, and bind_sub_hosts()
    // makes no attack host either.
    if (perception_link != nullptr) {
        h.perception = &perception;
        h.sense = perception_link;
        h.object_by_id = perception_link->object_by_id;
        h.projectile = combat_link.projectile_view;
    }
    h.network_game = system.network_game;
    h.control_kind = remote != 0 ? 2 : 1;
    if (system.net_sender) {
        h.net_sender = [this](std::int32_t value) { system.net_sender(ai_seed, value); };
    }
    if (system.carrier_slot) {
        h.carrier_slot = [this] { return system.carrier_slot(ai_seed); };
    }
    h.route_point_counters = system.counters;
    h.node_eligibility = system.node_eligibility;
    h.loaded_with_level = loaded_with_level;
    h.route_client = route_client;
    // From here on the route client's callbacks have an actor to work with. Any path that builds a
    // host therefore also satisfies their requirement.
    actor = p;
    h.system = &system;
    if (combat_link.random) {
        h.random = combat_link.random;
    } else {
        h.random = [this] { return next_random(rng); };
    }
    // Bound even when the combat link is incomplete. The missing inventory or database is reported
    // when the rating is asked for, so an NPC that never needs it runs without them.
    h.held_weapon_rating = [this]() -> std::int32_t {
        if (!combat_link.inventory || combat_link.weapon_database == nullptr) {
            throw std::runtime_error(
                "NPC AI: mode 1 needs the held weapon's rating (combat link inventory)");
        }
        return held_weapon_rating(combat_inventory("NPC AI: mode 1"), *combat_link.weapon_database);
    };
    h.send = [this, p](const NpcAiSend& record) { handle_send(*p, record); };
    // Runs after the links above are in place and sets the host's attack, follow, carry and
    // go_to_body pointers. attack stays null while the links it needs are incomplete.
    bind_sub_hosts(*p, h);
    return h;
}

// ---- The combat link and the mode sub-hosts ----

void NpcAiController::set_combat_link(NpcCombatLink link) {
    combat_link = std::move(link);
    // The attack host holds its own copies of aim_block and discharge, so it cannot serve a new
    // link and is made again on the next host build. A kept host still points at the old one; the
    // raised epoch makes think_host() replace that host before its next use.
    attack_host.reset();
    ++links_epoch_;
    if (combat_link.inventory) {
        // An inventory getter may be present and still return null, in which case there is no
        // ammunition to make unlimited.
        if (WeaponInventory* inventory = combat_link.inventory()) inventory->unlimited_ammo = 1;
    }
    if (combat_link.on_fire_notice) {
        combat_link.on_fire_notice(
            [this](std::uint64_t object, bool from_network) { fire_notice(object, from_network); });
    }
}

// Handles a shot reported from outside the think step. It needs a known actor, the system's frame
// counter and a bound attack host, and throws naming whichever is missing.
void NpcAiController::fire_notice(std::uint64_t object, bool from_network) {
    if (actor == nullptr)
        throw std::runtime_error("NPC AI: a fire notice before the controller saw its actor");
    if (!system.actor_frame_counter) {
        throw std::runtime_error(
            "NPC AI: the fire notice reads the actor's frame counter "
            "(NpcAiSystem::actor_frame_counter)");
    }
    // A divisor below 2, including zero and negative values, counts as 1, so the division is
    // always defined. With a counter of 601 and a divisor of 2, frame_count becomes 300. The field
    // belongs to the shared system, so the new value is seen beyond this controller.
    const std::int32_t divisor = system.frame_divisor < 2 ? 1 : system.frame_divisor;
    system.frame_count = system.actor_frame_counter(*actor) / divisor;
    NpcAiHost h = host(*actor);
    if (h.attack == nullptr) {
        throw std::runtime_error(
            "NPC AI: the fire notice +cc (0014f460) needs the attack stages' host (combat and "
            "perception links)");
    }
    count_reported_shot(component, system, object, from_network, h);
}

// The one way to the inventory for code that cannot do without it. A missing getter and a getter
// returning null end in the same exception, prefixed with the caller's routine text, so callers
// may use the reference unchecked.
WeaponInventory& NpcAiController::combat_inventory(const char* routine) const {
    WeaponInventory* inventory = combat_link.inventory ? combat_link.inventory() : nullptr;
    if (inventory == nullptr)
        throw std::runtime_error(std::string(routine) + " for an actor without a combat inventory");
    return *inventory;
}

namespace {

// A key of the node graph's range answers from the graph with w = 1.
std::optional<NpcVec4f> node_point(const NpcNodeGraph& nodes, std::uint64_t key) {
    const std::optional<std::int32_t> node = nodes.node_of_handle(key);
    if (!node) return std::nullopt;
    NpcVec4f p = nodes.node_position(*node);
    p[3] = 1.0f;
    return p;
}

// Turns an absent optional callback into an exception naming it, at the moment of the call. It
// returns a reference to the link's own function, so callers invoke the result at once and do not
// store it.
template <class F>
const F& link_member(const F& member, const char* message) {
    if (!member) throw std::runtime_error(message);
    return member;
}

}  // namespace

// An empty hand shows up in two ways, as no active slot or as an active slot whose weapon_id is
// -1, and both give 11. The kNoSlot marker is tested before the range check so that it is not
// mistaken for a bad slot number. The caller must have made sure that the weapon database is set.
std::int32_t NpcAiController::held_hold_class(const char* routine) const {
    const WeaponInventory* inventory = &combat_inventory(routine);
    // An empty hand holds class 11.
    if (inventory->active_slot == kNoSlot) return 11;
    if (inventory->active_slot > 7)
        throw std::runtime_error("Weapon inventory: slot outside the 8-slot array");
    const WeaponSlot& slot = inventory->slots[inventory->active_slot];
    if (slot.weapon_id == -1) return 11;
    return weapon_record_u8(combat_link.weapon_database->record(slot.weapon_id),
                            weapon_field::kHoldClass);
}

// Builds the callbacks the attack stages use. Most read combat_link at call time, whereas
// aim_block and discharge are copied. The host is built once and kept until set_combat_link()
// drops it, so nothing here may capture a particular actor.
void NpcAiController::bind_attack_host() {
    auto a = std::make_unique<NpcAttackHost>();
    a->seed = ai_seed;
    const NpcCombatLink& l = combat_link;
    // Asks one inventory query that must change nothing.
    auto query = [this](auto ask) {
        WeaponInventory& inventory = combat_inventory("NPC AI: the attack stages");
        WeaponInventoryHost inventory_host;
        std::vector<WeaponInventoryEvent> events;
        WeaponInventoryOps ops{inventory, *combat_link.weapon_database, inventory_host, events};
        auto result = ask(ops);
        if (!events.empty()) {
            throw std::runtime_error(
                "NPC AI: an inventory query of the attack stages made inventory events");
        }
        return result;
    };
    // A target key may name a graph node as well as an object. For a node its position serves as
    // the eye point and part is ignored; any other key goes to the link with its part.
    a->eye_c0 = [this](std::uint64_t key, std::int32_t part) {
        if (auto p = node_point(nodes, key)) return *p;
        return link_member(combat_link.eye_c0_of,
                           "NPC AI: the eye +c0 of an object (NpcCombatLink::eye_c0_of)")(key,
                                                                                          part);
    };
    a->position_f4 = [this](std::uint64_t key) {
        if (auto p = node_point(nodes, key)) return *p;
        return link_member(combat_link.position_f4_of,
                           "NPC AI: +f4 of an object (NpcCombatLink::position_f4_of)")(key);
    };
    a->inventory_84 = [this] { return combat_inventory("NPC AI: the attack stages").active_slot; };
    a->slot_item = [this](std::uint8_t slot) {
        WeaponInventory& inventory = combat_inventory("NPC AI: the attack stages");
        if (slot > 7) throw std::runtime_error("Weapon inventory: slot outside the 8-slot array");
        return inventory.slots[slot].weapon_id;
    };
    a->reloading_a0 = [this] {
        return combat_inventory("NPC AI: the attack stages").ai_reloading != 0;
    };
    // Unlike the queries below, this goes to the system's own fire test and does not pass through
    // the event check.
    a->can_attack = [this] {
        WeaponInventory& inventory = combat_inventory("NPC AI: the attack stages");
        if (!system.can_fire_current) {
            throw std::runtime_error(
                "NPC AI: the attack host's can_attack needs the combat world's fire test "
                "(NpcAiSystem::can_fire_current)");
        }
        return system.can_fire_current(inventory, *combat_link.weapon_database);
    };
    // Reading the latch leaves it set, so the answer stays true until something else clears it.
    // The count grows once per question asked while it is set.
    a->burst_latch = [this] {
        if (burst_latch == 0) return false;
        burst_latch_count += 1;
        return true;
    };
    a->held_class = [this] { return held_hold_class("NPC AI: 001437a0"); };
    a->ready = [query] {
        return query(
            [](WeaponInventoryOps& ops) { return WeaponInventory::ready_to_fire(ops, false); });
    };
    a->full_auto = [query] {
        return query(
            [](WeaponInventoryOps& ops) { return WeaponInventory::active_weapon_full_auto(ops); });
    };
    a->clip = [query] {
        return query([](WeaponInventoryOps& ops) { return WeaponInventory::loaded_ammo(ops, 6); });
    };
    a->reload_allowed = [query] {
        return query([](WeaponInventoryOps& ops) { return WeaponInventory::can_reload(ops); });
    };
    a->byte_33e4 = [this] {
        return link_member(combat_link.byte_33e4,
                           "NPC AI: the actor's +33e4 (NpcCombatLink::byte_33e4)")();
    };
    a->secondary = [this] {
        return link_member(combat_link.secondary,
                           "NPC AI: the secondary component +3314 (NpcCombatLink::secondary)")();
    };
    a->secondary_slot1_415 = [this] {
        return link_member(
            combat_link.secondary_slot1_415,
            "NPC AI: the secondary aim slot 1 (+415, NpcCombatLink::secondary_slot1_415)")();
    };
    // Needs no presence check because bind_sub_hosts() builds this host only when combat_link.aim
    // exists. The skill is read at each call, so a change to component.skill takes effect with the
    // next aim.
    a->aim = [this](std::uint64_t target, std::int32_t item, std::int32_t part) {
        combat_link.aim(target, item, part, component.skill);
    };
    // These two are copies taken now, which is why installing another combat link has to discard
    // the attack host.
    a->aim_block = l.aim_block;
    a->discharge = l.discharge;
    // There is no fallback to the controller's rng here. host() and draw_aggressiveness() do fall
    // back, so an attack stage that draws without a link source throws where they would go on.
    a->random = [this] {
        return link_member(combat_link.random, "NPC AI: the game RNG (NpcCombatLink::random)")();
    };
    a->route_head_pending = [this] {
        if (system.routes == nullptr) {
            throw std::runtime_error(
                "NPC AI: Attack's relocation needs the route manager 004ed9b0 "
                "(NpcAiSystem::routes)");
        }
        return system.routes->head_request_waiting(route_client->id);
    };
    // The outcome of the request is dropped. The stages can ask route_head_pending whether the
    // request is still waiting.
    a->route_to_point = [this](const NpcVec4f& point, std::int32_t region) {
        if (system.routes == nullptr) {
            throw std::runtime_error(
                "NPC AI: Attack's relocation needs the route manager 004ed9b0 "
                "(NpcAiSystem::routes)");
        }
        request_route_to_point(*system.routes, component.path, route_client, point, region);
    };
    a->weapon_rating_of = [this](std::uint64_t key) {
        return link_member(
            combat_link.weapon_rating_of,
            "NPC AI: 00142b50 of another actor (NpcCombatLink::weapon_rating_of)")(key);
    };
    // This one does change the inventory, so unlike the query helper it passes on the link's
    // may_hold_class and inventory_event. After the equip it signals inventory_changed and then
    // copies the collected events into the frame record.
    a->select_item = [this](std::int32_t weapon) {
        if (!combat_link.inventory)
            throw std::runtime_error("NPC AI: 0014bae0 needs the combat inventory");
        WeaponInventory* inventory = &combat_inventory("NPC AI: 0014bae0");
        WeaponInventoryHost inventory_host;
        inventory_host.point_occupied = combat_link.may_hold_class;
        inventory_host.on_event = combat_link.inventory_event;
        std::vector<WeaponInventoryEvent> events;
        WeaponInventoryOps ops{*inventory, *combat_link.weapon_database, inventory_host, events};
        std::function<bool()> coin;
        // Takes the lowest bit of one draw: 7 gives true and 8 gives false. Without a link source
        // the coin stays empty and equip_weapon_or_first() receives it that way.
        if (combat_link.random) coin = [r = combat_link.random] { return (r() & 1u) != 0; };
        equip_weapon_or_first(component, ops, weapon, ai_seed, coin);
        if (combat_link.inventory_changed) combat_link.inventory_changed();
        record().inventory_events.insert(frame_record.inventory_events.end(), events.begin(),
                                         events.end());
    };
    attack_host = std::move(a);
}

// The follow, carry and go-to-body hosts are made once and refilled at each host build, so hosts
// built earlier point at the same objects. The latest actor wins, and sub_hosts_actor_ remembers
// which one that is so that think_host() can notice a change.
void NpcAiController::bind_sub_hosts(SoloActorSimulation& who, NpcAiHost& h) {
    NpcAiActorHost* a = &actors();
    SoloActorSimulation* p = &who;
    sub_hosts_actor_ = p;
    if (!follow_host) follow_host = std::make_unique<NpcFollowHost>();
    if (!carry_host) carry_host = std::make_unique<NpcCarryHost>();
    if (!go_to_body_host) go_to_body_host = std::make_unique<NpcGoToBodyHost>();
    // The route members need the route manager with its region groups.
    auto routes_for = [this](const char* message) -> NpcRouteManager& {
        if (system.routes == nullptr || system.routes->regions == nullptr)
            throw std::runtime_error(message);
        return *system.routes;
    };
    static constexpr const char* kMode9 =
        "NPC AI: mode 9 needs the route manager 004ed9b0 and its regions";
    static constexpr const char* kMode8 =
        "NPC AI: mode 8 needs the route manager 004ed9b0 and its regions";
    static constexpr const char* kMode7 =
        "NPC AI: mode 7 needs the route manager 004ed9b0 and its regions";
    // Makes the route_to_point callback for one mode, whose message it uses when routes are
    // missing. The result has three states: no value when the request itself gives none, otherwise
    // 1 or 0 for started or not.
    auto to_point = [this](const char* message) {
        return [this, message](const NpcVec4f& point,
                               std::int32_t region) -> std::optional<std::uint8_t> {
            if (system.routes == nullptr || system.routes->regions == nullptr)
                throw std::runtime_error(message);
            NpcRouteManager& r = *system.routes;
            const std::optional<bool> started =
                request_route_to_point(r, component.path, route_client, point, region);
            if (!started) return std::nullopt;
            return static_cast<std::uint8_t>(*started ? 1 : 0);
        };
    };

    NpcFollowHost& f = *follow_host;
    f.self = a->handle(*p);
    f.point_ends_at_node = route_client->point_ends_at_node;
    f.world_f4 = [this](std::uint64_t key) {
        return link_member(
            combat_link.world_f4_of,
            "NPC AI: mode 9 reads an object's +f4 (NpcCombatLink::world_f4_of)")(key);
    };
    // Answers for the NPC itself alone. The key is compared with the actor's current handle, and a
    // different object throws instead of getting the wrong position.
    f.position_e8 = [a, p](std::uint64_t key) {
        if (key != a->handle(*p))
            throw std::runtime_error("NPC AI: mode 9 reads +e8 of another object");
        const NpcMatrix m = a->root_matrix(*p);
        return NpcVec4f{m[12], m[13], m[14], m[15]};
    };
    // The NPC's own speed comes from the actor host, and another object's from the combat link.
    // The link callback is thus needed only once a target other than the NPC is asked about.
    f.speed = [this, p](std::uint64_t key) {
        NpcAiActorHost& actor_host = actors();
        if (key == actor_host.handle(*p)) return actor_host.navigation_speed(*p);
        return link_member(combat_link.speed_of,
                           "NPC AI: mode 9 reads a target's +30e0 (NpcCombatLink::speed_of)")(key);
    };
    f.velocity_74 = [this](std::uint64_t key) {
        return link_member(combat_link.velocity_74_of,
                           "NPC AI: mode 9 reads +58 virtual +74 (0022f510, "
                           "NpcCombatLink::velocity_74_of)")(key);
    };
    f.hold_4c = [this](std::uint64_t key) {
        return link_member(combat_link.hold_4c_of,
                           "NPC AI: mode 9 reads an AI target's path follower +4c "
                           "(NpcCombatLink::hold_4c_of)")(key);
    };
    f.region_at = [this, routes_for](const NpcVec4f& point, std::int32_t hint,
                                     std::optional<float> height, const std::string& caller) {
        NpcRouteManager& r = routes_for(kMode9);
        return r.regions->region_at(nodes, point, hint, height, caller);
    };
    f.release_routes = [this, routes_for] {
        routes_for(kMode9).release_requests(route_client->id);
    };
    f.request_route = [this, routes_for](std::int32_t start, std::int32_t destination,
                                         std::int32_t third, const NpcVec4f& point,
                                         const std::shared_ptr<NpcRouteBuffer>& buffer) {
        routes_for(kMode9).request_route(route_client, start, -1, destination, -1, third, point,
                                         buffer);
    };
    f.route_to_point = to_point(kMode9);

    NpcCarryHost& c = *carry_host;
    c.hold_4c = [this](std::uint64_t key) {
        return link_member(combat_link.hold_4c_of,
                           "NPC AI: mode 8 reads an AI body's path follower +4c "
                           "(NpcCombatLink::hold_4c_of)")(key);
    };
    // Takes elements 12 to 15 of the matrix, its translation, the same row that the root position
    // is read from.
    c.head_row3 = [this](std::uint64_t key) {
        const NpcMatrix16 m = link_member(
            combat_link.node_14_of,
            "NPC AI: mode 8 reads the body's node 14 matrix (NpcCombatLink::node_14_of)")(key);
        return NpcVec4f{m[12], m[13], m[14], m[15]};
    };
    // Keeps the same three states as route_to_point, with no value distinct from a request that
    // answered false.
    c.route_to_node = [this, routes_for](std::int32_t node) -> std::optional<std::uint8_t> {
        const std::optional<bool> started =
            request_route_to_node(routes_for(kMode8), component.path, route_client, node);
        if (!started) return std::nullopt;
        return static_cast<std::uint8_t>(*started ? 1 : 0);
    };
    c.route_to_point = to_point(kMode8);

    NpcGoToBodyHost& g = *go_to_body_host;
    g.world_f4 = [this](std::uint64_t key) {
        return link_member(combat_link.world_f4_of,
                           "NPC AI: mode 7 reads a body's +f4 (NpcCombatLink::world_f4_of)")(key);
    };
    g.region_at = [this, routes_for](const NpcVec4f& point, std::int32_t hint,
                                     std::optional<float> height) {
        NpcRouteManager& r = routes_for(kMode7);
        return r.regions->region_at(nodes, point, hint, height,
                                    "001547d4 (mode 7 toward a dead object without a player or AI "
                                    "controller: the sender's f20, NpcAiHost::sender_f20)");
    };
    g.route_to_point = to_point(kMode7);

    // Tried again at each host build until the set is complete, so the links may be installed in
    // any order. actor_action is required although the attack host does not use it: handle_send()
    // needs it for the combat actions 57 to 63.
    if (!attack_host && perception_link != nullptr && combat_link.inventory &&
        combat_link.weapon_database != nullptr && combat_link.aim && combat_link.aim_block &&
        combat_link.actor_action && combat_link.discharge) {
        bind_attack_host();
    }
    // The host borrows these pointers and the controller keeps ownership. h.attack may be null,
    // and fire_notice() depends on that to detect an incomplete setup.
    h.attack = attack_host.get();
    h.follow = follow_host.get();
    h.carry = carry_host.get();
    h.go_to_body = go_to_body_host.get();
}

// Carries out a send on the actor straight away and handles three forms: a placement, an action
// whose argument is 0, and a teleport in mode 0 or 2. Any other form throws. Nothing is recorded
// here; that happens in handle_send().
void NpcAiController::deliver_now(SoloActorSimulation& who, const NpcAiSend& r) {
    NpcAiActorHost& a = actors();
    if (r.kind == 1) {
        a.set_placement(who, r.point, r.heading, r.speed);
    } else if (r.kind == 2 && r.action_arg == 0) {
        a.apply_ai_action(who, r.action, true);
    } else if (r.kind == 4) {
        if (r.teleport_mode != 0 && r.teleport_mode != 2) {
            throw std::runtime_error(
                "NPC AI: a Teleport Message mode other than 0 / 2 from the AI");
        }
        a.teleport(who, r.teleport_mode, r.frame);
    } else {
        throw std::runtime_error("NPC AI: an immediate message to the actor that is not hosted");
    }
}

// Records the send before acting on it, so the frame record shows it even if the handling below
// throws. Kinds without a case, such as placement and teleport, are recorded and otherwise ignored
// here.
void NpcAiController::handle_send(SoloActorSimulation& who, const NpcAiSend& r) {
    record().sends.push_back(r);
    switch (r.kind) {
        case 0:
            if (r.immediate == 0) queue_message(r.message);
            return;
        case 2: {
            // An immediate action is just recorded at this point. deliver_now() is the callback
            // that applies one to the actor.
            if (r.immediate != 0) return;
            const std::int32_t b = r.action;
            if (b == 43 && r.action_arg == 5) {
                // Mode 8 names the body by its object ID in the send's first
                // notice argument (+76); the actor picks it up once the
                // console's object lookup finds its key.
                if (perception_link == nullptr || !perception_link->object_by_id)
                    throw std::runtime_error(
                        "NPC AI: mode 8's pickup needs 0040c540 (NpcPerceptionLink::object_by_id)");
                actors().queue_carry_pickup(
                    who, static_cast<std::uint32_t>(r.notice_a), 5,
                    [lookup = perception_link->object_by_id](std::uint32_t id) {
                        return lookup(static_cast<std::int32_t>(id));
                    });
                return;
            }
            // The argument decides the route here: action 21 with argument 4 carries a point and
            // is queued with it, while action 21 with another argument falls through to the plain
            // apply_ai_action() below. Actions 57 to 63 go to the combat host and never to the
            // plain path.
            if ((b == 21 || b == 22) && r.action_arg == 4) {
                actors().queue_vector_message(who, b, r.action_point);
            } else if (b >= 57 && b < 64) {
                if (combat_link.actor_action) {
                    combat_link.actor_action(r);
                    return;
                }
                throw std::runtime_error(
                    "NPC AI: a combat action to the actor without the combat host "
                    "(NpcCombatLink::actor_action)");
            } else {
                actors().apply_ai_action(who, b, false);
            }
            return;
        }
        case 3: {
            // Three notice types turn into queued messages of category 5, 7 and 8, so they come
            // back through deliver_messages(), where a hook may take them before the AI does. The
            // other types go directly to the actor host as script notifications.
            NpcAiMessage m;
            switch (r.notice_type) {
                case kAiWeaponFiredMsg:
                    if (r.immediate != 0)
                        throw std::runtime_error(
                            "NPC AI: an immediate weapon-fired notice is not hosted");
                    m.category = 5;
                    m.value = r.notice_value;
                    m.value2 = r.notice_value2;
                    m.object = r.notice_object;
                    m.flag = r.notice_flag != 0 ? 1 : 0;
                    queue_message(m);
                    return;
                case kAiPickupableAwarenessMsg:
                    if (r.immediate != 0) {
                        throw std::runtime_error(
                            "NPC AI: an immediate dead-object notice (004ff2a8) is not hosted");
                    }
                    m.category = 7;
                    m.object = r.notice_object;
                    queue_message(m);
                    return;
                case kTimeElapsedMsg:
                    if (r.immediate != 0) {
                        throw std::runtime_error(
                            "NPC AI: an immediate TimeElapsed notice (004ff280) is not hosted");
                    }
                    m.category = 8;
                    queue_message(m);
                    return;
                default: {
                    if (r.immediate != 0)
                        throw std::runtime_error(
                            "NPC AI: an immediate script notification is not hosted");
                    // Only the new-awareness notice fills in the object and the word. Other types
                    // get 0 and -1 in their place, so leftover values in the send do not leak out.
                    const bool awareness = r.notice_type == kAiNewAwarenessMsg;
                    actors().script_ai_notification(who, r.notice_type, r.notice_a, r.notice_b,
                                                    awareness ? r.notice_object : 0,
                                                    awareness ? r.notice_word : -1);
                    return;
                }
            }
        }
        case 5:
            if (r.immediate != 0) {
                throw std::runtime_error(
                    "NPC AI: an immediate sound message from the AI is not hosted");
            }
            actors().play_static_sound(who, r.notice_type);
            return;
        default:
            return;
    }
}

// ---- Messages ----

void NpcAiController::queue_message(const NpcAiMessage& message) {
    QueuedMessage entry;
    entry.message = message;
    // An AI event code is tied to its target at queueing time. The two callbacks are moved into
    // the entry and later tell whether the event still applies and whether something else has
    // consumed it.
    if (message.category == 3 && message_target) {
        ControllerMessageTarget target = message_target();
        entry.still_valid = std::move(target.still_valid);
        entry.consumed = std::move(target.consumed);
    }
    // The qualified name picks the free function that issues numbers, not the member of the same
    // name, which just peeks at the queue. Entries are appended as they are numbered, and
    // deliver_messages() relies on that order to stop at its bound.
    entry.sequence = ::tovik::next_message_sequence();
    incoming.push_back(std::move(entry));
}

void NpcAiController::begin_message_pass() {
    // Starts a pass with what was queued so far. Leftovers of the previous pass are dropped, and
    // messages queued during this pass collect in incoming until the next one, so a reply cannot
    // keep the pass running. Storing the epoch ties the pass to the present state.
    current.clear();
    std::swap(incoming, current);
    epoch_at_pass = epoch;
}

std::optional<std::uint64_t> NpcAiController::next_message_sequence() {
    // A pass whose epoch has changed counts as empty, even if entries remain in current. Otherwise
    // the value returned is the number deliver_messages() compares with its bound.
    if (epoch_at_pass != epoch || current.empty()) return std::nullopt;
    return current.front().sequence;
}

void NpcAiController::hand_to_ai(const NpcAiMessage& message, NpcAiHost& h) {
    if (standin != 0 || (remote != 0 && !reaches_remote_ai(message.category))) return;
    npc_host_message(component, message, h);
}

// Delivers waiting messages up to and including bound. With sequences 4, 7 and 9 and a bound of 7,
// the first two are handled and 9 stays for a later call. The actor is set even when there is
// nothing to deliver.
void NpcAiController::deliver_messages(SoloActorSimulation& who, std::uint64_t bound) {
    if (epoch_at_pass != epoch || current.empty()) {
        actor = &who;
        return;
    }
    NpcAiHost h = host(who);
    // Callbacks run from this loop can change the epoch. Each entry is taken off the queue before
    // they run, and a changed epoch ends the pass, so the remaining entries are not delivered into
    // a state they were not meant for.
    const std::uint64_t started = epoch;
    while (!current.empty() && current.front().sequence <= bound) {
        QueuedMessage entry = std::move(current.front());
        current.pop_front();
        if (epoch != started) return;
        if (entry.still_valid && !entry.still_valid()) continue;
        const NpcAiMessage& m = entry.message;
        record().messages.push_back(m);
        bool offers = true;
        // In a network game only the session authority offers messages to the consumer and the
        // hooks. Elsewhere the message skips them and goes directly to the AI gate.
        if (system.network_game != 0) {
            if (!system.session_authority) {
                throw std::runtime_error("NPC queue: missing session authority for 003c8de0");
            }
            offers = system.session_authority();
        }
        if (offers) {
            if (m.category == 3 && entry.consumed) {
                if (entry.consumed()) continue;
                // The consumer may have changed things even though it declined the event, so the
                // epoch and the validity of the target are both checked a second time before going
                // on.
                if (epoch != started) return;
                if (entry.still_valid && !entry.still_valid()) continue;
            }
            // A hook that returns true takes the message, and the AI does not see it. A missing
            // hook counts as declining. For categories 5, 7 and 2 the offer and its outcome are
            // recorded as 1 or 0.
            bool taken = false;
            switch (m.category) {
                case 5:
                    taken =
                        weapon_fired_hook && weapon_fired_hook(m.object, m.flag, m.value, m.value2);
                    record().weapon_fired_offers.emplace_back(m.object, taken ? 1 : 0);
                    break;
                case 7:
                    taken = dead_object_hook && dead_object_hook(m.object);
                    record().dead_object_offers.emplace_back(m.object, taken ? 1 : 0);
                    break;
                case 8:
                    taken = time_elapsed_hook && time_elapsed_hook();
                    break;
                case 2:
                    taken = mode_change_hook && mode_change_hook(m.type);
                    record().mode_offers.emplace_back(m.type, taken ? 1 : 0);
                    break;
                default:
                    break;
            }
            if (taken) continue;
        }
        hand_to_ai(m, h);
    }
}

void NpcAiController::flush_messages(SoloActorSimulation& who) {
    // This also empties the frame record, so what the previous frame recorded must have been read
    // by now.
    bind_actor(who);
    // The largest possible bound lets the whole pass through. The clear after it removes entries
    // left behind when an epoch change ended delivery early. Messages in incoming are untouched,
    // since they belong to the next pass.
    deliver_messages(who, ~std::uint64_t{0});
    current.clear();
}

void NpcAiController::discard_messages() {
    current.clear();
}

// Goes around the queue, its epoch checks and the hooks. The message is recorded before the gate
// in hand_to_ai(), so for a remote controller the record can hold messages the AI never received.
void NpcAiController::deliver_at_once(SoloActorSimulation& who, const NpcAiMessage& message) {
    if (standin != 0) return;
    record().messages.push_back(message);
    NpcAiHost h = host(who);
    hand_to_ai(message, h);
}

void NpcAiController::post_ai_event(SoloActorSimulation&, std::int32_t code) {
    if (standin != 0) return;
    // While the climb latch is armed, code 6 is turned into climb_latch_fired and nothing is
    // queued or recorded. Other codes pass as usual. deliver_ai_event() repeats this test, and the
    // two must agree so that the code is treated alike whether it comes queued or at once.
    if (climb_latch_armed != 0 && code == 6) {
        climb_latch_fired = 1;
        return;
    }
    queue_message({3, static_cast<std::uint8_t>(code), -1});
}

void NpcAiController::deliver_ai_event(SoloActorSimulation& who, std::int32_t code) {
    if (standin != 0) return;
    if (climb_latch_armed != 0 && code == 6) {
        climb_latch_fired = 1;
        return;
    }
    // Same message as post_ai_event() would queue, but without the consumer and target checks that
    // a queued category 3 message goes through.
    deliver_at_once(who, {3, static_cast<std::uint8_t>(code), -1});
}

void NpcAiController::deliver_hotbox(SoloActorSimulation& who, const HotboxActorEvent& event) {
    deliver_at_once(who, {9, event.action, event.type, event.value});
}

void NpcAiController::body_toss(SoloActorSimulation& who, std::int32_t flag) {
    if (remote != 0) return;
    // A nonzero flag of any size is passed to the AI as 1.
    deliver_at_once(who, {6, 0, flag != 0 ? 1 : 0});
}

void NpcAiController::hit_notice_78(SoloActorSimulation& who, std::uint64_t attacker,
                                    std::uint64_t) {
    if (standin != 0 || remote != 0) return;
    // An attacker of 0 skips the ignore test and goes on to the view lookup, which must know it or
    // the notice throws.
    if (attacker != 0 && combat_link.ignores_hits_from && combat_link.ignores_hits_from(attacker))
        return;
    if (!combat_link.awareness_view)
        throw std::runtime_error(
            "NPC AI: the hit notice +78 needs the attacker's view (combat link)");
    const std::optional<AwarenessObjectView> view = combat_link.awareness_view(attacker);
    if (!view)
        throw std::runtime_error(
            "NPC AI: the hit notice +78 from an object the combat link does not know");
    // Whoever hit the NPC becomes known to it (reason 8) where the view
    // places it; a body among what it now knows is reported as one.
    NpcAwarenessRecord seen;
    seen.object = view->handle;
    seen.id = view->object_id;
    seen.is_actor = view->controller_kind != 0 ? 1 : 0;
    seen.position = view->position;
    std::vector<std::uint64_t> keys;
    // Fills keys with the objects to be reported as dead. The list may be empty, in which case the
    // hit message below is the only send.
    perception.record_awareness(seen, 8, 0.0f, keys);
    record().hit_objects.insert(frame_record.hit_objects.end(), keys.begin(), keys.end());
    NpcAiHost h = host(who);
    if (!h.send) throw std::runtime_error("NPC AI: the hit notice +78 needs the host's send");
    // These notices go out before the hit itself, so a reader of the recorded sends finds the dead
    // objects first and the hit of category 0, type 8 last.
    for (const std::uint64_t key : keys) {
        NpcAiSend dead;
        dead.kind = 3;
        dead.notice_type = 0x4ff2a8;
        dead.notice_object = key;
        h.send(dead);
    }
    NpcAiSend hit;
    hit.kind = 0;
    hit.immediate = 0;
    hit.message.category = 0;
    hit.message.type = 8;
    hit.message.value = -1;
    h.send(hit);
}

void NpcAiController::hear_landed_projectile(SoloActorSimulation& who, std::uint8_t cause,
                                             std::uint64_t source, float value) {
    if (perception_link == nullptr) {
        throw std::runtime_error(
            "NPC AI: the perception is not hosted (NpcAiController::set_perception_link)");
    }
    NpcAiHost h = host(who);
    // hear_sound() collects its notices first and they are sent afterwards through the same host,
    // so sending does not happen in the middle of the perception update.
    std::vector<NpcPerceptionNotice> notices;
    hear_sound(component, cause, value, source, h, notices);
    send_perception_notices(notices, h);
}

// ---- Activation and the frame ----

void NpcAiController::activated(SoloActorSimulation& who) {
    if (standin != 0) return;
    if (remote != 0) {
        remote_activate(who);
        return;
    }
    NpcAiHost h = host(who);
    NpcActivationHost activation;
    activation.refused = [this, p = &who] { actors().activate(*p, true); };
    activation.dying_check = [this, p = &who] { return dying_check(*p); };
    activation.dead_list = [this, p = &who] { list_as_dead(*p); };
    activation.ai_seed = ai_seed;
    // Without a perception link the activation gets no perception state, which matches what host()
    // does.
    if (perception_link != nullptr) activation.perception = &perception;
    // An armed NPC rerolls its burst over the actor's own inventory.
    std::vector<WeaponInventoryEvent> events;
    // activation.inventory points at the optional below, which in turn refers to this host and the
    // event list. All of them are locals of this function so that they last through
    // npc_activate().
    WeaponInventoryHost inventory_host;
    std::optional<WeaponInventoryOps> inventory;
    if (combat_link.inventory && combat_link.weapon_database != nullptr) {
        if (WeaponInventory* held = combat_link.inventory()) {
            inventory_host.point_occupied = combat_link.may_hold_class;
            inventory_host.on_event = combat_link.inventory_event;
            inventory.emplace(WeaponInventoryOps{*held, *combat_link.weapon_database, inventory_host, events});
            activation.inventory = &*inventory;
        }
    }
    activation.random = random_coin();
    activation.activated = net_motion_link.activated;
    const NpcNotes notes = npc_activate(component, system, h, activation);
    // Signalled only when an inventory was handed to the activation. The events are copied into
    // the frame record after the signal, the same order as in select_item.
    if (inventory && combat_link.inventory_changed) combat_link.inventory_changed();
    record().inventory_events.insert(frame_record.inventory_events.end(), events.begin(),
                                     events.end());
    add_notes(notes);
}

// Common path for both ways of deactivating. The caller's kept callback decides how the actor
// itself is to be switched off, and a generator release is attached only if there is one.
void NpcAiController::run_deactivation(SoloActorSimulation& who, std::function<void()> kept) {
    NpcAiHost h = host(who);
    NpcActivationHost activation;
    activation.kept = std::move(kept);
    if (std::function<void()> generator = generator_release())
        activation.released = [generator](NpcAiSystem&) { generator(); };
    add_notes(npc_deactivate(component, system, h, activation));
}

void NpcAiController::deactivated(SoloActorSimulation& who) {
    if (standin != 0) return;
    if (remote != 0) {
        remote_deactivate(who, 0);
        return;
    }
    // This entry responds to the actor's own deactivation, so asking the actor to deactivate again
    // would loop. The callback throws if that is attempted, whereas deactivate() below does pass
    // the request to the actor.
    run_deactivation(who, [] {
        throw std::runtime_error("NPC AI: Deactivate re-entered the actor's deactivation");
    });
}

void NpcAiController::deactivate(SoloActorSimulation& who) {
    if (standin != 0) return;
    if (remote != 0) {
        remote_deactivate(who, 0);
        return;
    }
    run_deactivation(who, [this, p = &who] { actors().deactivate(*p, true); });
}

void NpcAiController::deactivate_anonymous(SoloActorSimulation& who) {
    NpcAiHost h = host(who);
    add_notes(
        npc_player_activation(h.eligible, [this, p = &who] { actors().deactivate(*p, true); }));
}

void NpcAiController::activate_by_radius(float radius,
                                         std::function<std::optional<float>()> closest) {
    set_activation_radius(component, radius);
    // The callback's value is handed on unchanged as closest_player_distance_sq, so it has to
    // supply a squared distance, or no value.
    closest_player_eye = std::move(closest);
}

std::int32_t NpcAiController::radius_half(SoloActorSimulation& who) {
    NpcAiHost h = host(who);
    NpcRadiusHost radius;
    radius.closest_player_distance_sq = [this] {
        if (!closest_player_eye) {
            throw std::runtime_error(
                "NPC AI: the radius check needs the closest player's eye distance (003ce850)");
        }
        return closest_player_eye();
    };
    radius.activate = [this, p = &who] { actors().activate(*p, true); };
    radius.deactivate = [this, p = &who] { actors().deactivate(*p, true); };
    radius.seed = ai_seed;
    // The presence of a network host marks the check as networked, and only then are the three
    // network callbacks bound.
    radius.networked = network_host ? 1 : 0;
    if (network_host) {
        radius.network_predicate = [this] {
            if (!network_host->active_on_remote)
                throw std::runtime_error("NPC AI: 0015a440 needs IsActiveOnRemote 004340c0");
            return network_host->active_on_remote();
        };
        radius.network_activate = [this] {
            if (!network_host->activate_for_player) {
                throw std::runtime_error(
                    "NPC AI: 0015a440 needs the closest player's slot (003ce850)");
            }
            return network_host->activate_for_player();
        };
        radius.network_deactivate = [this, p = &who] {
            // Both callbacks are checked before the first one runs, so a missing end callback
            // cannot leave a global deactivation begun and unfinished.
            if (!network_host->deactivate_global_begin || !network_host->deactivate_global_end) {
                throw std::runtime_error(
                    "NPC AI: 0015a440's +c0 (00157510) without the network host");
            }
            network_host->deactivate_global_begin();
            deactivate_anonymous(*p);
            network_host->deactivate_global_end();
        };
    }
    return npc_radius_watch(component, system, h, radius);
}

void NpcAiController::pre_step(SoloActorSimulation& who, float elapsed) {
    NpcAiActorHost& a = system.actors != nullptr ? *system.actors : actors();
    const NpcAiSystem::ThinkPhase& phase = system.think_phase(a.state_serial(who));
    system.think_group_index = phase.index;
    if (standin != 0 || (network_host && network_host->runs_here == 0)) return;
    // -1 means there is nothing to report. The radius check runs on the last frame of the actor's
    // think group, for local controllers with a radius set. It comes before the hook and its
    // result is reported after it, so the hook sees any activation change first.
    std::int32_t r = -1;
    if (remote == 0 && phase.last_in_group && (component.ai_flags & kNpcRadiusSet) != 0)
        r = radius_half(who);
    if (pre_step_hook) pre_step_hook(elapsed);
    if (r >= 0) {
        if (!network_host || !network_host->radius_report) {
            throw std::runtime_error("NPC AI: 0015a440's +c8 (00157940) without the network host");
        }
        network_host->radius_report(r);
    }
}

void NpcAiController::think(SoloActorSimulation& who, float elapsed) {
    NpcAiActorHost& a = system.actors != nullptr ? *system.actors : actors();
    const NpcAiSystem::ThinkPhase& phase = system.think_phase(a.state_serial(who));
    // With the actors split into groups, time is saved up on the frames in between. Two frames of
    // 0.016, the second being the last in the group, give one think with 0.032. The sum is then
    // cleared so that no time is counted twice.
    if (phase.groups > 1) {
        elapsed_accumulator += elapsed;
        if (!phase.last_in_group) return;
        elapsed = elapsed_accumulator;
        elapsed_accumulator = 0.0f;
    }
    system.think_group_index = phase.index;
    if (standin != 0) return;
    last_elapsed = elapsed;
    stepped = 1;
    if (remote != 0) {
        remote_update(who, elapsed);
        return;
    }
    // Reached when think() is entered again while an outer call is still running. The outer call
    // is using kept_host_ and think_result_, so this one builds its own host and result and leaves
    // those alone.
    if (kept_in_use_) {
        NpcAiHost h = host(who);
        const NpcThinkResult result = npc_think(component, elapsed, system, h);
        record().think_flag = result.was_thinker;
        add_notes(result.notes);
        return;
    }
    NpcAiHost& h = think_host(who);
    kept_in_use_ = true;
    // Clears the flag on any exit, including an exception from npc_think(). Without it one failure
    // would send all later thinks down the slower path that builds a host each time.
    struct Release {
        bool& in_use;
        ~Release() { in_use = false; }
    } release{kept_in_use_};
    npc_think(component, elapsed, system, h, think_result_);
    record().think_flag = think_result_.was_thinker;
    add_notes(think_result_.notes);
}

// Lists what host() copies or tests while building, apart from link contents, which links_epoch_
// stands for. A new build-time dependency in host() needs an entry here, or think() would keep
// using callbacks bound to the old value.
NpcAiController::HostKey NpcAiController::host_key(SoloActorSimulation& who) const {
    HostKey k;
    k.actor = &who;
    k.actors = system.actors;
    k.links_epoch = links_epoch_;
    k.system_epoch = system.host_epoch;
    k.routes = system.routes;
    k.attack = attack_host.get();
    k.perception_link = perception_link;
    k.route_client = route_client.get();
    k.counters = system.counters;
    k.remote = remote;
    k.loaded_with_level = loaded_with_level;
    k.network_game = system.network_game;
    // One bit per optional callback, because host() leaves a member empty when the callback is
    // missing. Having region_lookup and carrier_slot alone gives 1 + 4 = 5. The bits show
    // presence, not which function is installed.
    k.system_callbacks = static_cast<std::uint8_t>(
        (system.region_lookup ? 1 : 0) | (system.net_sender ? 2 : 0) |
        (system.carrier_slot ? 4 : 0) | (system.node_eligibility ? 8 : 0));
    return k;
}

NpcAiHost& NpcAiController::think_host(SoloActorSimulation& who) {
    const HostKey key = host_key(who);
    // The sub-hosts are shared by every host; another actor's build rebinds them.
    if (!kept_host_ || !(key == kept_key_) || sub_hosts_actor_ != &who) {
        kept_host_ = std::make_unique<NpcAiHost>(host(who));
        // Building may make the attack host; the key names the one kept.
        kept_key_ = host_key(who);
        return *kept_host_;
    }
    // A reused host skips host(), so the effects a build would have are repeated here: the actor
    // is set, and the fields below go back to empty so that values from the previous think do not
    // carry over.
    actor = &who;
    kept_host_->remote_motion = {};
    kept_host_->mode_notice_time = 0.0f;
    kept_host_->mode_notice_set = 0;
    return *kept_host_;
}

// ---- Small operations ----

bool NpcAiController::bind_actor(SoloActorSimulation& who) {
    // Emptied list by list, so a frame reuses the room of the last; a frame
    // that wrote nothing leaves nothing to empty.
    actor = &who;
    // A list added to the frame record needs its own clear below, or its entries will pile up from
    // frame to frame.
    if (!frame_record_used_) return true;
    frame_record_used_ = false;
    frame_record.messages.clear();
    frame_record.sends.clear();
    frame_record.notes.clear();
    frame_record.think_flag = 0;
    frame_record.hit_objects.clear();
    frame_record.death_results.clear();
    frame_record.inventory_events.clear();
    frame_record.weapon_fired_offers.clear();
    frame_record.dead_object_offers.clear();
    frame_record.mode_offers.clear();
    return true;
}

bool NpcAiController::radius_check_enabled() {
    // Tests the same bit that pre_step() requires before it runs the radius check.
    return (component.ai_flags & kNpcRadiusSet) != 0;
}

void NpcAiController::store_1d6() {
    component.flag_1d6 = 1;
}

void NpcAiController::dead_landing_done() {
    component.death_word = 0;
}

ActorAiController::ControllerView NpcAiController::controller_view() {
    if (standin != 0) return {1, 0, 0};
    return remote != 0 ? ControllerView{0, 0, 1} : ControllerView{0, 1, 0};
}

}  // namespace tovik

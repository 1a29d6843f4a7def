// A scripted level for one, two and three partners on recording hosts: a
// straight corridor of Nav nodes, a player who walks it, a camera behind
// the player, one enemy, one backpack with a rifle, and a checkpoint behind
// the start. Every partner step runs in its partner context exactly as the
// frame pump runs it; the simulated controller walks the partner to where
// it is sent. The transcript of all three runs is the golden file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "coop_partner_context.h"
#include "coop_partner_run_golden.h"
#include "coop_partner_step.h"
#include "coop_fixture.h"
#include "partner_shield.h"
#include "weapon_records_fixture.h"

namespace coop_partner_run_test {
namespace {

using tovik::CoopPoint;
namespace wf = tovik::weapon_field;

// Handed to the steps as elapsed time. The walking speeds below are per frame and do not derive
// from it, so changing this value shifts timers but no distances.
constexpr float kFrameTime = 0.1f;
// Handle of the one enemy. It must not be 0, because a perception of 0 means that a partner has no
// target.
constexpr std::uint64_t kEnemy = 0x900;

// Seventeen nodes in a row, each linked to its neighbours. Node n lies at x = -24 + 4n: node 6 is
// at the player's start, node 16 at the far right, and node 0 at -24 is the one that send()
// refuses.
tovik::NpcNodeGraph run_corridor() {
    std::vector<tovik::test::CoopNodeSpec> nodes;
    for (int i = 0; i < 17; ++i) {  // x = -24 .. 40 every 4
        tovik::test::CoopNodeSpec spec;
        spec.x = -24.0f + 4.0f * static_cast<float>(i);
        spec.id = 1000u + static_cast<std::uint32_t>(i);
        // The two conditions keep the end nodes from linking to -1 and 17, which are not in the
        // graph.
        if (i > 0) spec.links.push_back({i - 1, 2});
        if (i < 16) spec.links.push_back({i + 1, 2});
        nodes.push_back(spec);
    }
    return tovik::test::coop_graph(nodes);
}

// Fills ids 1 to 3. The rifle has the highest damage and a class of its own, and it is the one
// weapon found in the backpack.
tovik::test::WeaponRecords run_weapons() {
    tovik::test::WeaponRecords records{4};
    const auto gun = [&](std::int32_t id, std::uint8_t cls, std::int32_t damage, const char* name) {
        records.u8(id, wf::kClass, cls).u8(id, wf::kItemKind, 1).i32(id, wf::kDamageMid, damage);
        records.i32(id, wf::kClip, 15).i32(id, 96, 15).i32(id, wf::kClips, 3);
        records.i32(id, wf::kRangeNear, 100).i32(id, wf::kRangeMid, 100).i32(id, wf::kRangeFar, 100);
        records.i32(id, wf::kDamageNear, damage).f32(id, wf::kRate, 1.0f);
        records.text(id, wf::kDisplayKey, name, 32);
    };
    gun(1, 3, 40, "pistol");
    gun(2, 3, 50, "smg");
    gun(3, 2, 70, "rifle");
    return records;
}

struct RunLevel;

// One partner's actor and NPC controller, simulated.
struct SimPartner {
    // Points back to the owner without owning it; the host callbacks read the graph through it, so
    // it is set before bind_hosts runs.
    RunLevel* level = nullptr;
    std::size_t index = 0;
    CoopPoint position{0, 0, 0, 1};
    // Empty means the partner stands still; step_world empties it on arrival.
    std::optional<CoopPoint> target;
    std::int32_t route_node = -1;
    // The route answer now ready to be read. take_path_event hands it out once and empties it.
    std::optional<std::uint8_t> event;
    std::optional<std::uint8_t> next_event;  // the route answer comes a world step later
    bool reached = false;
    // 0 is alive; with any other value step_world does not move the partner. The script sets 2
    // when a partner goes down and 3 a few frames later.
    std::int32_t life_state = 0;
    std::uint32_t word1 = 0;
    tovik::WeaponInventory inventory;
    tovik::PartnerWeaponPreference stored;
    std::uint32_t held_counter = 0;
    std::uint64_t perception = 0;
    std::int32_t link_code = 0;
    // Where a revival puts the partner: x = -10, behind the start, until set_checkpoint moves it.
    CoopPoint checkpoint{-10, 0, 0, 1};
    std::optional<std::uint64_t> taken;

    // The hosts' callbacks keep a raw pointer to this SimPartner, so it must not change its
    // address once they are bound.
    tovik::CoopPartnerJobsHost jobs;
    tovik::CoopPartnerLifeHost life;
    tovik::CoopPartnerOrderHost orders;
    tovik::CoopPartnerCombatHost combat;
    tovik::CoopPickupHost pickups;
    tovik::CoopFollowDriverHost follow;
    tovik::CoopPartnerMoveHost moves;
    tovik::CoopPartnerBoxHost boxes;

    // Takes a walking order and queues the route answer: 3 for no route, 2 for a route found. A
    // refusal leaves an earlier target in place. A plain point comes in with node -1, so the
    // locked door stops node orders only.
    void send(const CoopPoint& to, std::int32_t node) {
        // The corridor's far end (node 0) lies behind a locked door.
        if (node == 0) {
            next_event = 3;
            return;
        }
        target = to;
        route_node = node;
        next_event = 2;
    }
    // One frame of the controller. It first makes the queued route answer readable, then walks the
    // partner in x and y; the target's z is ignored.
    void step_world() {
        // An arrival is visible for one frame: it is set at the end of a step and gone at the
        // start of the next.
        reached = false;
        if (next_event) event = next_event;
        next_event.reset();
        // This comes after the route answer is passed on, so a partner that is down or has no
        // target still receives it.
        if (!target || life_state != 0) return;
        const float dx = (*target)[0] - position[0];
        const float dy = (*target)[1] - position[1];
        const float d = std::sqrt(dx * dx + dy * dy);
        // Three times the player's 0.1 a frame, which lets a partner that fell behind catch up.
        const float speed = 0.3f;
        // The last stretch snaps onto the target. Over the 4 units between two nodes, 13 steps
        // cover 3.9 and the 14th snaps the remaining 0.1. It also avoids dividing by a distance of
        // 0 and stepping to and fro across the goal.
        if (d <= speed) {
            position[0] = (*target)[0];
            position[1] = (*target)[1];
            target.reset();
            reached = true;
        } else {
            position[0] += dx / d * speed;
            position[1] += dy / d * speed;
        }
    }
};

// The state of one run, from the level and player to the partners and the transcript. Members are
// built in the order they are declared, and some initializers use earlier ones: context needs out,
// and box_level needs hotboxes and no_rules. Callbacks hold this, so a RunLevel may not be copied
// or moved.
struct RunLevel {
    std::ostringstream out;
    tovik::NpcNodeGraph graph = run_corridor();
    tovik::test::WeaponRecords weapons = run_weapons();
    tovik::CoopFollowSettings follow;
    tovik::CoopPartnerTuning tuning;
    tovik::CoopCombatSettings combat;
    tovik::CoopCatchUpSettings catch_up;
    tovik::CoopGoThereTuning go_there;
    tovik::PartnerTripLimits pickup_limits{60, 15.0f, 20.0f, 3.0f, 1.0f, 600, 600};
    tovik::CoopLoadoutSource loadout;
    std::int32_t rejoins = 0;
    // Held by unique_ptr so that a growing vector moves the pointers and not the partners; the
    // callbacks would otherwise point at freed memory.
    std::vector<std::unique_ptr<SimPartner>> partners;
    // Stands for the partner whose context is running. Inside run_partner it is that partner's
    // state; elsewhere a partner's part is reached through context.partner_member.
    tovik::CoopPartnerStepState live;
    tovik::play::CoopPartnerContext context{out};
    tovik::CoopCommandSlots slots;
    std::uint32_t frame = 0;
    CoopPoint player{0, 0, 0, 1};
    bool enemy_alive = false;
    // Shared by the partners: when one takes the backpack, it is gone for the others too.
    bool backpack_gone = false;

    explicit RunLevel(std::size_t count, std::uint8_t mode, const char* mode_name) {
        loadout.mode = mode;
        loadout.mode_name = mode_name;
        loadout.combat_session = true;
        loadout.database = &weapons.database;
        // The rifle, id 3, is left out, so the pool cannot be its source.
        loadout.pool = std::vector<std::int32_t>{1, 2};
        // Has to come before run_partner is first called, as the context works on this object.
        context.bind(live);
        for (std::size_t n = 0; n < count; ++n) {
            auto sim = std::make_unique<SimPartner>();
            sim->level = this;
            sim->index = n;
            // The partners line up behind the player at x = -4, -8 and -12, which are the places
            // of nodes 5, 4 and 3.
            sim->position = {-4.0f - 4.0f * static_cast<float>(n), 0, 0, 1};
            // An id of -1 marks a free slot, the mark that give() looks for. Slot 0 is then reset
            // and holds the pistol with 15 rounds.
            for (auto& slot : sim->inventory.slots) slot.weapon_id = -1;
            sim->inventory.slots[0] = {};
            sim->inventory.slots[0].weapon_id = 1;
            sim->inventory.slots[0].loaded = 15;
            sim->inventory.active_slot = 0;
            // The callbacks take the address of the heap object, which stays the same when the
            // unique_ptr is moved into the vector below.
            bind_hosts(*sim);
            partners.push_back(std::move(sim));
        }
        // The shields are kept outside this object, so they are cleared here lest an earlier run
        // change this one's transcript.
        tovik::clear_partner_shields();
    }

    static std::int32_t node_at(const tovik::NpcNodeGraph& graph, const CoopPoint& at) {
        return tovik::coop_nearest_nav_node(graph, at, 3.0f, 0.0f).value_or(-1);
    }

    // Wires a partner's eight hosts to the simulation. Many callbacks are copies of ones assigned
    // further up, so the order of the blocks matters: a copy made before its source is assigned
    // would be empty and would throw when called. Calls that the simulation has no use for do
    // nothing or return a fixed answer.
    void bind_hosts(SimPartner& p) {
        SimPartner* s = &p;
        auto& j = p.jobs;
        j.resume_movement = [] {};
        j.waits_for_route_start = [] { return false; };
        // Worked out from where the partner stands, not from the node it was last sent to.
        j.current_route_node = [s] { return node_at(s->level->graph, s->position); };
        j.pending_route_node = [] { return -1; };
        j.route_flags = [] { return 0u; };
        j.route_to_node = [s](std::int32_t n) { s->send(s->level->graph.node_position(n), n); };
        j.reset_path_distance = [] {};
        j.stop_movement = [s] { s->target.reset(); };
        // Drops the waiting answer as well as the ready one; otherwise the answer to an old route
        // would turn up a frame later and be taken for that of the new one.
        j.clear_path_event = [s] {
            s->event.reset();
            s->next_event.reset();
        };
        j.nearest_nav_node = [s](const tovik::NpcVec4& at) { return node_at(s->level->graph, at); };
        j.crawl_only_node = [](std::int32_t) { return false; };
        j.segment_blocked = [](const tovik::NpcVec4&, const tovik::NpcVec4&) { return false; };
        j.route_region = [](const tovik::NpcVec4&) { return 1; };
        j.buddy_latch = [] { return false; };
        j.box_pair_busy = [](std::int32_t) { return false; };
        j.status_word = [s] { return s->word1; };
        j.action_word = [] { return 0u; };
        j.post_ticker = [](const std::string&) {};

        auto& l = p.life;
        l.activate_world_actor = [] {};
        l.root = [s] { return tovik::CoopRootTransform{{0, 0, 0, 1}, s->position}; };
        l.position = [s] { return s->position; };
        l.life_state = [s] { return s->life_state; };
        l.status_word = [s](int w) { return w == 1 ? s->word1 : 0u; };
        l.physical_mode = [] { return 0; };
        l.enabled = [] { return true; };
        l.present = [] { return true; };
        l.teleport = [s](const tovik::CoopRotationRows&, const CoopPoint& at) {
            s->position = at;
            // Without this the partner would walk from its new place back to its old goal.
            s->target.reset();
            return true;
        };
        l.set_checkpoint = [s](const tovik::CoopRotationRows&, const CoopPoint& at, const std::string&) {
            s->checkpoint = at;
        };
        // Clears the life state and the status word together: the first lets step_world move the
        // partner again, the second carries the bit that the script sets at the end of a death.
        l.revive_at_checkpoint = [s] {
            s->position = s->checkpoint;
            s->life_state = 0;
            s->word1 = 0;
        };
        l.deactivate = [] {};
        l.activate = [] {};
        l.restore_health = [] {};
        l.health_and_armour = [] { return std::array<float, 2>{100, 0}; };
        l.player_root = [this] { return tovik::CoopRootTransform{{0, 0, 0, 1}, player}; };
        l.player_checkpoint = [] {
            // A 4 by 4 matrix by rows with the place in the last row: x = -10, the same as the
            // partners' first checkpoint.
            return std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -10, 0, 0, 1};
        };
        // Partners with a lower index only, so partner 1 gets an empty list and partner 3 gets two
        // places.
        l.earlier_partners = [this, s] {
            std::vector<CoopPoint> earlier;
            for (std::size_t i = 0; i < s->index; ++i) earlier.push_back(partners[i]->position);
            return earlier;
        };
        l.segment_blocked = [](const CoopPoint& a, const CoopPoint& b) {
            return a[0] == b[0] && a[1] == b[1];  // floors everywhere, no walls
        };
        l.has_controller = [] { return true; };
        l.controller_ready = [] { return true; };
        l.link_code = [s] { return s->link_code; };
        l.set_hold_fire = [](bool) {};
        l.stop_movement = j.stop_movement;
        l.route_to_node = j.route_to_node;
        l.reset_path_distance = [] {};
        l.clear_path_event = j.clear_path_event;
        l.resume_ai_targeting = [] {};
        l.clear_pending_target = [] {};
        l.ai_mode = [] { return 7; };
        l.set_ai_mode = [](std::int32_t) {};
        l.forget_npcs = [s] { return s->perception != 0 ? 1 : 0; };
        // Fills the first free slot with 15 rounds loaded and 30 in reserve. With no free slot the
        // weapon is dropped without a word.
        const auto give = [s](std::int32_t item) {
            for (auto& slot : s->inventory.slots) {
                if (slot.weapon_id < 0) {
                    slot.weapon_id = item;
                    slot.loaded = 15;
                    slot.reserve = 30;
                    return;
                }
            }
        };
        l.add_weapon_loaded = give;
        l.add_weapon = give;
        l.draw_weapon = [s](std::int32_t item) {
            for (std::size_t i = 0; i < s->inventory.slots.size(); ++i) {
                // An item that the partner does not carry leaves the active slot as it is.
                if (s->inventory.slots[i].weapon_id == item) s->inventory.active_slot = static_cast<std::uint8_t>(i);
            }
        };
        l.remove_weapon = [s](std::int32_t item) {
            for (auto& slot : s->inventory.slots) {
                if (slot.weapon_id == item) slot = {};
                // A slot just reset is turned into a free one here, since give() takes ids below 0
                // and would pass over a 0.
                if (slot.weapon_id == 0 && slot.loaded == 0) slot.weapon_id = -1;
            }
        };
        l.inventory = [s] { return &s->inventory; };
        l.roster_items = [] { return std::optional<std::array<std::uint32_t, 2>>({{1, 0xffffffffu}}); };
        l.clear_pending_crumbs = [](const std::string&) {};
        l.cancel_pickup_trip = [] {};
        l.clear_step_markers = [] {};

        auto& o = p.orders;
        // The one surface is the floor at z = 0. A line that starts at or above it and ends at or
        // below it is answered with the floor point straight under its start, so the x and y of
        // the answer do not depend on the direction.
        o.line_of_sight = [](const CoopPoint& from, const CoopPoint& along) -> std::optional<CoopPoint> {
            if (along[2] < 0 && from[2] >= 0 && from[2] + along[2] <= 0) return CoopPoint{from[0], from[1], 0, 1};
            return std::nullopt;
        };
        o.enemy_life_state = [this](std::uint64_t h) -> std::optional<std::int32_t> {
            // 0 for alive and 3 for dead; a handle other than the enemy's gets no answer at all.
            if (h == kEnemy) return enemy_alive ? 0 : 3;
            return std::nullopt;
        };
        o.actor_life_state = o.enemy_life_state;
        o.resume_ai_targeting = [] {};
        o.set_target = [s](std::uint64_t h) { s->perception = h; };
        o.set_hold_fire = [](bool) {};
        o.set_travel_speed = [](std::int32_t) {};
        o.clear_path_event = j.clear_path_event;
        // Returns 1 even for node 0: the order counts as accepted, and the refusal arrives as
        // event 3 after the next world step.
        o.move_to_node = [s](std::int32_t n) {
            s->send(s->level->graph.node_position(n), n);
            return 1;
        };
        o.stop_movement = j.stop_movement;

        auto& c = p.combat;
        c.perception_target = [s] { return s->perception; };
        c.actor_number = [](std::uint64_t h) { return h == 0 ? -1 : 9; };
        c.ai_mode = [] { return 7; };
        c.requested_mode = [] { return 4; };
        c.mode_priority = [] { return 50; };
        c.held_shot_counter = [s] { return s->held_counter; };
        c.set_hold_fire = [](bool) {};
        // Reports how many targets were forgotten, 0 or 1, so the count has to be taken before the
        // clearing.
        c.forget_perception = [s] {
            const std::int32_t n = s->perception != 0 ? 1 : 0;
            s->perception = 0;
            return n;
        };
        c.resume_ai_mode = [] {};
        c.release_hold = [] {};
        c.stop_movement = j.stop_movement;
        c.set_travel_speed = [](std::int32_t) {};
        c.clear_path_event = j.clear_path_event;
        c.move_to_node = o.move_to_node;
        c.reset_follow = [] {};
        c.inventory = l.inventory;
        c.draw_weapon = l.draw_weapon;
        c.stored_preference = [s] { return s->stored; };
        c.store_preference = [s](const tovik::PartnerWeaponPreference& pref) { s->stored = pref; };

        auto& k = p.pickups;
        // One backpack holding the rifle, at x = 33 and 3 units off the corridor's middle line.
        // The player's walk ends at about x = 30, so the backpack comes within reach late in it.
        k.partner_backpacks = [this] {
            std::vector<tovik::PartnerBackpackRead> list;
            if (backpack_gone) return list;
            tovik::PartnerBackpackRead read;
            read.index = 0;
            read.position = {33, 3, 0, 1};
            read.entries = {{3, 45, 0}};
            list.push_back(read);
            return list;
        };
        k.backpack_count = [] { return std::uint64_t{1}; };
        k.backpack_gone = [this](std::uint64_t) { return backpack_gone; };
        k.backpack_word = [](std::uint64_t) { return 0x4b3u; };
        // The backpack disappears whether or not an item was named, and for the other partners as
        // well.
        k.take = [this, s, give](std::uint64_t, std::optional<std::int32_t> item) {
            if (item) give(*item);
            backpack_gone = true;
            return 1;
        };
        k.partner_view = [s] {
            return tovik::PartnerAgentView{&s->inventory, 0, 100, [](std::int32_t) { return 60; }};
        };
        k.player_view = [this] {
            return tovik::PartnerAgentView{&player_inventory, 0, 100, [](std::int32_t) { return 60; }};
        };
        k.set_travel_speed = [](std::int32_t) {};
        k.clear_path_event = j.clear_path_event;
        // Reading the answer uses it up. The pickup, follow and box hosts share this callback, so
        // the first to ask in a frame gets the answer and the others find none.
        k.take_path_event = [s] {
            const auto e = s->event;
            s->event.reset();
            return e;
        };
        k.destination_reached = [s] { return s->reached; };
        k.move_to_node = o.move_to_node;
        // Sends with node -1 and always reports a route, because the locked door applies to node 0
        // alone.
        k.route_to_point = [s](const CoopPoint& at) -> std::optional<bool> {
            s->send(at, -1);
            return true;
        };
        k.ai_mode = [] { return 7; };
        k.mode_request_pending = [] { return false; };

        auto& f = p.follow;
        f.move_to_node = o.move_to_node;
        f.route_to_point = k.route_to_point;
        f.move_to_gobj = [](std::int32_t) { return 1; };
        f.set_travel_speed = [](std::int32_t) {};
        f.clear_path_event = j.clear_path_event;
        f.take_path_event = k.take_path_event;
        f.destination_reached = k.destination_reached;
        f.ai_mode = [] { return 7; };
        f.mode_request = [] { return 0; };
        f.mode_request_pending = [] { return false; };
        f.stop_movement = j.stop_movement;
        f.find_route_bridge = [](const std::string&) { return false; };
        f.find_place_bridge = [](const CoopPoint&) { return tovik::CoopPlaceBridge{}; };
        f.crumb_no_route = [](std::int32_t) {};

        auto& m = p.moves;
        m.teleport = l.teleport;
        m.stop_movement = j.stop_movement;
        m.reset_path_distance = [] {};
        m.route_to_node = j.route_to_node;
        m.teleport_to_node = [s](std::int32_t n) {
            s->position = s->level->graph.node_position(n);
            s->target.reset();
        };
        m.clear_path_event = j.clear_path_event;
        m.has_actor_and_controller = [] { return true; };
        m.clear_pending_crumbs = [](const std::string&) {};
        m.segment_blocked = l.segment_blocked;
        m.place_hidden_from = [](const CoopPoint&, const CoopPoint&) { return false; };
        m.region_at = [](const CoopPoint&) { return 1; };
        // Out of the player's sight when far behind it.
        m.last_clip_outside = [this, s]() -> std::optional<bool> {
            // Nearer than that the answer is empty and not false: there is no verdict on whether
            // the partner is in view.
            if (tovik::coop_horizontal_distance(s->position, player) > 25.0f) return true;
            return std::nullopt;
        };
        m.box_outside_view = [](const CoopPoint&, const CoopPoint&) -> std::optional<bool> {
            return std::nullopt;
        };
        m.find_route_bridge = f.find_route_bridge;
        m.route_start = j.current_route_node;

        auto& b = p.boxes;
        b.link_code = l.link_code;
        b.set_link_code = [s](std::int32_t code) { s->link_code = code; };
        b.set_buddy_follower = [](bool) {};
        b.hanging = [] { return false; };
        b.release_hang = [] {};
        b.post_ai_event = [](std::int32_t) {};
        b.move_to_node = o.move_to_node;
        b.route_to_point = k.route_to_point;
        b.stop_movement = j.stop_movement;
        b.set_travel_speed = [](std::int32_t) {};
        b.clear_path_event = j.clear_path_event;
        b.take_path_event = k.take_path_event;
        b.destination_reached = k.destination_reached;
        b.reset_path_distance = [] {};
        // Kept in a list of its own and not in the transcript, so the golden text does not depend
        // on it.
        b.send_trigger = [this](const tovik::HotboxTrigger& t) {
            triggers.push_back(std::to_string(t.message) + " to " + std::to_string(t.target));
        };
        b.teleport = l.teleport;
        b.clear_pending_crumbs = [](const std::string&) {};
        b.segment_blocked = l.segment_blocked;
        b.interact_pair = [](std::uint64_t) { return std::optional<tovik::CoopInteractPair>(); };
        b.game_screen = [] { return false; };
        b.carriers_in_place = [] { return true; };
    }
    tovik::WeaponInventory player_inventory;
    // A co-op box round the player's start: the level-tasks partner walks
    // in and presses Triangle while the player stands there.
    tovik::HotboxRegistry hotboxes = run_hotboxes();
    std::vector<tovik::CoopCommandRule> no_rules;
    tovik::CoopBoxLevel box_level{hotboxes, no_rules, "CORRIDOR", false};
    std::vector<std::string> triggers;

    // Static because it runs in a member initializer, before the object is complete. The box spans
    // -2 to 2 in x and y around the player's start. The player sets off at frame 60 and is out of
    // it some 20 frames later, which ends the partner's use of the box.
    static tovik::HotboxRegistry run_hotboxes() {
        tovik::HotboxRegistry registry;
        auto box = tovik::test::coop_box(12, 61, {-2, -2, -1}, {2, 2, 3}, true);
        box.links = {7001};
        registry.boxes.push_back(box);
        return registry;
    }
    // Gives indices into the registry, not box ids: the box with id 61 is entry 0.
    std::vector<std::uint64_t> player_boxes() const {
        std::vector<std::uint64_t> inside;
        for (std::uint64_t i = 0; i < hotboxes.boxes.size(); ++i) {
            if (hotboxes.boxes[i].contains(player)) inside.push_back(i);
        }
        return inside;
    }

    // Runs the job with partner n's state in live. Code that reads or writes live for a partner
    // belongs in such a job, or it would touch whichever state was there last.
    void run_partner(std::size_t n, const std::function<void(SimPartner&)>& job) {
        tovik::play::coop_in_partner_context(context, static_cast<int>(n),
                                             [&] { job(*partners[n]); });
    }

    // One frame in a fixed order: the player moves, the partners step one after another, the
    // controllers walk, then the combat signals run. Each partner decides on places from the end
    // of the last frame, and an order it gives is carried out in the same frame's world step.
    void frame_step() {
        // The player walks the corridor from frame 60 to frame 360.
        if (frame >= 60 && frame < 360) player[0] += 0.1f;
        for (std::size_t n = 0; n < partners.size(); ++n) {
            // As the pump does: partner n keeps its distance from the
            // partners before it.
            follow.others.clear();
            for (std::size_t earlier = 0; earlier < n; ++earlier) {
                follow.others.push_back(partners[earlier]->position);
            }
            run_partner(n, [&](SimPartner& p) {
                const tovik::CoopPartnerStepLevel level{graph,   follow,   tuning, combat,
                                                        catch_up, go_there, pickup_limits, loadout,
                                                        true,    true,     false,  17,
                                                        4242,    rejoins,  &box_level};
                const tovik::CoopPartnerStepHosts hosts{
                    p.jobs, p.life, p.orders, p.combat, p.pickups, p.follow, p.moves, &p.boxes,
                    [&p](std::int32_t code) { p.link_code = code; }, [] {},
                    [](bool, bool, bool) { return false; }};
                tovik::CoopPartnerStepFrame now;
                now.frame = frame;
                now.frame_time = kFrameTime;
                now.partner = n;
                now.partners = partners.size();
                // 7, 8 and 9 for the three partners, the numbers that the activation lines in the
                // transcript show.
                now.script_npc = 7 + static_cast<std::int32_t>(n);
                now.actor = 1 + n;
                now.command = &slots[n];
                now.player_boxes = player_boxes();
                now.box_driver = n == 0;  // the first partner of the level-tasks role
                // Six units behind the player and three above the floor, looking forward and
                // slightly down.
                now.camera = {true, {player[0] - 6, player[1], 3, 1}, {1, 0, -0.3f, 0}};
                now.player = {{0, 0, 0, 1}, player};
                // Backpacks that the others are already walking to, so that two partners do not
                // set out for the same one. The others' states are not in live at this point,
                // hence partner_member.
                for (std::size_t other = 0; other < partners.size(); ++other) {
                    if (other == n) continue;
                    const auto& trip =
                        context.partner_member(live, static_cast<int>(other)).pickup;
                    if (trip.active) now.claimed_backpacks.push_back(trip.backpack);
                }
                tovik::coop_partner_step(level, hosts, live, now, out);
            });
        }
        // The world step: the controllers walk, then the combat signals.
        for (auto& p : partners) p->step_world();
        std::vector<tovik::CoopCombatEvent> events;
        // While the enemy lives, from frame 300 to 329, this comes to shots in frames 305, 315 and
        // 325.
        if (enemy_alive && frame % 10 == 5) events.push_back({1, 6, true});  // partner 1 fires
        std::vector<tovik::CoopNpcView> npcs;
        if (enemy_alive) npcs.push_back({false, true, true, 0, 0x100, true});
        // A loop of its own after the world step, so every partner judges the same events with all
        // of them already moved.
        for (std::size_t n = 0; n < partners.size(); ++n) {
            run_partner(n, [&](SimPartner& p) {
                // A partner sees the enemy only once its combat state is engaged, and loses it as
                // soon as the enemy is down. A target already held is not replaced.
                if (enemy_alive && p.perception == 0 && live.combat.engaged) p.perception = kEnemy;
                if (!enemy_alive && p.perception == kEnemy) p.perception = 0;
                const tovik::CoopCombatSignalFrame now{frame, kFrameTime, live.life.active, 1 + n,
                                                       0x200 + n, 0x100, 0.0f, events, npcs, false};
                tovik::coop_combat_signal_step(p.combat, combat, now, live.combat, live.held_shots,
                                               live.orders, out);
            });
        }
        // Last, so that the steps and signals of one frame carry the same number.
        ++frame;
    }

    // Gives each partner its own copy. The addressee counts from 0, like the slots.
    void command_all(std::uint8_t order) {
        for (std::size_t n = 0; n < partners.size(); ++n) {
            tovik::PartnerCommand command;
            command.order = order;
            command.addressee = n;
            slots[n] = command;
        }
    }

    void note(const std::string& what) { out << "--- frame " << frame << ": " << what << "\n"; }

    void run() {
        // Done before the first frame, because the transcript shows the loadouts being settled in
        // frame 0.
        for (std::size_t n = 0; n < partners.size(); ++n) {
            run_partner(n, [&](SimPartner& p) {
                const tovik::CoopPartnerLifeStep life = life_step(p, n);
                tovik::coop_note_record_items(life);
            });
        }
        // Script entries come before frame_step, so a command posted at frame 120 is seen by the
        // partner step of frame 120. The frame numbers here are part of the golden text.
        while (frame < 900) {
            // Of the three runs, the one with two partners uses copy, so this entry appears there
            // alone.
            if (frame == 30 && loadout.mode == tovik::kCoopLoadoutCopy) {
                note("the player accepts a loadout");
                tovik::EquipmentLoadoutSelection accepted;
                accepted.items = {3, 2, -1, -1, -1};
                accepted.hand = 3;
                loadout.accepted = accepted;
                for (std::size_t n = 0; n < partners.size(); ++n) {
                    // Raised for each partner through partner_member, since no partner's state is
                    // in live here.
                    context.partner_member(live, static_cast<int>(n)).life.loadout_accept_pending = true;
                }
            }
            if (frame == 120) {
                note("go there, from the camera");
                command_all(tovik::kCoopOrderGoThere);
            }
            if (frame == 250) {
                note("follow");
                command_all(tovik::kCoopOrderFollow);
            }
            if (frame == 300) {
                note("an enemy targets the player");
                enemy_alive = true;
            }
            if (frame == 330) {
                note("the enemy is down");
                enemy_alive = false;
            }
            if (frame == 600) {
                note("partner 1 goes down");
                partners[0]->life_state = 2;
            }
            // Six frames after going down the death is complete: the state becomes 3 and the top
            // bit of the status word is set.
            if (frame == 606) partners[0]->life_state = 3, partners[0]->word1 = 0x80000000u;
            // The run with a single partner has no partners[1], so each entry for partner 2 needs
            // this check.
            if (partners.size() > 1 && frame == 650) {
                note("partner 2 goes down; the player revives at its checkpoint");
                partners[1]->life_state = 2;
                run_partner(1, [&](SimPartner& p) {
                    // The respawn is asked for while partner 2 is still going down, so it has to
                    // wait. The bit that ends the death comes ten frames later, at 660.
                    tovik::coop_respawn_partner(life_step(p, 1), "the player revived at its checkpoint",
                                                false);
                });
            }
            if (partners.size() > 1 && frame == 660) partners[1]->word1 = 0x80000000u;
            if (partners.size() > 1 && frame == 700) {
                note("partner 2 is sent behind a locked door");
                tovik::PartnerCommand command;
                command.order = tovik::kCoopOrderGoThere;
                // Node 0 is behind the locked door. The order goes out at frame 700, the world
                // step of that frame readies answer 3, and partner 2 reports it at frame 701.
                command.node = 0;
                slots[1] = command;
            }
            if (partners.size() > 1 && frame == 750) {
                note("partner 2 follows again");
                tovik::PartnerCommand command;
                command.order = tovik::kCoopOrderFollow;
                slots[1] = command;
            }
            if (frame == 800) {
                note("--teleport-to-node moves the player");
                // A jump of about 46 units, from x = 30 back to -16, which the partners should
                // follow at once and not on foot.
                player = {-16, 0, 0, 1};
                for (std::size_t n = 0; n < partners.size(); ++n) {
                    run_partner(n, [&](SimPartner& p) {
                        // Refers to live, so it is built inside each partner's context and not
                        // once for all.
                        const tovik::CoopPartnerMoves moves{
                            graph, p.moves,
                            {live.hold, live.follow, live.follow_point, live.point_route_pending,
                             live.pending_move_node},
                            frame, 3.0f, out};
                        tovik::coop_partner_follow_test_teleport(moves, live.test_teleport, n,
                                                                 std::nullopt,
                                                                 {{0, 0, 0, 1}, player});
                    });
                }
            }
            frame_step();
        }
    }

    // Gathers what the life functions need for partner n, much of it from live. Call it inside
    // run_partner(n), and build it anew for each use, because frame is taken at the time of the
    // call.
    tovik::CoopPartnerLifeStep life_step(SimPartner& p, std::size_t n) {
        return {p.life,   graph,          frame,          kFrameTime,   7 + static_cast<std::int32_t>(n),
                1 + n,    n,              3.0f,           false,        loadout,
                live.life, live.loadout,  live.orders,    live.combat,
                {live.hold, live.follow, live.follow_point, live.point_route_pending,
                 live.pending_move_node},
                live.box_trip, live.catch_up, live.rejoin, slots[n], live.buddy.latch,
                live.saved_ai_mode, out};
    }
};

// Three runs, with one, two and three partners and a different loadout mode each. Every run gets a
// new RunLevel, so nothing but the shields could carry over, and those are cleared at its start.
std::string run_transcript() {
    std::string all;
    const struct {
        std::size_t partners;
        std::uint8_t mode;
        const char* name;
    } runs[] = {{1, tovik::kCoopLoadoutRecord, "record"},
                {2, tovik::kCoopLoadoutCopy, "copy"},
                {3, tovik::kCoopLoadoutAuto, "auto"}};
    for (const auto& r : runs) {
        RunLevel level(r.partners, r.mode, r.name);
        level.out << "=== " << r.partners << " partner(s), partner_loadout " << r.name << "\n";
        level.run();
        all += level.out.str();
    }
    // Clears what the last run left, so that later tests in the same program start without
    // shields.
    tovik::clear_partner_shields();
    return all;
}

TEST(CoopPartnerRun, OneTwoAndThreePartnersMatchTheGoldenTranscript) {
    const std::string transcript = run_transcript();
    // Written before the comparison, so a failing run still leaves its transcript to look at or to
    // take over as the new golden text.
    if (const char* dump = std::getenv("TOVIK_COOP_PARTNER_RUN_DUMP")) {
        std::ofstream(dump) << transcript;
    }
    EXPECT_EQ(transcript, kCoopPartnerRunGolden);
}

// The lines the run must show, whatever else changes.
TEST(CoopPartnerRun, TheRunShowsEveryPhase) {
    // Guards against a golden text renewed after a phase had dropped out of the run: the other
    // test would pass, this one would not.
    const std::string t = run_transcript();
    // Parts of lines, some cut inside a number on purpose: "fade-out at frame 60" matches 600 to
    // 609, so a shift of a few frames does not fail here.
    for (const char* line : {
             "Coop partner (port-only): 7 activated in agent slot 1 at frame 0\n",
             "Coop partner 2 (port-only): 8 activated in agent slot 2 at frame 0\n",
             "Coop partner 3 (port-only): 9 activated in agent slot 3 at frame 0\n",
             "partner_loadout record at the level start: the record's items stay",
             "partner_loadout copy at the player's loadout Accept (frame 30)",
             "partner_loadout auto at the level start (frame 0)",
             "order \"go there\" at frame 120",
             "engaged at frame 3",
             "fights at frame 3",
             "pickup trip at frame ",
             "took (walk-over 00254da0, then the Cross 00251920 on item 3)",
             "down at frame 600",
             "fade-out at frame 60",
             "respawn 1 at frame 6",
             "waits until its death ends (action 0x1f)",
             "rejoin after its respawn at frame ",
             "goes along with the test teleport: node ",
             "Coop partner 2 (port-only) go-there: no route to its node, it holds where it is at frame 701",
             "Coop partner (port-only) co-op box 61 engaged at frame ",
             "Coop partner (port-only) Triangle in co-op box 61 at frame ",
             "Coop partner (port-only) co-op box 61 released at frame ",
             "HUD notice at frame 701 (00242b00 ticker, port-only partner command): Partner 2: can't get "
             "there\n",
         }) {
        EXPECT_NE(t.find(line), std::string::npos) << line;
    }
    // Nothing else in a partner's first frame: its first state line comes
    // in frame 1 at the earliest.
    EXPECT_EQ(t.find("Coop partner (port-only) at frame 0:"), std::string::npos);
}

}  // namespace
}  // namespace coop_partner_run_test

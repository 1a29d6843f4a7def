#include "combat_config_callbacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "combat_world_fixture.h"
#include "elevator.h"
#include "error_text.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "mission_script_host.h"
#include "npc_conversions.h"
#include "npc_test_fight.h"
#include "player_camera.h"
#include "population.h"
#include "recording_mission_world.h"
#include "string_pool.h"
#include "string_pool_writer.h"
#include "zone_tracker.h"
#include "lan_net_object_manager.h"

namespace combat_config_callbacks_test {

using tovik::play::BackpackSightHit;
using tovik::play::CombatConfigCallbacks;
using tovik::play::CombatConfigServices;
using tovik::test::error_of;

TEST(CombatConfigCallbacks, EachMemberLeftWithoutItsServiceAnswersItsDefaultOrNamesWhatIsMissing) {
    std::ostringstream out;
    const CombatConfigCallbacks c = tovik::play::make_combat_config_callbacks({}, out);
    // Outside a LAN level the configuration's network slots stay empty, so
    // the session takes its solo paths (no multiplayer weapon switch send).
    {
        tovik::CombatPlayConfig config;
        tovik::play::install_combat_config_callbacks(c, config);
        tovik::EmptyHostSlots network;
        tovik::list_empty_combat_config_slots(config, true, network);
        tovik::EmptyHostSlots solo;
        tovik::list_empty_combat_config_slots(config, false, solo);
        std::vector<std::string> names;
        for (const tovik::EmptyHostSlot& slot : network) names.push_back(slot.slot);
        for (const char* name : {"targeting_record_sink", "weapon_stage_notice", "weapon_switch_override",
                                 "remote_humans", "kill_stats_send", "goggles_message", "disguise_bridge",
                                 "backpack_message_bridge", "lan_id_of", "actor_of_lan_id"})
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        for (const tovik::EmptyHostSlot& slot : solo) EXPECT_NE(slot.slot, "weapon_switch_override");
        EXPECT_LT(solo.size(), network.size());
    }
    EXPECT_EQ(c.npc_team(0), 0);  // even without an actor table
    EXPECT_THROW(c.npc_team(1), std::out_of_range);
    EXPECT_EQ(c.frame_rate(), 0.0f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(c.hit_innocent_npc_chance()), 0x3E99999Au);
    EXPECT_EQ(c.actor_draw_level(0), 128u);
    EXPECT_EQ(c.actor_draw_level(4), 128u);
    EXPECT_EQ(c.light_level_of_actor(2), 0);
    EXPECT_EQ(c.host_object_id(0xb0000001), std::nullopt);
    EXPECT_FALSE(c.deliver_message(0x100001));
    c.object_marker(5, 1);  // nothing while the GUI host's hook is empty
    EXPECT_EQ(error_of([&] { c.aim_view_camera(); }),
              "Combat: the aim view read the camera before the player camera exists");
    EXPECT_EQ(error_of([&] { c.aim_point_camera(); }),
              "Combat: the aim point read the camera before the player camera exists");
    // Nor while the level's camera slot is still empty.
    const tovik::PlayerCamera* no_camera = nullptr;
    CombatConfigServices waiting;
    waiting.player_camera = &no_camera;
    const CombatConfigCallbacks early = tovik::play::make_combat_config_callbacks(waiting, out);
    EXPECT_EQ(error_of([&] { early.aim_view_camera(); }),
              "Combat: the aim view read the camera before the player camera exists");
    EXPECT_EQ(error_of([&] { early.aim_point_camera(); }),
              "Combat: the aim point read the camera before the player camera exists");
    // Members of services the level does not have stay unset.
    EXPECT_FALSE(c.to_hit_settings || c.player_aim_time || c.global_npc_skill ||
                 c.npc_damage_aim_threshold || c.npc_ammo_range || c.create_backpack_object ||
                 c.ensure_backpack_object || c.knife_damage || c.backpack_line_of_sight ||
                 c.item_inventory || c.item_resource || c.backpack_rides_lift ||
                 c.schedule_backpack_step);
    tovik::CombatPlayConfig config;
    tovik::play::install_combat_config_callbacks(c, config);
    EXPECT_TRUE(config.team_of && config.hit_innocent_npc_chance && config.aim_view_camera &&
                config.aim_point_camera && config.video_frame_rate);
    EXPECT_FALSE(config.to_hit_of || config.item_list_of || config.backpack_world);
}

// In a LAN level: the players' actors by client slot, this console's slot
// holding the player; and a disguise taken from an NPC told to the other
// consoles only while the game runs, for an NPC the core has registered.
TEST(CombatConfigCallbacks, ALanLevelsPlayersBySlotAndItsDisguiseNotice) {
    constexpr std::uint32_t kNpc = 0x01000007;
    tovik::lan::test::NpcCore lan;
    lan.build_npc(kNpc);
    std::ostringstream out;
    CombatConfigServices services;
    // The remote humans come as actor indexes; the session's object IDs go
    // by actor handle (index + 0x100000), 100 onwards.
    const tovik::test::CombatActorsWorld actors(3);
    services.world = &actors.world;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> humans = {{2, 2}, {7, 1}};
    services.lan = tovik::play::CombatConfigLan{
        lan.core.get(),
        [](std::uint64_t actor) -> std::uint32_t {
            return actor == 3 ? kNpc : actor == 2 ? 0x02000001u : 0;
        },
        [](std::uint32_t) -> std::optional<std::uint64_t> { return std::nullopt; },
        [&humans] { return humans; },
        {}};
    services.session_object_id = [&actors](std::uint64_t handle) {
        for (std::uint64_t i = 0; i < actors.world.size(); ++i)
            if (actors.world.actor(i).handle() == handle) return static_cast<std::int32_t>(i + 100);
        return -1;
    };
    const CombatConfigCallbacks c = tovik::play::make_combat_config_callbacks(services, out);
    const std::uint32_t local = lan.core->object_manager().local_client_index();
    std::array<std::optional<std::uint64_t>, 4> expected;
    if (local < 4) expected[local] = 0;
    expected[2] = 2;  // a slot past the four is left out
    EXPECT_EQ(c.combat_client_actors(), expected);
    tovik::CombatPlayConfig config;
    tovik::play::install_combat_config_callbacks(c, config);
    ASSERT_TRUE(config.remote_humans && config.disguise_bridge && config.targeting_record_sink);
    EXPECT_EQ(config.remote_humans(), expected);

    // The player's target where its network state's setters read it: an
    // object by its ID, the other console's player by its key, a point.
    using Kind = tovik::TargetingRecordKind;
    config.targeting_record_sink({Kind::target, 0, 42, 1, {}});
    EXPECT_EQ(lan.rd(0x01D43D00), 42u);
    config.targeting_record_sink({Kind::target, 0, 102, 1, {}});
    EXPECT_EQ(lan.rd(0x01D43D00), 0x02000001u);
    config.targeting_record_sink({Kind::no_target, 0, -1, -1, {}});
    EXPECT_EQ(lan.rd(0x01D43D00), 0x02000001u);
    config.targeting_record_sink({Kind::aim_point, 0, -1, -1, {1.5f, -2.0f, 3.0f, 1.0f}});
    EXPECT_EQ(lan.rd(0x01D43D00), std::bit_cast<std::uint32_t>(1.5f));
    EXPECT_EQ(lan.rd(0x01D43D04), std::bit_cast<std::uint32_t>(-2.0f));
    EXPECT_EQ(lan.rd(0x01D43D08), std::bit_cast<std::uint32_t>(3.0f));
    EXPECT_EQ(lan.rd(0x01D43D0C), std::bit_cast<std::uint32_t>(1.0f));

    // The player's weapon switch chooses its weapon's slot of the selection
    // table (0x01D43C00: ids from +8, 16 bytes a slot, the chosen slot's byte
    // at +0x84); each shot of the weapon stage counts one more weapon request
    // in the 16-bit word of the network state's weapon record (+316).
    ASSERT_TRUE(config.weapon_switch_override && config.weapon_stage_notice);
    constexpr std::uint32_t kWeaponRecord = 0x01D43E00;
    lan.wr(0x01D43A00 + 316, kWeaponRecord);
    lan.wr(kWeaponRecord, 0xFFFF, 2);
    config.weapon_switch_override(7);
    config.weapon_switch_override(12);
    EXPECT_EQ(lan.rd(0x01D43C08), 7u);
    EXPECT_EQ(lan.rd(0x01D43C18), 12u);
    EXPECT_EQ(lan.rd(0x01D43C84, 1), 1u);
    config.weapon_switch_override(-1);
    EXPECT_EQ(lan.rd(0x01D43C84, 1), 6u);
    config.weapon_stage_notice();
    EXPECT_EQ(lan.rd(kWeaponRecord, 2), 0u);  // the counter wraps at 16 bits
    config.weapon_stage_notice();
    EXPECT_EQ(lan.rd(kWeaponRecord, 2), 1u);

    // Before the game runs nothing goes out, whatever the actor.
    lan.wr(0x005721D0, 0, 1);
    const std::size_t lines = lan.core->log_lines.size();
    c.send_disguise_pickup(4, 0);
    EXPECT_EQ(lan.core->log_lines.size(), lines);
    lan.wr(0x005721D0, 1, 1);
    EXPECT_EQ(error_of([&] { c.send_disguise_pickup(4, 0); }),
              "0014ac90: disguise pickup sender without a registered NPC");
    EXPECT_EQ(error_of([&] { c.send_disguise_pickup(3, 0); }), "");
    ASSERT_GT(lan.core->log_lines.size(), lines);
    EXPECT_NE(lan.core->log_lines.back().find("cNetNPCMsgs type 0x00000039 for +c 0x01000007"),
              std::string::npos)
        << lan.core->log_lines.back();
}

// In a LAN level each shot of the player's weapon stage is counted into
// the player's network state, and a weapon switch names the new weapon
// there: what the other consoles' figures of the player fire and hold.
TEST(CombatConfigCallbacks, ALanPlayersShotsAndSwitchesAreNamedInItsNetworkState) {
    tovik::lan::test::NpcCore lan;
    lan.build_npc(0x01000007);
    constexpr std::uint32_t kRecord = 0x00A00000;  // the player's state record
    lan.wr(0x01D40000 + 13700, kRecord);
    lan.wr(0x01D43A00 + 316, 0);
    lan.wr(0x01D43A00 + 320, 0);
    lan.wr(kRecord + 28, 0xFFFF, 2);
    std::ostringstream out;
    CombatConfigServices services;
    services.lan = tovik::play::CombatConfigLan{
        lan.core.get(), [](std::uint64_t) -> std::uint32_t { return 0; },
        [](std::uint32_t) -> std::optional<std::uint64_t> { return std::nullopt; },
        [] { return std::vector<std::pair<std::uint32_t, std::uint64_t>>{}; },
        {}};
    tovik::CombatPlayConfig config;
    tovik::play::install_combat_config_callbacks(
        tovik::play::make_combat_config_callbacks(services, out), config);
    ASSERT_TRUE(config.weapon_stage_notice && config.weapon_switch_override);
    config.weapon_stage_notice();
    EXPECT_EQ(lan.rd(kRecord + 28) & 0xFFFF, 0u);  // the count wraps
    config.weapon_stage_notice();
    config.weapon_stage_notice();
    EXPECT_EQ(lan.rd(kRecord + 28) & 0xFFFF, 2u);
    config.weapon_switch_override(129);
    EXPECT_EQ(lan.rd(kRecord + 34) & 0xFFFF, 129u);
    config.weapon_switch_override(-1);
    EXPECT_EQ(lan.rd(kRecord + 34) & 0xFFFF, 0xFFFFu);
    // A solo level counts and names nothing.
    tovik::CombatPlayConfig solo;
    tovik::play::install_combat_config_callbacks(tovik::play::make_combat_config_callbacks({}, out),
                                                 solo);
    EXPECT_FALSE(solo.weapon_stage_notice || solo.weapon_switch_override);
}

// In a LAN level the actors' part of the callbacks: a script flag an actor
// sets here goes to the other consoles under its LAN key (an actor without
// a key, or a flag that came from the network, sends nothing), and the
// player leaving its aim mode clears its targeting slot's active byte alone.
TEST(CombatConfigCallbacks, ALanLevelsActorsTellTheirScriptFlagsAndClearTheirTargetingSlot) {
    constexpr std::uint32_t kNpc = 0x01000007;
    tovik::lan::test::NpcCore lan;
    lan.build_npc(kNpc);
    constexpr std::uint32_t kRecord = 0x00A00000;  // the player's state record
    lan.wr(0x01D40000 + 13700, kRecord);
    lan.wr(0x01D43A00 + 316, 0);
    lan.wr(0x01D43A00 + 320, 0);
    lan.wr(kRecord, 1, 1);       // the target state
    lan.wr(kRecord + 33, 1, 1);  // the weapon record's active byte
    std::ostringstream out;
    tovik::test::CombatActorsWorld actors(3);
    CombatConfigServices services;
    services.world = &actors.world;
    services.lan = tovik::play::CombatConfigLan{
        lan.core.get(),
        [](std::uint64_t actor) -> std::uint32_t { return actor == 2 ? kNpc : 0; },
        [](std::uint32_t) -> std::optional<std::uint64_t> { return std::nullopt; },
        [] { return std::vector<std::pair<std::uint32_t, std::uint64_t>>{}; },
        {}};
    const CombatConfigCallbacks c = tovik::play::make_combat_config_callbacks(services, out);
    ASSERT_TRUE(c.clear_targeting_slot && c.send_human_flag);
    c.clear_targeting_slot();
    EXPECT_EQ(lan.rd(kRecord + 33, 1), 0u);
    EXPECT_EQ(lan.rd(kRecord, 1), 1u);

    tovik::play::install_combat_actor_callbacks(c, actors.world);
    for (std::uint64_t a = 0; a < actors.world.size(); ++a)
        actors.world.actor(a).set_network_binding(true, true, {});
    struct Case {
        std::uint64_t actor;
        bool from_network;
        bool sent;
    };
    for (const Case& k : {Case{2, false, true}, Case{2, true, false}, Case{1, false, false}}) {
        const std::string error = lan.during_load_pump(
            [&] { actors.world.actor(k.actor).set_script_flag(1, 1, k.from_network); });
        EXPECT_EQ(error, k.sent ? "LAN human flag send during background load pump; defer until "
                                  "stop_load_pump"
                                : "")
            << "actor " << k.actor << (k.from_network ? " from the network" : "");
    }
    // A solo level's actors keep no report.
    tovik::test::CombatActorsWorld solo(1);
    tovik::play::install_combat_actor_callbacks(
        tovik::play::make_combat_config_callbacks({}, out), solo.world);
    solo.world.actor(0).set_network_binding(true, true, {});
    EXPECT_EQ(lan.during_load_pump([&] { solo.world.actor(0).set_script_flag(1, 1, false); }), "");
}

TEST(CombatConfigCallbacks, TheLevelsServicesAnswer) {
    tovik::test::CombatActorsWorld actors{2};
    tovik::NpcAiSystem system;
    tovik::NpcNodeGraph nodes = tovik::test::two_nodes();
    std::uint64_t rng = 7;
    tovik::NpcAiController npc(system, nodes, -1, 0, rng);
    tovik::set_team(npc.component, 9);
    float rate = 59.5f;
    std::uint8_t player_level = 40;
    const std::map<std::uint64_t, std::uint8_t> levels{{2, 7}};
    const std::map<std::uint64_t, std::int32_t> ids{{0xa0000002, 77}};
    std::vector<std::pair<std::int32_t, std::uint32_t>> marked;
    const std::function<void(std::int32_t, std::uint32_t)> hook =
        [&](std::int32_t o, std::uint32_t m) { marked.emplace_back(o, m); };
    // The camera's transform (+50) and its rig's (+da0) differ once the view
    // turns from the rig; the slot is filled after the callbacks are made.
    tovik::PlayerCamera camera;
    camera.camera_matrix[1] = {0, 1, 0, 0};
    camera.camera_matrix[3] = {1, 2, 3, 1};
    camera.rig_matrix[1] = {1, 0, 0, 0};
    camera.rig_matrix[3] = {1, 2, 4, 1};
    const tovik::PlayerCamera* camera_slot = nullptr;

    CombatConfigServices s;
    s.world = &actors.world;
    s.controller_of = [&](std::uint64_t a) { return a == 1 ? &npc : nullptr; };
    s.frame_rate = &rate;
    s.player_draw_level = &player_level;
    s.draw_levels = &levels;
    s.player_camera = &camera_slot;
    s.light_level = [](std::uint64_t a) { return static_cast<std::int32_t>(a * 10); };
    s.object_marker_hook = &hook;
    s.object_ids = &ids;
    std::ostringstream out;
    const CombatConfigCallbacks c = tovik::play::make_combat_config_callbacks(s, out);
    camera_slot = &camera;
    EXPECT_EQ(c.npc_team(1), 9);
    EXPECT_EQ(error_of([&] { c.npc_team(2); }), "Combat: an actor without an NPC figure");
    EXPECT_THROW(c.npc_team(3), std::out_of_range);
    EXPECT_EQ(c.frame_rate(), 59.5f);
    EXPECT_EQ(c.actor_draw_level(0), 40u);
    EXPECT_EQ(c.actor_draw_level(2), 7u);
    EXPECT_EQ(c.aim_view_camera(), tovik::CombatMatrix(camera.camera_matrix));
    EXPECT_EQ(c.aim_point_camera(), tovik::CombatMatrix(camera.rig_matrix));
    EXPECT_EQ(c.light_level_of_actor(2), 20);
    EXPECT_EQ(c.host_object_id(0xa0000002), 77);
    c.object_marker(5, 1);
    EXPECT_EQ(marked, (std::vector<std::pair<std::int32_t, std::uint32_t>>{{5, 1}}));
    // The HUD targets' marker events reach the same hook as (object, mode),
    // the mode their kind: an add, an update, a removal of object 77.
    tovik::CombatPlayConfig config;
    tovik::play::install_combat_config_callbacks(c, config);
    ASSERT_TRUE(config.target_marker);
    marked.clear();
    for (const std::int32_t kind : {0, 2, 1}) config.target_marker(kind, 77);
    EXPECT_EQ(marked, (std::vector<std::pair<std::int32_t, std::uint32_t>>{{77, 0}, {77, 2}, {77, 1}}));
    // Until the GUI host fills the hook, nothing happens.
    const std::function<void(std::int32_t, std::uint32_t)> empty;
    s.object_marker_hook = &empty;
    tovik::CombatPlayConfig before_gui;
    tovik::play::install_combat_config_callbacks(tovik::play::make_combat_config_callbacks(s, out), before_gui);
    EXPECT_NO_THROW(before_gui.target_marker(0, 77));
    EXPECT_EQ(marked.size(), 3u);
}

TEST(CombatConfigCallbacks, BackpackSightOwnersAndLifts) {
    tovik::Population population;
    tovik::PopulationObject crate;
    crate.kind = 4;
    crate.id = 0x30007;
    population.objects = {crate};
    struct Case {
        std::uint64_t owner;
        std::optional<BackpackSightHit> hit;  // none: refused
    };
    const std::vector<Case> cases = {
        {0, BackpackSightHit{0, {0, 0}}},
        {0xb0000000, BackpackSightHit{0x004a46c8, {4, 0x30007}}},
        {0xb0000001, std::nullopt},  // past the population's records
        {0xa0000005, BackpackSightHit{0x004a7058, {0, 0}}},
        {0xafffffff, BackpackSightHit{0x004a7058, {0, 0}}},
        {0x100001, std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.hit) {
            EXPECT_EQ(tovik::play::backpack_sight_hit(c.owner, population), *c.hit) << c.owner;
        } else {
            EXPECT_EQ(error_of([&] { tovik::play::backpack_sight_hit(c.owner, population); }),
                      "002561d0: the backpack's line of sight hit an object that is neither a GOB "
                      "nor an NIE")
                << c.owner;
        }
    }

    tovik::ElevatorWorld lifts;
    tovik::PopulationObject lift_record;
    lift_record.kind = 3;
    lift_record.id = 3;
    lifts.add(3, std::make_unique<tovik::ElevatorGOBJ>(lift_record, 0))
        .set_rider_view([](const tovik::LiftRider&) { return true; });
    CombatConfigServices s;
    s.lifts = &lifts;
    std::ostringstream out;
    const CombatConfigCallbacks c = tovik::play::make_combat_config_callbacks(s, out);
    c.backpack_rides_lift(0x2a, 7, 3);
    c.backpack_rides_lift(0x2b, 8, 3);
    EXPECT_EQ(out.str(),
              "Backpack 0x2a (+c 0x7) rides lift 3 (00256630 -> +84, 1 riders)\n"
              "Backpack 0x2b (+c 0x8) rides lift 3 (00256630 -> +84, 2 riders)\n");
    EXPECT_EQ(error_of([&] { c.backpack_rides_lift(0x2c, 9, 5); }),
              "ElevatorWorld: 5 is not a hosted lift");

    // The session's backpack world: a backpack's address and ID ride the
    // lift its line of sight found; without an object maker it has none.
    const tovik::BackpackWorld world = tovik::play::combat_backpack_world(c);
    EXPECT_FALSE(world.allocate_object_id || world.line_of_sight);
    EXPECT_EQ(world.lift_category, 0x004a46c8u);
    world.add_lift_rider(3, 0xb0000002, 0x2d);
    EXPECT_NE(out.str().find("Backpack 0xb0000002 (+c 0x2d) rides lift 3 (00256630 -> +84, 3 "
                             "riders)\n"),
              std::string::npos);
    CombatConfigCallbacks sighted = c;
    std::vector<std::pair<tovik::CombatPoint, tovik::CombatPoint>> asked;
    sighted.backpack_line_of_sight = [&asked](const tovik::CombatPoint& from,
                                              const tovik::CombatPoint& to) {
        asked.emplace_back(from, to);
        return std::optional<BackpackSightHit>(BackpackSightHit{0x004a46c8, {3, 7}});
    };
    sighted.create_backpack_object = [](std::uint32_t kind) { return kind + 1000; };
    const tovik::BackpackWorld below = tovik::play::combat_backpack_world(sighted);
    const std::optional<tovik::BackpackLosHit> hit =
        below.line_of_sight({1, 2, 3, 1}, {0, 0, -3, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first, 0x004a46c8u);
    EXPECT_EQ(hit->second, 3u);
    EXPECT_EQ(hit->object, 7u);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].second, (tovik::CombatPoint{1, 2, 0, 1}));
    EXPECT_EQ(below.allocate_object_id(245), 1245u);
    tovik::CombatPlayConfig config;
    tovik::play::install_combat_config_callbacks(sighted, config);
    ASSERT_TRUE(config.backpack_world);
    EXPECT_EQ(config.backpack_world->allocate_object_id(244), 1244u);
}

// A dropped backpack lies in a zone of the level's terrain: the tracker's
// search from the player's zone (the larger of two overlapping boxes), or
// the zone whose centre is nearest, which is not always the box nearest;
// each answers the zone's key and whether the player's view sees it. Before
// the tracker exists a placement names it.
TEST(CombatConfigCallbacks, ABackpacksZoneComesFromTheZoneTracker) {
    constexpr std::uint32_t kNear = 0x10001, kWide = 0x10002, kFar = 0x10003;
    tovik::ZonePopulation zones;
    zones.terrain_keys = {kNear, kWide, kFar};
    zones.groups = {{kNear, kWide}, {kNear, kWide}, {kFar}};
    // The wide box's centre (50, 5, 5) lies farther from (15, 5, 5) than the
    // near box's (5, 5, 5), though the point is inside the wide box.
    zones.boxes = {{kNear, 0, {0, 0, 0}, {10, 10, 10}},
                   {kWide, 1, {8, 0, 0}, {92, 10, 10}},
                   {kFar, 2, {200, 0, 0}, {210, 10, 10}}};
    const tovik::ZoneTracker tracker(zones, {[](std::uint32_t) { return true; }});
    tovik::ZoneView view = tracker.view();
    tracker.update(view, {5, 5, 5});
    const tovik::ZoneView* shown = nullptr;
    CombatConfigServices s;
    s.zones = [&shown] { return shown; };
    std::ostringstream out;
    const CombatConfigCallbacks c = tovik::play::make_combat_config_callbacks(s, out);
    const tovik::BackpackWorld world = tovik::play::combat_backpack_world([&] {
        CombatConfigCallbacks with = c;
        with.create_backpack_object = [](std::uint32_t kind) { return kind; };
        return with;
    }());
    for (const auto* at : {&world.region_at, &world.region_below})
        EXPECT_EQ(error_of([&] {
                      (*at)({1, 1, 1, 1});
                  }),
                  "Combat: a backpack placed before the zone tracker exists");
    shown = &view;
    struct Case {
        tovik::CombatPoint at;
        std::uint32_t searched;
        std::uint32_t nearest;
    };
    for (const Case& k : {Case{{15, 5, 5, 1}, kWide, kNear}, Case{{60, 5, 5, 1}, kWide, kWide},
                          Case{{205, 5, 5, 1}, kFar, kFar}}) {
        SCOPED_TRACE(k.at[0]);
        const auto searched = world.region_at(k.at);
        const auto nearest = world.region_below(k.at);
        ASSERT_TRUE(searched && nearest);
        EXPECT_EQ(searched->root, k.searched);
        EXPECT_EQ(nearest->root, k.nearest);
        for (const tovik::BackpackRegion& r : {*searched, *nearest}) {
            EXPECT_EQ(r.f0, 1);
            EXPECT_EQ(r.f1, r.root == kFar ? 0 : 1) << "the player's zone sees the near two";
            EXPECT_EQ(r.f2, 0);
        }
    }
}

TEST(CombatConfigCallbacks, TheMissionsTuningAndBackpackObjects) {
    tovik::test::RecordingMissionWorld world;
    tovik::Population population;
    tovik::PopulationNpc player;
    player.id = 1;
    population.npcs = {player};
    tovik::MissionScriptHost host({}, population, world, tovik::MissionObjectiveInputs{});
    CombatConfigServices s;
    s.host = &host;
    std::ostringstream out;
    const CombatConfigCallbacks c = tovik::play::make_combat_config_callbacks(s, out);
    // The mission's ToHitSettings start at the engine's defaults.
    const tovik::ToHitSettings defaults;
    const tovik::ToHitSettings read = c.to_hit_settings();
    EXPECT_EQ(std::memcmp(&read, &defaults, sizeof read), 0);
    host.to_hit.set("npcNearMul", tovik::Value{std::bit_cast<std::uint32_t>(9.0f)});
    EXPECT_EQ(c.to_hit_settings().npc_near_mul, 9.0f);
    host.to_hit.set("npcNearMul", tovik::Value{std::string("nine")});
    EXPECT_THROW(c.to_hit_settings(), std::bad_variant_access);

    // Kind 244 makes an object and registers nothing; 245 a run-time backpack,
    // which cannot be registered twice.
    const std::uint32_t plain = c.create_backpack_object(244);
    EXPECT_FALSE(host.objects.kinds.contains(plain));
    const std::uint32_t backpack = c.create_backpack_object(245);
    EXPECT_EQ(host.objects.kinds.at(backpack), "backpack");
    EXPECT_EQ(error_of([&] { host.add_runtime_backpack(backpack); }),
              "A run-time backpack ID already in the population: " + std::to_string(backpack));
    // The item lists by actor ID; rows past the table are refused.
    c.item_inventory(1).add(4, 2, true);
    EXPECT_EQ(host.item_list(1).count(4), 2);
    EXPECT_EQ(error_of([&] { c.item_resource(0); }),
              "item table row 0 is outside the table (*00587ff8 + index * 0x2c)");
    // The player's Message reaches the host, which refuses it before its start.
    EXPECT_EQ(error_of([&] { c.deliver_message(0); }),
              "Actor Message before the mission scripts started");
    // A key keeps its backpack.
    const std::uint32_t keyed = c.ensure_backpack_object(12);
    EXPECT_EQ(c.ensure_backpack_object(12), keyed);
    EXPECT_NE(keyed, backpack);
    // A backpack's step runs a tenth of a second later, whichever backpack
    // asks; the session's deferred release is that step.
    std::vector<int> ran;
    c.schedule_backpack_step(1, [&ran] { ran.push_back(1); });
    tovik::play::combat_backpack_world(c).deferred_release(999, [&ran] { ran.push_back(2); });
    tovik::ScriptScheduler& scheduler = host.context.scheduler();
    scheduler.advance(static_cast<std::int32_t>(tovik::zh_delay_ms(0.1f)) - 1);
    EXPECT_TRUE(ran.empty());
    scheduler.advance(1);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// A backpack pickup's texts (what the combat session shows of a take) come
// from the scripts' string table; a key the table lacks, or a level whose
// scripts have none, gives none, which the session names as unresolved.
TEST(CombatConfigCallbacks, ThePickupTextsComeFromTheScriptsStringTable) {
    tovik::test::RecordingMissionWorld world;
    tovik::Population population;
    tovik::PopulationNpc player;
    player.id = 1;
    population.npcs = {player};
    tovik::MissionObjectiveInputs inputs;
    inputs.localization.emplace(tovik::parse_string_pool(
        tovik::testing::StringPoolWriter().add("PickupArmor", "Armor picked up").bytes()));
    tovik::MissionScriptHost host({}, population, world, std::move(inputs));
    CombatConfigServices s;
    s.host = &host;
    std::ostringstream out;
    tovik::CombatPlayConfig config;
    tovik::play::install_combat_config_callbacks(tovik::play::make_combat_config_callbacks(s, out),
                                                 config);
    ASSERT_TRUE(config.localization);
    EXPECT_EQ(config.localization("PickupArmor"), "Armor picked up");
    EXPECT_EQ(config.localization("PickupAmmo"), std::nullopt);

    tovik::MissionScriptHost bare({}, population, world, tovik::MissionObjectiveInputs{});
    s.host = &bare;
    tovik::CombatPlayConfig without;
    tovik::play::install_combat_config_callbacks(tovik::play::make_combat_config_callbacks(s, out),
                                                 without);
    ASSERT_TRUE(without.localization);
    EXPECT_EQ(without.localization("PickupArmor"), std::nullopt);
}

// The pickup menu's mission items: an item's model handle is the word the
// level loaded into its row, its name the string table's text of the row's
// key; a row past the table and a level without the table are refused.
TEST(CombatConfigCallbacks, ThePickupMenusItemsReadTheItemTable) {
    tovik::test::RecordingMissionWorld world;
    tovik::Population population;
    tovik::PopulationNpc player;
    player.id = 1;
    population.npcs = {player};
    tovik::MissionObjectiveInputs inputs;
    inputs.localization.emplace(tovik::parse_string_pool(
        tovik::testing::StringPoolWriter().add("Keycard", "Red keycard").bytes()));
    tovik::MissionScriptHost host({}, population, world, std::move(inputs));
    host.item_table.register_item(*host.objective_natives.inputs().localization, "Keycard",
                                  "KEYCARD");
    host.item_table.set_row_model(0, 0x4d2);
    CombatConfigServices s;
    s.host = &host;
    std::ostringstream out;
    tovik::CombatPlayConfig config;
    tovik::play::install_combat_config_callbacks(tovik::play::make_combat_config_callbacks(s, out),
                                                 config);
    ASSERT_TRUE(config.item_table_handle && config.item_name);
    EXPECT_EQ(config.item_table_handle(0), 0x4d2);
    EXPECT_EQ(config.item_name(0), "Red keycard");
    EXPECT_EQ(error_of([&] { config.item_name(1); }),
              "item table row 1 is outside the table (*00587ff8 + index * 0x2c)");
    EXPECT_EQ(error_of([&] { config.item_table_handle(1); }),
              "item table row 1 is outside the table (*00587ff8 + index * 0x2c)");

    tovik::MissionScriptHost bare({}, population, world, tovik::MissionObjectiveInputs{});
    s.host = &bare;
    tovik::CombatPlayConfig without;
    tovik::play::install_combat_config_callbacks(tovik::play::make_combat_config_callbacks(s, out),
                                                 without);
    EXPECT_EQ(error_of([&] { without.item_name(0); }),
              "00470270: the item name 003fdb80 needs the localization");
}

}  // namespace combat_config_callbacks_test

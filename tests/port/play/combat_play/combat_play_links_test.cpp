#include <gtest/gtest.h>

#include <bit>
#include <map>

#include <memory>
#include <string>
#include <vector>

#include "actor_fire.h"
#include "error_text.h"
#include "linked_level.h"
#include "physics_levels.h"
#include "weapon_model_library.h"

namespace combat_play_links_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::linked_level::Linked;

// The 30 slots: the 31st and 32nd actors stay out; a freed slot is the next
// one taken; a second registration adds nothing.
TEST(CombatPlayRegistry, ThirtySlotsAndTheirLines) {
    Linked l(31);
    CombatPlaySession& s = *l.session;
    CombatPlayFrameInput in;
    in.dt = 0.1f;
    s.begin_frame(in);
    const std::vector<std::string> lines = s.end_frame().lines;
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[0], "0022c650 registered actor 0");
    EXPECT_EQ(lines[29], "0022c650 registered actor 29");
    EXPECT_EQ(lines[30], "0022c650: the 30 slots are full, actor 30 not registered");
    EXPECT_EQ(lines[31], "0022c650: the 30 slots are full, actor 31 not registered");
    EXPECT_EQ(s.target_registrations().size(), 30u);

    // Actor 5 leaves; actor 31 takes its slot; a second registration is silent.
    s.presence_changed(5, false);
    s.register_actor(31);
    s.register_actor(31);
    s.presence_changed(30, false);  // never registered: the line all the same
    s.begin_frame(in);
    EXPECT_EQ(s.end_frame().lines, (std::vector<std::string>{"0022c720 unregistered actor 5",
                                                             "0022c650 registered actor 31",
                                                             "0022c720 unregistered actor 30"}));
    EXPECT_EQ(s.target_list().list.slots[5], 0x100000u + 31);
    EXPECT_EQ(s.target_registrations().back(), (AreaObjectEntry{0x100000u + 31, 131}));
    EXPECT_EQ(s.target_registrations().size(), 30u);
}

TEST(CombatPlayRegistry, HostObjectsNodesAndScriptTargets) {
    Linked l;
    CombatPlaySession& s = *l.session;
    s.npc_perception_link(l.perception());
    s.set_listed_object_lookup([](std::uint64_t h) -> std::optional<ListedObject> {
        if (h != 0xA0000004) return std::nullopt;
        return ListedObject{-77, {1, 2, 3, 1}, std::nullopt};
    });
    EXPECT_TRUE(s.register_host_object(0xA0000004));
    EXPECT_FALSE(s.register_host_object(0xA0000004));
    EXPECT_EQ(error_of([&] { s.register_host_object(0x100001); }),
              "Combat play: register_host_object for an actor or a node (their 0022c650 is the "
              "session's)");
    EXPECT_EQ(error_of([&] { s.register_host_object(0xE0000001); }),
              "Combat play: register_host_object for an actor or a node (their 0022c650 is the "
              "session's)");
    EXPECT_EQ(error_of([&] { s.register_host_object(0xA0000005); }),
              "Combat play: 0022c650 for an object that is neither an actor nor a hosted object");
    // A script's SetTarget reaches the registry through the NPC AI's visibility query.
    const NpcPerceptionLink link = s.npc_perception_link(l.perception());
    const NpcPerceptionHost host = link.host(l.world.actor(1));
    host.visibility->track_object(0xE0000002);
    host.visibility->track_object(0xE0000002);
    EXPECT_EQ(error_of([&] { s.register_script_target(0xA0000005); }),
              "Combat play: 0022c650 for an object that is neither an actor nor a hosted GOB");
    EXPECT_TRUE(s.unregister_host_object(0xA0000004));
    EXPECT_FALSE(s.unregister_host_object(0xA0000004));
    CombatPlayFrameInput in;
    in.dt = 0.1f;
    s.begin_frame(in);
    EXPECT_EQ(s.end_frame().lines, (std::vector<std::string>{
                                       "0022c650 registered actor 0", "0022c650 registered actor 1",
                                       "0022c650 registered object -77",
                                       "0022c650 registered node 502 (a script's SetTarget)",
                                       "0022c720 unregistered object -77"}));
    EXPECT_EQ(s.target_registrations().back(), (AreaObjectEntry{0xE0000002, 502}));
    EXPECT_EQ(error_of([&] { s.npc_perception_link({}); }),
              "Combat play: the perception link needs the controllers and the AI system");
}

// An NPC of the NPC AI, linked to the session, sees the player through the
// session's visibility; its discharge answers its kind-10 events, and the
// AI fire it orders reaches it again as a fire notice.
TEST(CombatPlayLinks, AnNpcSeesThePlayerFiresAndHearsItsNotices) {
    Linked l;
    CombatPlaySession& s = *l.session;
    l.frame();
    EXPECT_EQ(error_of([&] { s.npc_combat_link(0); }),
              "Combat play: the combat link is for an AI actor");
    EXPECT_EQ(error_of([&] { s.npc_combat_link(2); }),
              "Combat play: the combat link is for an AI actor");
    l.link_all();
    NpcAiController& npc = *l.npcs[0];
    SoloActorSimulation& actor = l.world.actor(1);
    npc.perception.sight_range = 100.0f;
    npc.perception.view_half_angle = 1.5f;
    const std::uint64_t player = l.world.actor(0).handle();

    // The perception host the link makes for the NPC.
    const NpcPerceptionHost host = npc.made_perception_link.host(actor);
    EXPECT_EQ(host.self, actor.handle());
    EXPECT_EQ(host.player, player);
    EXPECT_EQ(host.players, (std::array<std::uint64_t, 4>{player, 0, 0, 0}));
    EXPECT_EQ(host.multiplayer, 0);
    EXPECT_EQ(host.team_matrix, &l.teams);
    const std::optional<NpcSenseObject> seen = host.object(player);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->id, 100);
    EXPECT_EQ(seen->controller_kind, 1);
    EXPECT_EQ(seen->team, 0);
    EXPECT_EQ(seen->position, l.world.actor(0).root_matrix().position);
    EXPECT_EQ(seen->world_position, (NpcPoint{0.0f, 10.0f, 1.5f, 1.0f}));
    // An enabled player is exposed, so perception may take it for its target.
    EXPECT_EQ(seen->exposed, 1);
    const std::optional<NpcSenseObject> self = host.object(actor.handle());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->controller_kind, 2);
    EXPECT_EQ(self->exposed, self->enabled);
    EXPECT_EQ(host.object(0xE0000001)->id, 501);
    EXPECT_FALSE(host.object(0x12345));
    EXPECT_EQ(npc.made_perception_link.object_by_id(100), player);
    EXPECT_EQ(npc.made_perception_link.object_by_id(502), 0xE0000002u);
    EXPECT_EQ(npc.made_perception_link.object_by_id(9), 0u);

    // Nothing blocks the line: the NPC sees the player.
    EXPECT_EQ(s.target_visibility(actor.handle(), player, 0, false), 0u);
    EXPECT_TRUE(npc.script_in_view_cone(actor, player));

    // The discharge answers the kind-10 events it added.
    CombatPlayFrameInput in;
    in.dt = 0.1f;
    s.begin_frame(in);
    const std::vector<NpcFireNoticeCall> calls = npc.combat_link.discharge();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (NpcFireNoticeCall{0, 0}));
    std::size_t tens = 0;
    for (std::size_t e = 0; e < s.frame_events().count; ++e)
        tens += s.frame_events().data[e].weapon && s.frame_events().data[e].weapon->kind == 10;
    EXPECT_EQ(tens, 1u);
    s.end_frame();

    // An AI fire the NPC orders runs at the next frame and its notice comes back.
    std::vector<std::uint64_t> heard;
    npc.combat_link.on_fire_notice([&](std::uint64_t object, bool) { heard.push_back(object); });
    NpcAiSend fire;
    fire.action = 0x3b;
    fire.action_arg = 0xb;
    fire.notice_a = 100;
    s.combat_world().inventory(1).cooldown = {0.0f, 0.0f};  // the shot's cooldown is over
    s.combat_actors().secondary_state(1).current = 2;       // both hands aim
    s.combat_actors().secondary_state(1).next = 2;
    npc.combat_link.actor_action(fire);
    s.begin_frame(in);
    EXPECT_EQ(s.end_frame().shot_count, 0u);
    EXPECT_EQ(heard, (std::vector<std::uint64_t>{player}));
    NpcAiSend wrong = fire;
    wrong.action_arg = 3;
    EXPECT_EQ(error_of([&] { npc.combat_link.actor_action(wrong); }),
              "Combat play: an AI fire action of a kind other than 0xb");
}

// The AI names its aim object (action 62, argument 5) and its look's second
// point (61, argument 5) by the object's ID in the send's first notice
// argument; the link's aim action finds the object by that ID, so the NPC's
// aim record names the player it aims at. An ID in the notice value alone
// names nothing. (The ID used to be read from the notice value, so an NPC's
// aim never named its target.)
TEST(CombatPlayLinks, AnNpcsAimActionNamesItsObjectByTheFirstNoticeArgument) {
    Linked l;
    CombatPlaySession& s = *l.session;
    l.frame();
    l.link_all();
    NpcAiController& npc = *l.npcs[0];
    const std::uint64_t player = l.world.actor(0).handle();
    struct Case {
        std::int32_t notice_a;
        std::int32_t notice_value;
        std::uint64_t named;
    };
    for (const Case& c : {Case{100, 0, player}, Case{-1, 100, 0}}) {
        SCOPED_TRACE(c.notice_a);
        NpcAiSend name;
        name.kind = 2;
        name.action = 62;
        name.action_arg = 5;
        name.notice_a = c.notice_a;
        name.notice_value = c.notice_value;
        npc.combat_link.actor_action(name);
        CombatPlayFrameInput in;
        in.dt = 0.1f;
        s.begin_frame(in);
        s.end_frame();
        EXPECT_EQ(s.combat_actors().actor_attach_record(1).aim_object, c.named);
        NpcAiSend clear;
        clear.kind = 2;
        clear.action = 63;
        npc.combat_link.actor_action(clear);
        s.begin_frame(in);
        s.end_frame();
        EXPECT_EQ(s.combat_actors().actor_attach_record(1).aim_object, 0u);
    }
}

TEST(CombatPlayLinks, MembersThatNeedWhatTheSessionWasGiven) {
    Linked l;
    l.link_all();
    NpcCombatLink& link = l.npcs[0]->combat_link;
    EXPECT_FALSE(link.may_hold_class(3));
    EXPECT_FALSE(link.inventory_event);
    EXPECT_EQ(error_of([&] { link.drop_items(); }),
              "Combat play: an NPC's item list +3528 (004704f0) is not hosted");
    EXPECT_EQ(error_of([&] { link.create_backpack(); }),
              "Combat play: the backpack object 00257640 (vtable 004dc350) is not hosted");
    EXPECT_EQ(error_of([&] { link.velocity_74_of(0x100000); }),
              "Combat play: mode 9: +58 virtual +74 (0022f510, the physical +310 velocity) of a "
              "non-actor target is not hosted");
    EXPECT_EQ(error_of([&] { link.death_report(0x100001, 0x100000, 1, 2); }),
              "Combat play: 00186f30's remote-player cNetUpdateStatsMsg bridge is not supplied");
    EXPECT_EQ(error_of([&] { link.friendly_kill_voice(0x999, 1); }),
              "Combat play: the friendly-kill voice line (0018c770) of a killer outside the world");
    EXPECT_EQ(link.hold_4c_of(0x100001), 0);
    EXPECT_EQ(error_of([&] { link.hold_4c_of(0x100000); }),
              "Combat play: mode 9: an AI target without its controller");
    EXPECT_TRUE(link.is_enemy(0x100000));
    EXPECT_EQ(link.killer_view(0x100000)->counts, 1);
    EXPECT_FALSE(link.killer_view(0xE0000000));
    EXPECT_EQ(link.awareness_view(0xE0000001)->object_id, 501);
    EXPECT_FALSE(link.awareness_view(0x4242));

    // Kill statistics reach the LAN bridge with both LAN values.
    std::vector<std::int32_t> sent;
    std::map<std::int32_t, ItemInventory> item_lists;
    item_lists[101].add(1, 2, true);
    Linked lan(1, [&](CombatPlayConfig& c) {
        c.kill_stats_lan_value = [](std::uint64_t actor) {
            return static_cast<std::int32_t>(actor) + 40;
        };
        c.kill_stats_send = [&](std::int32_t v, std::int32_t k, std::uint8_t a, std::uint8_t b) {
            sent = {v, k, a, b};
        };
        c.item_list_of = [&item_lists](std::int32_t id) -> ItemInventory& {
            return item_lists[id];
        };
    });
    lan.link_all();
    NpcCombatLink& remote = lan.npcs[0]->combat_link;
    remote.death_report(0x100001, 0x100000, 3, 4);
    EXPECT_EQ(sent, (std::vector<std::int32_t>{41, 40, 3, 4}));
    EXPECT_EQ(
        error_of([&] { remote.death_report(0x100000, 0x100000, 3, 4); }),
        "Combat play: 00186f30's remote-player victim is not the NPC receiving its death notice");
    EXPECT_TRUE(remote.drop_items());

    // The sense view of an actor reads the stealth callback: its answer, or
    // without one the stealth pass it waits for.
    Linked lit(1, [](CombatPlayConfig& c) { c.stealth_of = [](std::uint64_t) { return 37; }; });
    EXPECT_EQ(lit.session->sense_object(lit.world.actor(0).handle(), 0.0)->stealth, 37);
    Linked unlit(1, [](CombatPlayConfig& c) { c.stealth_of = {}; });
    EXPECT_EQ(error_of([&] { unlit.session->sense_object(unlit.world.actor(0).handle(), 0.0); }),
              "Combat play: the stealth +44 (00133ab0, model light gather 00373320) is not "
              "hosted");
    // A disabled actor is not exposed.
    lit.world.actor(0).set_enabled(0);
    const std::optional<NpcSenseObject> hidden =
        lit.session->sense_object(lit.world.actor(0).handle(), 0.0);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->enabled, 0);
    EXPECT_EQ(hidden->exposed, 0);
}

// Blips and callouts by object ID, the threat of an NPC aiming at the
// player, and radar blips through the HUD targets routines.
TEST(CombatPlayHud, BlipsCalloutsThreatsAndRadar) {
    std::vector<std::pair<std::int32_t, std::int32_t>> markers;
    Linked l(1, [&](CombatPlayConfig& c) {
        c.callout_agent = {true, "Vale"};
        c.target_marker = [&](std::int32_t kind, std::int32_t id) {
            markers.emplace_back(kind, id);
        };
    });
    CombatPlaySession& s = *l.session;
    l.frame();
    s.npc_perception_link(l.perception());
    EXPECT_FALSE(s.hud_blip_object(4242));
    EXPECT_FALSE(s.hud_callout_object(4242));
    // A node: its lifecycle bytes {1, 0, 0}, neither point nor state.
    EXPECT_EQ(s.hud_callout_object(501), (HudCalloutObject{{1, 0, 0}, std::nullopt, std::nullopt}));
    const std::optional<HudBlipObject> node = s.hud_blip_object(502);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->point, (std::array<float, 4>{2.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(node->transform[3], node->point);
    EXPECT_EQ(node->transform[0], (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f}));
    // A live NPC: its point and life state.
    const std::optional<HudCalloutObject> npc = s.hud_callout_object(101);
    ASSERT_TRUE(npc);
    EXPECT_EQ(npc->root, l.world.actor(1).root());
    EXPECT_EQ(npc->state, std::optional<std::uint8_t>(0));
    EXPECT_EQ(npc->point, l.world.actor(1).world_transform());
    const std::optional<HudBlipObject> blip = s.hud_blip_object(101);
    ASSERT_TRUE(blip);
    EXPECT_EQ(blip->axis, blip->transform[1]);

    // The NPC aims at the player: its aim is the threat, until the slot is reused.
    const std::uint64_t player = l.world.actor(0).handle();
    l.world.actor(0).set_controlled(1);
    ActorCombatState& aiming = s.combat_world().actor_combat_state(1);
    aiming.target = player;
    aiming.target_id = 100;
    aiming.aim = 0.4f;
    EXPECT_EQ(s.threat_progress(l.world.actor(1).handle()), std::optional<float>(0.4f));
    aiming.target_id = 999;
    EXPECT_FALSE(s.threat_progress(l.world.actor(1).handle()));

    const HudTargetsHost host = s.hud_host();
    EXPECT_EQ(host.player, player);
    EXPECT_FALSE(host.has_controller(0xE0000001));
    EXPECT_TRUE(host.has_controller(l.world.actor(1).handle()));
    EXPECT_EQ(host.root_bytes(0xE0000001), (RootBytes{1, 0, 0}));
    EXPECT_EQ(host.find(502), 0xE0000002u);
    EXPECT_EQ(host.blocker(l.world.actor(1).handle()), 0u);

    EXPECT_TRUE(s.set_radar_blip(101, true));
    EXPECT_FALSE(s.set_radar_blip(101, true));
    EXPECT_TRUE(s.set_radar_blip(101, false));
    EXPECT_FALSE(s.set_radar_blip(101, false));
    // The sink hears each event's kind (0 add, 1 remove) and object ID.
    EXPECT_EQ(markers, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 101}, {1, 101}}));
    EXPECT_TRUE(s.hud_targets().entries.empty());
    EXPECT_EQ(s.callout_agent(), (CalloutAgent{true, "Vale"}));
}

// The equipment pane's goggles switch is the flashlight button's long
// press: goggles in slot 6 go on and off, each switch with its line.
TEST(CombatPlayFlashlights, TheGogglesSwitchPutsThemOnAndOff) {
    LevelLights pools;
    pools.point_pool.resize(4);
    Linked l(1, [&](CombatPlayConfig& c) { c.lights = &pools; });
    CombatPlaySession& s = *l.session;
    s.combat_world().inventory(0).slots[6].weapon_id = 5;
    CombatPlayFrameInput in;
    in.dt = 0.1f;
    s.begin_frame(in);
    s.switch_player_goggles();
    EXPECT_EQ(s.player_goggles_on(), 1);
    s.switch_player_goggles();
    EXPECT_EQ(s.player_goggles_on(), 0);
    const CombatPlayFrame frame = s.end_frame();
    std::vector<std::string> switches;
    for (const std::string& line : frame.lines)
        if (line.rfind("00199860", 0) == 0) switches.push_back(line);
    EXPECT_EQ(switches, (std::vector<std::string>{"00199860(player): +33e7 = 1", "00199860(player): +33e7 = 0"}));
}

// The player's flashlight: an ID of category 231, a short press switches it
// and registers its lit spot; a remote human's flashlight is made, switched
// and removed over the network.
TEST(CombatPlayFlashlights, ToggleLitSpotAndRemoteFlashlights) {
    LevelLights pools;
    pools.point_pool.resize(4);
    Linked l(1, [&](CombatPlayConfig& c) { c.lights = &pools; });
    CombatPlaySession& s = *l.session;
    ASSERT_NE(s.flashlight(0), nullptr);
    EXPECT_EQ(s.flashlight(1), nullptr);
    const std::int32_t id = s.flashlight_object_id(0);
    EXPECT_EQ(id >> 16, 231);
    EXPECT_EQ(s.flashlight_object_id(1), -1);
    EXPECT_EQ(
        error_of([&] { s.flashlight_toggle(1, false); }),
        "Combat play: the flashlight toggle of an actor without the object +33ec (roles 1 / 3)");

    s.combat_world().inventory(0).slots[7].weapon_id = 4;
    CombatPlayFrameInput in;
    in.dt = 0.1f;
    s.begin_frame(in);
    s.flashlight_toggle(0, false);
    EXPECT_EQ(s.flashlight(0)->on, 1);
    // Its glare light answers with the flashlight's glare; no other light does.
    const PointLightClaim glare = s.flashlight(0)->glare_light;
    ASSERT_TRUE(glare.claimed);
    EXPECT_EQ(s.flashlight_glare(glare.index), std::optional<float>(s.flashlight(0)->glare_intensity));
    EXPECT_EQ(s.flashlight_glare(glare.index + 1), std::nullopt);
    EXPECT_EQ(s.target_registrations().back(), (AreaObjectEntry{kLitSpotIdBase, id}));
    EXPECT_EQ(s.sense_object(l.world.actor(0).handle(), 0.0)->flashlight_spot, kLitSpotIdBase);
    const VisibilityHost host = s.visibility_host();
    EXPECT_EQ(error_of([&] { host.byte_14(kLitSpotIdBase); }),
              "Combat play: 0022cb10 reading the lit spot's +14");
    EXPECT_FALSE(host.actor_class(kLitSpotIdBase));
    s.flashlight_toggle(0, false);
    EXPECT_EQ(s.flashlight(0)->on, 0);
    CombatPlayFrame frame = s.end_frame();
    EXPECT_FALSE(frame.flashlight_notices.empty());
    EXPECT_EQ(std::vector<std::string>(frame.lines.end() - 2, frame.lines.end()),
              (std::vector<std::string>{"0022c650 registered the lit spot of actor 0",
                                        "0022c720 unregistered the lit spot of actor 0"}));

    // A remote human's flashlight (the NPC actor stands in for one here).
    EXPECT_EQ(error_of([&] { s.create_remote_flashlight(0); }),
              "Combat play: a remote flashlight requires a role-3 human stand-in");
    EXPECT_EQ(error_of([&] { s.toggle_remote_flashlight(1, true); }),
              "Combat play: remote flashlight has no role-3 object");
    s.create_remote_flashlight(1);
    const std::int32_t remote_id = s.flashlight_object_id(1);
    s.create_remote_flashlight(1);
    EXPECT_EQ(s.flashlight_object_id(1), remote_id);
    EXPECT_NE(remote_id, id);
    s.begin_frame(in);
    s.combat_world().inventory(1).slots[7].weapon_id = 4;
    s.toggle_remote_flashlight(1, true);
    EXPECT_EQ(s.flashlight(1)->on, 1);
    s.remove_remote_flashlight(1);
    EXPECT_EQ(s.flashlight(1), nullptr);
    EXPECT_EQ(s.flashlight_object_id(1), -1);
    s.remove_remote_flashlight(1);  // nothing left to remove
    EXPECT_EQ(error_of([&] { s.remove_remote_flashlight(0); }),
              "Combat play: the local flashlight is not a remote object");
    frame = s.end_frame();
    ASSERT_EQ(frame.lit_spot_events.size(), 1u);
    EXPECT_EQ(frame.lit_spot_events[0].second.kind, 4u);
    EXPECT_EQ(frame.lines.back(), "0045b990 deleted the lit spot of actor 1");

    Linked dark;
    EXPECT_EQ(error_of([&] { dark.session->flashlight_toggle(0, false); }),
              "Combat play: the flashlight's point lights (0045b610 / 0045ae70) need the level's "
              "light pools (CombatPlayConfig::lights)");
}

// What the link reads of the actor itself: with the model library the ten
// class counts are the actor's attached models, one per attach point; byte
// 200 of its status record (+33e4) blocks a throw; byte 275 (+113) is the
// vision mode its perception host carries.
TEST(CombatPlayLinks, TheLinkReadsTheActorsClassCountsAndStatusBytes) {
    WeaponDatabase models_database = tovik::test::linked_level::link_weapons();
    WeaponModelLibrary library(&models_database, {}, std::vector<std::uint8_t>(64, 0xE7));
    Linked l(1, [&](CombatPlayConfig& c) { c.weapon_models = &library; });
    l.session->combat_world().attached_model_lookup = [](std::int32_t) {
        return AttachedModel{tovik::test::linked_level::kPistol, 0};
    };
    l.link_all();
    NpcCombatLink& link = l.npcs[0]->combat_link;
    ASSERT_TRUE(link.inventory_event);
    EXPECT_FALSE(link.may_hold_class(9));
    WeaponInventoryEvent attach;
    attach.words = {3, 0, 9, 0, 77};
    link.inventory_event(attach);
    EXPECT_TRUE(link.may_hold_class(9));  // the last entry
    EXPECT_FALSE(link.may_hold_class(8));
    EXPECT_FALSE(Linked(1).session->npc_combat_link(1).may_hold_class(9));  // no library
    EXPECT_EQ(error_of([&] { link.may_hold_class(10); }),
              "Combat play: item_class_present reads class 10 outside the ten class counts");

    SoloActorSimulation& actor = l.world.actor(1);
    EXPECT_EQ(link.byte_33e4(), 0);
    actor.status_record().throw_blocked = 1;
    EXPECT_EQ(link.byte_33e4(), 1);
    EXPECT_EQ(l.npcs[0]->made_perception_link.host(actor).vision_mode, 0);
    actor.status_record().flash_byte = 1;
    EXPECT_EQ(l.npcs[0]->made_perception_link.host(actor).vision_mode, 1);
}

// A lit flashlight's update lists the NPCs that think this frame as the
// beam's candidates; a lit one is asked for a sight check of the owner. A
// think-list entry of no known actor stops the stage.
TEST(CombatPlayFlashlights, TheBeamLightsTheThinkingNpcsAndAsksForTheirSight) {
    LevelLights pools;
    pools.point_pool.resize(4);
    // The NPC stands by the end of the beam, which the player's flashlight
    // throws along +y as far as nothing stops it.
    Linked l(1, [&](CombatPlayConfig& c) { c.lights = &pools; }, {{7.0f, 100.0f, 0.0f, 1.0f}});
    CombatPlaySession& s = *l.session;
    std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> asked;
    tovik::CombatPerceptionWorld perception = l.perception();
    perception.sight_request = [&](std::uint64_t actor, const std::vector<std::uint64_t>& objects) {
        asked.emplace_back(actor, objects);
    };
    const NpcPerceptionLink link = s.npc_perception_link(std::move(perception));
    l.npcs[0]->set_perception_link(link);
    // Only its place in the list counts here: the NPC itself sits the frame out.
    NpcThinkListEntry thinker;
    thinker.component = &l.npcs[0]->component;
    thinker.eligible = [] { return false; };
    l.system.think_list.push_back(thinker);
    s.combat_world().inventory(0).slots[7].weapon_id = 4;
    CombatPlayFrameInput in;
    in.dt = 0.1f;
    s.begin_frame(in);
    s.flashlight_toggle(0, false);
    s.end_frame();
    ASSERT_EQ(s.flashlight(0)->on, 1);
    const CombatPlayFrame frame = l.frame();
    const std::uint64_t player = l.world.actor(0).handle();
    ASSERT_EQ(frame.flashlight_lit.size(), 1u);
    EXPECT_EQ(frame.flashlight_lit[0].first, 0u);
    EXPECT_EQ(frame.flashlight_lit[0].second,
              (FlashlightLitActor{0, l.world.actor(1).handle(), player, 6}));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::pair<std::uint64_t, std::vector<std::uint64_t>>{1, {player}}));

    NpcAiComponent stranger;
    thinker.component = &stranger;
    l.system.think_list.push_back(thinker);
    EXPECT_EQ(error_of([&] { l.frame(); }),
              "Combat play: a think-list entry whose actor the session does not know");
}


// Left to itself, an activated NPC of the NPC AI, linked through both links
// over a floor, perceives the player standing ten units ahead, takes it for
// its target and opens fire; each of its kind-10 events comes back through
// the link's discharge as a fire notice, and its burst counts them down.
TEST(CombatPlayLinks, AnActivatedNpcTargetsThePlayerAndCountsItsShotsByItself) {
    Linked l;
    test::LevelMesh mesh;
    mesh.quad({-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0});
    l.world.collision_world().add_geometry(test::level_col5(mesh), "floor", std::nullopt);
    // What the level gives an attacking NPC: the combat world's fire tests.
    l.system.can_fire_current = can_fire_current;
    l.system.secondary_state_entry = secondary_state_entry;
    CombatPerceptionWorld perception = l.perception();
    perception.player_region = [](std::int32_t) { return 0; };
    perception.nearest_node = [](const NpcPoint&, std::int32_t, std::optional<float>,
                                 std::string_view) { return 0; };
    NpcAiController& npc = *l.npcs[0];
    NpcCombatLink link = l.session->npc_combat_link(1);
    std::vector<NpcFireNoticeCall> notices;
    link.discharge = [&notices, inner = link.discharge] {
        std::vector<NpcFireNoticeCall> calls = inner();
        notices.insert(notices.end(), calls.begin(), calls.end());
        return calls;
    };
    npc.set_combat_link(std::move(link));
    npc.set_perception_link(l.session->npc_perception_link(std::move(perception)));
    npc.activated(l.world.actor(1));
    npc.perception.sight_range = 100.0f;
    npc.perception.view_half_angle = 1.5f;
    const std::uint64_t player = l.world.actor(0).handle();
    EXPECT_EQ(npc.perception.target, 0u);

    std::size_t kind_tens = 0;
    std::size_t counted = 0;
    std::size_t frames = 0;
    while (kind_tens < 3 && frames < 60) {
        const std::int32_t burst = npc.component.burst_fired;
        const std::size_t heard = notices.size();
        std::size_t tens = 0;
        std::vector<SoloActorFrameInput> inputs(l.world.size());
        CombatPlayFrameInput in;
        in.dt = 0.1f;
        l.world.step_staged(inputs,
                            [&](ActorMessagePump& pump, const std::function<void()>& advance) {
                                l.session->begin_frame(in);
                                pump.deliver_through(UINT64_MAX);
                                advance();
                            },
                            {});
        ++l.frame_count;
        const auto events = l.session->frame_events();
        for (std::size_t e = 0; e < events.count; ++e)
            tens += events.data[e].weapon && events.data[e].weapon->kind == 10;
        l.session->end_frame();
        ++frames;
        kind_tens += tens;
        // The frame's kind-10 events are the notices its discharge returned,
        // and each one counts the burst down (a burst rolled anew counts up).
        EXPECT_EQ(notices.size() - heard, tens) << "frame " << frames;
        if (npc.component.burst_fired <= burst) {
            EXPECT_EQ(burst - npc.component.burst_fired, static_cast<std::int32_t>(tens))
                << "frame " << frames;
            counted += static_cast<std::size_t>(burst - npc.component.burst_fired);
        }
        if (tens != 0) {
            EXPECT_EQ(npc.perception.target, player) << "frame " << frames;
            EXPECT_EQ(npc.perception.target_id, 100);
        }
    }
    EXPECT_EQ(kind_tens, 3u);
    EXPECT_EQ(notices.size(), 3u);
    EXPECT_EQ(counted, 3u);
}

// The throws reach the session for an AI thrower five units beside the
// player: the launch finds its target by object ID through the session's
// lookup, and its fire notice goes through the session to the NPC's combat
// link, whose activated controller counts it.
TEST(CombatPlayLinks, AnNpcsThrowFindsItsTargetAndComesBackAsAFireNotice) {
    constexpr std::int32_t kGrenade = 4;
    Linked l(1, tovik::test::linked_level::with_throws, {{5.0f, 0.0f, 0.0f, 1.0f}});
    WeaponRecord& grenade = l.database.records[kGrenade];
    set_weapon_record_u8(grenade, weapon_field::kHoldClass, 1);
    set_weapon_record_u32(grenade, weapon_field::kPower, 20);
    CombatPlaySession& s = *l.session;
    ASSERT_NE(s.combat_throws(), nullptr);
    l.system.can_fire_current = can_fire_current;
    l.system.secondary_state_entry = secondary_state_entry;
    NpcCombatLink link = s.npc_combat_link(1);
    std::vector<std::pair<std::uint64_t, bool>> heard;
    link.on_fire_notice = [&heard, inner = link.on_fire_notice](
                              std::function<void(std::uint64_t, bool)> receiver) {
        inner([&heard, receiver](std::uint64_t object, bool flag) {
            heard.emplace_back(object, flag);
            receiver(object, flag);
        });
    };
    l.npcs[0]->set_combat_link(std::move(link));
    l.npcs[0]->set_perception_link(s.npc_perception_link(l.perception()));
    l.frame();  // the controller meets its actor
    l.npcs[0]->activated(l.world.actor(1));
    const std::int32_t burst = l.npcs[0]->component.burst_fired;

    WeaponInventory& inventory = s.combat_world().inventory(1);
    inventory.slots[0] = {0, kGrenade, 1, 5};
    inventory.active_slot = 0;
    ActorAnimationReceiverState state;
    state.projectile_id = 100;  // the player's object ID
    s.combat_throws()->launch(1, 0.3f, state);
    const std::uint64_t player = l.world.actor(0).handle();
    EXPECT_EQ(heard, (std::vector<std::pair<std::uint64_t, bool>>{{player, false}}));
    EXPECT_EQ(l.npcs[0]->component.burst_fired, burst - 1);  // the controller counted the throw
    const CombatThrowFrame frame = s.combat_throws()->take_frame();
    ASSERT_EQ(frame.launches.size(), 1u);
    EXPECT_EQ(frame.launches[0].launch.target, l.world.actor(0).position());

    // A thrower the session has no controller link for names what is missing.
    Linked bare(1, tovik::test::linked_level::with_throws, {{5.0f, 0.0f, 0.0f, 1.0f}});
    set_weapon_record_u8(bare.database.records[kGrenade], weapon_field::kHoldClass, 1);
    set_weapon_record_u32(bare.database.records[kGrenade], weapon_field::kPower, 20);
    bare.session->combat_world().inventory(1).slots[0] = {0, kGrenade, 1, 5};
    bare.session->combat_world().inventory(1).active_slot = 0;
    EXPECT_EQ(error_of([&] { bare.session->combat_throws()->launch(1, 0.3f, state); }),
              "Combat play: the fire notice +cc (0014f460) of an AI thrower without a linked "
              "controller");
}

// The player's air taser (a hold class 5 item held as the inventory object)
// fires its wire through the combat world's discharge service, and the
// session's weapon update steps the wire each frame: before the session installed these, the discharge had no taser to
// fire and the first frame with the wire out stopped the level.
TEST(CombatPlayLinks, ThePlayersTaserFiresAndItsWireStepsWithTheFrames) {
    constexpr std::int32_t kTaser = 4;
    LevelLights pools;  // the wire's glow finds no free light
    Linked l(
        1,
        [&](CombatPlayConfig& c) {
            tovik::test::linked_level::with_throws(c);
            c.lights = &pools;
        },
        {{100.0f, 100.0f, 0.0f, 1.0f}});
    WeaponRecord& taser = l.database.records[kTaser];
    set_weapon_record_u8(taser, weapon_field::kHoldClass, 5);
    set_weapon_record_u32(taser, 60, 30);  // reach
    set_weapon_record_u32(taser, 252, std::bit_cast<std::uint32_t>(5.0f));
    CombatPlaySession& s = *l.session;
    ASSERT_NE(s.combat_throws(), nullptr);
    WeaponInventory& inventory = s.combat_world().inventory(0);
    inventory.inventory_object_exists = 1;
    inventory.inventory_object.weapon_id = kTaser;
    inventory.inventory_object.present = 1;

    CombatEffectServices& e = s.combat_world().effect_services;
    ASSERT_TRUE(static_cast<bool>(e.hold_class_5_fire));
    ASSERT_TRUE(static_cast<bool>(e.update_notify));
    ASSERT_TRUE(static_cast<bool>(e.launch_projectile));
    EXPECT_TRUE(e.hold_class_5_fire(0, 0, false, 7));
    EXPECT_EQ(s.combat_throws()->air_taser(0).state, kTaserFlying);
    EXPECT_EQ(inventory.inventory_object.state, kTaserFlying);
    EXPECT_FALSE(e.hold_class_5_fire(0, 0, false, 7));  // the wire is out

    // One frame of the level moves the dart along its flight.
    const CombatPoint flying = s.combat_throws()->air_taser(0).dart_frame[3];
    l.frame();
    EXPECT_NE(s.combat_throws()->air_taser(0).dart_frame[3], flying);
}

}  // namespace combat_play_links_test

/*
 * Checks how one pump turns queued world records into script calls, native effects and trace
 * lines. Queues are drained in the router's fixed order, whatever order a test pushed in, and
 * records added during a pump wait for the next one. Most tests build a fresh level, push records,
 * pump, then compare the trace with the script log and the fakes' call lists. Others cover LAN
 * clients, a level with no mission host, AI hearing, failing trace streams and records that must
 * stop the pump.
 */
#include "world_message_routing.h"
#include "lan_net_received.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "error_text.h"
#include "generator_net.h"
#include "interact_triggers.h"
#include "npc_host_services.h"
#include "world_hooks_level.h"

namespace world_message_routing_test {

using namespace tovik::play;
using namespace tovik::play::world_hooks;
using tovik::test::error_of;
using Lines = std::vector<std::string>;

// The per-frame world object step of a lift: its step, then its events.
void step_lift(WorldHooksLevel& level, float dt) {
    level.lift->step(dt);
    // The step leaves events on the lift; this call turns them into play lines, pose lines and
    // queued notices. Those notices are delivered by the pump of the following frame.
    apply_lift_effects(level.lift_fx, kLift, *level.lift, false);
}

// The golden frames: a lift called by the local player, by another agent
// and through an interact trigger; a sound link disabled and enabled; a
// generator spawn; a crate taken; an NI object beamed.
void run_golden_frames(WorldHooksLevel& level, InteractTriggerContext& triggers) {
    // Crate records name a backpack by its place in this list, so the record with index 0 below
    // means ID 0x00060001, printed as 393217.
    level.backpacks = {live_crate(0x00400000, 0x00060001)};
    level.frame = 29;
    // The fields used here are the lift, the trigger, the word traced as +28 (the floor) and the
    // caller. The last one is 1 when the caller is an agent's key and not a handle.
    level.queues.lift_triggers.push_back({kLift, 1, 2, 0, kLocalPlayer, 0});
    level.queues.sound_links.push_back({kSound, 0});
    level.queues.generator_notices.push_back({kGenerator, 3, 1});
    // Traced as flags 2, taken 1, given 0. The sender resolves to the key of actor slot 1,
    // 33554433.
    level.queues.crates.push_back({0, 1, 0, 2, 1, 1});
    // Pushed last yet traced first, because the router takes the queues in its own order.
    level.ni.queue_remote_beam_hit(kNiObject, 11, 22, 33);
    level.pump();
    // The step comes after the pump, so a lift called in this frame starts in this frame. The
    // ElevatorNotice it posts appears in frame 30.
    step_lift(level, 0.5f);
    level.frame = 30;
    // Asks for floor 1 while the lift is under way to floor 2; the trace still reads "floor 0 ->
    // 2", so the call does not redirect it.
    level.queues.lift_triggers.push_back({kLift, 1, 1, 0, kOtherAgent, 0});
    level.queues.sound_links.push_back({kSound, 1});
    // Queued after the Enable link but routed before it. Together the trigger and the Enable give
    // a single start of the sound.
    level.queues.sound_triggers.push_back(kSound);
    level.pump();
    step_lift(level, 0.5f);
    level.frame = 31;
    tovik::HotboxTrigger trigger{0, 0, static_cast<std::int32_t>(kLift), 1, 0, 0};
    // Writes its own trace line at once and leaves the trigger in the lift queue; the pump that
    // follows carries it out in frame 31.
    EXPECT_TRUE(handle_interact_trigger(triggers, 0x02000001, trigger));
    level.pump();
    step_lift(level, 0.5f);
    level.frame = 32;
    // Nothing is left to deliver, so frame 32 adds no line to the golden trace.
    level.pump();
}

// Shares the level's queues, frame and trace, so lines from the interact handler fall in order
// among the router's own. The context holds pointers and must not outlive the level.
InteractTriggerContext trigger_context(WorldHooksLevel& level) {
    InteractTriggerContext c;
    c.path_world = &level.path_world;
    c.pathed_ids = &level.pathed_ids;
    c.lifts = &level.lifts;
    c.queues = &level.queues;
    c.population = &level.population.objects;
    c.trace = &level.trace;
    c.frame = &level.frame;
    return c;
}

// Compared whole, so a changed word, an extra line or a different queue order fails the test.
// Within frame 29 the order is NI events, lift triggers, sound links, crates, generator notices;
// frame 30 shows lift notices ahead of lift triggers and sound triggers ahead of sound links.
const Lines kGoldenTrace = {
    "BeamMsg (actor 0, 00188140 flags 0) -> event object 65538 at frame 29: no script handler",
    "GOBJTriggerEventMsg 1 (+28 2) -> lift 131077 at frame 29: 00214640, state 1, floor 0 -> 2",
    "DisableMsg -> sound object 327681 hum at frame 29: 00212c80 stop",
    "CrateInteractMsg (flags 2) taken 1 given 0 -> crate 393217 at frame 29: no script handler "
    "(00254600 -> 003cea10 -> 003caca0: empty +20 child list)",
    "SpawnedNPCMsg -> 262145 (actor slot 3) at frame 29: no script handler",
    "Lift 131077: play 0020f990 +470 'O_PASSENG_START' -> 004ffb50 at frame 29",
    "Lift 131077: play 0020f990 +2e0 'O_PASSENG_MOVE' -> 004ffb50 at frame 29",
    "ElevatorNotice 1 (2) -> lift 131077 at frame 30: no script handler (00214640 -> 00219070 -> "
    "003cea10 -> 003caca0: dropped)",
    "GOBJTriggerEventMsg 1 (+28 1) -> lift 131077 at frame 30: 00214640, state 1, floor 0 -> 2",
    "GOBJTriggerEventMsg -> sound object 327681 hum at frame 30: 00212c80 trigger",
    "EnableMsg -> sound object 327681 hum at frame 30: 00212c80 play",
    "Lift 131077 pose (vt+94) at (0, 1, 0) at frame 30",
    "GOBJTriggerEventMsg 1 (+28 0) from agent 33554433 -> lift 131077: no script handler, 00214640 "
    "(port: the next pump)",
    "GOBJTriggerEventMsg 1 (+28 0) -> lift 131077 at frame 31: 00214640, state 1, floor 0 -> 2",
};

TEST(WorldMessageRouting, GoldenFramesOfASmallLevel) {
    WorldHooksLevel level;
    InteractTriggerContext triggers = trigger_context(level);
    run_golden_frames(level, triggers);
    EXPECT_EQ(level.take_trace(), kGoldenTrace);
    // The scripts saw the local player's call without a sender, the other
    // agent's with its handle, and never the interact trigger's; sound links
    // as 256 and 257, the sound trigger as 0.
    EXPECT_EQ(level.recording.log,
              (Lines{"trigger 131077 1 from none +28 2", "sound 327681 256",
                     "crate 393217 1/0 from 33554433", "spawned 262145 slot 3",
                     "lift notice 131077 E1/2", "trigger 131077 1 from 1048579 +28 1",
                     "sound 327681 0", "sound 327681 257"}));
    // The stop comes from frame 29's Disable and the start from frame 30.
    EXPECT_EQ(level.sound_calls, (Lines{"stop 327681", "start 327681"}));
    EXPECT_TRUE(level.combat_calls.empty());
}

TEST(WorldMessageRouting, OnALanClientTheNativeHandlersTakeEverything) {
    WorldHooksLevel level;
    WorldLanCore lan;
    lan.byte = [](std::uint32_t) -> std::uint8_t { return 0; };  // a client
    level.router.lan = &lan;
    // Both contexts need the LAN core, since the router and the lift effects each look at their
    // own.
    level.lift_fx.lan = &lan;
    level.interact_states[kInteract] = 1;
    level.queues.interact_links.push_back({kInteract, 0});
    InteractTriggerContext triggers = trigger_context(level);
    run_golden_frames(level, triggers);
    // Only the generator notice reaches the scripts: it is offered whenever
    // a mission host exists.
    EXPECT_EQ(level.recording.log, (Lines{"spawned 262145 slot 3"}));
    const Lines trace = level.take_trace();
    // Searches for the one line that matters here, because the golden run adds others around it.
    EXPECT_NE(std::find(trace.begin(), trace.end(),
                        "DisableMsg -> InteractGOBJ 196609 at frame 29: 003cea10 +2c 1 -> 0, +2d 0 "
                        "-> 0"),
              trace.end());
    EXPECT_EQ(level.interact_states.at(kInteract), 0);
}

TEST(WorldMessageRouting, EmptyFrameTracesNothingAndDeliversInItsOrder) {
    WorldHooksLevel level;
    Lines calls;
    tovik::GameSoundManager::MessagePump sounds;
    sounds.deliver_through = [&](std::uint64_t limit) {
        // Logs 1 when the limit is the largest 64-bit value, which lets the pump deliver its whole
        // queue.
        calls.push_back("sounds " + std::to_string(limit == ~0ull));
    };
    tovik::PathWorld::MessagePump objects;
    objects.deliver_through = [&](std::uint64_t limit) {
        calls.push_back("objects " + std::to_string(limit == ~0ull));
    };
    tovik::ActorMessagePump actors;
    actors.deliver_through = [&](std::uint64_t limit) {
        calls.push_back("actors " + std::to_string(limit == ~0ull));
    };
    // The actor pump is part of the context, while the object and sound pumps are arguments. The
    // second call below passes null for those two and still runs the actors, hence the second
    // "actors 1".
    level.router.actor_pump = &actors;
    route_world_message(level.router, &objects, &sounds);
    route_world_message(level.router, nullptr, nullptr);
    EXPECT_EQ(calls, (Lines{"sounds 1", "objects 1", "actors 1", "actors 1"}));
    EXPECT_EQ(level.trace.str(), "");
    EXPECT_TRUE(level.recording.log.empty());
}

TEST(WorldMessageRouting, ARefusedLiftTriggerRestartsTheLift) {
    WorldHooksLevel level;
    level.queues.lift_triggers.push_back({kLift, 3, 0, 0, kOtherAgent, 0});
    level.pump();
    // The refusal forwards the trigger (kind 5), which is ignored: the
    // resume stands for it.
    EXPECT_EQ(level.take_trace(),
              (Lines{"GOBJTriggerEventMsg 3 (+28 0) -> lift 131077 at frame 1: 00214640, state 0, "
                     "floor 0 -> 0",
                     "Lift 131077: trigger 3 forwarded to 00219070 (restart, PathedNotice 1)"}));
    EXPECT_EQ(level.attached_sounds, (Lines{"131077 with"}));
    // Appended while routing, so it is still in the queue after this pump. Its second field is 0,
    // which makes it a PathedNotice, logged as "P1/-1" a frame later.
    EXPECT_EQ(level.queues.lift_notices, (std::vector<LiftNotice>{{kLift, 0, 1, -1}}));
    level.frame = 2;
    level.pump();
    EXPECT_EQ(level.take_trace(),
              (Lines{"PathedNotice 1 (-1) -> lift 131077 at frame 2: no script handler (00214640 "
                     "-> 00219070 -> 003cea10 -> 003caca0: dropped)"}));
    EXPECT_EQ(level.recording.log,
              (Lines{"trigger 131077 3 from 1048579 +28 0", "lift notice 131077 P1/-1"}));
}

TEST(WorldMessageRouting, LiftTriggerSendersAndScriptHandlers) {
    struct Case {
        const char* name;
        LiftTrigger trigger;
        Lines handle;
        Lines scripts;
        std::string line;
    };
    // All five cases ask for the same move, so their trace lines differ just in whether a script
    // took it. What varies is the sender the scripts see: the local player gives "none", handle
    // 0x100003 gives 1048579 and a source of 0 gives "0". For a trigger from an agent's key the
    // scripts are not asked at all: its `handle` entry would take the message if they were, yet
    // the log stays empty and the native line appears.
    const std::string prefix = "GOBJTriggerEventMsg 1 (+28 2) -> lift 131077 at frame 1";
    const std::string native = prefix + ": 00214640, state 1, floor 0 -> 2";
    const Case cases[] = {
        {"local player", {kLift, 1, 2, 0, kLocalPlayer, 0}, {}, {"trigger 131077 1 from none +28 2"}, native},
        {"other agent", {kLift, 1, 2, 0, kOtherAgent, 0}, {}, {"trigger 131077 1 from 1048579 +28 2"}, native},
        {"no source", {kLift, 1, 2, 0, 0, 0}, {}, {"trigger 131077 1 from 0 +28 2"}, native},
        {"from an agent", {kLift, 1, 2, 0, 0x02000001, 1}, {"trigger 131077 1 from 33554433 +28 2"}, {}, native},
        {"script handler", {kLift, 1, 2, 0, kOtherAgent, 0}, {"trigger 131077 1 from 1048579 +28 2"},
         {"trigger 131077 1 from 1048579 +28 2"}, prefix + ": script handler"},
    };
    for (const Case& c : cases) {
        WorldHooksLevel level;
        level.recording.handle = c.handle;
        level.queues.lift_triggers.push_back(c.trigger);
        level.pump();
        EXPECT_EQ(level.recording.log, c.scripts) << c.name;
        EXPECT_EQ(level.take_trace(), Lines{c.line}) << c.name;
    }
}

TEST(WorldMessageRouting, HostOnlyQueuesWaitForAMissionHost) {
    WorldHooksLevel level;
    // With no mission host these queues must keep their records, not lose them. Generator notices
    // are the exception and are taken anyway.
    level.router.scripts = nullptr;
    level.queues.lift_triggers.push_back({kLift, 1, 2, 0, kLocalPlayer, 0});
    level.queues.generator_links.push_back({0, 0, 1, kGenerator});
    level.queues.interact_links.push_back({kInteract, 0});
    level.queues.lift_notices.push_back({kLift, 1, 1, 2});
    level.queues.crates.push_back({0, 1, 0, 0, 0, 0});
    level.queues.generator_notices.push_back({kGenerator, 4, 0});
    level.pump();
    // A second pump shows that waiting records stay put and that the notice is not delivered
    // again.
    level.pump();
    EXPECT_EQ(level.take_trace(),
              (Lines{"DespawnedNPCMsg -> 262145 (actor slot 4) at frame 1: no script handler"}));
    EXPECT_EQ(level.queues.lift_triggers.size(), 1u);
    EXPECT_EQ(level.queues.generator_links.size(), 1u);
    EXPECT_EQ(level.queues.interact_links.size(), 1u);
    EXPECT_EQ(level.queues.lift_notices.size(), 1u);
    EXPECT_EQ(level.queues.crates.size(), 1u);
    level.router.scripts = &level.scripts;
    // Set just before the host returns: while the crate record waited, its index 0 had no backpack
    // to refer to and was not looked up.
    level.backpacks = {live_crate(0x1000, 77)};
    level.pump();
    // The waiting records come out in the router's order, not the pushed one: the lift notice,
    // queued fourth, precedes the lift trigger, queued first.
    EXPECT_EQ(level.take_trace(),
              (Lines{"ElevatorNotice 1 (2) -> lift 131077 at frame 1: no script handler (00214640 "
                     "-> 00219070 -> 003cea10 -> 003caca0: dropped)",
                     "GOBJTriggerEventMsg 1 (+28 2) -> lift 131077 at frame 1: 00214640, state 1, "
                     "floor 0 -> 2",
                     "EnableMsg -> generator 262145 at frame 1: 00221610 +2c 0 -> 1",
                     "DisableMsg -> InteractGOBJ 196609 at frame 1: 003cea10 +2c 1 -> 0, +2d 0 -> 0",
                     "CrateInteractMsg (flags 0) taken 1 given 0 -> crate 77 at frame 1: no script "
                     "handler (00254600 -> 003cea10 -> 003caca0: empty +20 child list)"}));
    EXPECT_TRUE(level.queues.lift_triggers.empty());
}

TEST(WorldMessageRouting, RecordsAppendedWhileRoutingWaitForTheNextPump) {
    WorldHooksLevel level;
    // The fields are the lift, the chooser and the choice. The scripts get the chooser as the raw
    // handle, 1048576, though the trigger that follows reports the local player as "none".
    level.queues.menu_choices.push_back({kLift, 0x100000, 2});
    level.pump();
    // The choice posts a trigger (lift event 9) that the next pump routes.
    EXPECT_EQ(level.take_trace(),
              (Lines{"MSGGAME_MENU_CHOICE 2 -> lift 131077 at frame 1 (00214aa0)",
                     "Lift 131077: 00214aa0 posts GOBJTriggerEventMsg 1 (floor 2) at frame 1"}));
    // The choice has become an ordinary trigger for floor 2. If the pump read records added while
    // it runs, the lift would already have moved and this queue would be empty.
    EXPECT_EQ(level.queues.lift_triggers,
              (std::vector<LiftTrigger>{{kLift, 1, 2, 0, kLocalPlayer, 0}}));
    level.frame = 2;
    level.pump();
    EXPECT_EQ(level.take_trace(),
              (Lines{"GOBJTriggerEventMsg 1 (+28 2) -> lift 131077 at frame 2: 00214640, state 1, "
                     "floor 0 -> 2"}));
    EXPECT_EQ(level.recording.log,
              (Lines{"menu 131077 2 1048576", "trigger 131077 1 from none +28 2"}));
}

// A sound object's trigger that every console has a copy of starts its
// sound for this console only; the marks (also the lift's, which no sound
// trigger used) go with their pump, so the object's next trigger is sent.
TEST(WorldMessageRouting, ASharedTriggerStartsItsSoundObjectHereOnly) {
    WorldHooksLevel level;
    Lines here_only;
    level.router.sound_objects_here_only = [&](bool on) {
        // Notes how many sound calls had been made at each switch. 0 at "on" and 1 at "off" prove
        // that the start happens between the two.
        here_only.push_back(std::string(on ? "on" : "off") + " with " +
                            std::to_string(level.sound_calls.size()) + " call(s)");
    };
    level.queues.sound_triggers = {kSound};
    level.queues.shared_triggers = {kSound, kLift};
    level.pump();
    EXPECT_EQ(level.sound_calls, (Lines{"start " + std::to_string(kSound)}));
    EXPECT_EQ(here_only, (Lines{"on with 0 call(s)", "off with 1 call(s)"}));
    // Ends the running sound so that the next trigger has one to start again; the calls this makes
    // are cleared below.
    level.sounds->kill(kSound);
    level.sound_calls.clear();
    here_only.clear();
    level.queues.sound_triggers = {kSound};
    level.pump();
    EXPECT_EQ(level.sound_calls, (Lines{"start " + std::to_string(kSound)}));
    // The earlier mark is gone, so this trigger is not treated as shared and the switch is not
    // touched.
    EXPECT_TRUE(here_only.empty());
}

TEST(WorldMessageRouting, InteractLinksAtLoadAndInPlay) {
    struct Case {
        const char* name;
        bool enable;
        std::uint32_t load;
        bool zone_active;
        std::optional<std::uint8_t> state_before;
        std::string line;
        std::uint8_t state_after;
        bool zone_after;
        Lines combat;
    };
    const std::string at = " -> InteractGOBJ 196609 at frame 1";
    // In the lines, +2c is the stored enable state and +2d whether the object is active in its
    // zone. A load-time Disable clears the state but leaves the zone list alone. In play, a
    // Disable also deactivates the object and unregisters its host object, if it was active.
    // 2952790018 is 0xB0000002, and the panel is population.objects[2].
    const Case cases[] = {
        {"load Disable", false, 1, true, std::nullopt,
         "DisableMsg" + at + ": 003cea10 (load: +2d 0), +2c 1 -> 0", 0, true, {}},
        {"Disable of an active object", false, 0, true, std::nullopt,
         "DisableMsg" + at + ": 003cea10 +2c 1 -> 0, +2d 1 -> 0", 0, false, {"unregister 2952790018"}},
        {"Disable of an inactive object", false, 0, false, std::nullopt,
         "DisableMsg" + at + ": 003cea10 +2c 1 -> 0, +2d 0 -> 0", 0, false, {}},
        {"Enable of an inactive object", true, 0, false, std::uint8_t{0},
         "EnableMsg" + at + ": 003cea10 +2c 0 -> 1, +2d 0 -> 1", 1, true, {}},
        {"Enable of an active object", true, 0, true, std::nullopt,
         "EnableMsg" + at + ": 003cea10 +2c 1 -> 1, +2d 1 -> 1", 1, true, {}},
    };
    for (const Case& c : cases) {
        WorldHooksLevel level;
        tovik::ZoneView zones;
        if (c.zone_active) zones.active = {kInteract};
        level.router.zones = &zones;
        level.interact_load = c.load;
        // Left out in most cases, to show that an object with no stored state starts as enabled.
        if (c.state_before) level.interact_states[kInteract] = *c.state_before;
        level.recording.handle.clear();
        level.queues.interact_links.push_back({kInteract, static_cast<std::uint8_t>(c.enable)});
        level.pump();
        EXPECT_EQ(level.take_trace(), Lines{c.line}) << c.name;
        EXPECT_EQ(level.interact_states.at(kInteract), c.state_after) << c.name;
        EXPECT_EQ(tovik::ZoneTracker::is_active(zones, kInteract), c.zone_after) << c.name;
        EXPECT_EQ(level.combat_calls, c.combat) << c.name;
        // The load count is used up as links are routed; a leftover would make a later link in
        // play look like a load-time one.
        EXPECT_EQ(level.interact_load, 0u) << c.name;
    }
    WorldHooksLevel level;
    // An Enable cannot be a load-time message, so it is raised as an error and not applied.
    level.interact_load = 1;
    level.queues.interact_links.push_back({kInteract, 1});
    EXPECT_EQ(error_of([&] { level.pump(); }),
              "InteractGOBJ 196609: a load-time EnableMsg (00172ae0 sends only DisableMsgs)");
}

TEST(WorldMessageRouting, GeneratorLinksWithAndWithoutANetworkHost) {
    WorldHooksLevel plain;
    // The fields are the sender's key, whether there is a sender, enable, and the generator. The
    // two links are applied in queue order: 0 to 1, then back to 0.
    plain.queues.generator_links.push_back({0, 0, 1, kGenerator});
    plain.queues.generator_links.push_back({0, 0, 0, kGenerator});
    plain.pump();
    EXPECT_EQ(plain.take_trace(),
              (Lines{"EnableMsg -> generator 262145 at frame 1: 00221610 +2c 0 -> 1",
                     "DisableMsg -> generator 262145 at frame 1: 00221610 +2c 1 -> 0"}));

    // A network host: a load-time Disable goes in with owner -1, a later
    // Enable with the owner of the sender's key.
    WorldHooksLevel level;
    Lines sent;
    // Enabled beforehand so that the load-time Disable has something to change, 1 to 0.
    level.generators.find(kGenerator)->enabled = 1;
    // A factory that makes a new host whenever it is called. The callbacks write to `sent` by
    // reference, so it must be alive during a pump.
    level.generators.net_host = [&sent] {
        tovik::GeneratorNetHost host;
        host.network_game = 1;
        host.hosting = 1;
        host.local_slot = [] { return 0; };
        host.geninfo_43b190 = [] {};
        host.clear_interest_43a030 = [](std::uint32_t) {};
        host.set_owner_439d00 = [&sent](std::uint32_t, std::int32_t slot) {
            sent.push_back("owner " + std::to_string(slot));
        };
        host.set_interest_43a420 = [](std::uint32_t) {};
        host.nearest_player_3ce850 = [](std::uint32_t) { return std::optional<std::uint32_t>{}; };
        host.send_disable_3ff650 = [&sent](std::uint32_t, std::int32_t slot) {
            sent.push_back("disable " + std::to_string(slot));
        };
        host.send_enable_3ff930 = [&sent](std::uint32_t, std::int32_t slot) {
            sent.push_back("enable " + std::to_string(slot));
        };
        return host;
    };
    level.router.generator_prelogic = [] {
        tovik::GeneratorNetPrelogicHost prelogic;
        // The high byte of a key, less one, is the owner: 0x03000001 gives 3 - 1 = 2. The Enable's
        // trace shows that 2, and its +cc value 0x4 is bit 2.
        prelogic.npc_owner_434440 = [](std::uint32_t key) { return static_cast<std::int32_t>(key >> 24) - 1; };
        return prelogic;
    };
    // Covers the first link only, so the Disable goes out as load-time with owner -1 and the
    // Enable after it as play.
    level.generator_load = 1;
    level.queues.generator_links.push_back({0, 0, 0, kGenerator});
    level.queues.generator_links.push_back({0x03000001, 1, 1, kGenerator});
    level.pump();
    EXPECT_EQ(level.take_trace(),
              (Lines{"DisableMsg -> generator 262145 at frame 1: 00221610 +68(-1) host (00220d70) "
                     "+2c 1 -> 0, +cc 0x0",
                     "EnableMsg -> generator 262145 at frame 1: 00221610 +64(2) host (00220fd0) +2c "
                     "0 -> 1, +cc 0x4"}));
    // Checks the first send alone: the load-time Disable must go out before anything the Enable
    // causes.
    EXPECT_EQ(sent.front(), "disable -1");

    WorldHooksLevel loading;
    loading.generators.net_host = level.generators.net_host;
    loading.generator_load = 1;
    loading.queues.generator_links.push_back({0, 0, 1, kGenerator});
    EXPECT_EQ(error_of([&] { loading.pump(); }),
              "Generator 262145: a load-time EnableMsg (00172ae0 sends only DisableMsgs)");
}

TEST(WorldMessageRouting, EffectNotesAndAiSounds) {
    WorldHooksLevel level;
    level.queues.particle_notes.push_back({0x00070001, 4});
    // The handle 0x100002 is an actor and 0x00070001 an object; the two take different receivers
    // and so give different lines.
    level.queues.light_notes.push_back({1, 2.5f, 6.0f, 0x100002});
    level.queues.light_notes.push_back({0, 1.0f, 3.0f, 0x00070001});
    // Kind 2 is directed, so its line shows source and target and leaves out the radius of 10.
    // Kind 1 shows the radius and no target.
    level.queues.ai_sounds.push_back({2, 1, 10.0f, 5, 6, 0, {}});
    level.queues.ai_sounds.push_back({1, 3, 12.5f, 7, 0, 0, {}});
    level.pump();
    EXPECT_EQ(level.take_trace(),
              (Lines{"cNetSpawnParticleMsg (effect 4) -> object 458753 at frame 1: no script handler "
                     "(the GOB receiver -> 003cea10 -> 003caca0: empty +0x20 child list, dropped)",
                     "cNetSpawnLightMsg (outer 6, 2.5) -> actor 1048578 at frame 1: no script "
                     "handler (001b3b60 -> 003cea10 -> 003caca0: the actor's +0x20 child list, not "
                     "forwarded)",
                     "cNetSpawnLightMsg (outer 3, 1) -> object 458753 at frame 1: no script handler "
                     "(the GOB receiver -> 003cea10 -> 003caca0: empty +0x20 child list, dropped)",
                     "AI sound at frame 1: kind 2, cause 1, from 5 to 6 (0016adb0)",
                     "AI sound at frame 1: kind 1, cause 3, from 7, radius 12.5 (0016adb0)"}));
    EXPECT_EQ(level.combat_calls, (Lines{"ai sound 2", "ai sound 1"}));
}

// The level's hearing of the routed AI sounds: each event reaches the NPC
// AI's sound system in queue order; a sound at a place is heard by the
// listeners within its radius of that place, one at its source from where
// the source stands, a directed bump by its target alone, and a sound whose
// source is no object by nobody. Two NPCs listen, at x = 10 and x = 20;
// object N stands at x = 10 N.
TEST(WorldMessageRouting, RoutedAiSoundsAreHeardByTheNpcsInReach) {
    WorldHooksLevel level;
    Lines heard;
    auto hearing = std::make_shared<tovik::NpcSoundWorld>();
    // ID N becomes object 0x100 + N, so 3 prints as 259. IDs of 0 and below become 0, meaning no
    // object.
    hearing->object_of = [](std::int32_t id) -> std::uint64_t {
        return id > 0 ? 0x100u + static_cast<std::uint64_t>(id) : 0u;
    };
    hearing->position_of = [](std::uint64_t object) {
        return std::array<float, 3>{static_cast<float>(object - 0x100u) * 10.0f, 0, 0};
    };
    hearing->listeners = [&heard] {
        std::vector<tovik::NpcSoundListener> listeners;
        for (const std::int32_t id : {1, 2}) {
            tovik::NpcSoundListener l;
            l.object = 0x100u + static_cast<std::uint64_t>(id);
            l.id = id;
            l.position = {static_cast<float>(id) * 10.0f, 0, 0};
            l.heard = [&heard, id](std::uint8_t cause, std::uint64_t source, float distance) {
                heard.push_back("NPC " + std::to_string(id) + " hears cause " +
                                std::to_string(cause) + " from " + std::to_string(source) + " at " +
                                std::to_string(static_cast<int>(distance)));
            };
            listeners.push_back(std::move(l));
        }
        return listeners;
    };
    // Lets each directed sound through, so whether a bump arrives depends on the sound system and
    // not on this fake.
    hearing->directed_filter = [](std::uint64_t) { return true; };
    hearing->directed_deliver = [&heard](std::uint64_t target, std::uint8_t cause,
                                         std::uint64_t source, float) {
        heard.push_back(std::to_string(target) + " is bumped (cause " + std::to_string(cause) +
                        ") by " + std::to_string(source));
    };
    level.combat.ai_sound = world_ai_sound(hearing);
    // Made at x = 12 with radius 5: NPC 1 at x = 10 is 2 away and hears it, NPC 2 at x = 20 is 8
    // away and does not.
    level.queues.ai_sounds.push_back({1, 4, 5.0f, 3, -1, 0, {12, 0, 0}});
    // Kind 0 ignores the empty position and sounds where its source stands. Object 3 is at x = 30,
    // so with radius 15 NPC 2 hears it at 10 and NPC 1, 20 away, does not.
    level.queues.ai_sounds.push_back({0, 4, 15.0f, 3, -1, 0, {}});
    // A radius of 0 does not hinder a directed sound; object 258 gets it from 257.
    level.queues.ai_sounds.push_back({2, 7, 0.0f, 1, 2, 0, {}});
    // A radius of 50 would reach both NPCs, but source 0 is no object, so nobody hears it. The
    // router still traces it.
    level.queues.ai_sounds.push_back({1, 4, 50.0f, 0, -1, 0, {12, 0, 0}});
    level.pump();
    EXPECT_EQ(heard,
              (Lines{"NPC 1 hears cause 4 from 259 at 2", "NPC 2 hears cause 4 from 259 at 10",
                     "258 is bumped (cause 7) by 257"}));
    EXPECT_EQ(level.take_trace(),
              (Lines{"AI sound at frame 1: kind 1, cause 4, from 3, radius 5 (0016adb0)",
                     "AI sound at frame 1: kind 0, cause 4, from 3, radius 15 (0016adb0)",
                     "AI sound at frame 1: kind 2, cause 7, from 1 to 2 (0016adb0)",
                     "AI sound at frame 1: kind 1, cause 4, from 0, radius 50 (0016adb0)"}));

    // The NPC AI's own refusals end the pump: a bump at nobody.
    level.queues.ai_sounds.push_back({2, 7, 0.0f, 1, 0, 0, {}});
    // Target 0 maps to no object. The error from the hearing passes out through the router and the
    // pump.
    EXPECT_EQ(error_of([&] { level.pump(); }),
              "NPC AI sound: a directed sound to an object that does not exist");
}

// Takes `room` bytes, then refuses the rest of a write.
class ShortBuffer final : public std::streambuf {
public:
    explicit ShortBuffer(std::size_t room) : room_(room) {}
    std::string taken;

protected:
    // Returning less than n is how a stream buffer reports failure; the ostream then sets its bad
    // bit.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const auto take = std::min<std::streamsize>(n, static_cast<std::streamsize>(room_));
        taken.append(s, static_cast<std::size_t>(take));
        // Cannot wrap below zero, because take is at most room_.
        room_ -= static_cast<std::size_t>(take);
        return take;
    }
    // There is no put area, so a single character written with sputc ends up here and is refused,
    // even while room is left.
    int overflow(int) override { return traits_type::eof(); }

private:
    std::size_t room_;
};

TEST(WorldMessageRouting, ATraceStreamThatTakesNoOutputStillRoutesEverything) {
    const auto route = [](std::ostream& out, WorldHooksLevel& level) {
        // Replaces the level's own stream, so the output under test goes to `out` and level.trace
        // stays empty.
        level.router.trace = &out;
        level.queues.sound_links.push_back({kSound, 0});
        level.queues.sound_links.push_back({kSound, 1});
        level.queues.particle_notes.push_back({0x00070001, 4});
        level.pump();
    };
    WorldHooksLevel reference;
    std::ostringstream full;
    route(full, reference);
    const std::string lines = full.str();
    ASSERT_FALSE(lines.empty());

    // A null stream: nothing written, every handler run.
    WorldHooksLevel level;
    // A stream without a buffer starts out bad, so writes to it do nothing.
    std::ostream null_stream(nullptr);
    route(null_stream, level);
    EXPECT_EQ(level.sound_calls, reference.sound_calls);
    EXPECT_EQ(level.recording.log, reference.recording.log);

    // A buffer that fills up in the second line fails the stream as a
    // stream write would, and takes nothing after that.
    WorldHooksLevel short_level;
    // Counts the newline as well. Five more bytes put the cut inside the second line, so one line
    // is whole and the next is broken off.
    const std::size_t first_line = lines.find('\n') + 1;
    ShortBuffer buffer(first_line + 5);
    std::ostream short_stream(&buffer);
    route(short_stream, short_level);
    EXPECT_TRUE(short_stream.bad());
    // What was taken must be an exact prefix of the full text: a failed stream may not skip the
    // broken line and resume with a later one.
    EXPECT_EQ(buffer.taken, lines.substr(0, first_line + 5));
    EXPECT_EQ(short_level.sound_calls, reference.sound_calls);
}

TEST(WorldMessageRouting, FailuresStopThePump) {
    struct Case {
        const char* name;
        void (*setup)(WorldHooksLevel&);
        std::string error;
    };
    const Case cases[] = {
        {"AI sounds without combat",
         [](WorldHooksLevel& l) {
             l.router.combat = nullptr;
             l.queues.ai_sounds.push_back({});
         },
         "0016adb0: AI Sound System messages without the combat session"},
        {"menu choice to a non-lift",
         [](WorldHooksLevel& l) { l.queues.menu_choices.push_back({kDoor, 0, 1}); },
         "MSGGAME_MENU_CHOICE 1 (003c9420 from 0045be68 / 0045bfe8) to GOBJ 131078, not a lift: its "
         "receive is not hosted"},
        {"crate with children",
         [](WorldHooksLevel& l) {
             l.backpacks = {live_crate(0x1000, 9)};
             // A live crate at 0x1000 holds 0x1024 here. Another value means that the child list
             // has entries, which the router refuses to walk.
             l.backpacks[0].words[0x28] = 0x2000;
             l.queues.crates.push_back({0, 1, 0, 0, 0, 0});
         },
         "CrateInteractMsg: 003caca0 over a non-empty +20 child list is not ported"},
        {"inventory with children",
         [](WorldHooksLevel& l) {
             l.backpacks = {live_crate(0x1000, 9)};
             l.backpacks[0].words[0x28] = 0x2000;
             l.queues.inventory.push_back({0, 3, 1});
         },
         "InventoryMsg: 003caca0 over a non-empty +20 child list is not ported"},
        {"a lift event the effects cannot apply",
         [](WorldHooksLevel& l) { l.queues.menu_choices.push_back({kLift, 0, 1}); l.router.lift_effects = nullptr; },
         "World message routing: lift 131077 has events but the lift effects are not hosted"},
    };
    for (const Case& c : cases) {
        // Each case gets its own level, since a failed pump may leave queues and worlds half
        // processed.
        WorldHooksLevel level;
        c.setup(level);
        EXPECT_EQ(error_of([&] { route_world_message(level.router, nullptr, nullptr); }), c.error)
            << c.name;
    }
    // A removed backpack is skipped; one past the end raises.
    WorldHooksLevel level;
    level.backpacks = {live_crate(0x1000, 9)};
    level.backpacks[0].removed = true;
    level.queues.inventory.push_back({0, 3, 1});
    // Index 1 is past the single backpack, so the lookup throws. Record 0 has by then been passed
    // over without a trace line, because its backpack is marked removed.
    level.queues.inventory.push_back({1, 3, 1});
    EXPECT_FALSE(error_of([&] { route_world_message(level.router, nullptr, nullptr); }).empty());
    EXPECT_EQ(level.trace.str(), "");
    EXPECT_TRUE(level.queues.inventory.empty()) << "the taken records are discarded";
}

}  // namespace world_message_routing_test

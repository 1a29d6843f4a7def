#include "frame_test_entries.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "error_text.h"
#include "hud_object.h"
#include "hud_test_services.h"
#include "mission_script_host.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "objective_stages.h"
#include "recording_mission_world.h"
#include "solo_actor_simulation.h"
#include "solo_npc_actor_host.h"

namespace frame_test_entries_test {
namespace {

using tovik::play::FrameTestEntries;
using tovik::play::run_frame_test_entries;
using tovik::test::error_of;

// The entries whose services the frame loop does not hand them fail at
// their own frame, naming what they need; the frames before it pass.
TEST(FrameTestEntries, AnEntryFiresAtItsFrameAndNamesWhatItNeeds) {
    struct Case {
        FrameTestEntries entries;
        std::uint32_t frame;
        const char* error;
    };
    FrameTestEntries quip;
    quip.pda_quips = {{5, "Jones", "Move out"}};
    FrameTestEntries call;
    call.script_calls = {{"OpenGate", 7}};
    FrameTestEntries reset;
    reset.reset_npc = {{3, 2}};
    FrameTestEntries lan;
    lan.lan_effects = 400u;
    for (const Case& c : {Case{quip, 5, "--pda-quip needs the HUD (--gui-overlay)"},
                          Case{call, 7, "--debug-script-call needs --mission-scripts"},
                          Case{reset, 3, "--reset-npc needs the mission script NPCs (--mission-scripts --navigation-tuning)"},
                          Case{lan, 0, "--test-lan-effects needs a LAN host and --mission-scripts"}}) {
        SCOPED_TRACE(c.error);
        std::ostringstream out;
        for (std::uint32_t frame = 0; frame < c.frame; ++frame) {
            EXPECT_NO_THROW(run_frame_test_entries(c.entries, frame, out));
        }
        EXPECT_EQ(error_of([&] { run_frame_test_entries(c.entries, c.frame, out); }), c.error);
        EXPECT_EQ(out.str(), "");
    }
    // With no entries a frame does nothing.
    std::ostringstream out;
    EXPECT_NO_THROW(run_frame_test_entries(FrameTestEntries{}, 0, out));
}

TEST(FrameTestEntries, DebugNiPlayPlaysAKnownEventObjectAtItsFrameAndRefusesAnUnknownOneThere) {
    constexpr std::uint32_t kGate = 0x00050001;
    tovik::Population population;
    population.event_objects = {tovik::test::ni_object(kGate, 1)};
    tovik::NiEventWorld world(population, tovik::NiEventWorldHost{});
    FrameTestEntries entries;
    entries.ni_plays = {{2, kGate}, {4, 0x7777}};
    std::ostringstream out;
    // Without the event-object world the entries are passed over.
    for (std::uint32_t frame = 0; frame < 5; ++frame) run_frame_test_entries(entries, frame, out);
    EXPECT_EQ(out.str(), "");

    entries.ni_world = &world;
    for (std::uint32_t frame = 0; frame < 4; ++frame) run_frame_test_entries(entries, frame, out);
    EXPECT_EQ(out.str(), "Harness Play(event object 327681) at frame 2 (--debug-ni-play, not a script call)\n");
    // The play goes through the world's queue, as the script call's does.
    EXPECT_EQ(world.queued(), 1u);
    EXPECT_EQ(error_of([&] { run_frame_test_entries(entries, 4, out); }),
              "--debug-ni-play: 30583 is not an NIE:/NIL: record");
}

// --pda-quip adds each message of its frame to the HUD in list order, with
// its ticker notice translated; the frames before it add nothing. With the
// HUD but no translator the entry still names what it needs.
TEST(FrameTestEntries, PdaQuipAddsItsMessagesToTheHudAtItsFrame) {
    tovik::test::FixtureHudServices services;
    tovik::HudObject hud = tovik::test::fixture_hud(services);
    FrameTestEntries entries;
    entries.pda_quips = {{4, "Jones", "Move out"}, {2, "HQ", "Hold"}, {4, "Kerr", ""}};
    entries.hud = &hud;
    EXPECT_EQ(error_of([&] { run_frame_test_entries(entries, 2, std::cout); }),
              "--pda-quip needs the HUD (--gui-overlay)");
    std::vector<std::string> asked;
    entries.pda_text_of_key = [&asked](const std::string& key) -> std::optional<std::string> {
        asked.push_back(key);
        return key == "PDAMsg" ? std::optional<std::string>("New PDA message") : std::nullopt;
    };
    std::ostringstream out;
    for (std::uint32_t frame = 0; frame < 2; ++frame) run_frame_test_entries(entries, frame, out);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(hud.pda_messages.empty());
    for (std::uint32_t frame = 2; frame < 6; ++frame) run_frame_test_entries(entries, frame, out);
    EXPECT_EQ(out.str(),
              "Harness AddPDAQuip(\"HQ\", \"Hold\") at frame 2 (--pda-quip, not a script call)\n"
              "Harness AddPDAQuip(\"Jones\", \"Move out\") at frame 4 (--pda-quip, not a script call)\n"
              "Harness AddPDAQuip(\"Kerr\", \"\") at frame 4 (--pda-quip, not a script call)\n");
    ASSERT_EQ(hud.pda_messages.size(), 3u);
    EXPECT_EQ(hud.pda_messages[1].name, "Jones");
    EXPECT_EQ(hud.pda_messages[1].text, "Move out");
    // An empty text shows the HUD's own default.
    EXPECT_EQ(hud.pda_messages[2].text, "PDAMsg");
    EXPECT_EQ(asked, (std::vector<std::string>{"PDAMsg", "PDAMsg", "PDAMsg"}));
    // The HUD's limits hold for the harness as for a script.
    entries.pda_quips = {{7, std::string(31, 'n'), "t"}};
    EXPECT_EQ(error_of([&] { run_frame_test_entries(entries, 7, out); }),
              "HUD 00241db8: a PDA name longer than 30 bytes overruns the frame");
}

// A player (actor 0) and NPC 2 (actor 1) in the script NPCs' table, with a
// mission script host over no scripts.
struct ResetLevel {
    tovik::test::RecordingAnimation animation_p, animation_a, animation_fresh;
    tovik::ActorWorld world = tovik::test::empty_world();
    tovik::SoloNpcActorHost actor_host;
    tovik::NpcAiSystem system;
    tovik::NpcNodeGraph nodes;
    std::uint64_t rng = 5;
    tovik::NpcAiController a{system, nodes, -1, 3, rng};
    tovik::NpcAiController fresh{system, nodes, -1, 9, rng};
    std::uint64_t player = 0, actor_a = 0;
    tovik::test::RecordingMissionWorld mission_world;
    tovik::Population population;
    std::unique_ptr<tovik::MissionScriptHost> host;
    std::unique_ptr<tovik::ActorWorldScriptNpcs> npcs;
    std::vector<std::string> resets;

    ResetLevel() {
        system.actors = &actor_host;
        player = world.add_player(tovik::test::npc_config(), &animation_p, tovik::ActorAnimationTuning{},
                                  {}, true);
        actor_a = world.add_ai_actor(tovik::test::npc_config(), &animation_a, {}, {&a}, true, {});
        // The first NPC record is the player's.
        population.npcs.resize(2);
        population.npcs[0].id = 1;
        population.npcs[1].id = 2;
        host = std::make_unique<tovik::MissionScriptHost>(std::map<std::string, tovik::Script>{},
                                                          population, mission_world,
                                                          tovik::MissionObjectiveInputs{});
        npcs = std::make_unique<tovik::ActorWorldScriptNpcs>(world, system, player);
        npcs->add(2, actor_a, a);
    }
    // The reset host: rebuilds the actor in place with the fresh controller,
    // whose record comes back with set hit points.
    void host_resets() {
        npcs->set_reset_host([this](std::uint32_t npc, std::uint64_t actor,
                                    const std::function<void()>& deactivate) {
            resets.push_back("reset " + std::to_string(npc));
            deactivate();
            world.rebuild(actor, tovik::test::npc_config(), &animation_fresh, {}, {&fresh}, true, {}, true);
            tovik::ActorHealth& health = world.actor(actor).health();
            health.hit_points = 42.5f;
            health.max_hit_points = 120;
            return tovik::ActorWorldScriptNpcs::ResetActor{actor, &fresh};
        });
    }
    FrameTestEntries entries(std::vector<tovik::play::FrameActor> calls) {
        FrameTestEntries made;
        made.reset_npc = std::move(calls);
        made.npcs = npcs.get();
        made.world = &world;
        made.scripts = host.get();
        return made;
    }
};

TEST(FrameTestEntries, ResetNpcResetsTheNpcAndReportsItsRebuiltRecord) {
    ResetLevel level;
    // Without the level's reset host the reset is not served.
    std::ostringstream out;
    EXPECT_EQ(error_of([&] { run_frame_test_entries(level.entries({{3, 2}}), 3, out); }),
              "--reset-npc: ResetNpc deferred");
    EXPECT_EQ(out.str(), "Harness ResetNpc(2) at frame 3 (--reset-npc, port-only; 001485e0's call 00148600)\n");
    // Without the mission script host it names what it needs.
    FrameTestEntries no_scripts = level.entries({{3, 2}});
    no_scripts.scripts = nullptr;
    EXPECT_EQ(error_of([&] { run_frame_test_entries(no_scripts, 3, out); }),
              "--reset-npc needs the mission script NPCs (--mission-scripts --navigation-tuning)");

    level.host_resets();
    const FrameTestEntries entries = level.entries({{3, 2}, {1, 2}, {3, 2}});
    out.str("");
    run_frame_test_entries(entries, 0, out);
    EXPECT_EQ(out.str(), "");
    run_frame_test_entries(entries, 3, out);
    // Two entries of one frame run in list order, each with its two lines.
    const tovik::Float4 at = level.world.actor(level.actor_a).current_position();
    std::ostringstream where;
    where << "at (" << at[0] << ", " << at[1] << ", " << at[2] << ")\n";
    const std::string record = "Harness ResetNpc(2) rebuilt record: actor 1, eligible " +
                               std::string(level.world.actor(level.actor_a).enabled() ? "1" : "0") +
                               ", +159 1, +40 42.5, +3398 120, life 0, " + where.str();
    const std::string head = "Harness ResetNpc(2) at frame 3 (--reset-npc, port-only; 001485e0's call 00148600)\n";
    EXPECT_EQ(out.str(), head + record + head + record);
    EXPECT_EQ(level.resets, (std::vector<std::string>{"reset 2", "reset 2"}));
    EXPECT_EQ(&level.npcs->controller_of(2), &level.fresh);
    // An NPC number the table does not hold fails by the table's own words.
    EXPECT_EQ(error_of([&] { run_frame_test_entries(level.entries({{4, 7}}), 4, out); }),
              "Script NPCs: NPC 7 is not hosted");
}

// --debug-objective-state prints the objective records at its frames, after
// the entries; a frame with none prints its first line with the count 0, and
// without the mission scripts nothing is printed.
TEST(FrameTestEntries, TheObjectiveSnapshotListsTheLiveObjectivesAtItsFrames) {
    tovik::Population population;
    population.npcs.resize(1);
    population.npcs[0].id = 1;
    tovik::test::RecordingMissionWorld mission_world;
    tovik::MissionScriptHost host(std::map<std::string, tovik::Script>{}, population, mission_world,
                                  tovik::MissionObjectiveInputs{});
    FrameTestEntries entries;
    entries.objective_snapshots = {2, 4};
    std::ostringstream out;
    run_frame_test_entries(entries, 2, out);
    EXPECT_EQ(out.str(), "");
    entries.scripts = &host;
    for (std::uint32_t frame = 0; frame < 4; ++frame) run_frame_test_entries(entries, frame, out);
    EXPECT_EQ(out.str(), "LAN objective snapshot frame 2: current stage 0, 0 records\n");
    tovik::ObjectiveStages& stages = host.objective_natives.stages();
    const std::uint32_t first = stages.add(0);
    const std::uint32_t every = stages.add(-1);
    stages.set_state(first, 0);
    stages.set_outcome(every, false);
    out.str("");
    run_frame_test_entries(entries, 4, out);
    EXPECT_EQ(out.str(),
              "LAN objective snapshot frame 4: current stage 0, 2 records\n"
              "LAN objective snapshot frame 4: id 1 stage 0 active 0 status 0\n"
              "LAN objective snapshot frame 4: id 2 stage -1 active 1 status 2\n");
    // Removed objectives are left out of the count and the list.
    stages.destroy_all();
    out.str("");
    run_frame_test_entries(entries, 4, out);
    EXPECT_EQ(out.str(), "LAN objective snapshot frame 4: current stage 0, 0 records\n");
}

// A LAN level's --test-lan-effects over a recording host: the bytes of the
// core's memory, a remote human that shows up at a frame, and every call
// written down in order.
struct LanEffectsRig {
    std::map<std::uint32_t, std::uint8_t> bytes{{0x5721c0, 1}, {0x5721c8, 1}, {0x5721d0, 1}};
    std::optional<std::uint32_t> arrives_at = 10;
    std::uint32_t now = 0;
    std::vector<std::string> calls;
    tovik::play::LanEffectsEntry entry;

    explicit LanEffectsRig(std::optional<std::uint32_t> frame, bool actor_effects = false) {
        entry.frame = frame;
        entry.actor_effects = actor_effects;
        tovik::play::LanEffectsHost& h = entry.host;
        h.byte = [this](std::uint32_t address) { return bytes[address]; };
        h.scripts = true;
        h.remote_human = [this]() -> std::optional<std::uint32_t> {
            if (!arrives_at || now < *arrives_at) return std::nullopt;
            return 0x2000005;
        };
        h.start_atmosphere = [this](std::uint32_t kind) {
            calls.push_back("snow " + std::to_string(kind));
            return true;
        };
        h.send_force_holster = [this](std::uint32_t key) { calls.push_back("holster " + std::to_string(key)); };
        h.send_max_active_npcs = [this](std::uint32_t key, std::int32_t count) {
            calls.push_back("npc count " + std::to_string(key) + " " + std::to_string(count));
        };
        h.local_key = [] { return 0x1000003u; };
        h.particle = [this](std::uint32_t object, std::uint8_t effect) {
            calls.push_back("particle " + std::to_string(object) + " " + std::to_string(effect));
            return true;
        };
        h.light = [this](std::uint32_t object, float a, float b) {
            std::ostringstream call;
            call << "light " << object << " " << a << " " << b;
            calls.push_back(call.str());
            return true;
        };
        h.first_gob = 131088;
        h.actor_particle = [this](std::uint32_t key, const tovik::play::LanEffectsHost::Point& at, std::uint8_t effect) {
            std::ostringstream call;
            call << "actor particle " << key << " at " << at[0] << "," << at[1] << " " << int{effect};
            calls.push_back(call.str());
            return true;
        };
        h.actor_light = [this](std::uint32_t key, const tovik::play::LanEffectsHost::Point& at, float a, float b) {
            std::ostringstream call;
            call << "actor light " << key << " at " << at[0] << "," << at[1] << " " << a << " " << b;
            calls.push_back(call.str());
            return true;
        };
        h.player_position = [] { return tovik::play::LanEffectsHost::Point{1, 2, 0}; };
        h.remote_position = [](std::uint32_t) { return tovik::play::LanEffectsHost::Point{4, 5, 0}; };
    }

    // Steps frames `from` up to `to` (not included); the error of the step
    // that failed, or empty.
    std::string run(std::uint32_t from, std::uint32_t to, std::ostream& out) {
        FrameTestEntries entries;
        entries.lan = &entry;
        for (now = from; now < to; ++now) {
            const std::string error = error_of([&] { run_frame_test_entries(entries, now, out); });
            if (!error.empty()) return error;
        }
        return "";
    }
};

// It waits 180 frames after the remote human is first seen (here frame 10)
// even when its own frame came earlier, runs once, then never again.
TEST(FrameTestEntries, LanEffectsWaitForTheRemoteHumanThenRunOnce) {
    LanEffectsRig rig(50u);
    std::ostringstream out;
    EXPECT_EQ(rig.run(0, 190, out), "");
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(rig.calls.empty());
    EXPECT_EQ(rig.run(190, 400, out), "");
    EXPECT_EQ(out.str(),
              "Harness LAN effects at frame 190 remote key 0x2000005 (port test entry)\n"
              "Harness LAN effects snow local effect 1 at frame 190\n");
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"snow 3", "holster 33554437", "holster 33554437",
                                                   "npc count 33554437 -17", "particle 131088 10",
                                                   "light 131088 8 1"}));
    EXPECT_FALSE(rig.entry.frame);

    // A later frame than the wait: it runs at its own frame.
    LanEffectsRig late(300u);
    std::ostringstream late_out;
    EXPECT_EQ(late.run(0, 301, late_out), "");
    EXPECT_EQ(late_out.str().rfind("Harness LAN effects at frame 300 ", 0), 0u) << late_out.str();

    // With the actor effects: both players' keys and places, then its line.
    LanEffectsRig actors(0u, true);
    std::ostringstream actors_out;
    EXPECT_EQ(actors.run(0, 200, actors_out), "");
    EXPECT_EQ(std::vector<std::string>(actors.calls.begin() + 6, actors.calls.end()),
              (std::vector<std::string>{"actor particle 16777219 at 1,2 10", "actor light 16777219 at 1,2 8 1",
                                        "actor particle 33554437 at 4,5 10", "actor light 33554437 at 4,5 8 1"}));
    EXPECT_NE(actors_out.str().find("Harness LAN actor effects local key 0x1000003 remote key 0x2000005 at frame "
                                    "190\n"),
              std::string::npos)
        << actors_out.str();
}

// Each missing piece fails with its sentence, in the order the entry meets
// them; a game that does not relay and a level without a remote human pass
// quietly.
TEST(FrameTestEntries, LanEffectsNameWhatTheyMiss) {
    struct Case {
        const char* name;
        std::function<void(LanEffectsRig&)> change;
        const char* error;
    };
    const char* host = "--test-lan-effects needs a LAN host and --mission-scripts";
    const Case cases[] = {
        {"not a network game", [](LanEffectsRig& r) { r.bytes[0x5721c8] = 0; }, host},
        {"not the host", [](LanEffectsRig& r) { r.bytes[0x5721c0] = 0; }, host},
        {"no core", [](LanEffectsRig& r) { r.entry.host.byte = nullptr; }, host},
        {"no scripts", [](LanEffectsRig& r) { r.entry.host.scripts = false; }, host},
        {"not relayed", [](LanEffectsRig& r) { r.bytes[0x5721d0] = 0; }, ""},
        {"no remote human", [](LanEffectsRig& r) { r.arrives_at.reset(); }, ""},
        {"no particle callback", [](LanEffectsRig& r) { r.entry.host.particle = nullptr; },
         "--test-lan-effects needs script particle/light callbacks and a GOB"},
        {"no GOB", [](LanEffectsRig& r) { r.entry.host.first_gob.reset(); },
         "--test-lan-effects needs script particle/light callbacks and a GOB"},
        {"no actor callbacks",
         [](LanEffectsRig& r) {
             r.entry.actor_effects = true;
             r.entry.host.actor_light = nullptr;
         },
         "--test-lan-actor-effects needs actor effect callbacks"},
        {"no remote place",
         [](LanEffectsRig& r) {
             r.entry.actor_effects = true;
             r.entry.host.remote_position = [](std::uint32_t) { return std::nullopt; };
         },
         "--test-lan-actor-effects needs live local/remote actor positions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanEffectsRig rig(0u);
        c.change(rig);
        std::ostringstream out;
        EXPECT_EQ(rig.run(0, 400, out), c.error);
    }
    // Without a LAN level the entry fails while its frame is set.
    FrameTestEntries plain;
    plain.lan_effects = 0u;
    std::ostringstream out;
    EXPECT_EQ(error_of([&] { run_frame_test_entries(plain, 0, out); }), host);
}

}  // namespace
}  // namespace frame_test_entries_test

#include "frame_test_entries.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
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

}  // namespace
}  // namespace frame_test_entries_test

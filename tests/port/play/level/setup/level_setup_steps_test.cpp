#include "level_setup_steps.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "error_text.h"
#include "level_setup_order.h"

namespace level_setup_steps_test {
namespace {

using tovik::play::LevelSetup;
using tovik::play::LevelSetupSteps;
using tovik::play::level_setup_order;
using tovik::test::error_of;

bool nothing(LevelSetup&) { return true; }

// Each name stands once in the setup order, so a step is found by it.
TEST(SetupOrder, EveryNameStandsOnce) {
    std::set<std::string_view> seen;
    for (const auto& entry : level_setup_order) {
        EXPECT_TRUE(seen.insert(entry.name).second) << entry.name;
        EXPECT_FALSE(entry.id.empty()) << entry.name;
        EXPECT_FALSE(entry.what.empty()) << entry.name;
    }
}

// The setup order as a golden list: a step that moves, or one that is added
// or taken out, changes it, and the change is made here on purpose.
TEST(SetupOrder, IsTheGoldenList) {
    std::vector<std::string> names;
    for (const auto& entry : level_setup_order) names.emplace_back(entry.name);
    const std::vector<std::string> golden{
        // Before the mission.
        "damage_rules", "lan_session",
        // Behind --mission-scripts.
        "mission_scripts", "generators", "lan_mission_scripts", "particle_state", "ni_event_world", "hud",
        "sound_layer", "hud_report", "mission_timers", "combat", "lan_method_targets", "tanks", "lan_npc_hooks",
        "npc_reset", "world_pump", "world_effects", "level_events", "mission_start",
        // After the mission.
        "lan_blasts", "environment_boxes", "activate_all", "coop", "player_model",
        // The frame loop's records and what its stages reach.
        "frame_loop", "mission_frame", "frame_stages", "frame_records", "test_entries", "player_camera",
        "frame_draw", "effect_draws", "lighting", "gui_overlay", "level_start_options", "lan_finish",
        "lan_agent_records", "scores_display"};
    EXPECT_EQ(names, golden);
}

// Every step in the order, added as the order has them.
LevelSetupSteps all_steps() {
    LevelSetupSteps steps;
    for (const auto& entry : level_setup_order) steps.add(entry.name, nothing);
    return steps;
}

// What a room may not add, and the error that names it: an unknown step, a
// doubled one, one added after a step that follows it, an empty one.
TEST(SetupSteps, RefusesWhatHasNoPlaceIsDoubledOrComesOutOfOrder) {
    struct Case {
        std::vector<std::string> adds;
        std::string error;
    };
    const std::vector<Case> cases{
        {{"damage_rules", "hud", "combat"}, ""},
        {{"hud2"}, "Level setup: step hud2 has no place in the setup order"},
        {{"hud", "hud"}, "Level setup: step hud is added twice"},
        {{"combat", "hud"}, "Level setup: step hud is added after step combat, which follows it"},
        {{"scores_display", "damage_rules"},
         "Level setup: step damage_rules is added after step scores_display, which follows it"},
        {{""}, "Level setup: step  has no place in the setup order"},
    };
    for (const Case& c : cases) {
        LevelSetupSteps steps;
        const std::string error = error_of([&] {
            for (const std::string& name : c.adds) steps.add(name, nothing);
        });
        EXPECT_EQ(error, c.error) << c.adds.front();
    }
    LevelSetupSteps steps;
    EXPECT_EQ(error_of([&] { steps.add("hud", {}); }), "Level setup: step hud is added empty");
}

// A step the order has that no room added is refused by its name before
// anything runs; with every step added, nothing is missing.
TEST(SetupSteps, RefusesAMissingStepByName) {
    for (const auto& left_out : level_setup_order) {
        LevelSetupSteps steps;
        for (const auto& entry : level_setup_order)
            if (entry.name != left_out.name) steps.add(entry.name, nothing);
        EXPECT_EQ(error_of([&] { steps.check_complete(); }),
                  "Level setup: step " + std::string(left_out.name) + " is missing");
    }
    const LevelSetupSteps steps = all_steps();
    EXPECT_EQ(error_of([&] { steps.check_complete(); }), "");
    std::vector<std::string> order;
    for (const auto& entry : level_setup_order) order.emplace_back(entry.name);
    EXPECT_EQ(steps.names(), order);
}

}  // namespace
}  // namespace level_setup_steps_test

#include "level_setup_steps.h"

#include <gtest/gtest.h>

#include <cstddef>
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

// Every row says why it stands where it does, and the rows whose number
// stands below the row above them are the known ones, each of which says so:
// a row added out of turn changes this list on purpose, with its reason.
TEST(SetupOrder, EveryRowSaysWhyAndTheRowsOutOfTurnAreKnown) {
    // "1-2" is step 1's; "14" stands after "4".
    const auto number = [](std::string_view id) {
        int n = 0;
        for (std::size_t i = 0; i < id.size() && id[i] >= '0' && id[i] <= '9'; ++i) n = n * 10 + (id[i] - '0');
        return n;
    };
    std::vector<std::string> out_of_turn;
    for (std::size_t i = 0; i < level_setup_order.size(); ++i) {
        const auto& entry = level_setup_order[i];
        EXPECT_FALSE(entry.why.empty()) << entry.name;
        if (i == 0 || number(entry.id) >= number(level_setup_order[i - 1].id)) continue;
        out_of_turn.emplace_back(entry.name);
        // The row that left its turn, this one or the one above, says so.
        const std::string_view above = level_setup_order[i - 1].why;
        EXPECT_TRUE(entry.why.find("of its turn") != std::string_view::npos ||
                    above.find("of its turn") != std::string_view::npos)
            << entry.name;
    }
    const std::vector<std::string> known{"combat", "coop"};
    EXPECT_EQ(out_of_turn, known);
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
        "npc_reset", "world_pump", "host_objects", "world_effects", "level_events", "mission_start",
        // After the mission.
        "lan_blasts", "environment_boxes", "activate_all", "coop", "player_model",
        // The frame loop's records and what its stages reach.
        "frame_loop", "mission_frame", "frame_stages", "frame_records", "test_entries", "player_camera",
        "frame_draw", "effect_draws", "lighting", "colour_patches", "gui_overlay", "level_start_options", "lan_finish",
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
// doubled one, one that needs a step the order puts after it (or one it does
// not have), an empty one. The rooms add in any order: the order is the
// setup order's alone.
TEST(SetupSteps, RefusesWhatHasNoPlaceIsDoubledOrNeedsALaterStep) {
    struct Add {
        std::string name;
        std::vector<std::string_view> needs;
    };
    struct Case {
        std::vector<Add> adds;
        std::string error;
    };
    const std::vector<Case> cases{
        {{{"damage_rules", {}}, {"hud", {}}, {"combat", {"hud"}}}, ""},
        {{{"scores_display", {}}, {"combat", {}}, {"damage_rules", {}}}, ""},
        {{{"hud2", {}}}, "Level setup: step hud2 has no place in the setup order"},
        {{{"hud", {}}, {"hud", {}}}, "Level setup: step hud is added twice"},
        {{{"hud", {"combat"}}}, "Level setup: step hud needs step combat, which follows it"},
        {{{"damage_rules", {"scores_display"}}},
         "Level setup: step damage_rules needs step scores_display, which follows it"},
        {{{"hud", {"hud"}}}, "Level setup: step hud needs step hud, which follows it"},
        {{{"hud", {"hud_maker"}}}, "Level setup: step hud needs step hud_maker, which has no place in the setup order"},
        {{{"", {}}}, "Level setup: step  has no place in the setup order"},
    };
    for (const Case& c : cases) {
        LevelSetupSteps steps;
        const std::string error = error_of([&] {
            for (const Add& add : c.adds) {
                // The needs as the rooms write them, a list in braces.
                switch (add.needs.size()) {
                    case 0: steps.add(add.name, nothing); break;
                    case 1: steps.add(add.name, nothing, {add.needs[0]}); break;
                    default: FAIL() << "a case with more needs than the table spells out";
                }
            }
        });
        EXPECT_EQ(error, c.error) << c.adds.front().name;
    }
    LevelSetupSteps steps;
    EXPECT_EQ(error_of([&] { steps.add("hud", {}); }), "Level setup: step hud is added empty");
}

// The walk runs the rows in the setup order whatever order the rooms added
// them in, and skips a row whose gate is closed.
TEST(SetupSteps, WalksInTheOrderNotTheAddingOrder) {
    std::vector<std::string> ran;
    LevelSetupSteps steps;
    for (auto it = level_setup_order.rbegin(); it != level_setup_order.rend(); ++it) {
        const std::string name(it->name);
        steps.add(it->name, [&ran, name](LevelSetup&) {
            ran.push_back(name);
            return true;
        });
    }
    // The steps here never look at what they share.
    alignas(std::max_align_t) unsigned char unused[8]{};
    ASSERT_TRUE(steps.walk(*reinterpret_cast<LevelSetup*>(unused), [](tovik::play::SetupGate gate) { return gate == tovik::play::SetupGate::always; }));
    std::vector<std::string> expected;
    for (const auto& entry : level_setup_order)
        if (entry.gate == tovik::play::SetupGate::always) expected.emplace_back(entry.name);
    EXPECT_EQ(ran, expected);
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

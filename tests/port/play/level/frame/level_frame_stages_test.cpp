#include "level_frame_stages.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include "level_frame_order.h"
#include "error_text.h"

namespace level_frame_stages_test {
namespace {

using tovik::play::FrameStageCall;
using tovik::play::FrameStages;
using tovik::test::error_of;

// Each name stands once in the frame order, so a stage is found by it.
TEST(FrameOrder, EveryNameStandsOnce) {
    std::set<std::string_view> seen;
    for (const auto& entry : tovik::play::level_frame_order) {
        EXPECT_TRUE(seen.insert(entry.name).second) << entry.name;
        EXPECT_FALSE(entry.id.empty()) << entry.name;
    }
}

// Every row says why it stands where it does, and the rows whose number
// stands below the row above them are the known ones, each of which says so:
// a row added out of turn changes this list on purpose, with its reason.
TEST(FrameOrder, EveryRowSaysWhyAndTheRowsOutOfTurnAreKnown) {
    const auto key = [](std::string_view id) {
        const int letter = id.front() == 'H' ? 0 : id.front() == 'S' ? 1 : 2;
        int number = 0;
        for (std::size_t i = 1; i < id.size() && id[i] >= '0' && id[i] <= '9'; ++i) number = number * 10 + (id[i] - '0');
        return std::pair{letter, number};
    };
    std::vector<std::string> out_of_turn;
    for (std::size_t i = 0; i < tovik::play::level_frame_order.size(); ++i) {
        const auto& entry = tovik::play::level_frame_order[i];
        EXPECT_FALSE(entry.why.empty()) << entry.name;
        if (i > 0 && key(entry.id) < key(tovik::play::level_frame_order[i - 1].id))
            out_of_turn.emplace_back(entry.name);
    }
    const std::vector<std::string> known{"application_pause", "coop_menus", "port_menu", "lan_frame",
                                         "water",             "trace_write", "draw"};
    EXPECT_EQ(out_of_turn, known);
}

// The frame order as a golden list: a stage that moves, or one that is
// added or taken out, changes it, and the change is made here on purpose.
TEST(FrameOrder, IsTheGoldenList) {
    std::vector<std::string> names;
    for (const auto& entry : tovik::play::level_frame_order) names.emplace_back(entry.name);
    const std::vector<std::string> golden{
        // The frame head.
        "window_input", "test_hooks_and_close", "running_check", "application_pause", "window_state",
        "pads", "mouse_capture",
        // A step pass.
        "step_dt", "script_clock", "god", "input_script", "pilot", "control_merge", "mouse_look", "coop_menus",
        "loadout_pad", "port_menu", "loadout", "input_record", "level_end_fade", "test_entries",
        "lan_frame", "lan_global_timer", "lan_agent_stats", "world_step", "after_step", "spawned_npc_flush", "body_requests",
        "team_relations", "coop_shots", "tanks", "combat_end", "coop_signals", "stealth", "script_report",
        "camera", "vision_lights", "lighting", "stealth_light", "vision_light_state", "trace_record", "level_end",
        "zone_presence", "colour_patches", "water", "hud", "material_animations", "sky_drift", "step_counters",
        // After each step pass.
        "vision_state", "pad_vibration", "trace_write",
        // The frame tail.
        "simulation_time", "frame_sound", "gui_frame", "draw", "render_thread_end"};
    EXPECT_EQ(names, golden);
}

// What an installer may not add, and the error that names it.
TEST(FrameStages, RefusesWhatHasNoPlaceOrIsAddedTwice) {
    struct Case {
        std::vector<std::string> adds;
        std::string error;
    };
    const std::vector<Case> cases{
        {{"camera"}, ""},
        {{"camera2"}, "Frame loop: stage camera2 has no place in the frame order"},
        {{"camera", "camera"}, "Frame loop: stage camera is added twice"},
        {{"world_step"}, "Frame loop: stage world_step is run by the loop itself"},
        {{""}, "Frame loop: stage  has no place in the frame order"},
    };
    for (const Case& c : cases) {
        FrameStages stages;
        const std::string error = error_of([&] {
            for (const std::string& name : c.adds) stages.add(name, [](FrameStageCall&) {});
        });
        EXPECT_EQ(error, c.error) << c.adds.front();
    }
    FrameStages stages;
    EXPECT_EQ(error_of([&] { stages.add("hud", {}); }), "Frame loop: stage hud is added empty");
    EXPECT_EQ(error_of([&] { (void)stages.has("hud2"); }),
              "Frame loop: stage hud2 has no place in the frame order");
}

// The installed stages list in frame order, whatever order they were added
// in, and a removed one is gone.
TEST(FrameStages, ListInFrameOrder) {
    FrameStages stages;
    for (const char* name : {"draw", "hud", "camera", "script_clock", "lighting"})
        stages.add(name, [](FrameStageCall&) {});
    EXPECT_EQ(stages.names(), (std::vector<std::string>{"script_clock", "camera", "lighting", "hud", "draw"}));
    EXPECT_TRUE(static_cast<bool>(stages.take("hud")));
    EXPECT_FALSE(stages.has("hud"));
    EXPECT_EQ(stages.names(), (std::vector<std::string>{"script_clock", "camera", "lighting", "draw"}));
}

}  // namespace
}  // namespace level_frame_stages_test

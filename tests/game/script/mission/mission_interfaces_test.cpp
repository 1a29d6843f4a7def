/*
 * Pins the contract of the two interfaces through which mission scripts reach the world and the
 * NPCs. Slot numbers are checked against the name tables, then the base classes are called
 * directly to show the answers a caller gets when nothing is overridden. The last test turns to
 * the recording doubles, which answer through callables, fall back to the base answers and log the
 * calls as text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mission_script_npcs.h"
#include "mission_script_world.h"
#include "recording_mission_npcs.h"
#include "recording_mission_world.h"

namespace mission_interfaces_test {

using tovik::MissionScriptNpcs;
using tovik::MissionScriptNpcsSlot;
using tovik::MissionScriptWorld;
using tovik::MissionScriptWorldSlot;

TEST(MissionInterfaces, SlotNumbersAndNames) {
    struct Case {
        std::size_t slot;
        std::string_view name;
    };
    for (const Case& c : std::vector<Case>{
             {0, "~MissionScriptWorld"},
             {static_cast<std::size_t>(MissionScriptWorldSlot::script_npcs), "script_npcs"},
             {27, "tank_address"},
             {53, "load_level_animation"},
             {69, "shock_to_death"}}) {
        EXPECT_EQ(tovik::kMissionScriptWorldSlotNames.at(c.slot), c.name) << c.slot;
    }
    // Checked as plain numbers because the table lookup above goes through the enumerator and
    // would still pass if the enumerator and its name moved together.
    EXPECT_EQ(static_cast<int>(MissionScriptWorldSlot::script_npcs), 21);
    EXPECT_EQ(static_cast<int>(MissionScriptNpcsSlot::set_team), 12);
    EXPECT_EQ(tovik::kMissionScriptNpcsSlotNames.at(1), "component");
    EXPECT_EQ(tovik::kMissionScriptNpcsSlotNames.at(89), "set_footstep_sound_radius");
}

// A world and script NPCs that the play session left alone answer false,
// empty or null everywhere; the two computed world slots still compute.
TEST(MissionInterfaces, Defaults) {
    MissionScriptWorld world;
    EXPECT_FALSE(world.set_hotbox_enabled(5, true));
    EXPECT_EQ(world.hotbox_occupied(5), std::nullopt);
    EXPECT_EQ(world.next_random(), 0u);
    EXPECT_EQ(world.script_npcs(), nullptr);
    EXPECT_EQ(world.player_position(), std::nullopt);
    EXPECT_EQ(world.load_level_animation("walk"), std::nullopt);
    EXPECT_FALSE(world.runs_pathed_objects());
    // Only the low 24 bits of a tank ID survive, under the top byte 0x9C.
    EXPECT_EQ(world.tank_address(0x12345678u), 0x9C345678u);
    EXPECT_EQ(world.tank_address(0xAB345678u), world.tank_address(0x12345678u));

    MissionScriptNpcs npcs;
    EXPECT_EQ(npcs.component(3), nullptr);
    EXPECT_FALSE(npcs.route_nodes(3).engaged);
    EXPECT_FALSE(npcs.set_team(3, 5));
    EXPECT_EQ(npcs.hit_points(3), std::nullopt);
    EXPECT_FALSE(npcs.interact_bounds(3).engaged);
}

TEST(MissionInterfaces, RecordersLogAndAnswer) {
    tovik::test::RecordingMissionWorld world;
    tovik::test::RecordingMissionNpcs npcs;
    world.on_script_npcs = [&npcs] { return &npcs; };
    // Answers true for NPC 7 alone, so the two set_team calls below show that the result comes
    // from this callable.
    npcs.on_set_team = [](std::uint32_t npc, std::int32_t) { return npc == 7; };
    EXPECT_EQ(world.script_npcs(), &npcs);
    EXPECT_TRUE(npcs.set_team(7, 4));
    EXPECT_FALSE(npcs.set_team(8, 4));
    EXPECT_FALSE(world.set_radar_blip(3, true));  // no callable: the default
    EXPECT_EQ(world.tank_address(1), 0x9C000001u);
    EXPECT_EQ(npcs.call_texts(), (std::vector<std::string>{"set_team(7, 4)", "set_team(8, 4)"}));
    // A call is logged whether or not a callable is set for it, in call order, and the two
    // recorders keep separate logs.
    EXPECT_EQ(
        world.call_texts(),
        (std::vector<std::string>{"script_npcs()", "set_radar_blip(3, true)", "tank_address(1)"}));
}

}  // namespace mission_interfaces_test

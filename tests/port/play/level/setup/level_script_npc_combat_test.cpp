// The line an NPC's EquipGoggles prints from the goggles switch's word:
// byte 0 a start was tried, byte 1 it was accepted, byte 2 it was sent.

#include "level_script_npc_combat.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace level_script_npc_combat_test {
namespace {

TEST(LevelScriptNpcCombat, TheGogglesLineSaysWhatTheSwitchDid) {
    struct Case {
        bool on;
        bool held;
        std::uint32_t word;
        const char* line;
    };
    const Case cases[] = {
        {true, false, 0x00000000, "EquipGoggles: actor 3 value 1, slot 6 empty\n"},
        {true, true, 0x00000001, "EquipGoggles: actor 3 value 1, slot 6 held, switch_on_ir refused\n"},
        {true, true, 0x01010101,
         "EquipGoggles: actor 3 value 1, slot 6 held, switch_on_ir accepted, cEquipGogglesMsg sent "
         "(003c9420)\n"},
        // Taking them off switches no infrared on.
        {false, true, 0x00000001, "EquipGoggles: actor 3 value 0, slot 6 held\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        tovik::play::print_npc_goggles(out, 3, c.on, c.held, c.word);
        EXPECT_EQ(out.str(), c.line);
    }
}

}  // namespace
}  // namespace level_script_npc_combat_test

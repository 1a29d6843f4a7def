// The step reports of the level's named script NPCs: each entry's activity
// line, then what the step delivered to it, in the order the scripts hear of
// it: its EnableMsgs and DisableMsgs by outcome, its type-3 boxes'
// GOBJTriggerEventMsgs, its object action and the AIWeaponFiredMsgs its AI
// offered to its scripts.

#include "named_npc_activity.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_test_fight.h"
#include "solo_actor_frame.h"
#include "solo_actor_simulation.h"

namespace named_npc_activity_test {
namespace {

using tovik::SoloActorFrame;

SoloActorFrame::LinkMessageEvent link(bool enable, std::uint8_t handled, std::uint8_t outcome) {
    SoloActorFrame::LinkMessageEvent event;
    event.enable = enable ? 1 : 0;
    event.effect.handled = handled;
    event.effect.value = outcome;
    return event;
}

TEST(NamedNpcActivity, EachNpcsMessagesFollowItsActivityLineByOutcome) {
    tovik::ActorWorld world = tovik::test::empty_world();
    const std::uint64_t player = world.add_player({}, nullptr, std::nullopt, {}, true);
    const std::uint64_t player_handle = world.actor(player).handle();
    tovik::NpcAiSystem system;
    tovik::NpcNodeGraph nodes = tovik::test::two_nodes();
    std::uint64_t rng = 7;
    tovik::NpcAiController controller(system, nodes, -1, 0, rng);
    tovik::test::RecordingAnimation animation;
    const std::uint64_t slot =
        world.add_ai_actor(tovik::test::npc_config(), &animation, {}, {&controller}, true, {});
    // The shooters: none, the player, another object.
    controller.frame_record.weapon_fired_offers = {{0, 0}, {player_handle, 1}, {458755, 0}};

    std::vector<SoloActorFrame> results(2);
    SoloActorFrame& step = results[slot];
    struct Case {
        SoloActorFrame::LinkMessageEvent event;
        const char* line;
    };
    const Case cases[] = {
        {link(true, 1, 1), "EnableMsg -> 458754 at frame 12: script handler\n"},
        {link(true, 0, 1), "EnableMsg -> 458754 at frame 12: activated (+5c)\n"},
        {link(false, 0, 2), "DisableMsg -> 458754 at frame 12: deactivated (+60)\n"},
        {link(true, 0, 3), "EnableMsg -> 458754 at frame 12: 001b3b60 network branch, 00157800 activated\n"},
        {link(false, 0, 4),
         "DisableMsg -> 458754 at frame 12: 001b3b60 network branch, 001577b0 cleared the client's bit "
         "(still enabled)\n"},
        {link(false, 0, 5),
         "DisableMsg -> 458754 at frame 12: 001b3b60 network branch, 001577b0 -> 00157510 deactivated\n"},
        {link(false, 0, 0), "DisableMsg -> 458754 at frame 12: no effect\n"},
    };
    std::string expected = "Guard (458754) active from frame 12 (drawn from now on)\n";
    for (const Case& c : cases) {
        step.link_events.push_back(c.event);
        expected += c.line;
    }
    step.trigger_events = {{131104, 6, 1}, {131105, 0, 0}};
    expected +=
        "GOBJTriggerEventMsg (type-3 box 131104, action 6) -> 458754 at frame 12: script handler\n"
        "GOBJTriggerEventMsg (type-3 box 131105, action 0) -> 458754 at frame 12: no script handler "
        "(001b3b60 -> 003cea10 -> 003caca0: empty +0x20 child list, dropped)\n";
    step.object_action_result = tovik::ObjectActionResult{};
    step.object_action_result->ok = 1;
    step.object_action_motions = {"use_switch", ""};
    expected += "Object action -> 458754 at frame 12: use_switch (retained)\n";
    expected +=
        "AIWeaponFiredMsg -> 458754 (Who null) at frame 12: no script handler (00151d30 does not take its key)\n"
        "AIWeaponFiredMsg -> 458754 (Who player) at frame 12: script handler\n"
        "AIWeaponFiredMsg -> 458754 (Who 458755) at frame 12: no script handler (00151d30 does not take its "
        "key)\n";

    // The entry's controller is the one its actor has now, whatever it held.
    std::vector<tovik::play::NamedScriptNpc> npcs = {{"Guard", 458754, slot, nullptr, false}};
    std::ostringstream out;
    tovik::play::report_named_npc_activity(npcs, world, results, player_handle, 12, &out);
    EXPECT_EQ(out.str(), expected);

    EXPECT_EQ(npcs[0].controller, &controller);

    // A rejected object action; an actor without a controller (the player's
    // slot here) has no weapon-fired lines; without the report stream
    // nothing but the mark.
    SoloActorFrame rejected;
    rejected.object_action_result = tovik::ObjectActionResult{};
    results = {rejected};
    npcs[0].actor = player;
    std::ostringstream second;
    tovik::play::report_named_npc_activity(npcs, world, results, player_handle, 13, &second);
    EXPECT_EQ(second.str(), "Object action -> 458754 at frame 13: rejected\n");
    npcs[0].active = false;
    tovik::play::report_named_npc_activity(npcs, world, results, player_handle, 14, nullptr);
    EXPECT_TRUE(npcs[0].active);
}

}  // namespace
}  // namespace named_npc_activity_test
